/*
 * Checks the text helpers against fixed expected strings and against their own contracts on random
 * input. Escaping is tested whole and piece by piece, and the joined pieces are compared to the
 * whole. Log bounding is tested both with the full text and with only a 257-byte head. Float texts
 * are also read back with strtof. Fixed seeds give every run the same inputs.
 */
#include "apps/jspb/jspb_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"

namespace apps::jspb::internal {
namespace {

// Goes through EscapeJsonString, so each result includes the surrounding quotes.
std::string Escaped(absl::string_view text) {
  std::string out;
  EscapeJsonString(text, &out);
  return out;
}

TEST(EscapeJsonStringTest, Replacements) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Expected texts are C++ escapes of the JSON output. The last case keeps a lone E2 and still
  // replaces the complete E2 80 A8 right after it.
  const Case cases[] = {
      {"", "\"\""},
      {"plain é \x7f", "\"plain é \x7f\""},
      {"a\"b<c\xE2\x80\xA8", "\"a\\\"b\\u003cc\\u2028\""},
      {"\\ & > \xE2\x80\xA9", "\"\\\\ \\u0026 \\u003e \\u2029\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
      // E2 not followed by 80 A8/A9, or cut short, stays.
      {"\xE2\x80", "\"\xE2\x80\""},
      {"\xE2", "\"\xE2\""},
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"\xE2\xE2\x80\xA8", "\"\xE2\\u2028\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
  std::string out = "x";
  EscapeJsonString("y", &out);
  EXPECT_EQ(out, "x\"y\"");
}

// Long strings are escaped a piece at a time; joined, the pieces must give
// exactly the escaping of the whole, wherever the cuts fall.
TEST(EscapeJsonStringTest, PiecesJoinToTheWhole) {
  // The parts of U+2028 and U+2029 appear as separate bytes, so random text holds them whole, cut
  // or broken. C3 is a two-byte lead byte with no proper follower.
  static constexpr char kBytes[] = {'a',    '"',    '<',    '\n',   '\0',
                                    '\xE2', '\x80', '\xA8', '\xA9', '\xC3'};
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = kBytes[random() % sizeof(kBytes)];
    // Limits from 3 to 8 are never below the minimum EscapePieceSize accepts, and they are small
    // enough that cuts often land inside E2 80 A8.
    const size_t limit = 3 + random() % 6;
    std::string pieces = "\"";
    absl::string_view rest = text;
    while (!rest.empty()) {
      const size_t size = EscapePieceSize(rest, limit);
      ASSERT_GT(size, 0u);
      ASSERT_LE(size, limit);
      std::string out(MaxEscapedSize(size), '\0');
      out.resize(EscapeJsonPieceTo(rest.substr(0, size), out.data()) -
                 out.data());
      pieces += out;
      rest.remove_prefix(size);
    }
    pieces += "\"";
    ASSERT_EQ(pieces, Escaped(text)) << "limit " << limit;
  }
}

TEST(BoundedForLogTest, KeepsAtMost256BytesAndTheLength) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string a256(256, 'a');
  // a256 sits at the exact limit: 256 bytes stay whole, and one more brings the cut and the
  // length. For 300 continuation bytes 0x80, backing up stops after three steps, leaving 253.
  const Case cases[] = {
      {"", ""},
      {a256, a256},
      {a256 + "b", a256 + "\xE2\x80\xA6(257 bytes)"},
      {std::string(1 << 20, 'c'),
       std::string(256, 'c') + "\xE2\x80\xA6(1048576 bytes)"},
      // Cut where a character starts: two-, three- and four-byte ones
      // straddling byte 256.
      {std::string(255, 'a') + "\xC3\xA9",
       std::string(255, 'a') + "\xE2\x80\xA6(257 bytes)"},
      {std::string(254, 'a') + "\xE2\x82\xAC",
       std::string(254, 'a') + "\xE2\x80\xA6(257 bytes)"},
      {std::string(253, 'a') + "\xF0\x9F\x98\x80",
       std::string(253, 'a') + "\xE2\x80\xA6(257 bytes)"},
      {std::string(256, 'a') + "\xC3\xA9", a256 + "\xE2\x80\xA6(258 bytes)"},
      // Not UTF-8: no more than three bytes are given back.
      {std::string(300, '\x80'),
       std::string(253, '\x80') + "\xE2\x80\xA6(300 bytes)"},
  };
  for (const Case& c : cases) {
    // The second check passes only the first 257 bytes, kMaxLoggedBytes + 1, which is what the
    // two-argument form requires.
    EXPECT_EQ(BoundedForLog(c.in), c.out) << c.in.size();
    // Only the start need be at hand.
    EXPECT_EQ(
        BoundedForLog(absl::string_view(c.in).substr(0, 257), c.in.size()),
        c.out)
        << c.in.size();
  }
}

TEST(FormatDoubleForJspbTest, ShortestOf15And17Digits) {
  // 0.1 reads back at 15 digits, while 1/3 and the 18-digit integer need 17. The general format
  // switches to an exponent for 1e20 and 1e-5.
  EXPECT_EQ(FormatDoubleForJspb(0.1), "0.1");
  EXPECT_EQ(FormatDoubleForJspb(1.0 / 3), "0.33333333333333331");
  EXPECT_EQ(FormatDoubleForJspb(1e20), "1e+20");
  EXPECT_EQ(FormatDoubleForJspb(1e-5), "1e-05");
  EXPECT_EQ(FormatDoubleForJspb(123456789012345678.0),
            "1.2345678901234568e+17");
  EXPECT_EQ(FormatDoubleForJspb(-0.0), "-0");
  EXPECT_EQ(FormatDoubleForJspb(std::numeric_limits<double>::max()),
            "1.7976931348623157e+308");
  EXPECT_EQ(FormatDoubleForJspb(std::numeric_limits<double>::denorm_min()),
            "4.94065645841247e-324");
  EXPECT_EQ(FormatDoubleForJspb(-std::numeric_limits<double>::infinity()),
            "-Infinity");
  EXPECT_EQ(FormatDoubleForJspb(std::nan("")), "NaN");
}

TEST(FormatFloatForJspbTest, ShortestDigitsInPlainOrExponentNotation) {
  // The cases sit on both sides of the plain range: 0.0001 and 12345678 stay plain, while 9.99e-05
  // and 1e+08 keep exponents.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},
      {0.0001f, "0.0001"},
      {12345678.0f, "12345678"},
      {3.25f, "3.25"},
      {1e8f, "1e+08"},
      {123456789.0f, "1.2345679e+08"},
      {1e-5f, "1e-05"},
      {9.99e-5f, "9.99e-05"},
      {-1.5f, "-1.5"},
      {100.0f, "100"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormatFloatForJspb(value), text);
  }
  // Every text reads back as the same float.
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    // Random 32-bit patterns cover denormals, both signs and every exponent. Non-finite values are
    // skipped.
    uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    if (!std::isfinite(value)) continue;
    const std::string text = FormatFloatForJspb(value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
  }
}

TEST(QuoteIfNeededTest, QuotesOnlyWhenAskedAndNotQuoted) {
  EXPECT_EQ(QuoteIfNeeded("5", false), "5");
  EXPECT_EQ(QuoteIfNeeded("5", true), "\"5\"");
  EXPECT_EQ(QuoteIfNeeded("", true), "\"\"");
  EXPECT_EQ(QuoteIfNeeded("\"5\"", true), "\"5\"");
}

TEST(JsonNestingExceedsTest, CountsBracketsOutsideStrings) {
  // Limit 3 allows a depth of exactly 3, and the fourth opening bracket fails. Brackets inside
  // strings do not count, even after an escaped quote.
  EXPECT_FALSE(JsonNestingExceeds("[[[]]]", 3));
  EXPECT_TRUE(JsonNestingExceeds("[[[[]]]]", 3));
  EXPECT_TRUE(JsonNestingExceeds("[{\"a\":[{", 3));
  EXPECT_FALSE(JsonNestingExceeds("[\"[[[[[[\"]", 3));
  EXPECT_FALSE(JsonNestingExceeds("[\"\\\"[[[[[[\"]", 3));
  EXPECT_FALSE(JsonNestingExceeds("[][][][][]", 1));
  // Extra closing brackets never take the depth below zero, so the three later openings reach only
  // 3.
  EXPECT_FALSE(JsonNestingExceeds("]]]][[[", 3));
  EXPECT_FALSE(JsonNestingExceeds("[\"unterminated \\", 3));
  EXPECT_FALSE(JsonNestingExceeds("", 0));
}

}  // namespace
}  // namespace apps::jspb::internal
