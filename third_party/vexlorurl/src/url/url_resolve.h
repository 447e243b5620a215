// Resolving a reference (relative or absolute, as found in a link) against a
// canonical base URL.
//
// The result is written through the canonicalizers, so it is canonical and
// validated like any other URL. Resolution fails (returns false) when the
// reference cannot be resolved against this base (a relative reference against
// a base that is neither hierarchical nor standard, other than a fragment-only
// one), when the base has no path, or when the resolved URL is not valid; the
// output then holds a partial text to be discarded.
//
// The output must be empty on entry: the result's component ranges are offsets
// into it. Thread-safe; nothing shared.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_RESOLVE_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_RESOLVE_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/text_range.h"
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url {

// Writes the URL that `reference` points to, seen from the canonical `base`.
bool ResolveAgainst(const char* base, int32_t base_length,
                    const UrlLayout& base_layout, const char* reference,
                    int32_t reference_length, CanonOutputT<char>* output,
                    UrlLayout* out_layout);

// Decides whether `reference` is relative to a base with `base_scheme`. Sets
// `*is_relative` and, for a relative reference, `*relative` to the part to
// resolve. Returns false when the reference cannot be resolved against such a
// base.
bool ClassifyRelative(const char* base, const TextRange& base_scheme,
                      const char* reference, int32_t reference_length,
                      bool base_is_hierarchical_or_standard, bool* is_relative,
                      TextRange* relative);

// Joins the relative part `relative` of `reference` to the canonical `base`.
bool JoinRelative(const char* base, const UrlLayout& base_layout,
                  bool base_is_file, const char* reference,
                  const TextRange& relative, CanonOutputT<char>* output,
                  UrlLayout* out_layout);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_RESOLVE_H_
