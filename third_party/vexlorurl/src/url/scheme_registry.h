// The registry of standard schemes (schemes whose URLs have an authority and
// follow the standard parsing and canonicalization rules) and scheme
// comparison.
//
// The registry is a fixed, process-wide list built once on first use under a
// thread-safe once-only guard and never changed or freed afterwards; every
// function here may be called from any thread at any time.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_SCHEME_REGISTRY_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_SCHEME_REGISTRY_H_

#include <cstdint>
#include <string_view>

#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

// Builds the registry if it is not built yet. Calling it is never required; it
// exists so that start-up code can pay the cost up front.
void EnsureSchemeRegistry();

// Whether the scheme component of `text` names a standard scheme (ASCII
// case-insensitive). False for an absent or empty scheme.
bool HasStandardScheme(const char* text, const TextRange& scheme);

// Whether [begin, end), with "A"-"Z" folded to lower case, equals `lower`
// exactly.
bool EqualsLowerAscii(const char* begin, const char* end,
                      std::string_view lower);
bool EqualsLowerAscii(const char16_t* begin, const char16_t* end,
                      std::string_view lower);

// Whether the scheme component equals `lower_name` ignoring ASCII case; an
// absent or empty scheme equals only the empty name.
bool SchemeEqualsIgnoringCase(const char* text, const TextRange& scheme,
                              std::string_view lower_name);

// The canonical (lower-case) scheme character for a unit, or 0 when it may not
// appear in a scheme. Letters, digits, "+", "-" and ".".
char SchemeCharTable(unsigned char c);
inline char SchemeCharTable(char c) {
  return SchemeCharTable(static_cast<unsigned char>(c));
}
inline char SchemeCharTable(char16_t c) {
  return c < 0x80 ? SchemeCharTable(static_cast<unsigned char>(c)) : 0;
}

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_SCHEME_REGISTRY_H_
