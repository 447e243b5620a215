// Whole-URL canonicalization by kind.
#include "third_party/vexlorurl/src/url/make_canonical.h"

#include "third_party/vexlorurl/src/url/canon_components.h"
#include "third_party/vexlorurl/src/url/canon_host.h"
#include "third_party/vexlorurl/src/url/canon_path.h"
#include "third_party/vexlorurl/src/url/char_encoding.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"
#include "third_party/vexlorurl/src/url/url_parse.h"
#include "third_party/vexlorurl/src/url/url_util.h"

namespace url {
namespace {

using Type = UrlLayout::ComponentType;

// Appends a fixed text and returns where it starts.
int32_t AppendLiteral(std::string_view literal, CanonOutputT<char>* output) {
  const int32_t begin = output->length();
  output->Append(literal.data(), static_cast<int32_t>(literal.size()));
  return begin;
}

// Bytes of a mailto path that are written as escaped UTF-8.
bool MailtoNeedsEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// A replaced fragment or opaque component may end in a space, which is written
// as is; reading the text again would trim it away.
bool EndsInSpace(const CanonOutputT<char>& output) {
  return output.length() > 0 && output.at(output.length() - 1) == ' ';
}

// Whether the written component holds one of `bytes`.
bool OutputContains(const CanonOutputT<char>& output,
                    const TextRange& component, std::string_view bytes) {
  for (int32_t i = component.begin; i < component.end(); ++i) {
    if (bytes.find(output.at(i)) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

SourceTable SameSource(const char* text) {
  SourceTable table;
  table.fill(text);
  return table;
}

bool MakeCanonicalStandard(const SourceTable& sources, const UrlLayout& layout,
                           CanonOutputT<char>* output, UrlLayout* out_layout) {
  // Only a filesystem URL has an inner record; one left over from a copied base
  // layout would point at text that is no longer there.
  out_layout->clear_inner_layout();
  bool valid = WriteScheme(sources[Type::kScheme], layout.scheme, output,
                           &out_layout->scheme);

  const bool has_authority =
      layout.username.is_present() || layout.password.is_present() ||
      layout.host.is_nonempty() || layout.port.is_present();
  if (has_authority) {
    if (layout.scheme.is_present()) AppendLiteral("//", output);
    valid &= WriteUserInfo(sources[Type::kUsername], layout.username,
                           sources[Type::kPassword], layout.password, output,
                           &out_layout->username, &out_layout->password);
    valid &=
        WriteHost(sources[Type::kHost], layout.host, output, &out_layout->host);
    // The default port follows the scheme as written, so "HTTP" drops ":80"
    // too.
    const int32_t default_port =
        out_layout->scheme.len > 0
            ? WellKnownPort(output->data() + out_layout->scheme.begin,
                            out_layout->scheme.len)
            : -1;
    valid &= WritePort(sources[Type::kPort], layout.port, default_port, output,
                       &out_layout->port);
    if (!layout.host.is_nonempty()) valid = false;
  } else {
    out_layout->username.reset();
    out_layout->password.reset();
    out_layout->host.reset();
    out_layout->port.reset();
    valid = false;
  }

  if (layout.path.is_present()) {
    valid &=
        WritePath(sources[Type::kPath], layout.path, output, &out_layout->path);
  } else if (has_authority || layout.query.is_present() ||
             layout.fragment.is_present()) {
    out_layout->path = TextRange(AppendLiteral("/", output), 1);
  } else {
    out_layout->path.reset();
  }

  WriteQuery(sources[Type::kQuery], layout.query, output, &out_layout->query);
  WriteFragment(sources[Type::kFragment], layout.fragment, output,
                &out_layout->fragment);
  return valid && !EndsInSpace(*output) && !output->overflowed();
}

bool WriteFilePath(const char* source, const TextRange& path,
                   CanonOutputT<char>* output, TextRange* out_path) {
  const int32_t begin = output->length();
  const int32_t path_begin = path.len > 0 ? path.begin : 0;
  const int32_t path_end = path.len > 0 ? path.end() : 0;
  int32_t rest = path_begin;
  const int32_t after_slashes =
      path_begin + CountSlashes(source, path_begin, path_end);
  if (StartsWithDriveLetter(source, after_slashes, path_end)) {
    char letter = source[after_slashes];
    if (letter >= 'a' && letter <= 'z')
      letter = static_cast<char>(letter - 'a' + 'A');
    output->push_back('/');
    output->push_back(letter);
    output->push_back(':');
    rest = after_slashes + 2;
  }
  bool valid = true;
  if (rest < path_end) {
    // The drive letter lies before the path that WritePath sees, so ".." stops
    // after it.
    TextRange written;
    valid = WritePath(source, TextRange::FromBounds(rest, path_end), output,
                      &written);
  } else {
    output->push_back('/');
  }
  if (rest == path_begin && !output->overflowed()) {
    // Removing dot segments can bring a drive letter to the front ("//../C:/x"
    // becomes
    // "//C:/x"), and the text would read back as that drive. Write it as the
    // drive path it has become.
    const int32_t written_end = output->length();
    const int32_t after =
        begin + CountSlashes(output->data(), begin, written_end);
    if (StartsWithDriveLetter(output->data(), after, written_end)) {
      RawCanonOutputT<char, 1024> written;
      written.Append(output->data() + begin, written_end - begin);
      output->set_length(begin);
      return WriteFilePath(written.data(), TextRange(0, written.length()),
                           output, out_path) &&
             valid && !written.overflowed();
    }
  }
  *out_path = TextRange::FromBounds(begin, output->length());
  return valid;
}

bool MakeCanonicalFile(const SourceTable& sources, const UrlLayout& layout,
                       CanonOutputT<char>* output, UrlLayout* out_layout) {
  out_layout->clear_inner_layout();
  out_layout->scheme = TextRange(AppendLiteral("file://", output), 4);
  out_layout->username.reset();
  out_layout->password.reset();
  out_layout->port.reset();
  bool host_valid =
      WriteHost(sources[Type::kHost], layout.host, output, &out_layout->host);
  bool path_valid = WriteFilePath(sources[Type::kPath], layout.path, output,
                                  &out_layout->path);

  // The text must read back as the URL written. "file://h/C:/x" reads as a
  // local file without a host, so a drive path ("file://h//c:/x",
  // "file://h/%43:", a replaced host) keeps no host either.
  const int32_t path_begin = out_layout->path.begin;
  if (out_layout->host.is_present() &&
      StartsWithDriveLetter(output->data(), path_begin + 1, output->length())) {
    RawCanonOutputT<char, 256> path;
    path.Append(output->data() + path_begin, out_layout->path.len);
    const int32_t host_begin = out_layout->host.begin;
    output->set_length(host_begin);
    output->Append(path.data(), path.length());
    out_layout->host.reset();
    out_layout->path = TextRange(host_begin, path.length());
    // The host is gone from the text, but a host that failed still fails the
    // URL.
    host_valid = host_valid && !path.overflowed();
  }
  // Without a host, a path starting with two slashes would read back as a host
  // ("file:////x" is "file://x/").
  if (!out_layout->host.is_nonempty() &&
      StartsWithNetworkPath(output->data(), out_layout->path.begin,
                            output->length())) {
    path_valid = false;
  }
  WriteQuery(sources[Type::kQuery], layout.query, output, &out_layout->query);
  WriteFragment(sources[Type::kFragment], layout.fragment, output,
                &out_layout->fragment);
  return host_valid && path_valid && !EndsInSpace(*output) &&
         !output->overflowed();
}

bool MakeCanonicalFileSystem(const SourceTable& sources,
                             const UrlLayout& layout,
                             CanonOutputT<char>* output,
                             UrlLayout* out_layout) {
  out_layout->username.reset();
  out_layout->password.reset();
  out_layout->host.reset();
  out_layout->port.reset();
  out_layout->scheme = TextRange(AppendLiteral("filesystem:", output), 10);

  const UrlLayout* inner = layout.inner_layout();
  if (inner == nullptr || !inner->scheme.is_present()) {
    out_layout->clear_inner_layout();
    return false;
  }
  const char* inner_source = sources[Type::kScheme];
  UrlLayout inner_out;
  bool inner_valid;
  if (SchemeEqualsIgnoringCase(inner_source, inner->scheme, "file")) {
    inner_out.scheme = TextRange(AppendLiteral("file://", output), 4);
    inner_valid = WritePath(inner_source, inner->path, output, &inner_out.path);
  } else if (HasStandardScheme(inner_source, inner->scheme)) {
    inner_valid = MakeCanonicalStandard(SameSource(inner_source), *inner,
                                        output, &inner_out);
  } else {
    out_layout->clear_inner_layout();
    return false;
  }

  const bool path_valid =
      WritePath(sources[Type::kPath], layout.path, output, &out_layout->path);
  WriteQuery(sources[Type::kQuery], layout.query, output, &out_layout->query);
  WriteFragment(sources[Type::kFragment], layout.fragment, output,
                &out_layout->fragment);

  // "filesystem:http://h/" names no storage type: the inner path must be more
  // than "/". Reading the text again cuts the inner path at its first slash
  // after the first byte; a written inner path must be that one segment
  // ("/temporary"), not "/" ("/.." before dot segments went) nor several
  // ("file:c:/x" gives "/c:/x").
  const TextRange& written_inner = inner_out.path;
  const bool inner_path_reads_back =
      written_inner.len > 1 &&
      !OutputContains(*output,
                      TextRange(written_inner.begin + 1, written_inner.len - 1),
                      "/\\");
  const bool valid = inner_valid && path_valid && inner->path.len > 1 &&
                     inner_path_reads_back && !EndsInSpace(*output) &&
                     !output->overflowed();
  if (valid) {
    out_layout->set_inner_layout(inner_out);
  } else {
    out_layout->clear_inner_layout();
  }
  return valid;
}

bool MakeCanonicalMailto(const SourceTable& sources, const UrlLayout& layout,
                         CanonOutputT<char>* output, UrlLayout* out_layout) {
  out_layout->clear_inner_layout();
  out_layout->username.reset();
  out_layout->password.reset();
  out_layout->host.reset();
  out_layout->port.reset();
  out_layout->fragment.reset();  // "#" has no meaning in a mailto URL.
  out_layout->scheme = TextRange(AppendLiteral("mailto:", output), 6);

  bool valid = true;
  if (layout.path.is_present()) {
    const char* source = sources[Type::kPath];
    const int32_t begin = output->length();
    const int32_t end = layout.path.end();
    for (int32_t i = layout.path.begin; i < end; ++i) {
      const auto c = static_cast<unsigned char>(source[i]);
      if (MailtoNeedsEscape(c)) {
        uint32_t code_point;
        if (!NextUtf8CodePoint(source, &i, end, &code_point)) valid = false;
        AppendEscapedCodePoint(code_point, output);
      } else {
        output->push_back(static_cast<char>(c));
      }
    }
    out_layout->path = TextRange::FromBounds(begin, output->length());
    // An empty path reads back as none (only a replacement can give one).
    if (out_layout->path.len == 0) out_layout->path.reset();
  } else {
    out_layout->path.reset();
  }
  WriteQuery(sources[Type::kQuery], layout.query, output, &out_layout->query);
  // Only a replaced path can hold a "?"; it would read back as the start of the
  // query.
  if (OutputContains(*output, out_layout->path, "?")) valid = false;
  return valid && !output->overflowed();
}

bool MakeCanonicalPathUrl(const SourceTable& sources, const UrlLayout& layout,
                          CanonOutputT<char>* output, UrlLayout* out_layout) {
  out_layout->clear_inner_layout();
  bool valid = WriteScheme(sources[Type::kScheme], layout.scheme, output,
                           &out_layout->scheme);
  // A one-letter scheme (from " c:x", or "\x01c:x" once the control byte is
  // trimmed) would be written as "c:x", which reads back as the Windows drive
  // path "file:///C:/x": the text would name another URL than this one. No such
  // URL is valid.
  if (out_layout->scheme.len == 1) valid = false;
  out_layout->username.reset();
  out_layout->password.reset();
  out_layout->host.reset();
  out_layout->port.reset();
  valid &= WriteOpaquePart(sources[Type::kPath], layout.path, 0, output,
                           &out_layout->path);
  // An empty path reads back as none (only a replacement can give one).
  if (out_layout->path.len == 0) out_layout->path.reset();
  valid &= WriteOpaquePart(sources[Type::kQuery], layout.query, '?', output,
                           &out_layout->query);
  valid &= WriteOpaquePart(sources[Type::kFragment], layout.fragment, '#',
                           output, &out_layout->fragment);
  // Splitting never leaves these here, but a replaced path or query can bring
  // them; the text would then read back with other components than the ones
  // recorded. The same goes for a trailing space.
  if (OutputContains(*output, out_layout->path, "?#") ||
      OutputContains(*output, out_layout->query, "#") || EndsInSpace(*output)) {
    valid = false;
  }
  return valid && !output->overflowed();
}

bool MakeCanonical(const char* text, int32_t length, CanonOutputT<char>* output,
                   UrlLayout* out_layout, bool tabs_and_newlines_removed) {
  if (length < 0) length = 0;
  output->Reserve(length);

  RawCanonOutputT<char, 1024> whitespace_free;
  if (!tabs_and_newlines_removed) {
    text = StripTabsAndNewlines(text, length, &whitespace_free, &length);
    if (whitespace_free.overflowed()) return false;
  }
  const SourceTable sources = SameSource(text);
  UrlLayout layout;

  // Windows paths, judged at the very first byte: "c:/x", "\\server\share".
  if (StartsWithNetworkPath(text, 0, length) ||
      StartsWithDriveLetter(text, 0, length)) {
    SplitFileUrl(text, length, &layout);
    return MakeCanonicalFile(sources, layout, output, out_layout);
  }

  TextRange scheme;
  if (!LocateScheme(text, length, &scheme)) return false;

  if (scheme.len > 0 && SchemeEqualsIgnoringCase(text, scheme, "file")) {
    SplitFileUrl(text, length, &layout);
    return MakeCanonicalFile(sources, layout, output, out_layout);
  }
  if (SchemeEqualsIgnoringCase(text, scheme, "filesystem")) {
    SplitFileSystemUrl(text, length, &layout);
    return MakeCanonicalFileSystem(sources, layout, output, out_layout);
  }
  if (HasStandardScheme(text, scheme)) {
    SplitStandardUrl(text, length, &layout);
    return MakeCanonicalStandard(sources, layout, output, out_layout);
  }
  if (SchemeEqualsIgnoringCase(text, scheme, "mailto")) {
    SplitMailtoUrl(text, length, &layout);
    return MakeCanonicalMailto(sources, layout, output, out_layout);
  }
  SplitPathUrl(text, length, &layout);
  return MakeCanonicalPathUrl(sources, layout, output, out_layout);
}

}  // namespace url
