/*
 * Checks component replacement end to end: a base text is canonicalized, a ReplacementSet from One
 * or Removing is applied to it, and the written text and validity are compared with expected
 * values. One test also re-canonicalizes each valid result and requires the same text and the same
 * range for every component. Other tests cover a scheme change whose re-read text outgrows a small
 * output limit, and OverlayReplacementSources on a hand-built mailto layout.
 */
#include "third_party/vexlorurl/src/url/url_replace.h"

#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::Canonicalize;
using Result = ::url::testing_support::CanonicalResult;

// The base is canonicalized first because ApplyReplacementSet needs a canonical text and its
// layout. The base's own validity is not checked.
Result Replace(const std::string& base_text,
               const ReplacementSet& replacements) {
  const Result base = Canonicalize(base_text);
  Result result;
  StdStringCanonOutput out(&result.text);
  result.valid = ApplyReplacementSet(
      base.text.data(), static_cast<int32_t>(base.text.size()), base.layout,
      replacements, &out, &result.layout);
  out.Finish();
  return result;
}

// The set keeps only `text.data()`, so `text` must outlive it. The string literals used in the
// cases do.
ReplacementSet One(UrlLayout::ComponentType type, std::string_view text) {
  ReplacementSet set;
  set.Set(type, text);
  return set;
}

ReplacementSet Removing(UrlLayout::ComponentType type) {
  ReplacementSet set;
  set.Remove(type);
  return set;
}

TEST(ApplyReplacementSetTest, Cases) {
  struct Case {
    std::string base;
    ReplacementSet replacements;
    std::string expected;
    bool valid;
  };
  const Case cases[] = {
      {"http://h/p?a#r", One(UrlLayout::kQuery, "x y"), "http://h/p?x%20y#r",
       true},
      {"http://h/p#r", Removing(UrlLayout::kFragment), "http://h/p", true},
      {"http://h/p", One(UrlLayout::kHost, "Other.TEST"), "http://other.test/p",
       true},
      {"http://h/p", One(UrlLayout::kPort, "8080"), "http://h:8080/p", true},
      {"http://h/p", One(UrlLayout::kPort, "80"), "http://h/p", true},
      {"http://h:8080/p", Removing(UrlLayout::kPort), "http://h/p", true},
      {"http://h:443/", One(UrlLayout::kScheme, "https"), "https://h/", true},
      {"http://h/p", One(UrlLayout::kScheme, "file"), "file://h/p", true},
      {"http://h/p", One(UrlLayout::kHost, ""), "http:/p", false},
      {"mailto:x", One(UrlLayout::kHost, "h"), "mailto:x", true},
      {"https://h/p?old#r", One(UrlLayout::kQuery, "a=1&b"),
       "https://h/p?a=1&b#r", true},
      {"http://h/p", One(UrlLayout::kPath, "a/../b c"), "http://h/b%20c", true},
      {"http://h/p", One(UrlLayout::kUsername, "u@"), "http://u%40@h/p", true},
      {"http://h/p", One(UrlLayout::kPort, "x"), "http://h:x/p", false},
      {"file:///C:/a", One(UrlLayout::kPath, "D:/b"), "file:///D:/b", true},
      {"about:blank", One(UrlLayout::kQuery, "q"), "about:blank?q", true},
      {"filesystem:http://h/temporary/a", One(UrlLayout::kPath, "/b"),
       "filesystem:http://h/temporary/b", true},
  };
  for (const Case& c : cases) {
    const Result result = Replace(c.base, c.replacements);
    EXPECT_EQ(result.text, c.expected) << c.base;
    EXPECT_EQ(result.valid, c.valid) << c.base;
  }
}

TEST(ApplyReplacementSetTest, ResultsReadBackAsTheSameUrl) {
  // A replaced component can hold what splitting never leaves in it. The text
  // of a valid result must read back as the URL recorded, so such results are
  // invalid (or, for a host before a drive path, written the way they read
  // back).
  struct Case {
    std::string base;
    ReplacementSet replacements;
    std::string expected;
    bool valid;
  };
  const Case cases[] = {
      {"about:blank", One(UrlLayout::kPath, "a?b"), "about:a?b", false},
      {"about:blank", One(UrlLayout::kPath, "a#b"), "about:a#b", false},
      {"about:blank?q", One(UrlLayout::kQuery, "a#b"), "about:blank?a#b",
       false},
      {"about:blank", One(UrlLayout::kFragment, "f "), "about:blank#f ", false},
      {"http://h/", One(UrlLayout::kFragment, "f "), "http://h/#f ", false},
      {"mailto:x", One(UrlLayout::kPath, "a?b"), "mailto:a?b", false},
      {"mailto:x", One(UrlLayout::kPath, "a#b"), "mailto:a#b", true},
      {"file:///C:/x", One(UrlLayout::kHost, "server"), "file:///C:/x", true},
      {"file://server/x", One(UrlLayout::kPath, "/D:/y"), "file:///D:/y", true},
      {"file:///x", One(UrlLayout::kPath, "//y"), "file:////y", false},
  };
  for (const Case& c : cases) {
    const Result result = Replace(c.base, c.replacements);
    EXPECT_EQ(result.text, c.expected) << c.base << " -> " << c.expected;
    EXPECT_EQ(result.valid, c.valid) << c.base << " -> " << c.expected;
    // Invalid results are only compared as text. Reading them back need not give the same URL.
    if (!result.valid) continue;
    const Result again = Canonicalize(result.text);
    EXPECT_EQ(again.text, result.text);
    // Every one of the kComponentCount ranges must match, not just the text.
    for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
      EXPECT_EQ(again.layout.component(i), result.layout.component(i))
          << c.expected << " " << i;
    }
  }
  // An emptied path of a path URL reads back as none.
  const Result emptied = Replace("about:blank", One(UrlLayout::kPath, ""));
  EXPECT_TRUE(emptied.valid);
  EXPECT_EQ(emptied.text, "about:");
  EXPECT_FALSE(emptied.layout.path.is_present());
}

TEST(ApplyReplacementSetTest, SchemeChangeOverflowIsAFailure) {
  // The re-read text lives in 128-byte stack buffers that grow; a text past the
  // growth limit of the final output must still not come back valid.
  const std::string base_text = "http://h/" + std::string(4000, 'a');
  const Result base = Canonicalize(base_text);
  ASSERT_TRUE(base.valid);
  std::string text;
  StdStringCanonOutput out(&text);
  // The limit of 1024 is below the length of the roughly 4000-byte URL. This makes the output of
  // the final, recursive call overflow after the scheme rewrite.
  out.set_growth_limit_for_testing(1024);
  UrlLayout layout;
  EXPECT_FALSE(ApplyReplacementSet(
      base.text.data(), static_cast<int32_t>(base.text.size()), base.layout,
      One(UrlLayout::kScheme, "https"), &out, &layout));
}

TEST(OverlayReplacementSourcesTest, ReplacedUrlAlwaysHasAHost) {
  const char* base = "mailto:x";
  UrlLayout layout;
  // The ranges describe "mailto:x": scheme (0, 6) is "mailto" and path (7, 1) is "x". There is no
  // host.
  layout.scheme = TextRange(0, 6);
  layout.path = TextRange(7, 1);
  SourceTable sources = SameSource(base);
  const std::string query = "q";
  OverlayReplacementSources(base, One(UrlLayout::kQuery, query), &sources,
                            &layout);
  // The replaced query points at the replacement buffer, while the untouched path still points at
  // `base`.
  EXPECT_EQ(sources[UrlLayout::kQuery], query.data());
  EXPECT_EQ(sources[UrlLayout::kPath], base);
  // The query range is relative to its own source "q", not to `base`.
  EXPECT_EQ(layout.query, TextRange(0, 1));
  EXPECT_EQ(layout.host, TextRange(0, 0));
}

}  // namespace
}  // namespace url
