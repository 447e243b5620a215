/*
 * Tests that FrontendUrls builds its home and sign-in URLs from the start-up switch, that the
 * language component follows the active i18n catalog, and how SetLanguageQueryParam rewrites a
 * query. The fixture sets the catalog to "en" before each test, so each expected URL carries
 * "hl=en" unless a test sets another language. Each table row holds an input and the exact text
 * expected. The rows run in a loop under SCOPED_TRACE, so a failure names its row.
 */
#include "client/common/frontend_urls.h"

#include <optional>
#include <string>
#include <string_view>

#include "client/i18n/i18n.h"
#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

// The language component comes from the active catalog.
class FrontendUrlsTest : public ::testing::Test {
 protected:
  // The constructor reads the active language, so Initialize has to run before any FrontendUrls is
  // built. TearDown pairs it with Deinitialize so that the next test can initialize again.
  void SetUp() override { i18n::Initialize("en"); }
  void TearDown() override { i18n::Deinitialize(); }
};

// A row of the start-up table: an empty startup_url stands for an absent switch, and both expected
// strings are compared byte for byte.
struct StartupCase {
  const char* name;
  std::string_view startup_url;
  std::string_view home_url;
  std::string_view sign_in_url;
};

TEST_F(FrontendUrlsTest, BuildsHomeAndSignInFromTheSwitch) {
  // The rows cover three groups. The empty, unreadable and host-less inputs fall back to the
  // default front-end. A valid URL is canonicalized, with the scheme and host lower-cased and the
  // port kept. The rest rewrite the query. When the query already holds exactly "hl=en", the home
  // URL is kept as given, fragment included, and the expected sign-in URL has no query. When the
  // query is rewritten, the sign-in URL carries the rewritten query on the "/auth/signin" path.
  const StartupCase kCases[] = {
      {"no switch", "",
       "https://orrendel.vexlor.example/vexlororrendelfe/?hl=en",
       "https://orrendel.vexlor.example/auth/signin?hl=en"},
      {"not a URL", "front end",
       "https://orrendel.vexlor.example/vexlororrendelfe/?hl=en",
       "https://orrendel.vexlor.example/auth/signin?hl=en"},
      {"no host", "https://",
       "https://orrendel.vexlor.example/vexlororrendelfe/?hl=en",
       "https://orrendel.vexlor.example/auth/signin?hl=en"},
      {"any valid URL, canonicalized", "HTTP://Front.Vexlor.Example:8080/app",
       "http://front.vexlor.example:8080/app?hl=en",
       "http://front.vexlor.example:8080/auth/signin?hl=en"},
      {"wanted language already there: used as it is",
       "https://front.vexlor.example/app/?x=1&hl=en#top",
       "https://front.vexlor.example/app/?x=1&hl=en#top",
       "https://front.vexlor.example/auth/signin"},
      {"other language replaced at the end",
       "https://front.vexlor.example/app/?a=1&hl=fr&b=2",
       "https://front.vexlor.example/app/?a=1&b=2&hl=en",
       "https://front.vexlor.example/auth/signin?a=1&b=2&hl=en"},
      {"upper-case HL is not a language piece",
       "https://front.vexlor.example/app/?HL=fr",
       "https://front.vexlor.example/app/?HL=fr&hl=en",
       "https://front.vexlor.example/auth/signin?HL=fr&hl=en"},
      {"empty pieces dropped when rewritten",
       "https://front.vexlor.example/app/?a=1&&b=2&",
       "https://front.vexlor.example/app/?a=1&b=2&hl=en",
       "https://front.vexlor.example/auth/signin?a=1&b=2&hl=en"},
      {"empty pieces kept when nothing changes",
       "https://front.vexlor.example/app/?a=1&&hl=en",
       "https://front.vexlor.example/app/?a=1&&hl=en",
       "https://front.vexlor.example/auth/signin"},
      {"empty language value is another language",
       "https://front.vexlor.example/app/?hl=&x",
       "https://front.vexlor.example/app/?x&hl=en",
       "https://front.vexlor.example/auth/signin?x&hl=en"},
  };
  // Each row builds a fresh FrontendUrls. Sign-in is asked for with no return URL and no reauth,
  // so only the part taken from the switch is compared.
  for (const StartupCase& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    const FrontendUrls urls(test_case.startup_url);
    EXPECT_EQ(urls.GetHomeUrl(), test_case.home_url);
    EXPECT_EQ(urls.GetSignInUrl("", false), test_case.sign_in_url);
  }
}

// The catalog is switched to "fr-CA". The expected component is lower-cased to "hl=fr-ca", and
// "hl=en" now counts as another language and gets replaced.
TEST_F(FrontendUrlsTest, LanguageComponentFollowsTheActiveCatalog) {
  // SetUp has already initialized "en", so it is shut down first.
  i18n::Deinitialize();
  i18n::Initialize("fr-CA");
  const FrontendUrls urls("");
  EXPECT_EQ(urls.GetHomeUrl(),
            "https://orrendel.vexlor.example/vexlororrendelfe/?hl=fr-ca");
  EXPECT_EQ(urls.SetLanguageQueryParam("hl=en"), "hl=fr-ca");
}

// A result of nullopt means the query needs no rewrite.
struct QueryCase {
  std::string_view query;
  std::optional<std::string_view> result;
};

TEST_F(FrontendUrlsTest, SetLanguageQueryParam) {
  // Traces: "hl=en&hl=de" drops de and gives "hl=en". "hl" has no '=' and "xhl=en" does not start
  // with "hl=", so both are kept and "hl=en" is appended. "hl=en-gb" is another language. "&"
  // loses its empty pieces and gives "hl=en". "&&hl=en&" and "hl=en&hl=en" already hold only the
  // wanted piece, so they need no rewrite.
  const QueryCase kCases[] = {
      {"", "hl=en"},
      {"hl=en", std::nullopt},
      {"hl=en&hl=en", std::nullopt},
      {"&&hl=en&", std::nullopt},
      {"hl=en&hl=de", "hl=en"},
      {"hl=de&hl=en", "hl=en"},
      {"a=b", "a=b&hl=en"},
      {"hl=", "hl=en"},
      {"hl", "hl&hl=en"},
      {"xhl=en", "xhl=en&hl=en"},
      {"hl=en-gb", "hl=en"},
      {"&", "hl=en"},
      {"a&&b", "a&b&hl=en"},
      {"hl=de&a", "a&hl=en"},
  };
  // An empty switch is enough here, because only the language component matters.
  const FrontendUrls urls("");
  for (const QueryCase& test_case : kCases) {
    SCOPED_TRACE(std::string(test_case.query));
    const std::optional<std::string> result =
        urls.SetLanguageQueryParam(test_case.query);
    // ASSERT stops the row before the next line dereferences an empty result.
    ASSERT_EQ(result.has_value(), test_case.result.has_value());
    if (result) EXPECT_EQ(*result, *test_case.result);
  }
}

struct SignInCase {
  const char* name;
  std::string_view startup_url;
  std::string_view return_url;
  bool reauth;
  std::string_view expected;
};

TEST_F(FrontendUrlsTest, SignInVariants) {
  // The expected order is the language piece, then authUrl, then isReauth. The return URL is
  // encoded as a URI component: ':' '/' '?' '=' '&' and space become %3A %2F %3F %3D %26 %20, and
  // '#' becomes %23. The marks !~*()-_. stay as they are, the apostrophe becomes %27, and the
  // UTF-8 bytes of é become %C3%A9. When the switch already holds "hl=en", the sign-in base has no
  // query, so "authUrl=" follows '?' directly.
  const SignInCase kCases[] = {
      {"plain", "", "", false,
       "https://orrendel.vexlor.example/auth/signin?hl=en"},
      {"return URL after the language", "",
       "https://orrendel.vexlor.example/vexlororrendelfe/g?id=1&x=a b", false,
       "https://orrendel.vexlor.example/auth/signin?hl=en&authUrl=https%3A%2F%"
       "2Forrendel.vexlor.example%2Fvexlororrendelfe%2Fg%3Fid%3D1%26x%3Da%"
       "20b"},
      {"reauth last", "", "https://a.vexlor.example/", true,
       "https://orrendel.vexlor.example/auth/signin?hl=en&authUrl=https%3A%2F%"
       "2Fa.vexlor.example%2F&isReauth=true"},
      {"reauth only", "", "", true,
       "https://orrendel.vexlor.example/auth/signin?hl=en&isReauth=true"},
      {"no separator before the first piece",
       "https://front.vexlor.example/?hl=en", "x", true,
       "https://front.vexlor.example/auth/signin?authUrl=x&isReauth=true"},
      {"marks and non-ASCII bytes", "", "!~*()-_.'\xC3\xA9#", false,
       "https://orrendel.vexlor.example/auth/signin?hl=en&authUrl=!~*()-_.%27%"
       "C3%A9%23"},
  };
  // Each row builds its own FrontendUrls from its switch value.
  for (const SignInCase& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    const FrontendUrls urls(test_case.startup_url);
    EXPECT_EQ(urls.GetSignInUrl(test_case.return_url, test_case.reauth),
              test_case.expected);
  }
}

}  // namespace
}  // namespace kestrune::desktop
