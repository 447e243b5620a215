// The single-line text form of a message for the client's log, safe for
// messages that carry credentials.
//
// Every string or bytes field whose name ends in "token", at any depth, is
// printed as its length, "[24 bytes]", instead of its value. Fields unknown
// to the schema are left out, since no field name tells whether their bytes
// hold a credential. Everything else reads as protobuf's single-line text
// format, except that string fields print bytes above 0x7f as they are
// rather than as octal escapes, so text in any script reads as itself; the
// log escapes what is not valid UTF-8. Thread-safe.
//
//   LOG(INFO) << "Desktop request: " << RedactedText(request);
#ifndef CLIENT_COMMON_TEXT_REDACTED_TEXT_H_
#define CLIENT_COMMON_TEXT_REDACTED_TEXT_H_

#include <string>

#include "google/protobuf/message.h"

namespace kestrune::desktop {

std::string RedactedText(const google::protobuf::Message& message);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_TEXT_REDACTED_TEXT_H_
