#include "base/log/line_rules.h"

#include <algorithm>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace klog::internal {
namespace {

// What a cut leaves behind it: BoundedForLog's mark, and this file's.
constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // "…"

// The longest unit an escape writes: "\u0085".
constexpr std::size_t kLongestUnit = 6;

std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The length of the UTF-8 character that starts `text`, or 0 when its
// first byte starts none.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // Overlong.
    if (lead == 0xED) high = 0x9F;  // Surrogates.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // Overlong.
    if (lead == 0xF4) high = 0x8F;  // Past U+10FFFF.
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// True for the characters other than bytes below 0x20 that end a line
// where Unicode's rules are read (Python's splitlines(), editors): the C1
// controls U+0080 to U+009F, NEL among them, and the line and paragraph
// separators U+2028 and U+2029. `c` is one whole UTF-8 character.
bool IsUnicodeLineBreak(std::string_view c) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(c[i]);
  };
  if (c.size() == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
  return c.size() == 3 && byte(0) == 0xE2 && byte(1) == 0x80 &&
         (byte(2) == 0xA8 || byte(2) == 0xA9);
}

// The code point of the whole UTF-8 character `c` of 2 or 3 bytes.
unsigned CodePoint(std::string_view c) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(c[i]));
  };
  if (c.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

// Text as a line writes it, with where its units start: a unit is what
// one character or byte of the source became (itself, or its escape) or a
// mark, and no cut or mark falls inside one. Most units are one byte, so
// only the longer ones are kept.
struct Written {
  std::string text;
  // Where each unit longer than a byte starts, and its length, in order.
  std::vector<std::pair<std::size_t, std::size_t>> long_units;

  void Append(std::string_view unit) {
    if (unit.size() > 1) long_units.emplace_back(text.size(), unit.size());
    text.append(unit);
  }
  // The long unit that holds `at` past its start, or none.
  const std::pair<std::size_t, std::size_t>* Around(std::size_t at) const {
    auto it = std::upper_bound(
        long_units.begin(), long_units.end(), at,
        [](std::size_t at, const auto& unit) { return at < unit.first; });
    if (it == long_units.begin()) return nullptr;
    --it;
    return at > it->first && at < it->first + it->second ? &*it : nullptr;
  }
  std::size_t LastStartAtMost(std::size_t at) const {
    const auto* unit = Around(at);
    return unit == nullptr ? at : unit->first;
  }
  std::size_t FirstStartFrom(std::size_t at) const {
    const auto* unit = Around(at);
    return unit == nullptr ? at : unit->first + unit->second;
  }
};

// Escapes `text` into `out` unit by unit.
void Escape(std::string_view text, Written* out) {
  out->text.reserve(out->text.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of plain bytes, most of any line, are taken at once.
    std::size_t plain = i;
    while (plain < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[plain]);
      if ((c < 0x20 && c != '\t') || c >= 0x7F) break;
      ++plain;
    }
    if (plain > i) {
      out->text.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t taken = 1;
    char escape[8];
    std::string_view unit;
    if (c == '\n') {
      unit = "\\n";
    } else if (c == '\r') {
      unit = "\\r";
    } else if (c >= 0x80 && (taken = Utf8Length(text.substr(i))) > 0) {
      unit = text.substr(i, taken);
      if (IsUnicodeLineBreak(unit)) {
        absl::SNPrintF(escape, sizeof(escape), "\\u%04x", CodePoint(unit));
        unit = std::string_view(escape, 6);
      }
    } else {
      taken = 1;
      absl::SNPrintF(escape, sizeof(escape), "\\x%02x", c);
      unit = std::string_view(escape, 4);
    }
    out->Append(unit);
    i += taken;
  }
}

// The length of the longest prefix of `pattern` that ends `text`.
std::size_t PrefixEndingText(std::string_view text, const Pattern& pattern) {
  const std::string& s = pattern.text;
  if (text.size() > s.size()) text.remove_prefix(text.size() - s.size());
  std::size_t matched = 0;
  for (const char c : text) {
    while (matched > 0 && (matched == s.size() || s[matched] != c)) {
      matched = pattern.failure[matched - 1];
    }
    if (s[matched] == c) ++matched;
  }
  return matched;
}

// The longest piece of a secret's start in any of its forms, of at least
// kMinSecretBytes, that ends `text`; 0 when there is none.
std::size_t PieceEndingText(std::string_view text,
                            const std::vector<Secret>& secrets) {
  if (text.size() < kMinSecretBytes) return 0;
  const std::uint64_t last = Word(text.data() + text.size() - kMinSecretBytes);
  std::size_t longest = 0;
  for (const Secret& secret : secrets) {
    for (const Pattern& form : secret.forms) {
      if (!form.windows.contains(last)) continue;
      longest = std::max(longest, PrefixEndingText(text, form));
    }
  }
  return longest >= kMinSecretBytes ? longest : 0;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Adds the span of every copy of `pattern` in `text`, copies that overlap
// included: a search that went on past a whole copy would miss one that
// starts inside it. Linear in the text whatever it repeats; the first byte
// of a copy is found with memchr.
void AddCopies(std::string_view text, const Pattern& pattern, Spans* spans) {
  const std::string& s = pattern.text;
  std::size_t matched = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (matched == 0) {
      const void* next = std::memchr(text.data() + i, s[0], text.size() - i);
      if (next == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(next) -
                                   text.data());
    }
    const char c = text[i++];
    while (matched > 0 && s[matched] != c)
      matched = pattern.failure[matched - 1];
    if (s[matched] == c) ++matched;
    if (matched == s.size()) {
      spans->emplace_back(i - s.size(), i);
      matched = pattern.failure[matched - 1];
    }
  }
}

// The spans of the escaped `text` to mask, whole units each, in order: the
// copies of each secret's forms, and the piece of one's start before each
// "…" and, when `end_is_cut`, before the end.
Spans SecretSpans(const Written& text, const std::vector<Secret>& secrets,
                  bool end_is_cut) {
  const std::string_view t = text.text;
  Spans spans;
  for (const Secret& secret : secrets) {
    for (const Pattern& form : secret.forms) AddCopies(t, form, &spans);
  }
  const auto add_piece = [&](std::size_t cut) {
    const std::size_t piece = PieceEndingText(t.substr(0, cut), secrets);
    if (piece > 0) spans.emplace_back(cut - piece, cut);
  };
  for (std::size_t at = t.find(kCutMark); at != std::string_view::npos;
       at = t.find(kCutMark, at + kCutMark.size())) {
    add_piece(at);
  }
  if (end_is_cut) add_piece(t.size());
  // A form in its own bytes may begin or end inside a unit (an escape, a
  // character): the mark takes the whole unit, so none is left half.
  for (auto& [begin, end] : spans) {
    begin = text.LastStartAtMost(begin);
    end = text.FirstStartFrom(end);
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

// `text` up to `end` with `spans` (sorted, none past `end`) marked: copies
// that overlap take one mark.
Written Masked(const Written& text, const Spans& spans, std::size_t end) {
  Written out;
  out.text.reserve(end);
  std::size_t done = 0;
  std::size_t unit = 0;
  const auto copy = [&](std::size_t to) {
    const auto& units = text.long_units;
    while (unit < units.size() && units[unit].first < done) ++unit;
    for (; unit < units.size() && units[unit].first < to; ++unit) {
      out.long_units.emplace_back(units[unit].first - done + out.text.size(),
                                  units[unit].second);
    }
    out.text.append(text.text, done, to - done);
  };
  for (const auto& [begin, span_end] : spans) {
    if (span_end <= done) continue;
    if (begin >= done) {
      copy(begin);
      out.Append(kSecretMark);
    }
    done = span_end;
  }
  copy(end);
  return out;
}

// The escaped text masked, the bound's cut then comes: the longest run of
// whole units within kMaxLineTextBytes, and the piece of a secret's start
// before it marked; when the mark does not fit, the cut moves back to make
// room for it, and a piece there is marked in its place.
std::string CutAtBound(const Written& text,
                       const std::vector<Secret>& secrets) {
  const std::string_view t = text.text;
  const auto cut_at = [&](std::size_t limit, bool* fits) {
    const std::size_t cut = text.LastStartAtMost(std::min(limit, t.size()));
    const std::size_t piece = PieceEndingText(t.substr(0, cut), secrets);
    *fits = true;
    if (piece == 0) return std::string(t.substr(0, cut));
    const std::size_t begin = text.LastStartAtMost(cut - piece);
    *fits = begin + kSecretMark.size() <= kMaxLineTextBytes;
    std::string out(t.substr(0, begin));
    out.append(kSecretMark);
    return out;
  };
  bool fits;
  std::string out = cut_at(kMaxLineTextBytes, &fits);
  if (!fits) out = cut_at(kMaxLineTextBytes - kSecretMark.size(), &fits);
  return out;
}

bool NeedsNothing(std::string_view text) {
  if (text.size() > kMaxLineTextBytes) return false;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
  }
  return true;
}

// The end of a window of `text` at most `size` bytes long that splits no
// character: the bytes before it escape as they do in the whole text.
std::size_t WindowEnd(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text.size();
  for (int back = 0; back < 3 && size > 0 &&
                     (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80;
       ++back) {
    --size;
  }
  return size;
}

std::vector<std::size_t> FailureTable(const std::string& text) {
  std::vector<std::size_t> failure(text.size(), 0);
  for (std::size_t i = 1, matched = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != text[matched]) {
      matched = failure[matched - 1];
    }
    if (text[i] == text[matched]) ++matched;
    failure[i] = matched;
  }
  return failure;
}

}  // namespace

Pattern::Pattern(std::string pattern)
    : text(std::move(pattern)), failure(FailureTable(text)) {
  for (std::size_t i = 0; i + kMinSecretBytes <= text.size(); ++i) {
    windows.insert(Word(text.data() + i));
  }
}

Secret::Secret(std::string secret) : value(std::move(secret)) {
  if (value.empty()) return;
  forms.emplace_back(value);
  Written escaped;
  Escape(value, &escaped);
  if (escaped.text != value) forms.emplace_back(std::move(escaped.text));
}

std::string SafeLineText(std::string_view text,
                         const std::vector<Secret>& secrets, LineWork* work) {
  if (secrets.empty() && NeedsNothing(text)) return std::string(text);
  std::size_t longest = 0;
  for (const Secret& secret : secrets) {
    for (const Pattern& form : secret.forms) {
      longest = std::max(longest, form.text.size());
    }
  }
  // Masks shorten what a window writes and escapes lengthen it, so a
  // window grows until what it writes for certain passes the bound. What
  // no later text can change is written for certain: it ends before any
  // copy that the text past the window could complete, and before any mark
  // such a copy could overlap. Past the limit, copies that overlap without
  // end would keep a line's mask open: the window's end is cut there.
  const std::size_t limit = std::max(
      kMaxLookedAtBytes,
      kMaxLineTextBytes + (kMaxLineTextBytes / kSecretMark.size() + 1) *
                              (longest + kLongestUnit));
  std::size_t size = kMaxLineTextBytes + longest + 64;
  for (;;) {
    const std::size_t end = WindowEnd(text, std::min(size, limit));
    const bool whole = end == text.size();
    const bool last = whole || size >= limit;
    Written escaped;
    Escape(text.substr(0, end), &escaped);
    if (work != nullptr) {
      work->bytes_looked_at += end;
      ++work->windows;
    }
    Spans spans = SecretSpans(escaped, secrets, /*end_is_cut=*/last);
    std::size_t certain = escaped.text.size();
    if (!last) {
      const std::size_t reach = longest + kLongestUnit + kMinSecretBytes;
      certain = certain > reach ? certain - reach : 0;
      // Groups of overlapping spans, in order; the first that reaches past
      // `certain` may still grow.
      std::size_t group_begin = 0;
      std::size_t group_end = 0;
      for (const auto& [begin, span_end] : spans) {
        if (begin >= group_end) group_begin = begin;
        group_end = std::max(group_end, span_end);
        if (group_end > certain) {
          certain = std::min(certain, group_begin);
          break;
        }
      }
      spans.erase(std::remove_if(
                      spans.begin(), spans.end(),
                      [&](const auto& span) { return span.second > certain; }),
                  spans.end());
      certain = escaped.LastStartAtMost(certain);
    }
    Written masked = spans.empty() && certain == escaped.text.size()
                         ? std::move(escaped)
                         : Masked(escaped, spans, certain);
    if (last && whole && masked.text.size() <= kMaxLineTextBytes) {
      return std::move(masked.text);
    }
    if (last || masked.text.size() > kMaxLineTextBytes) {
      std::string out = CutAtBound(masked, secrets);
      out.append(kCutMark);
      absl::StrAppend(&out, "(", text.size(), " bytes)");
      return out;
    }
    size = std::max(size * 2, end + 1);
  }
}

SiteBound::Verdict SiteBound::Pass(std::string_view file, int line,
                                   std::chrono::steady_clock::time_point now) {
  std::pair<std::string, int> key(file, line);
  auto it = sites_.find(key);
  if (it == sites_.end()) {
    if (sites_.size() >= kMaxSites) key = {"(other places)", 0};
    it = sites_.try_emplace(std::move(key)).first;
  }
  Site& site = it->second;
  if (now >= site.interval_end) {
    site.interval_end = now + kSiteInterval;
    site.written = 0;
  }
  if (site.written >= kSiteLinesPerInterval) {
    ++site.held_back;
    return {};
  }
  ++site.written;
  return {true, std::exchange(site.held_back, 0)};
}

std::vector<SiteBound::Held> SiteBound::TakeHeldBack() {
  std::vector<Held> held;
  for (auto& [key, site] : sites_) {
    if (site.held_back == 0) continue;
    held.push_back({key.first, key.second, std::exchange(site.held_back, 0)});
  }
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  return held;
}

}  // namespace klog::internal
