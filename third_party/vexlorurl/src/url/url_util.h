// Small URL utilities: default ports, domain tests and URI-component encoding.
// Stateless and thread-safe.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_UTIL_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_UTIL_H_

#include <cstdint>
#include <string_view>

#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {

// The default port of a canonical (lower-case) scheme, -1 when it has none.
// Case-sensitive.
int32_t WellKnownPort(const char* scheme, int32_t length);

// Whether a canonical host lies in a canonical domain: the host equals the
// domain or ends with "." + domain, or the domain starts with "." and the host
// ends with it. A host's trailing "." is ignored unless the domain has one too.
// No case folding.
bool HostIsUnderDomain(std::string_view host, std::string_view domain);

// Appends `input` with every byte that is not a letter, digit or one of
// "-_.!~*'()" written as "%XY" (bytes above 0x7F one by one; no decoding, no
// UTF-8 checking).
void PercentEncodeComponent(const char* input, int32_t length,
                            CanonOutputT<char>* output);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_UTIL_H_
