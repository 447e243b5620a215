// Splitting URL text into components, one splitter per kind of URL.
//
// Splitters never fail and never change the text: they only record in a
// UrlLayout where each component lies. Whether a component is acceptable is the
// canonicalizers' call. Text is 8-bit with signed 32-bit offsets; a negative
// length counts as 0. Splitting allocates nothing except the inner record of a
// "filesystem" URL.
//
// Windows file rules are built in: a backslash counts as a slash everywhere,
// and a drive letter ("c:" or "c|") or two leading slashes make a file URL. All
// functions are thread-safe (SplitFileSystemUrl uses the scheme registry, whose
// first use is guarded).
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_PARSE_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_PARSE_H_

#include <cstdint>
#include <type_traits>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/text_range.h"
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url {

// ReadPort results other than a port number.
inline constexpr int32_t kPortAbsent = -1;
inline constexpr int32_t kPortInvalid = -2;

// Bytes 0x00-0x20 (unsigned; bytes 0x80 and above never are).
template <typename CharT>
inline bool IsUrlWhitespace(CharT c) {
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c)) <=
         0x20;
}

// "/" or backslash.
template <typename CharT>
inline bool IsSlash(CharT c) {
  return c == '/' || c == '\\';
}

inline bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An ASCII letter followed by ":" or "|" at `begin`, with both bytes before
// `end`.
bool StartsWithDriveLetter(const char* text, int32_t begin, int32_t end);

// Two slashes of either kind at `begin`, both before `end`.
bool StartsWithNetworkPath(const char* text, int32_t begin, int32_t end);

// Number of consecutive slashes of either kind from `begin` up to `end`.
int32_t CountSlashes(const char* text, int32_t begin, int32_t end);

// Skips URL whitespace at the start of [*begin, *end) and drops it at the end
// (never past the new start).
void TrimUrl(const char* text, int32_t* begin, int32_t* end);

// Removes tabs, line feeds and carriage returns, copying into `scratch` only
// when one is present (and leaving texts starting with "data:" alone). Returns
// the text to parse and stores its length in `*new_length`. If `scratch`
// overflowed, the returned text is incomplete: check scratch->overflowed().
const char* StripTabsAndNewlines(const char* text, int32_t length,
                                 RawCanonOutputT<char, 1024>* scratch,
                                 int32_t* new_length);

// Finds the scheme: from the first non-whitespace byte to the first ":"
// (possibly empty). False when there is no ":". The scheme's characters are not
// examined.
bool LocateScheme(const char* text, int32_t length, TextRange* scheme);

// URLs with an authority ("http://user:pass@host:port/path?query#fragment").
void SplitStandardUrl(const char* text, int32_t length, UrlLayout* layout);

// Fills username through fragment from what follows a scheme's ":" at
// `after_scheme`.
void SplitAfterScheme(const char* text, int32_t end, int32_t after_scheme,
                      UrlLayout* layout);

// Splits "user:pass@host:port".
void SplitAuthority(const char* text, const TextRange& authority,
                    TextRange* username, TextRange* password, TextRange* host,
                    TextRange* port);

// The port number, kPortAbsent for an absent or empty port, kPortInvalid for
// anything that is not a decimal number below 65536.
int32_t ReadPort(const char* text, const TextRange& port);

// Splits "path?query#fragment".
void SplitPath(const char* text, const TextRange& path_query_fragment,
               TextRange* path, TextRange* query, TextRange* fragment);

// File URLs with the Windows rules: drive letters, UNC network paths, "file:"
// optional.
void SplitFileUrl(const char* text, int32_t length, UrlLayout* layout);

// "filesystem:<inner URL>": fills the inner record; query and fragment go to
// the outer.
void SplitFileSystemUrl(const char* text, int32_t length, UrlLayout* layout);

// "mailto:path?query" ("#" has no meaning).
void SplitMailtoUrl(const char* text, int32_t length, UrlLayout* layout);

// Every other scheme ("about:blank", "data:..."): scheme, path, query,
// fragment.
void SplitPathUrl(const char* text, int32_t length, UrlLayout* layout);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_PARSE_H_
