// Handing URLs and folders to the system, and wide text as UTF-8 for
// messages.
//
// OpenUrl starts the system's handler only for URLs that begin, exactly
// and case-sensitively, with "http://", "https://", "mailto:" or
// "ms-settings:"; anything else comes back as INVALID_ARGUMENT "Unsupported
// URL <url>" (the URL cut as bounded_text.h cuts a quote, "<unknown>" when
// it is not valid text) and nothing is started. ShellExecuteUrl has no such
// list (the caller vouches for what it opens) and returns UNKNOWN "System
// failed to handle url with error code <n>" when the shell's result is 32 or
// less. Neither logs: the caller decides what a refusal is worth. Any thread.
//
// WideToUtf8 converts wide text (code points) to UTF-8; a surrogate or a
// value above U+10FFFF makes the whole conversion fail. It keeps no state,
// so any thread may call it at any time.
#ifndef CLIENT_COMMON_SHELL_SHELL_UTIL_H_
#define CLIENT_COMMON_SHELL_SHELL_UTIL_H_

#include <optional>
#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace kestrune::desktop {

absl::Status OpenUrl(std::wstring_view url);
absl::Status ShellExecuteUrl(std::wstring_view url);
std::optional<std::string> WideToUtf8(std::wstring_view text);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_SHELL_SHELL_UTIL_H_
