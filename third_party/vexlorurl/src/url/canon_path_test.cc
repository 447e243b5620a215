/*
 * Tests WritePath and WritePathTail on tables of inputs and expected outputs. Canon() writes each
 * path after a fixed prefix and checks that the recorded range covers exactly the appended bytes.
 * ExpectCases() runs a table through Canon() and compares both the text and the validity. Further
 * tests cover ".." not reaching before a given path start, canonical output reading back
 * unchanged, and an output that reaches its growth limit.
 */
#include "third_party/vexlorurl/src/url/canon_path.h"

#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {
namespace {

struct PathResult {
  std::string text;
  bool valid;
};

// Writes the path after a prefix, so that ".." is seen not to reach into what
// came before.
PathResult Canon(const std::string& path,
                 const std::string& prefix = "http://h") {
  // The prefix is already in the output, so the recorded range must begin at its length and not at
  // zero.
  std::string out = prefix;
  StdStringCanonOutput output(&out);
  TextRange range;
  const bool valid =
      WritePath(path.data(), TextRange(0, static_cast<int32_t>(path.size())),
                &output, &range);
  // The range checks compare against out.size(), so they come after Finish().
  output.Finish();
  EXPECT_EQ(range.begin, static_cast<int32_t>(prefix.size())) << path;
  // The path is the last thing written, so its range must end where the string ends.
  EXPECT_EQ(range.end(), static_cast<int32_t>(out.size())) << path;
  return {out.substr(prefix.size()), valid};
}

struct Case {
  std::string input;
  std::string expected;
  // Defaults to true so that only the invalid rows need to spell it out.
  bool valid = true;
};

void ExpectCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const PathResult r = Canon(c.input);
    EXPECT_EQ(r.text, c.expected) << "input: " << c.input;
    EXPECT_EQ(r.valid, c.valid) << "input: " << c.input;
  }
}

TEST(WritePathTest, LeadingSlashAndBackslashes) {
  ExpectCases({
      {"", "/"},
      {"a/b", "/a/b"},
      {"/a\\b", "/a/b"},
      {"\\a", "/a"},
      {"//a//b", "//a//b"},
  });
}

// Only whole segments made of "." or "..", in any mix of literal and "%2e" spellings, count as dot
// segments: "/a/..%2e" gives the three-dot segment "...", which is kept as a name.
TEST(WritePathTest, DotSegments) {
  ExpectCases({
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"/a/..", "/"},
      {"/a/../", "/"},
      {"/a/.", "/a/"},
      {"/a/./", "/a/"},
      {".", "/"},
      {"..", "/"},
      {"/a/b/c/../../d", "/a/d"},
      {"/a/%2E%2e/b", "/b"},
      {"/a/.%2E/b", "/b"},
      {"/a/%2e/b", "/a/b"},
      {"/a\\..\\b", "/b"},
      {"/..a", "/..a"},
      {"/a..", "/a.."},
      {"/.../b", "/.../b"},
      {"/a/..%2e", "/a/..."},
      {"/x%2ey", "/x.y"},
      {"/../../..", "/"},
  });
}

TEST(WritePathTest, EscapesAndDecoding) {
  ExpectCases({
      {"/a b", "/a%20b"},
      {"/%41%7e", "/A~"},
      {"/%2f", "/%2f"},
      {"/%25", "/%25"},
      {"/%5C", "/%5C"},
      {"/\xC3\xA9", "/%C3%A9"},
      {"/\"#<>?^`{|}", "/%22%23%3C%3E%3F%5E%60%7B%7C%7D"},
      {"/!$&'()*+,:;=@[]-_~", "/!$&'()*+,:;=@[]-_~"},
      {std::string("/a\x7F\x01", 4), "/a%7F%01"},
  });
}

TEST(WritePathTest, NulIsEscapedAndInvalid) {
  ExpectCases({
      {std::string("/a\0", 3), "/a%00", false},
      {"/%00", "/%00", false},
  });
}

// Broken escapes are kept but do not make the path invalid; only NUL does.
TEST(WritePathTest, BrokenEscapesStayAndAreValid) {
  ExpectCases({
      {"/a%", "/a%"},
      {"/a%4", "/a%4"},
      {"/%zz", "/%zz"},
      {"/%%", "/%%"},
  });
}

// A "%" kept from a broken escape must not join the digits decoded after it
// into a new escape, or reading the path again would change it.
TEST(WritePathTest, BrokenPercentIsReEscapedBeforeDecodedHexDigits) {
  // Worked case "/%%30%30": the first "%" has no valid escape and is kept, then each "%30" decodes
  // to "0". Left alone this gives "/%00", which is a new escape, so the kept "%" is rewritten to
  // "%25". In "/%%30x" only one digit follows, so "%0x" is not an escape and the "%" stays.
  ExpectCases({
      {"/%%30%30", "/%2500"},
      {"/%%300", "/%2500"},
      {"/%4%31", "/%2541"},
      {"/%2%30", "/%2520"},
      {"/%%30x", "/%0x"},
      {"/%%30", "/%0"},
      {"/%%41", "/%A"},
      {"/%%41B", "/%25AB"},
  });
}

// The remembered broken "%" is forgotten once ".." cuts it away; otherwise a
// later rewrite would corrupt bytes that took its place.
TEST(WritePathTest, BrokenPercentCutByDotDotIsForgotten) {
  // In "/%a/../bc%31", "%a" is kept as a broken escape and then removed by "..". "%31" decodes
  // after "bc", and nothing must be rewritten at the old position of the "%".
  ExpectCases({
      {"/%a/../bc%31", "/bc1"},
      {"/%/../%31", "/1"},
  });
}

TEST(WritePathTest, DotDotNeverRemovesWhatPrecedesThePath) {
  // The path start passed to WritePathTail protects, e.g., a drive letter.
  std::string out = "file:///C:";
  StdStringCanonOutput output(&out);
  // The offset of the "/" pushed next is what WritePathTail protects: every ".." in "../../x/.."
  // stops at it, so "C:" survives.
  const int32_t start = output.length();
  output.push_back('/');
  const std::string tail = "../../x/..";
  EXPECT_TRUE(WritePathTail(tail.data(),
                            TextRange(0, static_cast<int32_t>(tail.size())),
                            start, &output));
  output.Finish();
  EXPECT_EQ(out, "file:///C:/");
}

TEST(WritePathTest, CanonicalPathIsUnchangedWhenWrittenAgain) {
  for (const char* input :
       {"/%%30%30", "/a/%2e%2E/b%", "/%4%31", "/%%41B/./c"}) {
    // Each input is canonicalized, then its output is canonicalized again and must come back
    // unchanged.
    const std::string once = Canon(input).text;
    EXPECT_EQ(Canon(once).text, once) << input;
  }
}

TEST(WritePathTest, OverflowMakesThePathInvalid) {
  const std::string path = "/" + std::string(300, 'a');
  // 16 inline bytes with a growth limit of 64 cannot hold the 301-byte path, so the output
  // overflows and the call must fail.
  RawCanonOutput<16> output;
  output.set_growth_limit_for_testing(64);
  TextRange range;
  EXPECT_FALSE(WritePath(path.data(),
                         TextRange(0, static_cast<int32_t>(path.size())),
                         &output, &range));
  EXPECT_TRUE(output.overflowed());
}

}  // namespace
}  // namespace url
