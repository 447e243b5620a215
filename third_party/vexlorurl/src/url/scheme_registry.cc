// Standard-scheme registry and scheme comparison.
#include "third_party/vexlorurl/src/url/scheme_registry.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace url {
namespace {

using SchemeList = std::array<std::string_view, 11>;

// Built on first use; the function-local static makes that first use
// thread-safe. The list is never freed.
const SchemeList& StandardSchemes() {
  // Allocated with new and never deleted, so no destructor runs at exit; the 11 names fill
  // SchemeList exactly.
  static const SchemeList* const kSchemes = new SchemeList{
      "http", "https",      "file",           "ftp",     "gopher",   "ws",
      "wss",  "filesystem", "quic-transport", "http-so", "https-so",
  };
  return *kSchemes;
}

template <typename CharT>
bool EqualsLowerAsciiImpl(const CharT* begin, const CharT* end,
                          std::string_view lower) {
  // The length check comes first, so the loop never reads past either end; a length mismatch
  // returns false at once.
  if (end - begin != static_cast<std::ptrdiff_t>(lower.size())) return false;
  for (size_t i = 0; i < lower.size(); ++i, ++begin) {
    // The cast through the unsigned type keeps a char byte above 0x7F at 128 to 255 instead of a
    // negative value.
    uint32_t c = static_cast<std::make_unsigned_t<CharT>>(*begin);
    // Only A to Z fold; any other unit is compared unchanged.
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

}  // namespace

void EnsureSchemeRegistry() { StandardSchemes(); }

bool HasStandardScheme(const char* text, const TextRange& scheme) {
  const SchemeList& schemes = StandardSchemes();
  // An absent (-1) or empty scheme is rejected before any pointer is formed from it.
  if (scheme.len <= 0) return false;
  const char* begin = text + scheme.begin;
  const char* end = begin + scheme.len;
  for (std::string_view name : schemes) {
    if (EqualsLowerAscii(begin, end, name)) return true;
  }
  return false;
}

bool EqualsLowerAscii(const char* begin, const char* end,
                      std::string_view lower) {
  return EqualsLowerAsciiImpl(begin, end, lower);
}

bool EqualsLowerAscii(const char16_t* begin, const char16_t* end,
                      std::string_view lower) {
  return EqualsLowerAsciiImpl(begin, end, lower);
}

bool SchemeEqualsIgnoringCase(const char* text, const TextRange& scheme,
                              std::string_view lower_name) {
  // An absent or empty scheme matches only the empty name.
  if (scheme.len <= 0) return lower_name.empty();
  return EqualsLowerAscii(text + scheme.begin, text + scheme.end(), lower_name);
}

// Letters come back lowered, the other allowed characters unchanged, and anything else as 0.
char SchemeCharTable(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
    return static_cast<char>(c);
  return 0;
}

}  // namespace url
