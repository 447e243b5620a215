// Replacing components of a canonical URL.
//
// A ReplacementSet names, for each of the eight components, either nothing
// (keep the base's) or a source text and the component's range in it; a range
// of length -1 removes the component. The result is written by the kind
// canonicalizer of the base's scheme, so it is canonical and validated like any
// other URL. Replacing the scheme re-reads the whole URL under the new scheme's
// rules.
//
// The output must be empty on entry: the result's component ranges are offsets
// into it. Thread-safe; nothing shared.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_REPLACE_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_REPLACE_H_

#include <cstdint>
#include <string_view>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url {

struct ReplacementSet {
  // Replaces `type` with `text` (which must outlive the replacement).
  void Set(UrlLayout::ComponentType type, std::string_view text) {
    sources[type] = text.data() != nullptr ? text.data() : "";
    components.component(type) =
        TextRange(0, static_cast<int32_t>(text.size()));
  }
  // Removes `type` from the URL.
  void Remove(UrlLayout::ComponentType type) {
    sources[type] = "";
    components.component(type).reset();
  }

  // Non-null: the component is replaced, read from this text.
  SourceTable sources{};
  // The replaced components' ranges within their sources.
  UrlLayout components;
};

// Writes `base` (canonical, with its layout) with the replacements applied.
// Returns whether the result is a valid URL.
bool ApplyReplacementSet(const char* base, int32_t base_length,
                         const UrlLayout& base_layout,
                         const ReplacementSet& replacements,
                         CanonOutputT<char>* output, UrlLayout* out_layout);

// Points the replaced entries of `sources` and `layout` at the replacements. A
// replaced URL always has a present (possibly empty) host.
void OverlayReplacementSources(const char* base,
                               const ReplacementSet& replacements,
                               SourceTable* sources, UrlLayout* layout);

// One per kind of URL: overlay the replacements on the base and canonicalize.
bool ReplaceInStandard(const char* base, const UrlLayout& base_layout,
                       const ReplacementSet& replacements,
                       CanonOutputT<char>* output, UrlLayout* out_layout);
bool ReplaceInFile(const char* base, const UrlLayout& base_layout,
                   const ReplacementSet& replacements,
                   CanonOutputT<char>* output, UrlLayout* out_layout);
bool ReplaceInFileSystem(const char* base, const UrlLayout& base_layout,
                         const ReplacementSet& replacements,
                         CanonOutputT<char>* output, UrlLayout* out_layout);
bool ReplaceInMailto(const char* base, const UrlLayout& base_layout,
                     const ReplacementSet& replacements,
                     CanonOutputT<char>* output, UrlLayout* out_layout);
bool ReplaceInPathUrl(const char* base, const UrlLayout& base_layout,
                      const ReplacementSet& replacements,
                      CanonOutputT<char>* output, UrlLayout* out_layout);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_REPLACE_H_
