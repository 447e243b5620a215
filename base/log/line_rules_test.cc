#include "base/log/line_rules.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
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

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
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
  struct CutCase {
    const char* name;
    std::string text;
  };
  std::vector<CutCase> cases = {
      {"masks, then escapes up to the bound",
       Repeat(token, 40) + Repeat("\x1b", 360) + Repeat(token, 20)},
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
                     "id: " + std::string(pad, '-') + Repeat(token, 200)});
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
}

std::string_view Tail(std::string_view line) {
  return line.substr(line.size() - std::min<std::size_t>(line.size(), 60));
}

struct WrittenCase {
  std::string name;
  std::string text;
  std::string line;
};

// The bound counts what is written: masks that shorten a line let all of
// it be written, a "…" in the text or a character where the raw text's
// 1,600th byte falls is written as itself, and a cut falls between whole
// characters, escapes and marks.
TEST(SafeLineTextTest, TheBoundCountsWhatIsWritten) {
  const std::string token = "Q7mZk2VwR9xLp4TnB8cYh3JfD6sG1aE5";
  const std::string long_secret(64, 'S');
  const std::vector<Secret> secrets = Secrets({token, long_secret});
  const std::string id = "ClientContext: Received PC ID: xx";
  const std::string cut = "\xE2\x80\xA6";
  const std::string mark(kSecretMark);
  const auto size = [](const std::string& text) {
    return "(" + std::to_string(text.size()) + " bytes)";
  };
  std::vector<WrittenCase> cases;
  // A "…" in the text, with a piece of the token before it, where the
  // first 1,600 bytes of the text and the token's length end: at its
  // first, second and third byte and around it.
  for (int pad = 943; pad <= 950; ++pad) {
    const std::string p(pad, 'p');
    cases.push_back({"a cut in the text at " + std::to_string(pad),
                     id + Repeat(token, 20) + p + token.substr(0, 12) + cut +
                         "(700 bytes)" + std::string(200, 'z'),
                     id + Repeat(mark, 20) + p + mark + cut + "(700 bytes)" +
                         std::string(200, 'z')});
  }
  // Characters across that place.
  for (const std::string c :
       {"\xE4\xB8\xAD", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3\xA9"}) {
    cases.push_back({"characters " + c, id + Repeat(token, 20) + Repeat(c, 340),
                     id + Repeat(mark, 20) + Repeat(c, 340)});
  }
  // Escapes past the bound: the cut leaves the last one whole.
  {
    const std::string text =
        id + Repeat(token, 20) + Repeat("\xE2\x80\xA9", 400);
    std::string line = id + Repeat(mark, 20);
    while (line.size() + 6 <= kMaxLineTextBytes) line += "\\u2029";
    cases.push_back(
        {"separators past the bound", text, line + cut + size(text)});
  }
  {
    const std::string text = Repeat("\xE4\xB8\xAD", 600);
    cases.push_back({"a character across the bound", text,
                     Repeat("\xE4\xB8\xAD", 533) + cut + size(text)});
  }
  // Masks that shorten a line so that it fits.
  cases.push_back({"a pc id of masks, then text",
                   id + Repeat(token, 50) + std::string(100, 'y'),
                   id + Repeat(mark, 50) + std::string(100, 'y')});
  {
    std::string text;
    std::string line;
    for (int i = 0; i < 25; ++i) {
      text += long_secret + " word" + std::to_string(i) + " ";
      line += mark + " word" + std::to_string(i) + " ";
    }
    for (int i = 25; i < 80; ++i) {
      text += "word" + std::to_string(i) + " ";
      line += "word" + std::to_string(i) + " ";
    }
    cases.push_back({"long secrets and words", text, line});
  }
  // Masks that shorten a line, but not enough: the cut falls at 1,600
  // bytes of what is written, never inside a mark.
  {
    const std::string text = Repeat(token + " ", 200);
    cases.push_back({"masks that do not fit", text,
                     Repeat(mark + " ", 145) + cut + size(text)});
    const std::string glued = Repeat(token, 200);
    cases.push_back({"glued masks that do not fit", glued,
                     Repeat(mark, 160) + cut + size(glued)});
  }
  // A piece of the token's start that the bound's cut leaves: marked
  // where its mark fits, else the cut moves back before it; a piece too
  // short to tell is written.
  const std::string piece = token.substr(0, 20) + "-and-no-more";
  for (std::size_t pad = 0; pad < 10; ++pad) {
    const std::string before(1585 + pad, 'a');
    const std::size_t left = kMaxLineTextBytes - before.size();
    const std::string text = before + piece;
    std::string line = before + mark;
    if (left < kMinSecretBytes) {
      line = before + token.substr(0, left);
    } else if (before.size() + mark.size() > kMaxLineTextBytes) {
      line = std::string(kMaxLineTextBytes - mark.size(), 'a');
    }
    cases.push_back({"a piece at the bound, " + std::to_string(pad), text,
                     line + cut + size(text)});
  }
  for (const WrittenCase& c : cases) {
    const std::string line = SafeLineText(c.text, secrets);
    EXPECT_TRUE(line == c.line)
        << c.name << ": " << line.size() << " bytes, ..." << Tail(line)
        << " for ..." << Tail(c.line);
    EXPECT_TRUE(IsOneSafeLine(line)) << c.name;
    EXPECT_EQ(line.find("\\x"), std::string::npos) << c.name;
  }
}

// What is written is what is masked: a value that holds a character the
// line escapes is found whether the line holds it raw (written escaped)
// or holds the escape's own characters, and so is a piece of it at a cut.
TEST(SafeLineTextTest, AnEscapeSpellsNoSecretOut) {
  const std::string nel_literal = "abc\\u0085defghij";  // A backslash, a 'u'…
  const std::string esc_raw = "tok\x1b-secret-77";
  const std::string newline_raw = "line1\nline2-secret";
  const std::vector<Secret> secrets =
      Secrets({nel_literal, esc_raw, newline_raw});
  const std::string cut = "\xE2\x80\xA6";
  const SecretCase cases[] = {
      {"raw NEL spells a value out",
       "x abc\xC2\x85"
       "defghij y",
       "x [redacted] y"},
      {"the value itself", "x " + nel_literal + " y", "x [redacted] y"},
      {"raw escape character", "x " + esc_raw + " y", "x [redacted] y"},
      {"its escape spelled in the text", "x tok\\x1b-secret-77 y",
       "x [redacted] y"},
      {"raw newline", "[" + newline_raw + "]", "[[redacted]]"},
      {"a piece of its escaped form at a cut", "x tok\x1b-sec" + cut + "(9)",
       "x [redacted]" + cut + "(9)"},
      {"a piece spelled at the end",
       "x abc\xC2\x85"
       "def",
       "x [redacted]"},
      {"another escape is no copy",
       "x abc\xC2\x86"
       "defghij y",
       "x abc\\u0086defghij y"},
  };
  for (const SecretCase& c : cases) {
    EXPECT_EQ(SafeLineText(c.text, secrets), c.line) << c.name;
  }
}

// However long a line, what it costs is bounded: a window that grows only
// while masks keep what it writes short. A line of 10 MB costs what one of
// 2 KB does; one of overlapping copies without end is looked at up to the
// limit and cut there.
TEST(SafeLineTextTest, ALongLineCostsWhatItsBoundTakes) {
  const std::string token = "Q7mZk2VwR9xLp4TnB8cYh3JfD6sG1aE5";
  const std::vector<Secret> secrets = Secrets({token, "abababab"});
  const auto work = [&](const std::string& text) {
    LineWork w;
    SafeLineText(text, secrets, &w);
    return w;
  };
  const std::string big(10 << 20, 'a');
  const LineWork small_work = work(std::string(2048, 'a'));
  const LineWork big_work = work(big);
  EXPECT_EQ(big_work.bytes_looked_at, small_work.bytes_looked_at);
  EXPECT_EQ(big_work.windows, 1);
  EXPECT_LT(big_work.bytes_looked_at, 2 * kMaxLineTextBytes);

  // Copies, each masked to less than it was: the window grows until the
  // marks fill the bound, and stops.
  const std::string copies = Repeat(token, (10 << 20) / token.size());
  const LineWork copies_work = work(copies);
  EXPECT_GT(copies_work.windows, 1);
  EXPECT_LT(copies_work.bytes_looked_at,
            4 * (kMaxLineTextBytes / kSecretMark.size() + 1) * token.size());
  EXPECT_EQ(SafeLineText(copies, secrets),
            Repeat(kSecretMark, 160) + "\xE2\x80\xA6(" +
                std::to_string(copies.size()) + " bytes)");

  // Overlapping copies without end: one mark, cut at the limit.
  const std::string chain = Repeat("ab", 5 << 20);
  const LineWork chain_work = work(chain);
  // Windows that double up to the limit look at less than it twice, then
  // at the limit itself.
  EXPECT_LT(chain_work.bytes_looked_at, 3 * kMaxLookedAtBytes);
  EXPECT_EQ(
      SafeLineText(chain, secrets),
      "[redacted]\xE2\x80\xA6(" + std::to_string(chain.size()) + " bytes)");
}

// The promise of SafeLineText written the plain, slow way, for random
// tests: escape each character or byte, mark every copy of each form and
// the piece before each cut, widened to whole units, and cut what is
// written at the bound.
class ReferenceLine {
 public:
  explicit ReferenceLine(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      if (value.size() < kMinSecretBytes) continue;
      forms_.push_back(value);
      std::string escaped;
      for (const std::string& unit : Units(value)) escaped += unit;
      if (escaped != value) forms_.push_back(escaped);
    }
  }

  std::string operator()(std::string_view raw) const {
    std::string e;
    std::set<std::size_t> starts;
    for (const std::string& unit : Units(raw)) {
      starts.insert(e.size());
      e += unit;
    }
    starts.insert(e.size());
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const std::string& form : forms_) {
      for (std::size_t i = 0; i + form.size() <= e.size(); ++i) {
        if (e.compare(i, form.size(), form) == 0) {
          spans.emplace_back(i, i + form.size());
        }
      }
    }
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i + 3 <= e.size(); ++i) {
      if (e.compare(i, 3, "\xE2\x80\xA6") == 0) cuts.push_back(i);
    }
    cuts.push_back(e.size());
    for (const std::size_t c : cuts) {
      if (const std::size_t piece = Piece(e.substr(0, c))) {
        spans.emplace_back(c - piece, c);
      }
    }
    const auto start_at_most = [](const std::set<std::size_t>& set,
                                  std::size_t at) {
      return *std::prev(set.upper_bound(at));
    };
    for (auto& [begin, end] : spans) {
      begin = start_at_most(starts, begin);
      end = *starts.lower_bound(end);
    }
    std::sort(spans.begin(), spans.end());
    std::string m;
    std::set<std::size_t> m_starts;
    std::size_t done = 0;
    const auto copy = [&](std::size_t to) {
      for (std::size_t i = done; i < to; ++i) {
        if (starts.contains(i)) m_starts.insert(m.size());
        m += e[i];
      }
    };
    for (const auto& [begin, end] : spans) {
      if (end <= done) continue;
      if (begin >= done) {
        copy(begin);
        m_starts.insert(m.size());
        m += kSecretMark;
      }
      done = end;
    }
    copy(e.size());
    m_starts.insert(m.size());
    if (m.size() <= kMaxLineTextBytes) return m;
    std::string out;
    for (const std::size_t limit :
         {kMaxLineTextBytes, kMaxLineTextBytes - kSecretMark.size()}) {
      const std::size_t cut = start_at_most(m_starts, limit);
      const std::size_t piece = Piece(m.substr(0, cut));
      if (piece == 0) {
        out = m.substr(0, cut);
        break;
      }
      const std::size_t begin = start_at_most(m_starts, cut - piece);
      out = m.substr(0, begin) + std::string(kSecretMark);
      if (out.size() <= kMaxLineTextBytes) break;
    }
    return out + "\xE2\x80\xA6(" + std::to_string(raw.size()) + " bytes)";
  }

 private:
  // Each character or byte of `raw` as a line writes it.
  static std::vector<std::string> Units(std::string_view raw) {
    std::vector<std::string> units;
    for (std::size_t i = 0; i < raw.size();) {
      const unsigned c = static_cast<unsigned char>(raw[i]);
      const std::size_t length = c < 0x80           ? 1
                                 : (c >> 5) == 0x6  ? 2
                                 : (c >> 4) == 0xE  ? 3
                                 : (c >> 3) == 0x1E ? 4
                                                    : 0;
      char buffer[16];
      if (length == 1) {
        if (c == '\n') {
          units.push_back("\\n");
        } else if (c == '\r') {
          units.push_back("\\r");
        } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
          units.push_back(std::string(1, static_cast<char>(c)));
        } else {
          std::snprintf(buffer, sizeof(buffer), "\\x%02x", c);
          units.push_back(buffer);
        }
        ++i;
        continue;
      }
      bool valid = length > 0 && i + length <= raw.size();
      std::uint32_t code = length == 2   ? c & 0x1F
                           : length == 3 ? c & 0x0F
                                         : c & 0x07;
      for (std::size_t k = 1; valid && k < length; ++k) {
        const unsigned next = static_cast<unsigned char>(raw[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3F);
      }
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && code >= least[length] && code <= 0x10FFFF &&
              !(code >= 0xD800 && code <= 0xDFFF);
      if (!valid) {
        std::snprintf(buffer, sizeof(buffer), "\\x%02x", c);
        units.push_back(buffer);
        ++i;
      } else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 ||
                 code == 0x2029) {
        std::snprintf(buffer, sizeof(buffer), "\\u%04x", code);
        units.push_back(buffer);
        i += length;
      } else {
        units.push_back(std::string(raw.substr(i, length)));
        i += length;
      }
    }
    return units;
  }

  // The longest piece of a form's start, of at least kMinSecretBytes, that
  // ends `text`.
  std::size_t Piece(const std::string& text) const {
    std::size_t best = 0;
    for (const std::string& form : forms_) {
      for (std::size_t k = form.size(); k >= kMinSecretBytes; --k) {
        if (k <= text.size() &&
            text.compare(text.size() - k, k, form, 0, k) == 0) {
          best = std::max(best, k);
          break;
        }
      }
    }
    return best;
  }

  std::vector<std::string> forms_;
};

// The rule against its reference on random text built of what makes it
// work: copies and pieces of secrets in their forms (one overlaps itself,
// one holds an escape character, one a backslash that spells one), cuts,
// characters escapes and broken ones, and enough of them that masks and
// escapes move the bound's cut far from the raw text's 1,600th byte.
// KS_LINE_RULES_CASES sets another number of cases for a run by hand.
TEST(SafeLineTextTest, MatchesItsReferenceOnRandomText) {
  const std::vector<std::string> values = {
      kToken,
      "abababab-ab",
      "tok\x1b-secret-77",
      "abc\\u0085defghij",
      std::string(40, 'L') + "-long-secret",
      "short"};
  std::vector<Secret> secrets;
  for (const std::string& value : values) {
    if (value.size() >= kMinSecretBytes) secrets.emplace_back(value);
  }
  const ReferenceLine reference(values);
  std::vector<std::string> pieces = {"\xE2\x80\xA6", "\xE2\x80\xA6(300 bytes)",
                                     "\n",           "\xC2\x85",
                                     "\xE2\x80\xA8", "\xE4\xB8\xAD",
                                     "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                     "\xF0\x9F\x98", "\xED\xA0\x80",
                                     "\xE2\x80",     std::string(1, '\0'),
                                     "\\u0085",      "\\x1b",
                                     "[redacted]",   "ab"};
  for (const std::string& value : values) {
    pieces.push_back(value);
    for (std::size_t k : {5, 8, 9, 12}) {
      if (k < value.size()) pieces.push_back(value.substr(0, k));
    }
  }
  const std::string escaped[] = {"\n",           "\x1b", "\xC2\x85",
                                 "\xE2\x80\xA9", "\xFF", "\xE4\xB8\xAD"};
  int rounds = 3000;
  if (const char* text = std::getenv("KS_LINE_RULES_CASES")) {
    rounds = std::atoi(text);
  }
  std::mt19937 random(67);
  // The cases reach each of the rule's paths.
  int grown = 0;
  int cut_lines = 0;
  int shortened = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    // Short lines and long ones; lines mostly of copies, which masks
    // shorten, and lines mostly of what escapes lengthen.
    const int mode = round % 5;
    const int parts = random() % (mode == 4 ? 600 : mode == 0 ? 30 : 150);
    for (int i = 0; i < parts; ++i) {
      const unsigned kind = random() % 10;
      if (mode == 2 && kind < 7) {
        text += values[random() % values.size()];
      } else if (mode == 3 && kind < 7) {
        text += escaped[random() % std::size(escaped)];
      } else if (kind < 3) {
        text += pieces[random() % pieces.size()];
      } else if (kind < 9) {
        text.append(1 + random() % 12, static_cast<char>('a' + random() % 3));
      } else {
        for (int k = random() % 6; k >= 0; --k) {
          text += static_cast<char>(random());
        }
      }
    }
    LineWork work;
    const std::string line = SafeLineText(text, secrets, &work);
    ASSERT_EQ(line, reference(text)) << "round " << round;
    const bool cut = line.ends_with(" bytes)");
    grown += work.windows > 1;
    cut_lines += cut;
    shortened += !cut && text.size() > kMaxLineTextBytes;
    ASSERT_TRUE(IsOneSafeLine(line)) << round;
    ASSERT_LE(line.size(), kMaxLineTextBytes + 24) << round;
    for (const Secret& secret : secrets) {
      for (const Pattern& form : secret.forms) {
        ASSERT_EQ(line.find(form.text), std::string::npos) << round;
      }
    }
  }
  EXPECT_GT(grown, rounds / 100);
  EXPECT_GT(cut_lines, rounds / 50);
  EXPECT_GT(shortened, rounds / 100);
  std::printf(
      "%d cases: %d cut, %d longer than the bound written whole, %d "
      "looked at in more than one window\n",
      rounds, cut_lines, shortened, grown);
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
