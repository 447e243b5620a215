/*
 * Checks both helpers on fixed tables, then on random texts. Escaped text must come back unchanged
 * through a local inverse, and split pieces must match the non-delimiter runs counted
 * independently.
 */
#include "geo/render/oru/base/string_util.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace oru::base {
namespace {

TEST(SplitStringTest, SkipsEmptyPieces) {
  struct Case {
    std::string text;
    std::string delimiters;
    std::vector<std::string> pieces;
  } cases[] = {
      {"/a//b/", "/", {"a", "b"}},
      {"", "/", {}},
      {"///", "/", {}},
      {"abc", "/", {"abc"}},
      {"/oru/net/X/log", "/", {"oru", "net", "X", "log"}},
      {"a,b; c", ",; ", {"a", "b", "c"}},
      {"a/b", "", {"a/b"}},
  };
  // Streaming the text names the case that failed.
  for (const Case& c : cases) {
    EXPECT_EQ(SplitString(c.text, c.delimiters), c.pieces) << c.text;
  }
}

TEST(EscapeStringTest, EscapesControlBytesAndQuotesOnly) {
  struct Case {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"line\n", "line\\n"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"say \"hi\" it's \\", "say \\\"hi\\\" it\\'s \\\\"},
      {std::string("\x01\x00\x7f\xff", 4), std::string("\x01\x00\x7f\xff", 4)},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeString(c.text), c.escaped);
  }
}

// Undoes EscapeString; false on a backslash that EscapeString never writes.
bool Unescape(const std::string& text, std::string* out) {
  // kFrom and kTo are parallel: the letter at an index in kFrom decodes to the byte at the same
  // index in kTo.
  static const std::string kFrom = "abtnvfr\"'\\";
  static const std::string kTo = "\a\b\t\n\v\f\r\"'\\";
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    // A backslash as the last byte has no letter after it, which EscapeString never produces.
    if (++i == text.size()) return false;
    size_t which = kFrom.find(text[i]);
    if (which == std::string::npos) return false;
    out->push_back(kTo[which]);
  }
  return true;
}

std::string RandomBytes(std::mt19937* random, size_t max_size,
                        const std::string& alphabet) {
  // The length is uniform from 0 to max_size inclusive, so empty texts occur. An empty alphabet
  // lets every byte value appear.
  std::uniform_int_distribution<size_t> size(0, max_size);
  std::string text(size(*random), '\0');
  for (char& c : text) {
    if (alphabet.empty()) {
      c = static_cast<char>((*random)() & 0xFF);
    } else {
      c = alphabet[(*random)() % alphabet.size()];
    }
  }
  return text;
}

TEST(StringUtilRandomTest, EscapeRoundTripsAnyBytes) {
  std::mt19937 random(20240611);
  // Even rounds draw from the escaped bytes plus two plain ones; odd rounds use any byte.
  for (int round = 0; round < 20000; ++round) {
    // Half the texts are rich in the escaped bytes.
    std::string text =
        RandomBytes(&random, 64, round % 2 ? "" : "\a\b\t\n\v\f\r\"'\\x\x01");
    std::string escaped = EscapeString(text);
    std::string back;
    ASSERT_TRUE(Unescape(escaped, &back)) << escaped;
    ASSERT_EQ(back, text);
    // Each input byte becomes at most two output bytes.
    ASSERT_LE(escaped.size(), 2 * text.size());
  }
}

TEST(StringUtilRandomTest, SplitPiecesAreTheNonDelimiterRuns) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // Delimiter sets may have size 0, so the empty-delimiter case is exercised too.
    std::string delimiters = RandomBytes(&random, 3, round % 2 ? "" : "/,");
    std::string text = RandomBytes(&random, 48, round % 2 ? "" : "ab/,");
    std::vector<std::string> pieces = SplitString(text, delimiters);
    std::string joined;
    for (const std::string& piece : pieces) {
      ASSERT_FALSE(piece.empty());
      ASSERT_EQ(piece.find_first_of(delimiters), std::string::npos);
      joined += piece;
    }
    std::string kept;
    size_t runs = 0;
    bool in_run = false;
    // This is an independent reference. kept collects the non-delimiter bytes in order, and runs
    // counts each switch from a delimiter, or from the start, to a non-delimiter.
    for (char c : text) {
      bool delimiter = delimiters.find(c) != std::string::npos;
      if (!delimiter) kept.push_back(c);
      if (!delimiter && !in_run) ++runs;
      in_run = !delimiter;
    }
    ASSERT_EQ(joined, kept);
    // One piece per maximal run between delimiters.
    ASSERT_EQ(pieces.size(), runs);
  }
}

}  // namespace
}  // namespace oru::base
