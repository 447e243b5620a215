#include "base/log/line_rules.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace klog::internal {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kToken[] = "tok3n-5ecret-9Qx7Lm2Vb8";

std::vector<Secret> Secrets(std::vector<std::string> values) {
  std::vector<Secret> secrets;
  for (std::string& value : values) secrets.emplace_back(std::move(value));
  return secrets;
}

// No byte below 0x20 but tab, no 0x7f, and valid UTF-8.
bool IsOneSafeLine(const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c < 0xC2 || c > 0xF4 || i + length > line.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string line;
};

TEST(SafeLineTextTest, ControlBytesAndBrokenUtf8AreEscaped) {
  const EscapeCase cases[] = {
      {"plain", "plain text\twith a tab", "plain text\twith a tab"},
      {"newline and a forged prefix",
       "name\nI1213 16:31:00.654764 forged.cc:1] forged",
       "name\\nI1213 16:31:00.654764 forged.cc:1] forged"},
      {"file sink's prefix after CR LF",
       "a\r\n[1213/163100.654764:ERROR:client/main.cc(1)] x",
       "a\\r\\n[1213/163100.654764:ERROR:client/main.cc(1)] x"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"colour and title sequences", "\x1b[31mred\x1b]0;title\x07",
       "\\x1b[31mred\\x1b]0;title\\x07"},
      {"BS and DEL", "ab\x08\x7f", "ab\\x08\\x7f"},
      {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"stray continuation byte", "a\x80z", "a\\x80z"},
      {"overlong form", "\xC0\xAF", "\\xc0\\xaf"},
      {"encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"truncated sequence at the end", "x\xE2\x82", "x\\xe2\\x82"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const EscapeCase& c : cases) {
    const std::string line = SafeLineText(c.text, {});
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_TRUE(IsOneSafeLine(line)) << c.name;
  }
}

TEST(SafeLineTextTest, LongTextIsCutWithItsSize) {
  const std::string line = SafeLineText(std::string(5000, 'a'), {});
  EXPECT_EQ(line,
            std::string(kMaxLineTextBytes, 'a') + "\xE2\x80\xA6(5000 bytes)");
  // Escapes count toward the bound, and none is split by the cut.
  const std::string escaped = SafeLineText(std::string(1000, '\x1b'), {});
  EXPECT_LE(escaped.size(), kMaxLineTextBytes + 20);
  EXPECT_THAT(escaped, HasSubstr("\\x1b\xE2\x80\xA6(1000 bytes)"));
  // A character is never split either.
  const std::string euros = SafeLineText(
      std::string(kMaxLineTextBytes - 1, 'a') + "\xE2\x82\xAC", {});
  EXPECT_EQ(euros, std::string(kMaxLineTextBytes - 1, 'a') + "\xE2\x80\xA6(" +
                       std::to_string(kMaxLineTextBytes + 2) + " bytes)");
}

struct SecretCase {
  const char* name;
  std::string text;
  std::string line;
};

TEST(SafeLineTextTest, SecretsAreMarkedWhateverTheirShape) {
  const std::string t = kToken;
  const std::string cut = "\xE2\x80\xA6";
  const SecretCase cases[] = {
      {"URL query and fragment",
       "401 error on URL https://a.example/p?access_token=" + t +
           "#access_token=" + t + " ; fetching new token",
       "401 error on URL https://a.example/p?access_token=[redacted]"
       "#access_token=[redacted] ; fetching new token"},
      {"frame name", "frame '" + t + "' navigates",
       "frame '[redacted]' navigates"},
      {"field of another name",
       "Desktop request: install_game_request { package_name: \"" + t + "\" }",
       "Desktop request: install_game_request { package_name: \"[redacted]\" "
       "}"},
      {"user-info", "https://u:" + t + "@a.example/",
       "https://u:[redacted]@a.example/"},
      {"glued to other text", "xx" + t + t + "yy", "xx[redacted][redacted]yy"},
      {"piece left by a cut", "url=" + t.substr(0, 12) + cut + "(300 bytes)",
       "url=[redacted]" + cut + "(300 bytes)"},
      {"piece at the end", "token starts " + t.substr(0, 9),
       "token starts [redacted]"},
      {"piece too short to tell", "x " + t.substr(0, 5) + cut + "(9 bytes)",
       "x " + t.substr(0, 5) + cut + "(9 bytes)"},
      {"its middle is no piece", "x " + t.substr(3, 12) + cut,
       "x " + t.substr(3, 12) + cut},
      {"with control bytes around", "\n" + t + "\x1b", "\\n[redacted]\\x1b"},
  };
  const std::vector<Secret> secrets = Secrets({kToken, "another-secret-42"});
  for (const SecretCase& c : cases) {
    EXPECT_EQ(SafeLineText(c.text, secrets), c.line) << c.name;
  }
}

TEST(SafeLineTextTest, SecretAcrossTheLinesOwnCutIsMarked) {
  const std::vector<Secret> secrets = Secrets({kToken});
  for (std::size_t pad = kMaxLineTextBytes - 30; pad <= kMaxLineTextBytes + 2;
       ++pad) {
    const std::string line = SafeLineText(
        std::string(pad, 'p') + kToken + std::string(50, 'q'), secrets);
    EXPECT_THAT(line, Not(HasSubstr(std::string(kToken).substr(0, 6)))) << pad;
  }
}

// A secret that repeats its own start, and text built to make the piece
// search work hard: every cut checks at most the secret's length.
TEST(SafeLineTextTest, SelfOverlappingSecretsAndManyCuts) {
  const std::vector<Secret> secrets = Secrets({"abababababab-z"});
  EXPECT_EQ(SafeLineText("ababababababab-z", secrets), "ab[redacted]");
  EXPECT_EQ(SafeLineText("x abababababab\xE2\x80\xA6", secrets),
            "x [redacted]\xE2\x80\xA6");
  std::string text;
  for (int i = 0; i < 500; ++i) text += "abababab\xE2\x80\xA6";
  const std::string line = SafeLineText(text, secrets);
  EXPECT_THAT(line, Not(HasSubstr("abababab")));
  EXPECT_LE(line.size(), kMaxLineTextBytes + 24);
}

TEST(SafeLineTextTest, RandomBytesGiveOneBoundedSafeLine) {
  std::mt19937 random(7);
  const std::vector<Secret> secrets = Secrets({kToken});
  const std::string pieces[] = {kToken,         "\xE2\x80\xA6",
                                "\n",           "\xED\xA0\x80",
                                "\xF0\x9F\x98", std::string(1, '\0')};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int parts = random() % 40;
    for (int i = 0; i < parts; ++i) {
      if (random() % 4 == 0) {
        text += pieces[random() % std::size(pieces)];
      } else {
        text.append(random() % 200, static_cast<char>(random()));
      }
    }
    const std::string line = SafeLineText(text, secrets);
    ASSERT_TRUE(IsOneSafeLine(line)) << round;
    ASSERT_LE(line.size(), kMaxLineTextBytes + 24) << round;
    ASSERT_THAT(line, Not(HasSubstr(kToken))) << round;
  }
}

TEST(SiteBoundTest, EachSiteWritesItsShareAndReportsWhatItHeldBack) {
  SiteBound bound;
  const auto start =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < kSiteLinesPerInterval; ++i) {
    ASSERT_TRUE(bound.Pass("a.cc", 1, start).write) << i;
  }
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(bound.Pass("a.cc", 1, start).write);
  // Another line of the same file is another site.
  EXPECT_TRUE(bound.Pass("a.cc", 2, start).write);
  // The next interval's first line carries the count.
  const SiteBound::Verdict next = bound.Pass("a.cc", 1, start + kSiteInterval);
  EXPECT_TRUE(next.write);
  EXPECT_EQ(next.held_back, 5);
  EXPECT_TRUE(bound.TakeHeldBack().empty());

  for (int i = 0; i < kSiteLinesPerInterval + 3; ++i) {
    bound.Pass("a.cc", 1, start + kSiteInterval);
  }
  const std::vector<SiteBound::Held> held = bound.TakeHeldBack();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].file, "a.cc");
  EXPECT_EQ(held[0].line, 1);
  EXPECT_EQ(held[0].count, 4);
  EXPECT_TRUE(bound.TakeHeldBack().empty());
}

TEST(SiteBoundTest, PlacesPastTheTableShareOneCount) {
  SiteBound bound;
  const auto now = std::chrono::steady_clock::time_point{};
  for (std::size_t i = 0; i < SiteBound::kMaxSites; ++i) {
    bound.Pass("f.cc", static_cast<int>(i), now);
  }
  for (int i = 0; i < kSiteLinesPerInterval + 7; ++i) {
    bound.Pass("g.cc", 100000 + i, now);
  }
  const std::vector<SiteBound::Held> held = bound.TakeHeldBack();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].file, "(other places)");
  EXPECT_EQ(held[0].count, 7);
}

}  // namespace
}  // namespace klog::internal
