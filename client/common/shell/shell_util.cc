/*
 * Implements the shell helpers declared in the header. OpenUrl checks the URL against a list of
 * allowed prefixes and passes a match to ShellExecuteUrl. ShellExecuteUrl calls ShellExecuteW with
 * the "open" verb and turns a result of 32 or less into an UNKNOWN status. For a refused URL,
 * OpenUrl quotes it through WideToUtf8, which encodes each wide unit as one code point using
 * AppendUtf8.
 */
#include "client/common/shell/shell_util.h"

#include <cstdint>

#include "absl/strings/str_cat.h"
#include "client/common/text/bounded_text.h"
#include "platform/win32/windows.h"

namespace kestrune::desktop {
namespace {

constexpr std::wstring_view kAllowedPrefixes[] = {L"http://", L"https://",
                                                  L"mailto:", L"ms-settings:"};

// The shell's results above this are handles; at or below it, error codes.
constexpr int kShellErrorLimit = 32;

// Writes one code point as 1 to 4 bytes, chosen by range. For U+00E9 this gives
// 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9. WideToUtf8 has already ruled out surrogates and
// values above U+10FFFF.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

absl::Status OpenUrl(std::wstring_view url) {
  for (std::wstring_view prefix : kAllowedPrefixes) {
    if (url.starts_with(prefix)) return ShellExecuteUrl(url);
  }
  // If the URL is not valid text, the message says "<unknown>". Otherwise BoundedForLog cuts long
  // URLs down to a bounded quote.
  const std::optional<std::string> text = WideToUtf8(url);
  return absl::InvalidArgumentError(absl::StrCat(
      "Unsupported URL ", text ? BoundedForLog(*text) : "<unknown>"));
}

absl::Status ShellExecuteUrl(std::wstring_view url) {
  // ShellExecuteW needs a nul-terminated string, which a wstring_view does not promise, so the URL
  // is copied first.
  const std::wstring file(url);
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  // The HINSTANCE is turned into a signed integer so it can be compared with the limit and printed
  // as the error code.
  const auto code =
      static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(result));
  if (code <= kShellErrorLimit) {
    return absl::UnknownError(
        absl::StrCat("System failed to handle url with error code ", code));
  }
  return absl::OkStatus();
}

std::optional<std::string> WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t unit : text) {
    const auto c = static_cast<std::uint32_t>(unit);
    // Each unit is taken as a whole code point. A wchar_t of -1 becomes 0xFFFFFFFF here, so it is
    // refused along with surrogates and anything above U+10FFFF.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    AppendUtf8(static_cast<char32_t>(c), out);
  }
  return out;
}

}  // namespace kestrune::desktop
