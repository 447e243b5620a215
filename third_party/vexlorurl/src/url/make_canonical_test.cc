/*
 * Table-driven tests for MakeCanonical. Canonicalize runs it through a StdStringCanonOutput into a
 * fresh string and returns the validity flag, the text and the layout together. RunCases compares
 * text and validity against each Case, and for any non-empty text also checks that the layout's
 * TotalLength reaches exactly the end of the text. The tests cover path-style, standard, file,
 * filesystem and mailto URLs, component offsets, appending after existing text, overflow under a
 * reduced growth limit, and whether canonical text canonicalizes to itself.
 */
#include "third_party/vexlorurl/src/url/make_canonical.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

struct Canonical {
  bool valid;
  std::string text;
  UrlLayout layout;
};

// Finish runs after MakeCanonical and before the text is used.
Canonical Canonicalize(const std::string& input) {
  Canonical result;
  StdStringCanonOutput out(&result.text);
  result.valid = MakeCanonical(input.data(), static_cast<int32_t>(input.size()),
                               &out, &result.layout);
  out.Finish();
  return result;
}

// "<absent>" keeps an absent component apart from a present empty one, which gives "".
std::string Component(const Canonical& c, const TextRange& range) {
  if (!range.is_present()) return "<absent>";
  return c.text.substr(static_cast<size_t>(range.begin),
                       static_cast<size_t>(range.len));
}

struct Case {
  std::string input;
  std::string expected;
  bool valid;
};

// Each case reports its input with PrintToString so control bytes show in the failure text.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Canonical result = Canonicalize(c.input);
    EXPECT_EQ(result.text, c.expected)
        << "input: " << testing::PrintToString(c.input);
    EXPECT_EQ(result.valid, c.valid)
        << "input: " << testing::PrintToString(c.input);
    // Skipped when nothing was written.
    if (!result.text.empty()) {
      EXPECT_EQ(result.layout.TotalLength(),
                static_cast<int32_t>(result.text.size()))
          << "input: " << testing::PrintToString(c.input);
    }
  }
}

// The scheme is lowered and the rest kept as given; an empty scheme is invalid; a control byte is
// percent-escaped; a byte above 0x7F is escaped and makes the URL invalid.
TEST(MakeCanonicalTest, PathUrls) {
  RunCases({
      {"about:blank?x#y", "about:blank?x#y", true},
      {"ABOUT:Blank", "about:Blank", true},
      {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>", true},
      {"foo:bar", "foo:bar", true},
      {":foo", ":foo", false},
      {"javascript:alert(1) x", "javascript:alert(1) x", true},
      {"about:\x01x", "about:%01x", true},
      {"about:\xFF", "about:%EF%BF%BD", false},
  });
}

// Default ports are dropped (80 for http, 443 for https) but 80 stays for https; a port above
// 65535 is written yet invalid; surrounding spaces are trimmed and a tab is removed; a leading
// digit is escaped as %31 and the URL is invalid; a space is escaped in the path but not in the
// fragment.
TEST(MakeCanonicalTest, StandardUrls) {
  RunCases({
      {"http://h", "http://h/", true},
      {"http://h?x", "http://h/?x", true},
      {"http:/h/p", "http://h/p", true},
      {"http:///h/p", "http://h/p", true},
      {"http://@h/", "http://h/", true},
      {"HTTP://USER:PW@H:80/", "http://USER:PW@h/", true},
      {"http://Site.TEST:80/a/./b/../c", "http://site.test/a/c", true},
      {"https://h:443/", "https://h/", true},
      {"https://h:80/", "https://h:80/", true},
      {"http://", "http:", false},
      {"http:", "http:", false},
      {"http://h:65536/", "http://h:65536/", false},
      {"  http://h/  ", "http://h/", true},
      {"ht\ttp://h/", "http://h/", true},
      {"1http://x", "%31http://x", false},
      {"http://h/a b#c d", "http://h/a%20b#c d", true},
      {"http://a%2Fb/", "http://a%2Fb/", false},
  });
}

// Without a colon there is no scheme, so nothing is written and the result is invalid, even for
// empty input.
TEST(MakeCanonicalTest, NoColonWritesNothing) {
  for (const std::string input : {"", "no colon here", "   "}) {
    const Canonical result = Canonicalize(input);
    EXPECT_FALSE(result.valid) << input;
    EXPECT_EQ(result.text, "") << input;
  }
}

// "|" after a drive letter becomes ":", the letter is raised to upper case, backslashes become
// slashes, ".." never climbs above the drive, a "localhost" host is dropped, other hosts are
// lowered, and scheme-less UNC and drive paths become file URLs.
TEST(MakeCanonicalTest, FileUrls) {
  RunCases({
      {"file:///C|/x", "file:///C:/x", true},
      {"file:c:\\x", "file:///C:/x", true},
      {"file:///a/../b", "file:///b", true},
      {"file:///C:/..", "file:///C:/", true},
      {"file:///C:/a/../../b", "file:///C:/b", true},
      {"FILE:///x?q#r", "file:///x?q#r", true},
      {"file:", "file:///", true},
      {"\\\\server\\share", "file://server/share", true},
      {"//server/share", "file://server/share", true},
      {"c:\\dir\\file.txt", "file:///C:/dir/file.txt", true},
      {"file://localhost/c:/x", "file:///C:/x", true},
      {"file://Server/x", "file://server/x", true},
  });
  // Windows paths are recognised only at the very first byte. What follows is a
  // path URL with a one-letter scheme, which is never valid: its text "c:/x"
  // would read back as the drive path "file:///C:/x".
  RunCases({
      {" c:/x", "c:/x", false},
      {"\x01"
       "c:x",
       "c:x", false},
      {" C:x?q#f", "c:x?q#f", false},
  });
}

TEST(MakeCanonicalTest, FileSystemUrls) {
  RunCases({
      {"filesystem:http://h/temporary/x?q#r",
       "filesystem:http://h/temporary/x?q#r", true},
      // The outer path is empty and written as "/"; the inner path "/" makes it
      // invalid.
      {"filesystem:http://h/", "filesystem:http://h//", false},
      {"filesystem:mailto:x", "filesystem:", false},
      {"filesystem:file:///temporary/x", "filesystem:file:///temporary/x",
       true},
      {"FILESYSTEM:HTTP://H:80/Temporary/x", "filesystem:http://h/Temporary/x",
       true},
  });
  // Inner offsets point into the outer text: the inner path "/temporary" is followed by the outer
  // path "/a".
  const Canonical result =
      Canonicalize("filesystem:http://Site.TEST/temporary/a");
  ASSERT_TRUE(result.valid);
  ASSERT_NE(result.layout.inner_layout(), nullptr);
  const UrlLayout& inner = *result.layout.inner_layout();
  EXPECT_EQ(Component(result, inner.scheme), "http");
  EXPECT_EQ(Component(result, inner.host), "site.test");
  EXPECT_EQ(Component(result, inner.path), "/temporary");
  EXPECT_EQ(Component(result, result.layout.path), "/a");

  // An invalid filesystem URL carries no inner record.
  EXPECT_EQ(Canonicalize("filesystem:http://h/").layout.inner_layout(),
            nullptr);
}

TEST(MakeCanonicalTest, FileTextsReadBackAsTheSameUrl) {
  RunCases({
      // "file://h/C:/x" reads back without its host, so a drive path never gets
      // one.
      {"file://h//c:/x", "file:///C:/x", true},
      {"file://h/%43:/x", "file:///C:/x", true},
      // Dropping the host does not excuse it: a bad host still makes the URL
      // invalid.
      {"file://a%//c:/x", "file:///C:/x", false},
      {"file:?q//c:", "file:///C:/", false},
      // Dot segments that bring a drive letter to the front make it the drive.
      {"file:///..//C:/x", "file:///C:/x", true},
      // Without a host, two leading slashes would read back as one.
      {"file:///a/..//x", "file:////x", false},
  });
}

// Each case's output has an inner path of more than one segment or an empty one, and is invalid.
TEST(MakeCanonicalTest, FileSystemInnerPathIsOneSegment) {
  RunCases({
      {"filesystem:file:c:/x", "filesystem:file:///c:/x/", false},
      {"filesystem:http://h/../x/y", "filesystem:http://h//x/y", false},
      {"filesystem:http://h/%2e%2e/x", "filesystem:http://h//x", false},
  });
}

// The whole path is escaped, spaces and "<" ">" included, and "#" does not start a fragment in a
// mailto URL.
TEST(MakeCanonicalTest, MailtoUrls) {
  RunCases({
      {"mailto:Ab?subject=a b", "mailto:Ab?subject=a%20b", true},
      {"mailto:x y<z>", "mailto:x%20y%3Cz%3E", true},
      {"mailto:a#b", "mailto:a#b", true},
      {"MAILTO:", "mailto:", true},
      {"mailto:\xFF", "mailto:%EF%BF%BD", false},
  });
  const Canonical result = Canonicalize("mailto:a#b");
  EXPECT_FALSE(result.layout.fragment.is_present());
  EXPECT_EQ(Component(result, result.layout.path), "a#b");
}

TEST(MakeCanonicalTest, ComponentsPointIntoTheOutput) {
  // 8080 is not a default port, so the port survives; every component, delimiters excluded, reads
  // back from the output.
  const Canonical c = Canonicalize("HTTP://u:p@Host:8080/p?q#r");
  ASSERT_TRUE(c.valid);
  EXPECT_EQ(c.text, "http://u:p@host:8080/p?q#r");
  EXPECT_EQ(Component(c, c.layout.scheme), "http");
  EXPECT_EQ(Component(c, c.layout.username), "u");
  EXPECT_EQ(Component(c, c.layout.password), "p");
  EXPECT_EQ(Component(c, c.layout.host), "host");
  EXPECT_EQ(Component(c, c.layout.port), "8080");
  EXPECT_EQ(Component(c, c.layout.path), "/p");
  EXPECT_EQ(Component(c, c.layout.query), "q");
  EXPECT_EQ(Component(c, c.layout.fragment), "r");
}

TEST(MakeCanonicalTest, StringOutputAppendsAfterExistingText) {
  std::string text = "prefix ";
  StdStringCanonOutput out(&text);
  UrlLayout layout;
  EXPECT_TRUE(MakeCanonical("http://h/", 9, &out, &layout));
  out.Finish();
  EXPECT_EQ(text, "prefix http://h/");
  EXPECT_EQ(layout.host, TextRange(14, 1));
}

// A URL whose text passes the output's growth limit must not come back valid
// with a truncated text.
TEST(MakeCanonicalTest, OverflowMakesTheUrlInvalid) {
  // Each input is over 3000 bytes, past the 1024 limit set below, and covers the path, file,
  // about, mailto, query, host and filesystem writers; each must fail, flag overflow and stop
  // below 2048 bytes.
  const std::string long_path = "http://h/" + std::string(3000, 'a');
  for (const std::string& input :
       {long_path, "file:///" + std::string(3000, 'b'),
        "about:" + std::string(3000, 'c'), "mailto:" + std::string(3000, 'd'),
        "http://h/?" + std::string(3000, 'e'),
        "http://" + std::string(3000, 'f') + "/",
        "filesystem:http://h/temporary/" + std::string(3000, 'g')}) {
    RawCanonOutput<64> out;
    out.set_growth_limit_for_testing(1024);
    UrlLayout layout;
    EXPECT_FALSE(MakeCanonical(input.data(), static_cast<int32_t>(input.size()),
                               &out, &layout))
        << input.substr(0, 20);
    EXPECT_TRUE(out.overflowed());
    EXPECT_LE(out.length(), 2048);
  }
  // The same texts fit with the normal limit.
  RawCanonOutput<64> out;
  UrlLayout layout;
  EXPECT_TRUE(MakeCanonical(
      long_path.data(), static_cast<int32_t>(long_path.size()), &out, &layout));
}

// Invalid inputs are included; their validity must also stay the same on the second pass.
TEST(MakeCanonicalTest, CanonicalTextIsAFixedPoint) {
  for (const std::string input :
       {"HTTP://USER:PW@H:80/a/%2e/b?q r#f g", "file:c:\\x\\..\\y",
        "mailto:x y<z>", "filesystem:http://h/temporary/a b", "about:a b",
        "http://[0:0::1]:81/%%30%30"}) {
    const Canonical once = Canonicalize(input);
    const Canonical twice = Canonicalize(once.text);
    EXPECT_EQ(twice.text, once.text) << input;
    EXPECT_EQ(twice.valid, once.valid) << input;
  }
}

}  // namespace
}  // namespace url
