// Outside text (a page's request, say) as a log line may quote it: a page
// can send megabytes, and each line that quoted them whole would write as
// much to the log. The form is the one the JSPB codec quotes values in, so
// the two read alike side by side. Pure; thread-safe.
#ifndef CLIENT_COMMON_TEXT_BOUNDED_TEXT_H_
#define CLIENT_COMMON_TEXT_BOUNDED_TEXT_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"

namespace kestrune::desktop {

inline constexpr std::size_t kMaxQuotedBytes = 256;

// `text` unchanged up to `kMaxQuotedBytes`; longer text cut to at most that
// many bytes, where a UTF-8 character starts, and followed by its full size,
// as in "[null,\"aaa…(8388608 bytes)". Cutting a redacted text this way
// shows nothing the redaction hid.
std::string BoundedForLog(absl::string_view text);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_TEXT_BOUNDED_TEXT_H_
