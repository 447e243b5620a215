// Splitters for standard, file, filesystem, mailto and path URLs.
#include "third_party/vexlorurl/src/url/url_parse.h"

#include <cstring>

#include "third_party/vexlorurl/src/url/scheme_registry.h"

namespace url {
namespace {

bool IsTabOrNewline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// First position of `c` in [begin, end), or -1.
int32_t Find(const char* text, int32_t begin, int32_t end, char c) {
  if (end <= begin) return -1;
  const void* found =
      std::memchr(text + begin, c, static_cast<size_t>(end - begin));
  return found == nullptr
             ? -1
             : static_cast<int32_t>(static_cast<const char*>(found) - text);
}

// First slash of either kind in [begin, end), or -1.
int32_t FindSlash(const char* text, int32_t begin, int32_t end) {
  for (int32_t i = begin; i < end; ++i) {
    if (IsSlash(text[i])) return i;
  }
  return -1;
}

// Trimmed bounds of the whole text.
void TrimWhole(const char* text, int32_t length, int32_t* begin, int32_t* end) {
  *begin = 0;
  *end = length < 0 ? 0 : length;
  TrimUrl(text, begin, end);
}

void ShiftPresent(TextRange* range, int32_t offset) {
  if (range->is_present()) range->begin += offset;
}

}  // namespace

bool StartsWithDriveLetter(const char* text, int32_t begin, int32_t end) {
  return end - begin >= 2 && IsAsciiAlpha(text[begin]) &&
         (text[begin + 1] == ':' || text[begin + 1] == '|');
}

bool StartsWithNetworkPath(const char* text, int32_t begin, int32_t end) {
  return end - begin >= 2 && IsSlash(text[begin]) && IsSlash(text[begin + 1]);
}

int32_t CountSlashes(const char* text, int32_t begin, int32_t end) {
  int32_t count = 0;
  while (begin + count < end && IsSlash(text[begin + count])) ++count;
  return count;
}

void TrimUrl(const char* text, int32_t* begin, int32_t* end) {
  while (*begin < *end && IsUrlWhitespace(text[*begin])) ++*begin;
  while (*end > *begin && IsUrlWhitespace(text[*end - 1])) --*end;
}

const char* StripTabsAndNewlines(const char* text, int32_t length,
                                 RawCanonOutputT<char, 1024>* scratch,
                                 int32_t* new_length) {
  if (length < 0) length = 0;
  bool found = false;
  for (int32_t i = 0; i < length; ++i) {
    // One well-predicted comparison per byte: the bytes looked for are all
    // below 0x0E.
    if (static_cast<unsigned char>(text[i]) <= '\r' &&
        IsTabOrNewline(text[i])) {
      found = true;
      break;
    }
  }
  // Data URLs keep their line breaks: they may be part of the payload.
  if (!found || (length > 5 && std::memcmp(text, "data:", 5) == 0)) {
    *new_length = length;
    return text;
  }
  const int32_t start = scratch->length();
  for (int32_t i = 0; i < length; ++i) {
    if (!IsTabOrNewline(text[i])) scratch->push_back(text[i]);
  }
  *new_length = scratch->length() - start;
  return scratch->data() + start;
}

bool LocateScheme(const char* text, int32_t length, TextRange* scheme) {
  int32_t begin = 0;
  while (begin < length && IsUrlWhitespace(text[begin])) ++begin;
  if (begin >= length) return false;
  const int32_t colon = Find(text, begin, length, ':');
  if (colon < 0) return false;
  *scheme = TextRange::FromBounds(begin, colon);
  return true;
}

void SplitStandardUrl(const char* text, int32_t length, UrlLayout* layout) {
  layout->clear_inner_layout();
  int32_t begin, end;
  TrimWhole(text, length, &begin, &end);
  int32_t after_scheme = begin;
  const int32_t colon = Find(text, begin, end, ':');
  if (colon >= 0) {
    layout->scheme = TextRange::FromBounds(begin, colon);
    after_scheme = colon + 1;
  } else {
    layout->scheme.reset();
  }
  SplitAfterScheme(text, end, after_scheme, layout);
}

void SplitAfterScheme(const char* text, int32_t end, int32_t after_scheme,
                      UrlLayout* layout) {
  if (end < 0) end = 0;
  if (after_scheme > end) after_scheme = end;
  if (after_scheme < 0) after_scheme = 0;
  // Any number of slashes may follow the scheme: "http:host" and "http:\\host"
  // both name the authority "host".
  const int32_t authority_begin =
      after_scheme + CountSlashes(text, after_scheme, end);
  int32_t authority_end = authority_begin;
  while (authority_end < end) {
    const char c = text[authority_end];
    if (IsSlash(c) || c == '?' || c == '#') break;
    ++authority_end;
  }
  SplitAuthority(text, TextRange::FromBounds(authority_begin, authority_end),
                 &layout->username, &layout->password, &layout->host,
                 &layout->port);
  if (authority_end == end) {
    layout->path.reset();
    layout->query.reset();
    layout->fragment.reset();
  } else {
    SplitPath(text, TextRange::FromBounds(authority_end, end), &layout->path,
              &layout->query, &layout->fragment);
  }
}

void SplitAuthority(const char* text, const TextRange& authority,
                    TextRange* username, TextRange* password, TextRange* host,
                    TextRange* port) {
  username->reset();
  password->reset();
  host->reset();
  port->reset();
  if (authority.len <= 0) return;
  const int32_t begin = authority.begin;
  const int32_t end = authority.end();

  int32_t server_begin = begin;
  for (int32_t i = end - 1; i >= begin; --i) {
    if (text[i] != '@') continue;
    // The last "@" separates: "a@b@c" has the user name "a@b".
    const int32_t colon = Find(text, begin, i, ':');
    if (colon >= 0) {
      *username = TextRange::FromBounds(begin, colon);
      *password = TextRange::FromBounds(colon + 1, i);
    } else {
      *username = TextRange::FromBounds(begin, i);
    }
    server_begin = i + 1;
    break;
  }
  if (server_begin == end) return;

  // A ":" inside an IPv6 literal's brackets does not start the port.
  int32_t bracket_end = text[server_begin] == '[' ? end : -1;
  int32_t colon = -1;
  for (int32_t i = server_begin; i < end; ++i) {
    if (text[i] == ']') bracket_end = i;
    if (text[i] == ':') colon = i;
  }
  if (colon >= 0 && colon > bracket_end) {
    if (colon > server_begin)
      *host = TextRange::FromBounds(server_begin, colon);
    *port = TextRange::FromBounds(colon + 1, end);
  } else {
    *host = TextRange::FromBounds(server_begin, end);
  }
}

int32_t ReadPort(const char* text, const TextRange& port) {
  if (port.len <= 0) return kPortAbsent;
  int32_t i = port.begin;
  const int32_t end = port.end();
  while (i < end && text[i] == '0') ++i;
  if (i == end) return 0;
  if (end - i > 5) return kPortInvalid;
  int32_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return kPortInvalid;
    value = value * 10 + (text[i] - '0');
  }
  return value >= 65536 ? kPortInvalid : value;
}

void SplitPath(const char* text, const TextRange& path_query_fragment,
               TextRange* path, TextRange* query, TextRange* fragment) {
  path->reset();
  query->reset();
  fragment->reset();
  if (path_query_fragment.len < 0) return;
  const int32_t begin = path_query_fragment.begin;
  const int32_t end = path_query_fragment.end();
  // The first "#" ends the query; the first "?" before it starts the query.
  const int32_t hash = Find(text, begin, end, '#');
  const int32_t question = Find(text, begin, hash >= 0 ? hash : end, '?');
  int32_t path_end = end;
  if (hash >= 0) {
    *fragment = TextRange::FromBounds(hash + 1, end);
    path_end = hash;
  }
  if (question >= 0) {
    *query = TextRange::FromBounds(question + 1, path_end);
    path_end = question;
  }
  if (path_end > begin) *path = TextRange::FromBounds(begin, path_end);
}

void SplitFileUrl(const char* text, int32_t length, UrlLayout* layout) {
  layout->clear_inner_layout();
  layout->username.reset();
  layout->password.reset();
  layout->port.reset();
  layout->query.reset();
  layout->fragment.reset();
  int32_t begin, end;
  TrimWhole(text, length, &begin, &end);

  const int32_t leading_slashes = CountSlashes(text, begin, end);
  int32_t rest = begin;
  layout->scheme.reset();
  if (StartsWithDriveLetter(text, begin + leading_slashes, end)) {
    rest = begin + leading_slashes;
  } else if (StartsWithNetworkPath(text, begin, end)) {
    rest = begin;
  } else if (leading_slashes == 0 && LocateScheme(text, end, &layout->scheme)) {
    rest = layout->scheme.end() + 1;
  } else {
    layout->scheme.reset();
  }

  if (rest >= end) {
    layout->host.reset();
    layout->path.reset();
    return;
  }

  const int32_t slashes = CountSlashes(text, rest, end);
  if (StartsWithDriveLetter(text, rest + slashes, end) || slashes == 3) {
    // A local file: no host, the path starts at the last leading slash.
    layout->host.reset();
    const int32_t path_begin = slashes > 0 ? rest + slashes - 1 : rest;
    SplitPath(text, TextRange::FromBounds(path_begin, end), &layout->path,
              &layout->query, &layout->fragment);
    return;
  }

  // A network path: "//server/share/...".
  const int32_t host_begin = rest + slashes;
  const int32_t next_slash = FindSlash(text, host_begin, end);
  if (next_slash < 0) {
    if (host_begin < end) {
      layout->host = TextRange::FromBounds(host_begin, end);
    } else {
      layout->host.reset();
    }
    layout->path.reset();
    return;
  }
  // "file://localhost/c:/x": a drive letter after the first slash means a local
  // file.
  if (StartsWithDriveLetter(text, next_slash + 1, end)) {
    layout->host.reset();
  } else {
    layout->host =
        TextRange::FromBounds(host_begin, next_slash);  // Never empty here.
  }
  SplitPath(text, TextRange::FromBounds(next_slash, end), &layout->path,
            &layout->query, &layout->fragment);
}

void SplitFileSystemUrl(const char* text, int32_t length, UrlLayout* layout) {
  layout->clear_inner_layout();
  for (int type = UrlLayout::kUsername; type < UrlLayout::kComponentCount;
       ++type) {
    layout->component(type).reset();
  }
  int32_t begin, end;
  TrimWhole(text, length, &begin, &end);
  if (begin == end || !LocateScheme(text, end, &layout->scheme)) {
    layout->scheme.reset();
    return;
  }
  const int32_t inner_offset = layout->scheme.end() + 1;
  if (inner_offset >= end) return;

  int32_t inner_scheme_begin = inner_offset;
  while (inner_scheme_begin < end &&
         IsUrlWhitespace(text[inner_scheme_begin])) {
    ++inner_scheme_begin;
  }
  const int32_t inner_colon = Find(text, inner_scheme_begin, end, ':');
  if (inner_colon < 0 || inner_colon == end - 1) return;

  const char* inner_text = text + inner_offset;
  const int32_t inner_length = end - inner_offset;
  const TextRange inner_scheme =
      TextRange::FromBounds(inner_scheme_begin, inner_colon);
  UrlLayout inner;
  if (SchemeEqualsIgnoringCase(text, inner_scheme, "file")) {
    SplitFileUrl(inner_text, inner_length, &inner);
  } else if (SchemeEqualsIgnoringCase(text, inner_scheme, "filesystem")) {
    return;  // No nesting.
  } else if (HasStandardScheme(text, inner_scheme)) {
    SplitStandardUrl(inner_text, inner_length, &inner);
  } else {
    return;
  }
  for (int type = 0; type < UrlLayout::kComponentCount; ++type) {
    ShiftPresent(&inner.component(type), inner_offset);
  }

  layout->query = inner.query;
  layout->fragment = inner.fragment;
  inner.query.reset();
  inner.fragment.reset();

  // "filesystem:http://h/temporary/a/b": the inner URL keeps the first path
  // segment
  // ("/temporary"), the rest ("/a/b") is the outer path. The split point is
  // looked for within the inner path only, so a slash in the query or fragment
  // never counts.
  if (inner.scheme.is_present() && inner.path.is_nonempty() &&
      inner.inner_layout() == nullptr && IsSlash(text[inner.path.begin])) {
    const int32_t path_end = inner.path.end();
    int32_t split = FindSlash(text, inner.path.begin + 1, path_end);
    if (split < 0) split = path_end;
    layout->path = TextRange::FromBounds(split, path_end);
    inner.path = TextRange::FromBounds(inner.path.begin, split);
  }
  layout->set_inner_layout(inner);
}

void SplitMailtoUrl(const char* text, int32_t length, UrlLayout* layout) {
  layout->clear_inner_layout();
  for (int type = UrlLayout::kUsername; type < UrlLayout::kComponentCount;
       ++type) {
    layout->component(type).reset();
  }
  int32_t begin, end;
  TrimWhole(text, length, &begin, &end);
  if (begin == end) {
    layout->scheme.reset();
    return;
  }
  int32_t path_begin = begin;
  if (LocateScheme(text, end, &layout->scheme)) {
    path_begin = layout->scheme.end() + 1;
    if (path_begin >= end) return;
  } else {
    layout->scheme.reset();
  }
  // "#" means nothing in a mailto URL: it stays in the path or the query.
  const int32_t question = Find(text, path_begin, end, '?');
  if (question >= 0) {
    if (question > path_begin)
      layout->path = TextRange::FromBounds(path_begin, question);
    layout->query = TextRange::FromBounds(question + 1, end);
  } else {
    layout->path = TextRange::FromBounds(path_begin, end);
  }
}

void SplitPathUrl(const char* text, int32_t length, UrlLayout* layout) {
  layout->clear_inner_layout();
  for (int type = 0; type < UrlLayout::kComponentCount; ++type) {
    layout->component(type).reset();
  }
  int32_t begin, end;
  TrimWhole(text, length, &begin, &end);
  if (begin == end) return;
  int32_t rest = begin;
  if (LocateScheme(text, end, &layout->scheme)) {
    rest = layout->scheme.end() + 1;
  } else {
    layout->scheme.reset();
  }
  if (rest >= end) return;
  SplitPath(text, TextRange::FromBounds(rest, end), &layout->path,
            &layout->query, &layout->fragment);
}

}  // namespace url
