// Relative resolution.
#include "third_party/vexlorurl/src/url/url_resolve.h"

#include <algorithm>

#include "third_party/vexlorurl/src/url/canon_components.h"
#include "third_party/vexlorurl/src/url/canon_path.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"
#include "third_party/vexlorurl/src/url/url_parse.h"
#include "third_party/vexlorurl/src/url/url_replace.h"

namespace url {
namespace {

bool StartsWithTwoBackslashes(const char* text, int32_t begin, int32_t end) {
  return end - begin >= 2 && text[begin] == '\\' && text[begin + 1] == '\\';
}

// Copies base[begin, end) to the output.
void CopyBase(const char* base, int32_t begin, int32_t end,
              CanonOutputT<char>* output) {
  if (end > begin) output->Append(base + begin, end - begin);
}

}  // namespace

bool ClassifyRelative(const char* base, const TextRange& base_scheme,
                      const char* reference, int32_t reference_length,
                      bool base_is_hierarchical_or_standard, bool* is_relative,
                      TextRange* relative) {
  *is_relative = false;
  int32_t begin = 0;
  int32_t end = reference_length < 0 ? 0 : reference_length;
  TrimUrl(reference, &begin, &end);

  if (begin == end) {
    if (!base_is_hierarchical_or_standard) return false;
    *is_relative = true;
    *relative = TextRange(begin, 0);
    return true;
  }
  // Windows paths are absolute: "c:\x", "\\server\share".
  if (StartsWithDriveLetter(reference, begin, end) ||
      StartsWithTwoBackslashes(reference, begin, end)) {
    return true;
  }

  TextRange scheme;
  if (!LocateScheme(reference, end, &scheme) || scheme.len == 0) {
    *is_relative = true;
    *relative = TextRange::FromBounds(begin, end);
    return base_is_hierarchical_or_standard || reference[begin] == '#';
  }
  for (int32_t i = scheme.begin; i < scheme.end(); ++i) {
    if (SchemeCharTable(reference[i]) == 0) {
      // Not a scheme after all ("a b:c"): a relative path.
      *is_relative = true;
      *relative = TextRange::FromBounds(begin, end);
      return base_is_hierarchical_or_standard;
    }
  }
  if (scheme.len != base_scheme.len) return true;
  for (int32_t i = 0; i < scheme.len; ++i) {
    if (SchemeCharTable(reference[scheme.begin + i]) !=
        base[base_scheme.begin + i]) {
      return true;
    }
  }
  // The base's own scheme: "http:x" against an http base means "x".
  const int32_t after_colon = scheme.end() + 1;
  if (!base_is_hierarchical_or_standard ||
      EqualsLowerAscii(reference + scheme.begin, reference + scheme.end(),
                       "filesystem") ||
      CountSlashes(reference, after_colon, end) >= 2) {
    return true;
  }
  *is_relative = true;
  *relative = TextRange::FromBounds(after_colon, end);
  return true;
}

bool JoinRelative(const char* base, const UrlLayout& base_layout,
                  bool base_is_file, const char* reference,
                  const TextRange& relative, CanonOutputT<char>* output,
                  UrlLayout* out_layout) {
  *out_layout = base_layout;

  if (base_layout.path.len <= 0) {
    CopyBase(base, 0, base_layout.TotalLength(), output);
    return false;
  }
  if (relative.len <= 0) {
    // An empty reference is the base without its fragment.
    CopyBase(base, 0, base_layout.OffsetBefore(UrlLayout::kFragment, true),
             output);
    out_layout->fragment.reset();
    return !output->overflowed();
  }

  const int32_t ref_begin = relative.begin;
  const int32_t ref_end = relative.end();
  const int32_t slashes = CountSlashes(reference, ref_begin, ref_end);

  const bool network_path =
      base_is_file ? StartsWithNetworkPath(reference, ref_begin, ref_end)
                   : StartsWithTwoBackslashes(reference, ref_begin, ref_end);
  const bool drive_path =
      (slashes == 0 || base_is_file) &&
      StartsWithDriveLetter(reference, ref_begin + slashes, ref_end);
  if (network_path || drive_path) {
    // An absolute Windows path replaces the whole base.
    UrlLayout file_layout;
    SplitFileUrl(reference + ref_begin, relative.len, &file_layout);
    out_layout->clear_inner_layout();
    return MakeCanonicalFile(SameSource(reference + ref_begin), file_layout,
                             output, out_layout);
  }

  if (slashes >= 2) {
    // "//host/path" keeps only the base's scheme.
    UrlLayout ref_layout;
    SplitAfterScheme(reference, ref_end, ref_begin, &ref_layout);
    ReplacementSet replacements;
    for (int type = UrlLayout::kUsername; type < UrlLayout::kComponentCount;
         ++type) {
      replacements.sources[static_cast<size_t>(type)] = reference;
      replacements.components.component(type) = ref_layout.component(type);
    }
    output->Reserve(ref_layout.TotalLength() +
                    base_layout.OffsetBefore(UrlLayout::kUsername, false));
    return ReplaceInStandard(base, base_layout, replacements, output,
                             out_layout);
  }

  // Same host: the reference replaces or extends the base's path.
  TextRange path, query, fragment;
  SplitPath(reference, relative, &path, &query, &fragment);
  output->Reserve(base_layout.path.begin +
                  std::max({path.end(), query.end(), fragment.end()}));
  CopyBase(base, 0, base_layout.path.begin, output);

  if (path.len > 0) {
    const int32_t true_path_begin = output->length();
    int32_t base_path_begin = base_layout.path.begin;
    const int32_t base_path_end = base_layout.path.end();
    // A file URL keeps its drive letter ("file:///C:/a" + "/x" is
    // "file:///C:/x"), and
    // ".." never climbs above it.
    if (base_is_file && !StartsWithDriveLetter(reference, ref_begin, ref_end) &&
        base_layout.path.len >= 3 && IsSlash(base[base_path_begin]) &&
        StartsWithDriveLetter(base, base_path_begin + 1, base_path_end)) {
      output->Append(base + base_path_begin, 3);
      base_path_begin += 3;
    }
    bool path_valid;
    if (IsSlash(reference[path.begin])) {
      path_valid = WritePath(reference, path, output, &out_layout->path);
    } else {
      const int32_t path_start = output->length();
      int32_t last_slash = -1;
      for (int32_t i = base_path_end - 1; i >= base_path_begin; --i) {
        if (base[i] == '/') {
          last_slash = i;
          break;
        }
      }
      if (last_slash >= 0)
        CopyBase(base, base_path_begin, last_slash + 1, output);
      path_valid = WritePathTail(reference, path, path_start, output);
      out_layout->path = TextRange::FromBounds(path_start, output->length());
    }
    WriteQuery(reference, query, output, &out_layout->query);
    WriteFragment(reference, fragment, output, &out_layout->fragment);
    out_layout->path =
        TextRange::FromBounds(true_path_begin, out_layout->path.end());
    return path_valid && !output->overflowed();
  }

  // No path in the reference: keep the base's path, and its query unless the
  // reference brings one.
  const int32_t path_begin = output->length();
  CopyBase(base, base_layout.path.begin, base_layout.path.end(), output);
  out_layout->path = TextRange::FromBounds(path_begin, output->length());
  if (query.is_present()) {
    WriteQuery(reference, query, output, &out_layout->query);
  } else if (base_layout.query.is_present()) {
    output->push_back('?');
    const int32_t query_begin = output->length();
    CopyBase(base, base_layout.query.begin, base_layout.query.end(), output);
    out_layout->query = TextRange::FromBounds(query_begin, output->length());
  } else {
    out_layout->query.reset();
  }
  WriteFragment(reference, fragment, output, &out_layout->fragment);
  return !output->overflowed();
}

bool ResolveAgainst(const char* base, int32_t base_length,
                    const UrlLayout& base_layout, const char* reference,
                    int32_t reference_length, CanonOutputT<char>* output,
                    UrlLayout* out_layout) {
  RawCanonOutputT<char, 1024> whitespace_free;
  reference = StripTabsAndNewlines(reference, reference_length,
                                   &whitespace_free, &reference_length);
  if (whitespace_free.overflowed()) return false;

  bool authority_based = false;
  bool hierarchical = false;
  if (base_layout.scheme.len > 0) {
    const int32_t after_colon = base_layout.scheme.end() + 1;
    const int32_t slashes = CountSlashes(base, after_colon, base_length);
    authority_based = slashes >= 2;
    hierarchical = slashes >= 1;
  }
  const bool standard = HasStandardScheme(base, base_layout.scheme);

  bool is_relative = false;
  TextRange relative;
  if (!ClassifyRelative(base, base_layout.scheme, reference, reference_length,
                        hierarchical || standard, &is_relative, &relative)) {
    return false;
  }

  if (is_relative && authority_based && !standard) {
    // "foo://h/a": an unknown scheme with an authority is resolved as if it
    // were standard, then canonicalized by its own rules.
    UrlLayout reparsed;
    SplitStandardUrl(base, base_length, &reparsed);
    if (reparsed.host.len > 0) {
      RawCanonOutputT<char, 1024> joined;
      UrlLayout joined_layout;
      const bool join_valid = JoinRelative(base, reparsed, false, reference,
                                           relative, &joined, &joined_layout);
      const bool canonical_valid =
          MakeCanonical(joined.data(), joined.length(), output, out_layout);
      // Both must hold: a join that canonicalizes to an invalid URL is not a
      // result.
      return join_valid && canonical_valid && !joined.overflowed();
    }
    // Without a host the reference is read on its own.
    return MakeCanonical(reference, reference_length, output, out_layout,
                         /*tabs_and_newlines_removed=*/true);
  }
  const bool base_is_file =
      base_layout.scheme.len > 0 &&
      SchemeEqualsIgnoringCase(base, base_layout.scheme, "file");
  if (is_relative &&
      (!standard || base_is_file ||
       SchemeEqualsIgnoringCase(base, base_layout.scheme, "filesystem"))) {
    // The join writes by the rules of standard URLs, but other bases have rules
    // of their own: "#" and "?" belong to a mailto path, a path URL copies what
    // the join escapes, a filesystem URL must keep a nested URL ("//h/x" leaves
    // it none), a file path can gain a drive letter or leading slashes that a
    // file URL reads differently. So the joined text is canonicalized afresh by
    // its own kind.
    RawCanonOutputT<char, 1024> joined;
    UrlLayout joined_layout;
    const bool join_valid =
        JoinRelative(base, base_layout, base_is_file, reference, relative,
                     &joined, &joined_layout);
    // "file:///a/b" + "..//x" joins to the path "//x" on no host, which a file
    // URL's text cannot say: "file:////x" reads as the host "x". Fail rather
    // than change the meaning.
    if (base_is_file && !joined_layout.host.is_nonempty() &&
        joined_layout.path.is_present() &&
        StartsWithNetworkPath(joined.data(), joined_layout.path.begin,
                              joined.length())) {
      return false;
    }
    const bool canonical_valid =
        MakeCanonical(joined.data(), joined.length(), output, out_layout);
    return join_valid && canonical_valid && !joined.overflowed();
  }
  if (is_relative) {
    return JoinRelative(base, base_layout, false, reference, relative, output,
                        out_layout);
  }
  return MakeCanonical(reference, reference_length, output, out_layout,
                       /*tabs_and_newlines_removed=*/true);
}

}  // namespace url
