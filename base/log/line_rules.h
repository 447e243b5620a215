// The rules every log entry passes at its flush, before standard error or
// any sink sees it, whoever wrote it and whatever it quotes. They hold for
// what is written, not for the text handed in:
// - A line is one line: every byte below 0x20 but tab, and 0x7f, is written
//   escaped ("\n", "\r", "\x1b"…), and so are the characters that end a
//   line by Unicode's rules, the C1 controls and U+2028, U+2029 ("\u0085",
//   "\u2028"…); bytes that are not UTF-8 read "\xNN", so the text is valid
//   UTF-8 and no text can forge a line of its own, however it is read.
// - No credential the process holds is written: each copy in the escaped
//   text of a secret held in a HeldSecret (held_secret.h), in its own bytes
//   or in the escaped form the line writes it in, overlapping copies
//   included, reads as kSecretMark; so does a piece of either's start
//   before any cut: a "…" in the text, the end of the text, and the
//   bound's own cut.
// - A line is bounded: when the masked, escaped text passes
//   kMaxLineTextBytes it is cut to that, between whole characters, escapes
//   and marks, with the size the text had noted; text that fits is written
//   whole.
// - The work a line costs is bounded whatever its length: the text is
//   looked at in windows that grow only while masks keep what they write
//   short, up to kMaxLookedAtBytes, or what enough copies of the longest
//   secret to fill the bound take when that is more. Only copies that
//   overlap one another without end can reach that limit, which then
//   counts as a cut.
// - No call site floods: each (file, line) writes at most
//   kSiteLinesPerInterval lines per kSiteInterval of the steady clock; the
//   lines it holds back are counted and the count rides on the site's next
//   line, or is logged by LogHeldBackLines (log.h).
//
// LogHeldBackLines is for the client; the rest are the rules' pure parts,
// for the flush and its tests. Thread-safe.
#ifndef BASE_LOG_LINE_RULES_H_
#define BASE_LOG_LINE_RULES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace klog {

inline constexpr std::string_view kSecretMark = "[redacted]";
// A secret shorter than this is too likely to be ordinary text: it is not
// looked for. A piece of a secret's start shorter than this at a cut tells
// too little of it to be worth a mark.
inline constexpr std::size_t kMinSecretBytes = 8;
static_assert(kMinSecretBytes == sizeof(std::uint64_t));
inline constexpr std::size_t kMaxLineTextBytes = 1600;
inline constexpr std::size_t kMaxLookedAtBytes = 64 * 1024;
inline constexpr int kSiteLinesPerInterval = 200;
inline constexpr std::chrono::seconds kSiteInterval{10};

// Logs, for each call site that held lines back since its last line, how
// many ("N lines from here held back"), at that site's place; those lines
// pass the bound. For the end of a log file, so that no count is lost with
// it. The process's exit does the same, once a line was held back, so the
// last counts reach standard error with or without a file.
void LogHeldBackLines();

namespace internal {

// The registry of secrets behind HeldSecret. Each value of at least
// kMinSecretBytes is looked for while any holder holds it; once none does,
// it is retired and still looked for until kMaxRetiredSecrets values have
// retired after it, for lines composed before it retired. Shorter values
// are ignored by both.
inline constexpr std::size_t kMaxRetiredSecrets = 16;
void HoldSecret(std::string_view secret);
void ReleaseSecret(std::string_view secret);
// How many values are looked for now, live and retired; for tests.
std::size_t SecretsLookedFor();

// Lifts the per-site bound until as many restores as lifts were made. For
// test support only: tests that run a paced kind's intervals on a simulated
// clock log many intervals' lines in a moment of the real one.
void LiftSiteBoundForTesting();
void RestoreSiteBoundForTesting();

// A text to look for with what finding its copies and pieces takes: the
// failure table of its prefixes and the set of its kMinSecretBytes-byte
// windows, so a cut that ends in no window of any form costs one lookup.
struct Pattern {
  explicit Pattern(std::string text);
  std::string text;
  std::vector<std::size_t> failure;
  // Each window's 8 bytes as one word.
  absl::flat_hash_set<std::uint64_t> windows;
};

// A registered secret and the forms a line may write it in: its own bytes,
// and, when it holds a character a line escapes, its escaped form.
struct Secret {
  explicit Secret(std::string value);
  std::string value;
  std::vector<Pattern> forms;
};

// What SafeLineText did; for tests of its cost.
struct LineWork {
  // Bytes of the text escaped and searched, over all windows.
  std::size_t bytes_looked_at = 0;
  int windows = 0;
};

// `text` as a line holds it: escaped, secrets marked, cut.
std::string SafeLineText(std::string_view text,
                         const std::vector<Secret>& secrets,
                         LineWork* work = nullptr);

// The per-site bound of lines. Not thread-safe: the caller locks.
class SiteBound {
 public:
  // What a site's line may do now.
  struct Verdict {
    bool write = false;
    // Lines this site held back since its last written line; reported by
    // the line written now.
    std::int64_t held_back = 0;
  };

  Verdict Pass(std::string_view file, int line,
               std::chrono::steady_clock::time_point now);

  // Takes the counts of lines held back and not yet reported, by site.
  struct Held {
    std::string file;
    int line;
    std::int64_t count;
  };
  std::vector<Held> TakeHeldBack();

  // Sites past this many share one count, so a caller that names places
  // at will cannot grow the table without end.
  static constexpr std::size_t kMaxSites = 4096;

 private:
  struct Site {
    std::chrono::steady_clock::time_point interval_end{};
    int written = 0;
    std::int64_t held_back = 0;
  };
  absl::flat_hash_map<std::pair<std::string, int>, Site> sites_;
};

}  // namespace internal
}  // namespace klog

#endif  // BASE_LOG_LINE_RULES_H_
