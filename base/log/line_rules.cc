#include "base/log/line_rules.h"

#include <algorithm>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace klog::internal {
namespace {

// What a cut leaves behind it: BoundedForLog's mark, and this file's.
constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // "…"

std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The length of the longest prefix of `secret` that ends `text`.
std::size_t PrefixEndingText(std::string_view text, const Secret& secret) {
  const std::string& s = secret.value;
  if (text.size() > s.size()) text.remove_prefix(text.size() - s.size());
  std::size_t matched = 0;
  for (const char c : text) {
    while (matched > 0 && (matched == s.size() || s[matched] != c)) {
      matched = secret.failure[matched - 1];
    }
    if (s[matched] == c) ++matched;
  }
  return matched;
}

// The longest piece of a secret's start, of at least kMinSecretBytes, that
// ends `text`; 0 when there is none.
std::size_t PieceEndingText(std::string_view text,
                            const std::vector<Secret>& secrets) {
  if (text.size() < kMinSecretBytes) return 0;
  const std::uint64_t last = Word(text.data() + text.size() - kMinSecretBytes);
  std::size_t longest = 0;
  for (const Secret& secret : secrets) {
    if (!secret.windows.contains(last)) continue;
    longest = std::max(longest, PrefixEndingText(text, secret));
  }
  return longest >= kMinSecretBytes ? longest : 0;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Adds the span of every copy of `secret` in `text`, copies that overlap
// included: a search that went on past a whole copy would miss one that
// starts inside it. Linear in the text whatever it repeats; the first byte
// of a copy is found with memchr.
void AddCopies(std::string_view text, const Secret& secret, Spans* spans) {
  const std::string& s = secret.value;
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
      matched = secret.failure[matched - 1];
    if (s[matched] == c) ++matched;
    if (matched == s.size()) {
      spans->emplace_back(i - s.size(), i);
      matched = secret.failure[matched - 1];
    }
  }
}

// The spans of `text` that hold a secret or a piece of one's start before a
// cut; the end of `text` counts as one.
Spans SecretSpans(std::string_view text, const std::vector<Secret>& secrets) {
  Spans spans;
  for (const Secret& secret : secrets) AddCopies(text, secret, &spans);
  std::vector<std::size_t> cuts;
  for (std::size_t at = text.find(kCutMark); at != std::string_view::npos;
       at = text.find(kCutMark, at + kCutMark.size())) {
    cuts.push_back(at);
  }
  cuts.push_back(text.size());
  for (const std::size_t cut : cuts) {
    const std::size_t piece = PieceEndingText(text.substr(0, cut), secrets);
    if (piece > 0) spans.emplace_back(cut - piece, cut);
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

std::string Redacted(std::string_view text, const Spans& spans) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (const auto& [begin, end] : spans) {
    if (end <= done) continue;
    if (begin >= done) {
      out.append(text.substr(done, begin - done));
      out.append(kSecretMark);
    }
    // An overlapping span extends the mark already written.
    done = end;
  }
  out.append(text.substr(done));
  return out;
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

// Appends `text` escaped to `out` while `out` stays within `budget` bytes;
// returns how many bytes of `text` it took.
std::size_t AppendEscaped(std::string_view text, std::size_t budget,
                          std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t taken = 1;
    char escape[8];
    std::string_view piece;
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
      piece = text.substr(i, 1);
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c >= 0x80 && (taken = Utf8Length(text.substr(i))) > 0) {
      piece = text.substr(i, taken);
      if (IsUnicodeLineBreak(piece)) {
        absl::SNPrintF(escape, sizeof(escape), "\\u%04x", CodePoint(piece));
        piece = std::string_view(escape, 6);
      }
    } else {
      taken = 1;
      absl::SNPrintF(escape, sizeof(escape), "\\x%02x", c);
      piece = std::string_view(escape, 4);
    }
    if (out->size() + piece.size() > budget) break;
    out->append(piece);
    i += taken;
  }
  return i;
}

bool NeedsNothing(std::string_view text) {
  if (text.size() > kMaxLineTextBytes) return false;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

Secret::Secret(std::string secret) : value(std::move(secret)) {
  failure.assign(value.size(), 0);
  for (std::size_t i = 1, matched = 0; i < value.size(); ++i) {
    while (matched > 0 && value[i] != value[matched]) {
      matched = failure[matched - 1];
    }
    if (value[i] == value[matched]) ++matched;
    failure[i] = matched;
  }
  for (std::size_t i = 0; i + kMinSecretBytes <= value.size(); ++i) {
    windows.insert(Word(value.data() + i));
  }
}

std::string SafeLineText(std::string_view text,
                         const std::vector<Secret>& secrets) {
  // Escaping never shortens text, so nothing past the first
  // kMaxLineTextBytes bytes is written; a secret that starts within them
  // is looked for whole. The window's end is a cut whenever it is not the
  // text's: masks before it may have shortened the line enough for all the
  // window to be written, the piece at its end included.
  std::size_t longest = 0;
  for (const Secret& secret : secrets) {
    longest = std::max(longest, secret.value.size());
  }
  const std::string_view window =
      text.substr(0, std::min(text.size(), kMaxLineTextBytes + longest));
  bool cut = window.size() < text.size();
  std::string redacted;
  std::string_view source = window;
  if (!secrets.empty()) {
    const Spans spans = SecretSpans(window, secrets);
    if (!spans.empty()) {
      redacted = Redacted(window, spans);
      source = redacted;
    }
  }
  if (source.data() == text.data() && NeedsNothing(text)) {
    return std::string(text);
  }
  std::string out;
  out.reserve(std::min(source.size(), kMaxLineTextBytes) + 24);
  // The bound's own cut may end in a piece of a secret's start: the piece
  // is marked, and the mark counts toward the bound, which may move the cut
  // to another piece.
  std::string_view rest = source;
  std::size_t budget = kMaxLineTextBytes;
  bool marked_end = false;
  for (;;) {
    out.clear();
    const std::size_t taken = AppendEscaped(rest, budget, &out);
    if (taken == rest.size()) break;
    cut = true;
    const std::size_t piece = PieceEndingText(rest.substr(0, taken), secrets);
    marked_end = piece > 0;
    if (!marked_end) break;
    rest = rest.substr(0, taken - piece);
    budget = kMaxLineTextBytes - kSecretMark.size();
  }
  if (marked_end) out.append(kSecretMark);
  if (cut) {
    out.append(kCutMark);
    absl::StrAppend(&out, "(", text.size(), " bytes)");
  }
  return out;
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
