// Component replacement.
#include "third_party/vexlorurl/src/url/url_replace.h"

#include "third_party/vexlorurl/src/url/canon_components.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"

namespace url {
namespace {

using KindCanonicalizer = bool (*)(const SourceTable&, const UrlLayout&,
                                   CanonOutputT<char>*, UrlLayout*);

// Gives `canonicalize` a source table and layout in which components without a replacement still
// point into `base`, and the replaced ones point at their replacement text. The chosen kind
// canonicalizer then writes the whole URL into `output` and its ranges into `out_layout`.
bool ReplaceWith(KindCanonicalizer canonicalize, const char* base,
                 const UrlLayout& base_layout,
                 const ReplacementSet& replacements, CanonOutputT<char>* output,
                 UrlLayout* out_layout) {
  // A copy, because the overlay rewrites the ranges of the replaced components and `base_layout`
  // is const.
  UrlLayout layout = base_layout;
  SourceTable sources = SameSource(base);
  OverlayReplacementSources(base, replacements, &sources, &layout);
  return canonicalize(sources, layout, output, out_layout);
}

}  // namespace

// `base` is not read. Each component keeps its entry in `sources` and `layout` unless the set
// gives it a source. `Remove` gives a component the source "" and a reset range, so removal takes
// the same path as replacement.
void OverlayReplacementSources(const char* /*base*/,
                               const ReplacementSet& replacements,
                               SourceTable* sources, UrlLayout* layout) {
  for (int type = 0; type < UrlLayout::kComponentCount; ++type) {
    // A null source means the component stays as it is in the base.
    if (replacements.sources[static_cast<size_t>(type)] == nullptr) continue;
    (*sources)[static_cast<size_t>(type)] =
        replacements.sources[static_cast<size_t>(type)];
    layout->component(type) = replacements.components.component(type);
  }
  // An absent host (length -1) becomes present and empty, whether or not the host was replaced.
  // For example, "mailto:x" with only its query replaced ends with host (0, 0).
  if (layout->host.len == -1) layout->host.len = 0;
}

// Each of these five wrappers differs only in the canonicalizer it passes to ReplaceWith.
bool ReplaceInStandard(const char* base, const UrlLayout& base_layout,
                       const ReplacementSet& replacements,
                       CanonOutputT<char>* output, UrlLayout* out_layout) {
  return ReplaceWith(MakeCanonicalStandard, base, base_layout, replacements,
                     output, out_layout);
}

bool ReplaceInFile(const char* base, const UrlLayout& base_layout,
                   const ReplacementSet& replacements,
                   CanonOutputT<char>* output, UrlLayout* out_layout) {
  return ReplaceWith(MakeCanonicalFile, base, base_layout, replacements, output,
                     out_layout);
}

bool ReplaceInFileSystem(const char* base, const UrlLayout& base_layout,
                         const ReplacementSet& replacements,
                         CanonOutputT<char>* output, UrlLayout* out_layout) {
  return ReplaceWith(MakeCanonicalFileSystem, base, base_layout, replacements,
                     output, out_layout);
}

bool ReplaceInMailto(const char* base, const UrlLayout& base_layout,
                     const ReplacementSet& replacements,
                     CanonOutputT<char>* output, UrlLayout* out_layout) {
  return ReplaceWith(MakeCanonicalMailto, base, base_layout, replacements,
                     output, out_layout);
}

bool ReplaceInPathUrl(const char* base, const UrlLayout& base_layout,
                      const ReplacementSet& replacements,
                      CanonOutputT<char>* output, UrlLayout* out_layout) {
  return ReplaceWith(MakeCanonicalPathUrl, base, base_layout, replacements,
                     output, out_layout);
}

bool ApplyReplacementSet(const char* base, int32_t base_length,
                         const UrlLayout& base_layout,
                         const ReplacementSet& replacements,
                         CanonOutputT<char>* output, UrlLayout* out_layout) {
  // A negative length is read as an empty base. The slicing below then appends nothing from it.
  if (base_length < 0) base_length = 0;
  if (replacements.sources[UrlLayout::kScheme] != nullptr) {
    // A new scheme changes which rules apply: write "<new scheme>:<rest of the
    // base>", canonicalize that afresh, then apply the other replacements to
    // it.
    RawCanonOutput<128> rewritten;
    TextRange new_scheme;
    WriteScheme(replacements.sources[UrlLayout::kScheme],
                replacements.components.scheme, &rewritten, &new_scheme);
    const int32_t rest =
        base_layout.scheme.is_present() ? base_layout.scheme.end() + 1 : 1;
    if (rest < base_length) rewritten.Append(base + rest, base_length - rest);

    RawCanonOutput<128> recanonicalized;
    UrlLayout recanonicalized_layout;
    // Only overflow of this result is checked here. The recursive call below decides validity.
    MakeCanonical(rewritten.data(), rewritten.length(), &recanonicalized,
                  &recanonicalized_layout);
    // The re-read URL's validity is judged by the final canonicalization, but a
    // text cut short by the growth limit must not get that far.
    if (rewritten.overflowed() || recanonicalized.overflowed()) return false;

    // The scheme is dropped from the set so the recursive call skips this branch. Without that it
    // would re-enter it on every call.
    ReplacementSet rest_of_replacements = replacements;
    rest_of_replacements.sources[UrlLayout::kScheme] = nullptr;
    rest_of_replacements.components.scheme.reset();
    // The re-read text is now the base, so the dispatch below picks the canonicalizer for the new
    // scheme.
    return ApplyReplacementSet(recanonicalized.data(), recanonicalized.length(),
                               recanonicalized_layout, rest_of_replacements,
                               output, out_layout);
  }

  output->Reserve(base_length);
  // "file" and "filesystem" are tested before HasStandardScheme, so they get their own
  // canonicalizers whatever that check says of them. "mailto" is reached only if the scheme is not
  // standard.
  if (SchemeEqualsIgnoringCase(base, base_layout.scheme, "file")) {
    return ReplaceInFile(base, base_layout, replacements, output, out_layout);
  }
  if (SchemeEqualsIgnoringCase(base, base_layout.scheme, "filesystem")) {
    return ReplaceInFileSystem(base, base_layout, replacements, output,
                               out_layout);
  }
  if (HasStandardScheme(base, base_layout.scheme)) {
    return ReplaceInStandard(base, base_layout, replacements, output,
                             out_layout);
  }
  if (SchemeEqualsIgnoringCase(base, base_layout.scheme, "mailto")) {
    return ReplaceInMailto(base, base_layout, replacements, output, out_layout);
  }
  // Any remaining scheme, or none, is written as a path URL.
  return ReplaceInPathUrl(base, base_layout, replacements, output, out_layout);
}

}  // namespace url
