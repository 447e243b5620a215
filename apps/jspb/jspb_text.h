// Text-level helpers of the JSPB codec: string escaping, the number texts of
// doubles and floats, quoting, and a bracket-depth scan of untrusted text.
// All are pure functions, safe on any thread.

#ifndef APPS_JSPB_JSPB_TEXT_H_
#define APPS_JSPB_JSPB_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace apps::jspb::internal {

// Appends `text` to `*out` as a quoted JSON string. Besides JSON's own
// escapes, `&`, `<`, `>`, U+2028 and U+2029 are escaped so that the text can
// be embedded in a page's script; other bytes are copied unchanged.
void EscapeJsonString(absl::string_view text, std::string* out);

// The same, written to `out`, which must have room for
// `MaxEscapedSize(text.size())` bytes; returns the end of what was written.
char* EscapeJsonStringTo(absl::string_view text, char* out);
constexpr size_t MaxEscapedSize(size_t size) { return 6 * size + 2; }

// The escaped bytes alone, without the quotes, for writing a long string a
// piece at a time; `out` needs room for `MaxEscapedSize(text.size())` bytes.
// Pieces must be cut with `EscapePieceSize`, so that no escaped sequence is
// split between two of them.
char* EscapeJsonPieceTo(absl::string_view text, char* out);
// The length of the next piece of `text` to escape: `text.size()` when that is
// at most `limit` (at least 3), else at most `limit`, shortened so that it
// does not end inside a U+2028 or U+2029.
size_t EscapePieceSize(absl::string_view text, size_t limit);

// `text` as it may be quoted in a log line: unchanged up to
// `kMaxLoggedBytes`; longer text is cut to at most that many bytes (on a UTF-8
// character boundary) and followed by its full length, as in
// "abc…(67108864 bytes)".
std::string BoundedForLog(absl::string_view text);
// The same for a text of `full_size` bytes of which only the start, `head`, is
// at hand: at least its first `kMaxLoggedBytes + 1` bytes, or all of it.
std::string BoundedForLog(absl::string_view head, size_t full_size);

// A value of `size` bytes named by its size alone, as `BoundedForLog` ends a
// cut one: "…(N bytes)".
std::string SizeForLog(size_t size);
inline constexpr size_t kMaxLoggedBytes = 256;

// "Infinity", "-Infinity", "NaN", or the shortest of "%.15g"/"%.17g" that
// reads back as the same double.
std::string FormatDoubleForJspb(double value);

// "Infinity", "-Infinity", "NaN", or the fewest significant digits that read
// back as the same float: plain notation for magnitudes in [1e-4, 1e8),
// exponent notation otherwise (`1e+08`, `1.2345679e+08`).
std::string FormatFloatForJspb(float value);

// `text` between double quotes when `quote` is set and it is empty or not
// already quoted; otherwise `text`.
std::string QuoteIfNeeded(std::string text, bool quote);

// True when `text` opens more than `limit` JSON arrays and objects at once
// (brackets inside strings do not count). Runs in one pass without recursion
// and without parsing; meant to reject hostile nesting before a tree is built.
bool JsonNestingExceeds(absl::string_view text, int64_t limit);

}  // namespace apps::jspb::internal

#endif  // APPS_JSPB_JSPB_TEXT_H_
