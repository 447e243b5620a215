/*
 * Tests the built-in licenses page and the shared page head. Each rendered page is decoded back
 * from its data URL and compared with its golden document. The number of licence links ahead of
 * the framework's item is then counted. The head is checked for exact request strings, because
 * each one's count of nulls decides which request it makes.
 */
#include "client/cef/pages/licenses_page.h"

#include <optional>
#include <string>
#include <string_view>

#include "client/cef/pages/page_head.h"
#include "client/cef/pages/page_test_util.h"
#include "client/cef/pages/testdata/golden_pages.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

using testing::DecodeDataUrl;
using ::testing::HasSubstr;
using testing::MatchesGolden;

// On a bad URL this records a failure but still returns "". The test then goes on, and the golden
// comparison shows the difference.
std::string Decoded(const std::string& url) {
  std::optional<std::string> html = DecodeDataUrl(url);
  EXPECT_TRUE(html.has_value()) << url;
  return html.value_or("");
}

// The list items before the framework's item.
int LicenceItems(const std::string& html) {
  // If the framework's item is missing, find gives npos, and every link item counts.
  const size_t framework = html.find("<li>This product uses the ");
  int count = 0;
  // Each search starts one past the last hit, so no item is counted twice.
  for (size_t at = html.find("<li><a href=\"#\""); at < framework;
       at = html.find("<li><a href=\"#\"", at + 1)) {
    ++count;
  }
  return count;
}

TEST(LicensesPageTest, MatchesTheGoldens) {
  const std::string plain = Decoded(RenderLicensesPage(false));
  const std::string guest = Decoded(RenderLicensesPage(true));
  EXPECT_TRUE(MatchesGolden("licenses_en.html", testing::kLicensesEn, plain));
  EXPECT_TRUE(MatchesGolden("licenses_guest_os_en.html",
                            testing::kLicensesGuestOsEn, guest));
  // The plain page lists links for 12, 10 and the dev tools, which gives 3. The guest page adds 7,
  // 8 and 9, which gives 6.
  EXPECT_EQ(LicenceItems(plain), 3);
  EXPECT_EQ(LicenceItems(guest), 6);
  // Pins the framework version that the page prints.
  EXPECT_THAT(plain, HasSubstr("(Version: 117.1.0).<br/>"));
}

TEST(LicensesPageTest, NeedsNoMessageCatalog) {
  // Nothing on the page is translated, so it renders without a catalog.
  EXPECT_FALSE(RenderLicensesPage(false).empty());
}

// The page requests are JSPB arrays whose position is the request's field
// number; a lost or extra null would make another request.
TEST(PageHeadTest, ScriptsMakeTheRightPageRequests) {
  const std::string_view head = kPageHead;
  // The golden pages begin with a line feed and "<html>", but the head constant itself must begin
  // with "<head>".
  EXPECT_TRUE(head.substr(0, 6) == "<head>");
  EXPECT_THAT(std::string(head), ::testing::EndsWith("</script>\n</head>"));
  // Each string runs from the opening quote to the closing one. A request with more or fewer nulls
  // before its [] therefore cannot match.
  const std::string_view kRequests[] = {
      "function restart() {\n    window.v1Query({request: "
      "'[null,null,null,null,null,null,null,null,[]]'});\n  }",
      "function launchFeedback() {\n    window.v1Query({request: "
      "'[null,null,null,null,null,null,null,null,null,null,null,null,null,"
      "null,null,[]]'});\n  }",
      "function signOut() {\n    window.v1Query({request: "
      "'[null,null,null,[]]'});\n  }",
      "function showDevTools(event) {\n    window.v1Query({request: "
      "'[null,null,null,null,null,null,null,null,null,null,null,[]]'});\n    "
      "event.preventDefault();\n  }",
      "function showLicense(event, component) {\n    window.v1Query({request: "
      "`[null,null,null,null,null,null,null,null,null,null,null,null,"
      "[${component}]]`});\n    event.preventDefault();\n  }",
  };
  for (std::string_view request : kRequests) {
    EXPECT_THAT(std::string(head), HasSubstr(std::string(request)));
  }
  EXPECT_THAT(std::string(head),
              HasSubstr("<head><title>Open source licenses</title>"));
}

}  // namespace
}  // namespace kestrune::desktop
