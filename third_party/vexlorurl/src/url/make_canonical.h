// Canonicalization of a whole URL, by kind.
//
// MakeCanonical decides which kind of URL a text is -- a standard URL with an
// authority (the schemes of scheme_registry.h), a file URL (Windows drive
// letters and network paths included), a "filesystem" URL nesting another URL,
// a "mailto" URL, or a path URL (every other scheme, such as "about" or "data")
// -- splits it with that kind's splitter and writes it with that kind's
// canonicalizer.
//
// The kind canonicalizers read each of the eight components from its own source
// text (SourceTable): for plain canonicalization all eight point at the same
// text; component replacement points the replaced ones at the replacement
// texts.
//
// Every function appends to `output`, records the components' ranges in the
// output in
// `*out_layout`, and returns whether the URL is valid. An invalid URL still
// gets a complete, escaped text (except a text with no ":" that is not a
// Windows path, which writes nothing). A URL whose output passed the growth
// limit (canon_output.h) is reported invalid, never truncated-but-valid.
//
// The text of a valid URL reads back as the same URL. Where it would not -- a
// path URL with a one-letter scheme ("c:x" reads as a drive path), a replaced
// component holding its URL's delimiters or ending in a space, a file path that
// reads back with a host, a filesystem URL whose inner path is not one segment
// -- the URL is invalid; a file URL's host in front of a drive path is dropped,
// as reading "file://h/C:/x" does.
//
// Thread-safe: no shared state beyond the scheme registry and the IDN
// converter, both built under once-only guards.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_MAKE_CANONICAL_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_MAKE_CANONICAL_H_

#include <array>
#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/text_range.h"
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url {

// The source text of each component, indexed by UrlLayout::ComponentType.
using SourceTable = std::array<const char*, UrlLayout::kComponentCount>;

// A table whose eight entries all point at `text`.
SourceTable SameSource(const char* text);

// Canonicalizes any text. `tabs_and_newlines_removed` skips the removal of tabs
// and line breaks for text that has been through it already.
bool MakeCanonical(const char* text, int32_t length, CanonOutputT<char>* output,
                   UrlLayout* out_layout,
                   bool tabs_and_newlines_removed = false);

bool MakeCanonicalStandard(const SourceTable& sources, const UrlLayout& layout,
                           CanonOutputT<char>* output, UrlLayout* out_layout);
bool MakeCanonicalFile(const SourceTable& sources, const UrlLayout& layout,
                       CanonOutputT<char>* output, UrlLayout* out_layout);
// The inner URL is read from sources[kScheme].
bool MakeCanonicalFileSystem(const SourceTable& sources,
                             const UrlLayout& layout,
                             CanonOutputT<char>* output, UrlLayout* out_layout);
bool MakeCanonicalMailto(const SourceTable& sources, const UrlLayout& layout,
                         CanonOutputT<char>* output, UrlLayout* out_layout);
bool MakeCanonicalPathUrl(const SourceTable& sources, const UrlLayout& layout,
                          CanonOutputT<char>* output, UrlLayout* out_layout);

// The path of a file URL: a drive letter after any leading slashes becomes
// "/X:" (upper case, "|" read as ":"), and ".." never climbs above it.
bool WriteFilePath(const char* source, const TextRange& path,
                   CanonOutputT<char>* output, TextRange* out_path);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_MAKE_CANONICAL_H_
