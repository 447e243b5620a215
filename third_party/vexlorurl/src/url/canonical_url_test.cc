/*
 * Fixed-case tests of CanonicalUrl. They cover the canonical text and validity of given inputs,
 * and how an invalid URL shows one shared empty string while its accessors still read the partial
 * text. They also cover how accessors treat absent, empty or out-of-range components. Filesystem
 * URLs are checked for their inner URL: copies duplicate it, and moves hand it over and leave the
 * source in the default state. Resolution and replacement must give canonical results and leave
 * the base untouched; the last tests cover default ports, domain matching, scheme tests and
 * ordering.
 */
#include "third_party/vexlorurl/src/url/canonical_url.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace url {
namespace {

// Every component of `url` absent and no inner URL: the default state.
void ExpectDefaultState(const CanonicalUrl& url) {
  EXPECT_FALSE(url.is_valid());
  EXPECT_EQ(url.text(), "");
  EXPECT_EQ(url.inner_url(), nullptr);
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    EXPECT_FALSE(url.components().component(i).is_present())
        << "component " << i;
  }
  EXPECT_EQ(url.components().inner_layout(), nullptr);
}

// Builds a set that replaces only `type` with `text`; as the WithReplacements test shows, every
// other component keeps the base's value.
ReplacementSet Replace(UrlLayout::ComponentType type, std::string_view text) {
  ReplacementSet replacements;
  replacements.Set(type, text);
  return replacements;
}

TEST(CanonicalUrlTest, CanonicalizesText) {
  struct Case {
    std::string input;
    std::string expected;  // What text() shows.
    bool valid;
  };
  // In the whitespace case, leading and trailing spaces are dropped and the inner space becomes
  // %20. "0443" reads as 443, the https default, so that port disappears from the text.
  const Case kCases[] = {
      // Host lower-cased, default port dropped, dot segments removed.
      {"http://Site.TEST:80/a/./b/../c", "http://site.test/a/c", true},
      // User information keeps its case.
      {"HTTP://USER:PW@H:80/", "http://USER:PW@h/", true},
      {"https://h:0443/", "https://h/", true},
      {"  http://h/p q  ", "http://h/p%20q", true},
      // Windows paths: a drive letter or two leading slashes of either kind.
      {"c:\\dir\\file.txt", "file:///C:/dir/file.txt", true},
      {"//server/share", "file://server/share", true},
      {"\\\\server\\share", "file://server/share", true},
      {"file:///C|/x", "file:///C:/x", true},
      {"FILE:///x?q#r", "file:///x?q#r", true},
      {"about:blank?x#y", "about:blank?x#y", true},
      {"mailto:Ab?subject=a b", "mailto:Ab?subject=a%20b", true},
      {"filesystem:http://h/temporary/x?q#r",
       "filesystem:http://h/temporary/x?q#r", true},
      // Invalid URLs show the empty text whatever the canonicalizer wrote.
      {"http:", "", false},
      {"http://", "", false},
      {"http://h:65536/", "", false},
      {"filesystem:http://h/", "", false},
      {":foo", "", false},
      {"", "", false},
      {"no colon here", "", false},
  };
  for (const Case& c : kCases) {
    const CanonicalUrl url(c.input);
    EXPECT_EQ(url.is_valid(), c.valid) << testing::PrintToString(c.input);
    EXPECT_EQ(url.text(), c.expected) << testing::PrintToString(c.input);
    // For a valid URL the component layout must span exactly the text, so its total length equals
    // the text size.
    if (c.valid) {
      EXPECT_EQ(url.components().TotalLength(),
                static_cast<int32_t>(url.text().size()))
          << c.input;
    }
  }
}

TEST(CanonicalUrlTest, InvalidUrlKeepsItsPartialTextHidden) {
  const CanonicalUrl url("http:");
  EXPECT_FALSE(url.is_valid());
  EXPECT_EQ(url.text(), "");
  // The components still describe the partial text "http:".
  EXPECT_EQ(url.scheme(), "http");
  // HasScheme reads the partial text too, while IsUnderDomain matches nothing, not even the empty
  // domain.
  EXPECT_TRUE(url.HasScheme("http"));
  EXPECT_FALSE(url.IsUnderDomain(""));
}

TEST(CanonicalUrlTest, InvalidUrlsShareOneEmptyText) {
  // Taken from several threads at once: every caller must see the same
  // published string.
  constexpr int kThreads = 8;
  // Each thread stores the address that text() returns for a temporary invalid URL. Comparing
  // these addresses is meaningful only because invalid URLs refer to one shared string, not to the
  // temporary's storage.
  std::vector<const std::string*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(
        [&seen, i] { seen[i] = &CanonicalUrl("http:").text(); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string* text : seen) {
    EXPECT_EQ(text, seen[0]);
    EXPECT_TRUE(text->empty());
  }
  // A different invalid input, read on the main thread, yields the same shared string.
  EXPECT_EQ(&CanonicalUrl(":x").text(), seen[0]);
}

TEST(CanonicalUrlTest, ComponentAccessors) {
  const CanonicalUrl url("https://u:p@Host.TEST:8443/p/q?x=1#frag");
  ASSERT_TRUE(url.is_valid());
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "host.test");
  EXPECT_EQ(url.path(), "/p/q");
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_EQ(url.fragment(), "frag");

  // Present-but-empty and absent both read as "".
  const CanonicalUrl bare("http://h/?#");
  ASSERT_TRUE(bare.is_valid());
  EXPECT_TRUE(bare.components().query.is_present());
  EXPECT_EQ(bare.query(), "");
  EXPECT_EQ(bare.fragment(), "");
  EXPECT_EQ(CanonicalUrl("about:blank").host(), "");
}

// A layout supplied along with the text. Its host range runs past the end and its port range
// starts before it, so both read as empty and the port falls back to the http default of 80.
TEST(CanonicalUrlTest, AdoptedLayoutThatDoesNotFitReadsAsEmpty) {
  UrlLayout layout;
  layout.scheme = TextRange(0, 4);
  layout.host = TextRange(7, 100);  // Runs past the text.
  layout.port = TextRange(-5, 3);
  const std::string text = "http://h/";
  const CanonicalUrl url(text.data(), static_cast<int32_t>(text.size()), layout,
                         true);
  EXPECT_EQ(url.text(), text);
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.host(), "");
  EXPECT_EQ(url.PortOrDefault(), 80);
  // With an unreadable host, the domain test fails.
  EXPECT_FALSE(url.IsUnderDomain("h"));
}

TEST(CanonicalUrlTest, FileSystemUrlHasInnerUrl) {
  const CanonicalUrl url("filesystem:http://Site.TEST/temporary/a?q#r");
  ASSERT_TRUE(url.is_valid());
  EXPECT_EQ(url.text(), "filesystem:http://site.test/temporary/a?q#r");
  EXPECT_EQ(url.scheme(), "filesystem");
  // The "/temporary" part belongs to the inner URL, so the outer path is only "/a".
  EXPECT_EQ(url.path(), "/a");
  EXPECT_EQ(url.query(), "q");
  EXPECT_EQ(url.fragment(), "r");

  const CanonicalUrl* inner = url.inner_url();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->is_valid());
  // The inner URL's text is the whole outer text; its components point inside
  // it.
  EXPECT_EQ(inner->text(), url.text());
  EXPECT_EQ(inner->scheme(), "http");
  EXPECT_EQ(inner->host(), "site.test");
  EXPECT_EQ(inner->path(), "/temporary");
  EXPECT_EQ(inner->query(), "");
  EXPECT_EQ(inner->inner_url(), nullptr);
  EXPECT_EQ(inner->PortOrDefault(), 80);

  // The domain question goes to the inner URL; the outer URL has no host of its
  // own.
  EXPECT_TRUE(url.IsUnderDomain("site.test"));
  EXPECT_FALSE(url.IsUnderDomain("other.test"));
  // The outer URL has no port of its own either, so it gets -1 rather than the inner URL's 80.
  EXPECT_EQ(url.PortOrDefault(), -1);

  // Only valid filesystem URLs get one.
  EXPECT_EQ(CanonicalUrl("filesystem:http://h/").inner_url(), nullptr);
  EXPECT_EQ(CanonicalUrl("http://h/temporary/a").inner_url(), nullptr);
}

TEST(CanonicalUrlTest, CopyIsDeepAndMoveEmptiesTheSource) {
  const CanonicalUrl original("filesystem:http://h/temporary/a");
  ASSERT_NE(original.inner_url(), nullptr);

  CanonicalUrl copy(original);
  EXPECT_EQ(copy, original);
  ASSERT_NE(copy.inner_url(), nullptr);
  // The copy owns its own inner URL and inner layout, so the pointers differ while the content
  // matches.
  EXPECT_NE(copy.inner_url(), original.inner_url());
  EXPECT_NE(copy.components().inner_layout(),
            original.components().inner_layout());
  EXPECT_EQ(copy.inner_url()->host(), "h");

  CanonicalUrl assigned("http://x/");
  assigned = original;
  EXPECT_EQ(assigned, original);
  ASSERT_NE(assigned.inner_url(), nullptr);
  // Assigning a URL that has no inner URL removes the old inner URL and clears the inner layout as
  // well.
  assigned = CanonicalUrl("http://y/");  // Drops the inner URL.
  EXPECT_EQ(assigned.inner_url(), nullptr);
  EXPECT_EQ(assigned.components().inner_layout(), nullptr);

  CanonicalUrl target("https://other/");
  target = std::move(copy);
  EXPECT_EQ(target, original);
  ASSERT_NE(target.inner_url(), nullptr);
  EXPECT_TRUE(target.IsUnderDomain("h"));
  // A moved-from URL is in the default state: invalid, empty text, no components, no inner URL.
  ExpectDefaultState(
      copy);  // NOLINT(bugprone-use-after-move): the state is specified.

  CanonicalUrl constructed(std::move(target));
  EXPECT_EQ(constructed, original);
  ExpectDefaultState(target);  // NOLINT(bugprone-use-after-move)
}

TEST(CanonicalUrlTest, DefaultStateIsEmptyAndInvalid) {
  const CanonicalUrl url;
  ExpectDefaultState(url);
  EXPECT_TRUE(url.HasScheme(""));
  EXPECT_EQ(url.PortOrDefault(), -1);
  // Resolving against the default state fails, even for an absolute reference.
  ExpectDefaultState(url.ResolveReference("http://h/"));
}

TEST(CanonicalUrlTest, ResolveReference) {
  const CanonicalUrl base("https://site.test/a/b?x#y");
  ASSERT_TRUE(base.is_valid());
  struct Case {
    std::string reference;
    std::string expected;
  };
  // The empty reference keeps the query but drops the fragment. "https:c" repeats the base's own
  // scheme without slashes, so it resolves as a relative path. Surrounding whitespace is trimmed,
  // and a drive-letter reference becomes a file URL.
  const Case kCases[] = {
      {"../c", "https://site.test/c"},
      {"?q", "https://site.test/a/b?q"},
      {"#f", "https://site.test/a/b?x#f"},
      {"", "https://site.test/a/b?x"},
      {"//other.test/p", "https://other.test/p"},
      {"mailto:someone", "mailto:someone"},
      {"/x/../y", "https://site.test/y"},
      {"https:c", "https://site.test/a/c"},
      {" c\t", "https://site.test/a/c"},
      {"HTTP://Other.TEST:80/", "http://other.test/"},
      {"c:\\w", "file:///C:/w"},
      {"filesystem:https://site.test/persistent/f",
       "filesystem:https://site.test/persistent/f"},
  };
  for (const Case& c : kCases) {
    const CanonicalUrl resolved = base.ResolveReference(c.reference);
    EXPECT_TRUE(resolved.is_valid()) << testing::PrintToString(c.reference);
    EXPECT_EQ(resolved.text(), c.expected)
        << testing::PrintToString(c.reference);
    // The result is the same object a fresh canonicalization of its text gives.
    EXPECT_EQ(resolved, CanonicalUrl(resolved.text())) << c.reference;
  }
  EXPECT_EQ(base.text(), "https://site.test/a/b?x#y");  // Unchanged.

  // Resolving to a filesystem URL builds its inner URL just as direct canonicalization does.
  const CanonicalUrl file_system =
      base.ResolveReference("filesystem:https://site.test/persistent/f");
  ASSERT_NE(file_system.inner_url(), nullptr);
  EXPECT_EQ(file_system.inner_url()->host(), "site.test");
}

TEST(CanonicalUrlTest, FailedResolutionGivesAnEmptyInvalidUrl) {
  // A relative reference against a base that is not hierarchical; an empty
  // host; and an invalid base, whatever the reference.
  ExpectDefaultState(CanonicalUrl("about:blank").ResolveReference("x"));
  ExpectDefaultState(CanonicalUrl("http://h/a").ResolveReference("//"));
  // A port above 65535 makes the resolved URL invalid, and the failure clears even the partial
  // text.
  ExpectDefaultState(
      CanonicalUrl("http://h/a").ResolveReference("http://h:99999/"));
  ExpectDefaultState(CanonicalUrl("http:").ResolveReference("http://h/"));
  ExpectDefaultState(CanonicalUrl("").ResolveReference(""));
  // A fragment-only reference is still accepted against a base that is not hierarchical.
  EXPECT_EQ(CanonicalUrl("about:blank").ResolveReference("#f").text(),
            "about:blank#f");
}

TEST(CanonicalUrlTest, WithReplacements) {
  const CanonicalUrl url("https://h/p?old#r");
  EXPECT_EQ(url.WithReplacements(Replace(UrlLayout::kQuery, "a=1&b")).text(),
            "https://h/p?a=1&b#r");

  // What the HTTP transport does: a new host and port.
  ReplacementSet host_and_port;
  host_and_port.Set(UrlLayout::kHost, "Other.TEST");
  host_and_port.Set(UrlLayout::kPort, "8080");
  const CanonicalUrl moved = url.WithReplacements(host_and_port);
  EXPECT_TRUE(moved.is_valid());
  // The new host is lower-cased and the non-default port kept; path, query and fragment come from
  // the base.
  EXPECT_EQ(moved.text(), "https://other.test:8080/p?old#r");
  EXPECT_EQ(moved.PortOrDefault(), 8080);

  ReplacementSet no_fragment;
  // Removing the fragment drops its "#" as well.
  no_fragment.Remove(UrlLayout::kFragment);
  EXPECT_EQ(url.WithReplacements(no_fragment).text(), "https://h/p?old");

  // An empty host is no http URL: invalid, and text() hides the partial output.
  const CanonicalUrl no_host =
      CanonicalUrl("http://h/p")
          .WithReplacements(Replace(UrlLayout::kHost, ""));
  EXPECT_FALSE(no_host.is_valid());
  EXPECT_EQ(no_host.text(), "");
  // The partial output can still be read through the accessors.
  EXPECT_EQ(no_host.scheme(), "http");

  // An invalid base yields the default state, whatever is replaced.
  ExpectDefaultState(
      CanonicalUrl("http:").WithReplacements(Replace(UrlLayout::kHost, "h")));
  EXPECT_EQ(url.text(), "https://h/p?old#r");  // Unchanged.
}

TEST(CanonicalUrlTest, WithReplacementsKeepsTheInnerUrlOfFileSystemUrls) {
  const CanonicalUrl url("filesystem:http://h/temporary/a");
  const CanonicalUrl replaced =
      url.WithReplacements(Replace(UrlLayout::kPath, "/b"));
  ASSERT_TRUE(replaced.is_valid());
  EXPECT_EQ(replaced.text(), "filesystem:http://h/temporary/b");
  ASSERT_NE(replaced.inner_url(), nullptr);
  // The replacement reaches only the outer path; the inner URL keeps "/temporary".
  EXPECT_EQ(replaced.inner_url()->path(), "/temporary");
}

TEST(CanonicalUrlTest, PortOrDefault) {
  struct Case {
    std::string url;
    int port;
  };
  // An explicit port 0 is kept. -1 means no default port exists, for file, unknown schemes and
  // about. -2 marks the unparsable or out-of-range port of an invalid URL.
  const Case kCases[] = {
      {"http://h/", 80},
      {"http://h:8080/", 8080},
      {"wss://h/", 443},
      {"https://h:0/", 0},
      {"ftp://h/", 21},
      {"gopher://h/", 70},
      {"file:///x", -1},
      {"foo://h:99/", -1},
      {"about:blank", -1},
      {"quic-transport://h/", -1},
      // An invalid URL's stored port can be any text.
      {"http://h:8a/", -2},
      {"http://h:99999/", -2},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CanonicalUrl(c.url).PortOrDefault(), c.port) << c.url;
  }
}

TEST(CanonicalUrlTest, IsUnderDomain) {
  struct Case {
    std::string url;
    std::string domain;
    bool under;
  };
  // Matching goes by whole labels, so "ite.test" does not match "site.test". A leading dot on the
  // domain and a trailing dot on the host are ignored, and the host's case does not matter.
  const Case kCases[] = {
      {"https://sub.site.test/", "site.test", true},
      {"https://sub.site.test/", ".site.test", true},
      {"https://sub.site.test/", "ite.test", false},
      {"https://site.test/", "site.test", true},
      {"https://site.test./", "site.test", true},
      {"https://Sub.SITE.test/", "site.test", true},
      {"https://site.test/", "sub.site.test", false},
      {"filesystem:https://sub.site.test/temporary/x", "site.test", true},
      {"filesystem:https://sub.site.test/temporary/x", "other.test", false},
      {"about:blank", "site.test", false},
      // An invalid URL matches nothing, whatever its partial text holds.
      {"http://site.test:99999/", "site.test", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CanonicalUrl(c.url).IsUnderDomain(c.domain), c.under)
        << c.url << " under " << c.domain;
  }
}

TEST(CanonicalUrlTest, HasScheme) {
  EXPECT_TRUE(CanonicalUrl("HTTP://h/").HasScheme("http"));
  // The argument is compared as given against the lower-cased scheme, so only lower-case names
  // match, and a prefix is no match.
  EXPECT_FALSE(CanonicalUrl("HTTP://h/").HasScheme("HTTP"));
  EXPECT_FALSE(CanonicalUrl("http://h/").HasScheme("https"));
  EXPECT_FALSE(CanonicalUrl("http://h/").HasScheme("htt"));
  EXPECT_FALSE(CanonicalUrl("http://h/").HasScheme(""));
  // A drive-letter path is canonicalized to a file URL, so its scheme is "file".
  EXPECT_TRUE(CanonicalUrl("c:/x").HasScheme("file"));
  // No scheme component, or an empty one: only "" matches.
  EXPECT_TRUE(CanonicalUrl().HasScheme(""));
  EXPECT_TRUE(CanonicalUrl(":foo").HasScheme(""));
  EXPECT_FALSE(CanonicalUrl(":foo").HasScheme("foo"));
}

TEST(CanonicalUrlTest, Comparison) {
  // Equality compares canonical results, so different spellings of one URL are equal.
  EXPECT_EQ(CanonicalUrl("HTTP://H:80/a/../b"), CanonicalUrl("http://h/b"));
  EXPECT_NE(CanonicalUrl("http://h/a"), CanonicalUrl("http://h/b"));
  EXPECT_LT(CanonicalUrl("http://h/a"), CanonicalUrl("http://h/b"));
  EXPECT_FALSE(CanonicalUrl("http://h/b") < CanonicalUrl("http://h/a"));
  // Invalid URLs compare by the partial text they keep, not by the "" they
  // show.
  EXPECT_EQ(CanonicalUrl("http:"), CanonicalUrl("HTTP:"));
  // A default URL keeps no partial text, so it differs from an invalid one that keeps "http:".
  EXPECT_NE(CanonicalUrl("http:"), CanonicalUrl());
}

}  // namespace
}  // namespace url
