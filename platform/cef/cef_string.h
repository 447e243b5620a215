// CefString: CEF's string, UTF-16 inside, with conversions to and from
// UTF-8 (std::string, const char*) and wide text (std::wstring, code points
// here). Malformed input (invalid UTF-8, unpaired surrogates) becomes
// U+FFFD; conversion never fails. A value type: not shared between threads
// without a lock.
#ifndef PLATFORM_CEF_CEF_STRING_H_
#define PLATFORM_CEF_CEF_STRING_H_

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class CefString {
 public:
  CefString() = default;
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(const char* utf8) { FromString(utf8 ? utf8 : ""); }
  CefString(const std::wstring& wide) { FromWString(wide); }
  CefString(const wchar_t* wide) { FromWString(wide ? wide : L""); }
  CefString(const std::u16string& utf16) : value_(utf16) {}
  CefString(const char16_t* utf16) : value_(utf16 ? utf16 : u"") {}

  void FromString(std::string_view utf8);
  void FromWString(std::wstring_view wide);
  void FromString16(std::u16string_view utf16) { value_ = utf16; }

  std::string ToString() const;
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return value_; }

  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  const char16_t* c_str() const { return value_.c_str(); }
  // In UTF-16 units.
  std::size_t length() const { return value_.size(); }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  void clear() { value_.clear(); }

  friend bool operator==(const CefString&, const CefString&) = default;
  friend auto operator<=>(const CefString& a, const CefString& b) {
    return a.value_ <=> b.value_;
  }

 private:
  std::u16string value_;
};

// Writes the UTF-8 form.
std::ostream& operator<<(std::ostream& out, const CefString& text);

#endif  // PLATFORM_CEF_CEF_STRING_H_
