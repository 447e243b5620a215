#include "third_party/vexlorurl/src/url/url_resolve.h"

#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::Canonicalize;
using Result = ::url::testing_support::CanonicalResult;

Result Resolve(const std::string& base_text, const std::string& reference) {
  const Result base = Canonicalize(base_text);
  EXPECT_TRUE(base.valid) << base_text;
  Result result;
  StdStringCanonOutput out(&result.text);
  result.valid = ResolveAgainst(
      base.text.data(), static_cast<int32_t>(base.text.size()), base.layout,
      reference.data(), static_cast<int32_t>(reference.size()), &out,
      &result.layout);
  out.Finish();
  return result;
}

struct Case {
  std::string base;
  std::string reference;
  std::string expected;  // Checked only when valid.
  bool valid;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Result result = Resolve(c.base, c.reference);
    EXPECT_EQ(result.valid, c.valid)
        << c.base << " + " << testing::PrintToString(c.reference);
    if (c.valid) {
      EXPECT_EQ(result.text, c.expected) << c.base << " + " << c.reference;
      // The result's components agree with a fresh canonicalization of its
      // text.
      const Result again = Canonicalize(result.text);
      EXPECT_EQ(again.text, result.text);
      EXPECT_EQ(result.layout.TotalLength(),
                static_cast<int32_t>(result.text.size()))
          << c.base << " + " << c.reference;
      for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
        EXPECT_EQ(result.layout.component(i), again.layout.component(i))
            << c.base << " + " << c.reference << " component " << i;
      }
    }
  }
}

TEST(ResolveAgainstTest, HttpBase) {
  RunCases({
      {"http://h/a/b", "c", "http://h/a/c", true},
      {"http://h/a/b", "./", "http://h/a/", true},
      {"http://h/a/b", "../../../c", "http://h/c", true},
      {"http://h/a/b", "/x/../y", "http://h/y", true},
      {"http://h/a/b", "?", "http://h/a/b?", true},
      {"http://h/a/b", "#", "http://h/a/b#", true},
      {"http://h/a/b", "http:c", "http://h/a/c", true},
      {"http://h/a/b", "HTTP:c", "http://h/a/c", true},
      {"http://h/a/b", "http://x/y", "http://x/y", true},
      {"http://h/a/b", " c ", "http://h/a/c", true},
      {"http://h/a/b", "c\td", "http://h/a/cd", true},
      {"http://h/a/b", "//", "", false},
      {"http://h/a/b", "//other.test/p", "http://other.test/p", true},
      {"http://h/a/b", "a b:c", "http://h/a/a%20b:c", true},
      {"https://site.test/a/b?x#y", "../c", "https://site.test/c", true},
      {"https://site.test/a/b?x#y", "?q", "https://site.test/a/b?q", true},
      {"https://site.test/a/b?x#y", "#f", "https://site.test/a/b?x#f", true},
      {"https://site.test/a/b?x#y", "", "https://site.test/a/b?x", true},
      {"https://site.test/a/b?x#y", "mailto:someone", "mailto:someone", true},
      {"http://h/a/b", "https://h:99999/", "", false},
  });
}

TEST(ResolveAgainstTest, FileBase) {
  RunCases({
      {"file:///C:/a/b", "/x", "file:///C:/x", true},
      {"file:///C:/a/b", "c", "file:///C:/a/c", true},
      {"file:///C:/a/b", "../../../c", "file:///C:/c", true},
      {"file:///C:/a/b", "D:/y", "file:///D:/y", true},
      {"file:///C:/a/b", "\\\\srv\\s", "file://srv/s", true},
      {"file:///C:/a/b", "//srv/s", "file://srv/s", true},
  });
}

TEST(ResolveAgainstTest, PathUrlBase) {
  RunCases({
      {"about:blank", "x", "", false},
      {"about:blank", "#f", "about:blank#f", true},
      {"about:blank", "", "", false},
      {"about:blank", "http://h/", "http://h/", true},
  });
}

TEST(ResolveAgainstTest, ResultFollowsTheRulesOfItsKind) {
  // RunCases also checks that a result's components are those its text reads
  // back as.
  RunCases({
      // "#" means nothing to a mailto URL: it stays in the path.
      {"mailto:a", "#f", "mailto:a#f", true},
      {"mailto:/a/b", "c#\xff", "mailto:/a/c#%EF%BF%BD", true},
      // A file path that would start with two slashes reads back with a host.
      {"file:///a/b", "..//x", "", false},
      {"file:///C:/a/b", "..//x", "file:///C://x", true},
      {"foo:/a/b", "c d", "foo:/a/c%20d", true},
  });
}

TEST(ResolveAgainstTest, NonStandardSchemeWithAuthority) {
  RunCases({
      {"foo://h/a", "b", "foo://h/b", true},
      {"foo://h/a/b", "../c?q", "foo://h/c?q", true},
  });
}

// The joined text of a non-standard base is canonicalized again into the real
// output; if that fails, the resolution fails too, instead of handing out an
// invalid URL marked valid. Here the join (into its own buffer) succeeds and
// the final canonicalization passes the output's growth limit.
TEST(ResolveAgainstTest, FailedRecanonicalizationIsAFailure) {
  const Result base = Canonicalize("foo://h/a");
  ASSERT_TRUE(base.valid);
  const std::string reference(5000, 'b');
  Result result;
  StdStringCanonOutput out(&result.text);
  out.set_growth_limit_for_testing(1024);
  EXPECT_FALSE(ResolveAgainst(
      base.text.data(), static_cast<int32_t>(base.text.size()), base.layout,
      reference.data(), static_cast<int32_t>(reference.size()), &out,
      &result.layout));
  EXPECT_TRUE(out.overflowed());
}

TEST(ResolveAgainstTest, FileSystemBase) {
  // A path on the same host keeps the inner URL.
  Result same_host = Resolve("filesystem:http://h/temporary/a", "b");
  EXPECT_TRUE(same_host.valid);
  EXPECT_EQ(same_host.text, "filesystem:http://h/temporary/b");
  ASSERT_NE(same_host.layout.inner_layout(), nullptr);
  EXPECT_EQ(same_host.layout.inner_layout()->host, TextRange(18, 1));
  // A network-path reference rewrites everything after the scheme and leaves no
  // nested URL, which no filesystem URL can be without; the base's inner record
  // must not survive with offsets into text that is gone.
  Result other_host = Resolve("filesystem:http://h/temporary/a", "//x/y");
  EXPECT_FALSE(other_host.valid);
  EXPECT_EQ(other_host.layout.inner_layout(), nullptr);
}

TEST(ResolveAgainstTest, OverflowIsAFailure) {
  const Result base = Canonicalize("http://h/a/b");
  const std::string reference(5000, 'x');
  std::string text;
  StdStringCanonOutput out(&text);
  out.set_growth_limit_for_testing(1024);
  UrlLayout layout;
  EXPECT_FALSE(ResolveAgainst(
      base.text.data(), static_cast<int32_t>(base.text.size()), base.layout,
      reference.data(), static_cast<int32_t>(reference.size()), &out, &layout));
}

TEST(ClassifyRelativeTest, Cases) {
  const std::string base = "http://h/";
  const TextRange base_scheme(0, 4);
  struct Case {
    std::string reference;
    bool hierarchical;
    bool result;
    bool is_relative;
    std::string relative;
  };
  const Case cases[] = {
      {"x", true, true, true, "x"},
      {"x", false, false, true, "x"},
      {"#x", false, true, true, "#x"},
      {"", true, true, true, ""},
      {"", false, false, false, ""},
      {"c:/x", true, true, false, ""},
      {"\\\\s\\x", true, true, false, ""},
      {"https:x", true, true, false, ""},
      {"http:x", true, true, true, "x"},
      {"HTTP:x", true, true, true, "x"},
      {"http://x", true, true, false, ""},
      {"http:x", false, true, false, ""},
      {"a b:c", true, true, true, "a b:c"},
      {"a b:#c", false, false, true, "a b:#c"},
      {":x", true, true, true, ":x"},
  };
  for (const Case& c : cases) {
    bool is_relative = true;
    TextRange relative(99, 99);
    EXPECT_EQ(ClassifyRelative(base.data(), base_scheme, c.reference.data(),
                               static_cast<int32_t>(c.reference.size()),
                               c.hierarchical, &is_relative, &relative),
              c.result)
        << c.reference;
    EXPECT_EQ(is_relative, c.is_relative) << c.reference;
    if (c.is_relative) {
      EXPECT_EQ(c.reference.substr(static_cast<size_t>(relative.begin),
                                   static_cast<size_t>(relative.len)),
                c.relative)
          << c.reference;
    }
  }
  // A filesystem reference is always absolute.
  const std::string fs_base = "filesystem:http://h/t/";
  bool is_relative = true;
  TextRange relative;
  EXPECT_TRUE(ClassifyRelative(fs_base.data(), TextRange(0, 10), "filesystem:x",
                               12, true, &is_relative, &relative));
  EXPECT_FALSE(is_relative);
}

}  // namespace
}  // namespace url
