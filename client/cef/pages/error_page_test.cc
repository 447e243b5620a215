/*
 * Tests the error pages by decoding each returned data URL back to HTML and inspecting it. English
 * pages are compared whole with stored goldens; other tests check by substring which hint,
 * picture, message and help language each input selects, that outside text appears escaped, and
 * that random hostile texts add no markup characters. ScopedLanguage sets up the catalog per test,
 * QuietLog keeps the renderer's error line out of the output, and a death test runs with no
 * catalog at all.
 */
#include "client/cef/pages/error_page.h"

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_replace.h"
#include "base/log/log.h"
#include "client/cef/pages/page_test_util.h"
#include "client/cef/pages/testdata/golden_pages.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_logging.h"

namespace kestrune::desktop {
namespace {

using testing::DecodeDataUrl;
using ::testing::HasSubstr;
using testing::MatchesGolden;
using ::testing::Not;
using testing::ScopedLanguage;

// Decodes a page URL, failing the test but still returning an empty string when decoding fails, so
// later expectations run and report against empty text.
std::string Decoded(const std::string& url) {
  std::optional<std::string> html = DecodeDataUrl(url);
  EXPECT_TRUE(html.has_value()) << url;
  return html.value_or("");
}

// Counts non-overlapping occurrences by restarting each search just past the previous match; for
// example "aaaa" holds two of "aa".
size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The pages log every error they render; the tests that render many keep
// the output quiet.
class QuietLog {
 public:
  // Saves the current minimum level, then allows only fatal messages, so RenderErrorPage's
  // LOG_IS_ON(ERROR) check is false and it logs nothing until the destructor restores the level.
  QuietLog() : level_(cef_logging::GetMinLogLevel()) {
    cef_logging::SetMinLogLevel(cef_logging::kSeverityFATAL);
  }
  ~QuietLog() { cef_logging::SetMinLogLevel(level_); }

 private:
  int level_;
};

// Each English page, for both sign-out variants and both error-code messages, must match its
// golden of the given name once decoded.
TEST(ErrorPageTest, EnglishPagesMatchTheirGoldens) {
  ScopedLanguage english("en");
  QuietLog quiet;
  EXPECT_TRUE(MatchesGolden(
      "error_sign_out_connected_en.html", testing::kErrorSignOutConnectedEn,
      Decoded(RenderSignOutErrorPage("CONNECTED_ERROR_TEXT", true))));
  EXPECT_TRUE(MatchesGolden(
      "error_sign_out_disconnected_en.html",
      testing::kErrorSignOutDisconnectedEn,
      Decoded(RenderSignOutErrorPage("DISCONNECTED_ERROR_TEXT", false))));
  EXPECT_TRUE(MatchesGolden("error_code_generic_en.html",
                            testing::kErrorCodeGenericEn,
                            Decoded(RenderErrorCodePage("ERROR_CODE"))));
  EXPECT_TRUE(MatchesGolden("error_code_network_en.html",
                            testing::kErrorCodeNetworkEn,
                            Decoded(RenderErrorCodePage("ABC-SA200-1"))));
}

TEST(ErrorPageTest, SignOutHintAndPictureFollowConnected) {
  ScopedLanguage english("en");
  QuietLog quiet;
  // Disconnected: the hint span is empty, the browser text fills the second span, and the page has
  // no sign-out link, no "http" anywhere and only the inline picture.
  const std::string disconnected =
      Decoded(RenderSignOutErrorPage("net::ERR_FAILED", false));
  EXPECT_THAT(disconnected,
              HasSubstr("<div class=\"centerText\">\n  <span></span>\n  "
                        "<span>net::ERR_FAILED</span>\n</div>"));
  EXPECT_THAT(disconnected, Not(HasSubstr("signOut()\">")));
  EXPECT_THAT(disconnected, Not(HasSubstr("http")));
  EXPECT_THAT(disconnected, Not(HasSubstr("<img")));
  EXPECT_THAT(disconnected, HasSubstr("\n  <div class=\"error\"><svg "));

  // The fallback page: an empty error text, connected.
  const std::string fallback = Decoded(RenderSignOutErrorPage("", true));
  // Connected with empty text: the first span carries the English hint and its sign-out link, the
  // second span is empty, and the remote picture replaces the inline one.
  EXPECT_THAT(fallback,
              HasSubstr("<span>If you continue to see this error, try <a "
                        "href=\"\" onclick=\"signOut()\">signing out</a>. If "
                        "you sign out, all of your games will be "
                        "uninstalled.</span>\n  <span></span>\n</div>"));
  EXPECT_THAT(fallback,
              HasSubstr("<img src=\"https://static.vexlor.example/orrendel/"
                        "error_cloud.png\""));
  EXPECT_THAT(fallback, Not(HasSubstr("<svg")));
}

TEST(ErrorPageTest, ErrorCodeChoosesTheMessage) {
  ScopedLanguage english("en");
  QuietLog quiet;
  // Detection is a case-sensitive substring test: lower case, the prefix "SA20", "SA201" and the
  // split "SA2 00" get the generic message; surrounding characters still count.
  const struct {
    std::string_view code;
    bool network_blocked;
  } kCases[] = {
      {"ABC-SA200-1", true}, {"XSA20E", true}, {"SA20E", true},
      {"SA200", true},       {"sa200", false}, {"SA20", false},
      {"SA201", false},      {"", false},      {"SA2 00", false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(std::string(test_case.code));
    const std::string html = Decoded(RenderErrorCodePage(test_case.code));
    EXPECT_EQ(absl::StrContains(html, "A firewall or other blocker"),
              test_case.network_blocked);
    EXPECT_EQ(absl::StrContains(html, "To fix it, try these options:"),
              !test_case.network_blocked);
    // Always the remote picture, and the hint only as a list item.
    EXPECT_THAT(html, HasSubstr("<img src="));
    EXPECT_THAT(html, Not(HasSubstr("<div class=\"centerText\">")));
  }
}

TEST(ErrorPageTest, ErrorCodePageStructure) {
  ScopedLanguage english("en");
  QuietLog quiet;
  // The network message uses {LINE_BREAK} twice after its help sentence, and both messages build a
  // three-item list.
  const std::string network = Decoded(RenderErrorCodePage("SA200"));
  EXPECT_THAT(network, HasSubstr("for help.\n          <br />\n          "
                                 "<br />\n"));
  EXPECT_EQ(Count(network, "<li>"), 3u);
  EXPECT_THAT(network, HasSubstr("(code SA200)"));
  const std::string generic = Decoded(RenderErrorCodePage("E-1"));
  EXPECT_EQ(Count(generic, "<li>"), 3u);
  EXPECT_THAT(generic, HasSubstr("<li><a href=\"\" onclick=\"signOut()\">Sign "
                                 "out</a>, then sign in again."));
  EXPECT_THAT(generic, HasSubstr("(error code E-1)"));
}

TEST(ErrorPageTest, HelpLinkCarriesTheActiveLanguage) {
  QuietLog quiet;
  // Region-tagged codes such as "es-419" reach the hl parameter exactly as given; each iteration
  // installs and then drops its own language.
  for (std::string_view language : {"fr-ca", "en", "es-419"}) {
    ScopedLanguage active(language);
    const std::string html = Decoded(RenderErrorCodePage("SA20E"));
    EXPECT_THAT(html,
                HasSubstr("<a href=\"https://support.vexlor.example/"
                          "orrendel/?p=get_help_orrendel_on_pc&hl=" +
                          std::string(language) + "\" target=\"_blank\">"));
  }
}

TEST(ErrorPageTest, OutsideTextIsShownEscapedWithPlaceholdersKept) {
  ScopedLanguage english("en");
  QuietLog quiet;
  // Placeholder names inside the code survive while the five markup characters become entities;
  // {PRODUCT_NAME} stays because only the title message receives that argument.
  const std::string code_page = Decoded(
      RenderErrorCodePage("{LINE_BREAK}<b>\"x\" & 'y'</b>{PRODUCT_NAME}"));
  EXPECT_THAT(code_page,
              HasSubstr("(error code {LINE_BREAK}&lt;b&gt;&quot;x&quot; &amp; "
                        "&#39;y&#39;&lt;/b&gt;{PRODUCT_NAME})"));
  const std::string text_page = Decoded(
      RenderSignOutErrorPage("</span><script>v1Query()</script>", false));
  EXPECT_THAT(text_page,
              HasSubstr("<span>&lt;/span&gt;&lt;script&gt;v1Query()&lt;/"
                        "script&gt;</span>"));
}

// Whatever the service or the browser sends, none of its markup characters
// reaches the page unescaped: the page has as many of them as the page for a
// plain text that selects the same message.
TEST(ErrorPageTest, HostileTextsNeverAddMarkup) {
  ScopedLanguage english("en");
  QuietLog quiet;
  const std::vector<std::string_view> kPieces = {"<",
                                                 ">",
                                                 "\"",
                                                 "'",
                                                 "&",
                                                 "{ERROR_CODE}",
                                                 "{LINE_BREAK}",
                                                 "SA200",
                                                 "SA20E",
                                                 "<script>",
                                                 "\xC3",
                                                 "\xFF",
                                                 "\xE2\x80",
                                                 "a",
                                                 " ",
                                                 "\n",
                                                 "%s",
                                                 "{",
                                                 "}",
                                                 "&lt;",
                                                 std::string_view("\0", 1)};
  // Only these four are counted: the entities that escaping produces add ampersands but none of
  // these characters.
  const std::string_view kCounted[] = {"<", ">", "\"", "'"};
  // Plain texts give the expected counts: "x" selects the generic message and "SA200" the network
  // one.
  const std::string plain_generic = Decoded(RenderErrorCodePage("x"));
  const std::string plain_network = Decoded(RenderErrorCodePage("SA200"));
  const std::string plain_connected = Decoded(RenderSignOutErrorPage("", true));
  const std::string plain_disconnected =
      Decoded(RenderSignOutErrorPage("", false));
  // A fixed seed makes the 120 rounds reproducible; each text joins 0 to 11 random pieces,
  // placeholders, format directives and stray bytes among them.
  std::mt19937 random(7);
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const int pieces = random() % 12;
    for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
    SCOPED_TRACE(text);
    // Uses the renderer's own case-sensitive substring rule, so the expected page shows the same
    // message.
    const bool network =
        absl::StrContains(text, "SA200") || absl::StrContains(text, "SA20E");
    const std::string code_page = Decoded(RenderErrorCodePage(text));
    const bool connected = random() % 2;
    const std::string text_page =
        Decoded(RenderSignOutErrorPage(text, connected));
    // Any unescaped character, or a placeholder expanded into markup, changes a count and fails
    // the round.
    for (std::string_view counted : kCounted) {
      ASSERT_EQ(Count(code_page, counted),
                Count(network ? plain_network : plain_generic, counted));
      ASSERT_EQ(
          Count(text_page, counted),
          Count(connected ? plain_connected : plain_disconnected, counted));
    }
  }
}

// Records only error-severity entries, each as its source file and text, so the test sees exactly
// what RenderErrorPage logged.
class CaptureSink : public klog::LogSink {
 public:
  void Send(const klog::LogEntry& entry) override {
    if (entry.severity == absl::LogSeverity::kError) {
      lines.push_back(std::string(entry.file) + ": " + std::string(entry.text));
    }
  }
  std::vector<std::string> lines;
};

TEST(ErrorPageTest, LogsTheBodyWhenErrorsAreLogged) {
  ScopedLanguage english("en");
  const int level = cef_logging::GetMinLogLevel();
  CaptureSink sink;
  klog::AddLogSink(&sink);
  // One render at the error level is logged and the next, at the fatal threshold, is not; level
  // and sink are restored before asserting, so a failure leaves neither changed.
  cef_logging::SetMinLogLevel(cef_logging::kSeverityERROR);
  RenderErrorPage("<p>body</p>", true);
  cef_logging::SetMinLogLevel(cef_logging::kSeverityFATAL);
  RenderErrorPage("<p>quiet</p>", true);
  cef_logging::SetMinLogLevel(level);
  klog::RemoveLogSink(&sink);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_THAT(sink.lines[0],
              ::testing::EndsWith("client/cef/pages/error_page.cc: Rendering "
                                  "page for error: <p>body</p>"));
}

// Without ScopedLanguage the catalog is uninitialised: the connected sign-out page fails on its
// first message lookup, the error-code page earlier, on the active language.
TEST(ErrorPageDeathTest, NeedsTheMessageCatalog) {
  EXPECT_DEATH(RenderSignOutErrorPage("x", true),
               "Must initialize I18N before accessing messages");
  EXPECT_DEATH(RenderErrorCodePage("x"),
               "Must initialize I18N before accessing active language");
}

}  // namespace
}  // namespace kestrune::desktop
