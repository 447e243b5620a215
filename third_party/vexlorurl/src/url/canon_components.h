// Canonicalizers for the components of a URL other than the host and the path:
// scheme, user information, port, query, fragment, and the opaque parts of a
// path URL ("about:blank", "data:...").
//
// Each reads a component's range from a source text, appends the canonical
// bytes and the component's delimiter to an output, records where the component
// landed (never including the delimiter) and reports whether it was valid.
// Invalid input never stops a canonicalizer: it writes its best escaped form
// and returns false, so the caller's URL becomes invalid while the output still
// holds the text.
//
// Overflow: when an append passes the output's growth limit the output is
// flagged (CanonOutputT::overflowed()) and every function here that reports
// validity returns false. WriteQuery and WriteFragment report nothing; their
// callers must check the flag before calling a URL valid.
//
// Stateless and thread-safe; nothing allocates except the output growing.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_COMPONENTS_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_COMPONENTS_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

// Appends the lower-case scheme and ":". An absent or empty scheme writes only
// ":" (recorded as empty) and is invalid; so is a scheme that does not start
// with a letter or holds bytes other than letters, digits, "+", "-" and ".",
// which are escaped ("%" is kept as is).
bool WriteScheme(const char* source, const TextRange& scheme,
                 CanonOutputT<char>* output, TextRange* out_scheme);

// Appends "username[:password]@" with everything but letters, digits and
// "!$%&()*+,-._~" escaped; writes nothing (both outputs absent) when both are
// absent or empty. Never invalid except on overflow.
bool WriteUserInfo(const char* username_source, const TextRange& username,
                   const char* password_source, const TextRange& password,
                   CanonOutputT<char>* output, TextRange* out_username,
                   TextRange* out_password);

// Appends ":port" in decimal without leading zeros, or nothing (output absent)
// when the port is absent, empty or equal to `default_port` (-1 for a scheme
// without one). A port that is not a number below 65536 is written escaped and
// is invalid.
bool WritePort(const char* source, const TextRange& port, int32_t default_port,
               CanonOutputT<char>* output, TextRange* out_port);

// Appends "?query" with every byte that is not query-safe escaped (non-ASCII as
// escaped UTF-8, invalid UTF-8 as U+FFFD); nothing for an absent query.
void WriteQuery(const char* source, const TextRange& query,
                CanonOutputT<char>* output, TextRange* out_query);

// Appends "#fragment": NUL bytes are dropped, other control bytes escaped,
// printable ASCII copied, non-ASCII written as raw UTF-8 (invalid UTF-8 as
// U+FFFD). Nothing for an absent fragment.
void WriteFragment(const char* source, const TextRange& fragment,
                   CanonOutputT<char>* output, TextRange* out_fragment);

// Appends `separator` (unless it is 0) and an opaque component of a path URL:
// bytes 0x20-0x7F copied, control bytes and non-ASCII written as escaped UTF-8.
// Invalid when a non-ASCII sequence is not valid UTF-8. An absent component
// writes nothing and is valid.
bool WriteOpaquePart(const char* source, const TextRange& component,
                     char separator, CanonOutputT<char>* output,
                     TextRange* out_component);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_COMPONENTS_H_
