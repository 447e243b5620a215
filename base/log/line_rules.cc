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

// The spans of `text` that hold a secret or a piece of one's start before a
// cut; the end of `text` counts as a cut when `end_is_cut`.
std::vector<std::pair<std::size_t, std::size_t>> SecretSpans(
    std::string_view text, const std::vector<Secret>& secrets,
    bool end_is_cut) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const Secret& secret : secrets) {
    const std::string& s = secret.value;
    for (std::size_t at = text.find(s); at != std::string_view::npos;
         at = text.find(s, at + s.size())) {
      spans.emplace_back(at, at + s.size());
    }
  }
  std::vector<std::size_t> cuts;
  for (std::size_t at = text.find(kCutMark); at != std::string_view::npos;
       at = text.find(kCutMark, at + kCutMark.size())) {
    cuts.push_back(at);
  }
  if (end_is_cut) cuts.push_back(text.size());
  for (const std::size_t cut : cuts) {
    if (cut < kMinSecretBytes) continue;
    const std::uint64_t last = Word(text.data() + cut - kMinSecretBytes);
    for (const Secret& secret : secrets) {
      if (!secret.windows.contains(last)) continue;
      const std::size_t piece = PrefixEndingText(text.substr(0, cut), secret);
      if (piece >= kMinSecretBytes) spans.emplace_back(cut - piece, cut);
    }
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

std::string Redacted(
    std::string_view text,
    const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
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

// Appends `text` escaped to `out` while `out` stays within `budget` bytes;
// returns how many bytes of `text` it took.
std::size_t AppendEscaped(std::string_view text, std::size_t budget,
                          std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t taken = 1;
    char escape[5];
    std::string_view piece;
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
      piece = text.substr(i, 1);
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c >= 0x80 && (taken = Utf8Length(text.substr(i))) > 0) {
      piece = text.substr(i, taken);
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
  // is looked for whole.
  std::size_t longest = 0;
  for (const Secret& secret : secrets) {
    longest = std::max(longest, secret.value.size());
  }
  const std::string_view window =
      text.substr(0, std::min(text.size(), kMaxLineTextBytes + longest));
  const bool whole = window.size() == text.size();
  std::string redacted;
  std::string_view source = window;
  if (!secrets.empty()) {
    const auto spans = SecretSpans(window, secrets, /*end_is_cut=*/whole);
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
  const std::size_t taken = AppendEscaped(source, kMaxLineTextBytes, &out);
  if (taken < source.size() || !whole) {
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
