// Canonicalization of the path of a hierarchical URL.
//
// The path always starts with "/"; backslashes become slashes; "." and ".."
// segments (also spelled "%2e") are resolved without ever removing the path's
// leading "/"; bytes that may not stand in a path are escaped; escapes of
// letters, digits, "-", "_" and "~" are decoded, all other escapes are kept as
// written. A "%" that does not start a valid escape is kept, and re-escaped as
// "%25" whenever decoding next to it would otherwise form a new escape
// ("%%30%30" gives "%2500"), so canonicalizing a canonical path changes
// nothing. A NUL byte is written as "%00" and makes the path invalid.
//
// Overflow: a path whose output passed the output's growth limit
// (CanonOutputT::overflowed()) is reported invalid.
//
// Stateless and thread-safe; nothing allocates except the output growing.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_PATH_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_PATH_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

// Appends the canonical path of `source`'s `path` component ("/" for an absent
// or empty one, a leading "/" added when missing) and records its range in
// `*out_path`.
bool WritePath(const char* source, const TextRange& path,
               CanonOutputT<char>* output, TextRange* out_path);

// Appends the canonical form of `path` to a path that already starts in the
// output at `path_start` (the offset of its leading "/"); ".." segments never
// cut the output at or before that "/".
bool WritePathTail(const char* source, const TextRange& path,
                   int32_t path_start, CanonOutputT<char>* output);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_PATH_H_
