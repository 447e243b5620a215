#include "base/log/line_rules.h"

#include <chrono>
#include <random>
#include <string>
#include <string_view>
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

// No byte below 0x20 but tab, no 0x7f, valid UTF-8, and none of the
// characters besides those bytes that Python's str.splitlines() ends a line
// at: the C1 controls (NEL among them) and U+2028, U+2029.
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
    const std::string_view character(line.data() + i, length);
    if (character < "\xC2\xA0" || character == "\xE2\x80\xA8" ||
        character == "\xE2\x80\xA9") {
      return false;
    }
    i += length;
  }
  return true;
}

// The length of the longest piece of `secret`'s start, of at least
// kMinSecretBytes, that ends `text`; 0 for none.
std::size_t PieceBefore(std::string_view text, std::string_view secret) {
  for (std::size_t piece = secret.size(); piece >= kMinSecretBytes; --piece) {
    if (text.ends_with(secret.substr(0, piece))) return piece;
  }
  return 0;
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
      // What ends a line where Unicode's rules are read.
      {"NEL and a forged prefix",
       "name\xC2\x85I1213 16:31:00.654764 forged.cc:1] forged",
       "name\\u0085I1213 16:31:00.654764 forged.cc:1] forged"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a\\u2028b\\u2029c"},
      {"first and last C1 controls, 8-bit CSI",
       "\xC2\x80\xC2\x9F\xC2\x9B"
       "31m",
       "\\u0080\\u009f\\u009b31m"},
      // Their neighbours are text.
      {"no-break space and U+2027", "\xC2\xA0\xE2\x80\xA7",
       "\xC2\xA0\xE2\x80\xA7"},
      {"bidirectional controls", "\xE2\x80\xAE\xE2\x81\xA6",
       "\xE2\x80\xAE\xE2\x81\xA6"},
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

// Every copy is found, also one that starts inside another.
TEST(SafeLineTextTest, OverlappingCopiesAreMarkedWhole) {
  const std::vector<Secret> secrets = Secrets({"TOKEN1234-ab-TOKEN1234"});
  const SecretCase cases[] = {
      {"two sharing an end", "x TOKEN1234-ab-TOKEN1234-ab-TOKEN1234 y",
       "x [redacted] y"},
      {"three", "TOKEN1234-ab-TOKEN1234-ab-TOKEN1234-ab-TOKEN1234",
       "[redacted]"},
      {"apart", "TOKEN1234-ab-TOKEN1234 TOKEN1234-ab-TOKEN1234",
       "[redacted] [redacted]"},
      {"overlapping, then a piece at the end",
       "TOKEN1234-ab-TOKEN1234-ab-TOKEN1234 TOKEN1234-a",
       "[redacted] [redacted]"},
  };
  for (const SecretCase& c : cases) {
    EXPECT_EQ(SafeLineText(c.text, secrets), c.line) << c.name;
  }
}

// Masks shorten a line, so the bound's cut may fall at the end of the text
// looked at, or the escapes after the masks lengthen it again so that the
// cut falls inside a copy the search could not see whole: either way the
// piece before the cut is marked.
TEST(SafeLineTextTest, ThePieceBeforeEveryCutIsMarked) {
  const std::string token = "Q7mZk2VwR9xLp4TnB8cYh3JfD6sG1aE5";
  const std::vector<Secret> secrets = Secrets({token, kToken});
  const auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct CutCase {
    const char* name;
    std::string text;
  };
  std::vector<CutCase> cases = {
      {"a pc id of masks, then text", "ClientContext: Received PC ID: xx" +
                                          repeat(token, 50) +
                                          std::string(100, 'y')},
      {"masks, then escapes up to the bound",
       repeat(token, 40) + repeat("\x1b", 360) + repeat(token, 20)},
  };
  // A piece of the token's start that no copy goes on from, with the
  // bound's cut at each place in it, after plain text or after escapes.
  for (std::size_t pad = kMaxLineTextBytes - 24; pad <= kMaxLineTextBytes;
       ++pad) {
    const std::string piece = token.substr(0, 20) + "-and-no-more";
    cases.push_back({"plain text, a piece",
                     std::string(pad, 'p') + piece + std::string(50, 'z')});
    cases.push_back({"escapes, a piece", std::string(pad / 2, '\n') + piece +
                                             std::string(50, 'z')});
  }
  for (int pad = 0; pad < 40; ++pad) {
    cases.push_back({"masks, a pad, copies",
                     "id: " + std::string(pad, '-') + repeat(token, 60)});
  }
  for (const CutCase& c : cases) {
    const std::string line = SafeLineText(c.text, secrets);
    const std::size_t cut = line.rfind("\xE2\x80\xA6(");
    ASSERT_NE(cut, std::string::npos) << c.name;
    const std::string_view before = std::string_view(line).substr(0, cut);
    EXPECT_EQ(PieceBefore(before, token), 0u)
        << c.name << ": ..." << before.substr(before.size() - 40);
    EXPECT_THAT(line, Not(HasSubstr(token))) << c.name;
    EXPECT_LE(line.size(), kMaxLineTextBytes + 24) << c.name;
    EXPECT_TRUE(IsOneSafeLine(line)) << c.name;
  }
  EXPECT_EQ(SafeLineText(cases[0].text, secrets),
            "ClientContext: Received PC ID: xx" + repeat("[redacted]", 49) +
                "[redacted]\xE2\x80\xA6(1733 bytes)");
}

TEST(SafeLineTextTest, RandomBytesGiveOneBoundedSafeLine) {
  std::mt19937 random(7);
  const std::vector<Secret> secrets = Secrets({kToken});
  const std::string pieces[] = {
      kToken,         "\xE2\x80\xA6",       "\n",
      "\xED\xA0\x80", "\xF0\x9F\x98",       "\xC2\x85",
      "\xE2\x80\xA8", std::string(1, '\0'), std::string(kToken).substr(0, 12)};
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
    // No piece of the token's start before the cut either.
    const std::size_t cut = line.rfind("\xE2\x80\xA6(");
    if (cut != std::string::npos) {
      ASSERT_EQ(PieceBefore(line.substr(0, cut), kToken), 0u) << round;
    }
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
