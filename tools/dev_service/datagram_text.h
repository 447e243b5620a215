// One-line text of a message for the development service's log, with every
// string field whose name ends in "token" replaced by its length.
//
// Fields unknown to the schema are left out: their bytes could hold a
// credential that no field name marks.
#ifndef TOOLS_DEV_SERVICE_DATAGRAM_TEXT_H_
#define TOOLS_DEV_SERVICE_DATAGRAM_TEXT_H_

#include <string>

#include "google/protobuf/message.h"

namespace kestrune::dev_service {

// "access_token: <redacted, 24 bytes>" stands for the value of such a field.
// Thread-safe.
std::string RedactedText(const google::protobuf::Message& message);

}  // namespace kestrune::dev_service

#endif  // TOOLS_DEV_SERVICE_DATAGRAM_TEXT_H_
