/*
 * Converts between UTF-8, wide text and UTF-16 by way of wide text: the platform helper decodes
 * UTF-8 to code points, which are then split into surrogate pairs, and the reverse joins them.
 */
#include "platform/cef/cef_string.h"

#include <cstdint>

#include "platform/win32/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Code points (wide text) to UTF-16, replacing what is no scalar value.
std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    // Surrogates and values above U+10FFFF become U+FFFD; the unsigned cast makes a negative
    // wchar_t large, so it cannot pass as a small value.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += kReplacement;
    } else if (c >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, giving a high unit of 0xD800+0x3D = 0xD83D and a
      // low unit of 0xDC00+0x200 = 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    // A high surrogate pairs only with a low one right after it; any lone surrogate becomes
    // U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() &&
        utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) +
                                  (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += static_cast<wchar_t>(kReplacement);
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

}  // namespace

void CefString::FromString(std::string_view utf8) {
  value_ = WideToUtf16(platform_win32::Utf8ToWide(utf8));
}

void CefString::FromWString(std::wstring_view wide) {
  value_ = WideToUtf16(wide);
}

std::string CefString::ToString() const {
  return platform_win32::WideToUtf8(Utf16ToWide(value_));
}

std::wstring CefString::ToWString() const { return Utf16ToWide(value_); }

std::ostream& operator<<(std::ostream& out, const CefString& text) {
  return out << text.ToString();
}
