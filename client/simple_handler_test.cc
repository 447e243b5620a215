// The client handler and its load and context-menu handlers through the
// engine's driver: the navigation policy, the headers at the network, the
// language component, load failures, renderer crashes and the end of the
// message loop.
//
// The crash-reload window runs on a steady clock the tests set; one test
// runs this program again as a probe, with the handler's own clock and
// libfaketime preloaded to step the wall clock under it.
#include "client/simple_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/common/testing/log_capture.h"
#include "client/i18n/i18n.h"
#include "client/testing/handler/simple_handler_fixture.h"
#include "client/web/router_configs.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "metricsrecorder/testing/fake_metrics_recorder.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"
#include "testing/faketime.h"

namespace kestrune::desktop {
namespace {

using ::orrendel::kestrune::testing::FaketimeEnvironment;
using ::orrendel::kestrune::testing::kFaketimeLibrary;

using platform_cef::CefTestDriver;
using ::testing::ElementsAre;
using testing::FakeCredentials;
using ::testing::IsEmpty;
using Call = orrendel::metricsrecorder::FakeMetricsRecorder<
    wireless_selvane_kestrune::RecordDetails>::Call;

// The page every browser opens on and the place navigation tests return to between cases; Open()
// defaults to it, and SetUpWithOwnClock registers a 200 response for it so the first load of each
// browser succeeds.
constexpr char kHome[] = "https://vexlor.example/app?hl=en";

// Builds the metrics call the tests compare against: the recorder method name with the event code
// and one descriptor, which is the HTTP status or negative network error in the load cases and the
// termination status in the crash cases.
Call Event(int64_t code, int64_t descriptor) {
  return {"AddInstantEventWithDescriptor", {code, descriptor}};
}

// Every test built on this fixture runs the handler on now_ rather than the real steady clock, so
// the crash-reload window and the log pacing move only when a test adds to now_.
class SimpleHandlerTest : public testing::SimpleHandlerFixture {
 protected:
  // The clock can only be replaced once SetUpWithOwnClock has made the handler, since handler_ is
  // dereferenced right after it.
  void SetUp() override {
    SetUpWithOwnClock();
    // The lambda reads now_ at every call rather than copying it, so a later `now_ += ...` in a
    // test moves the handler's time at once.
    handler_->SetClockForTesting([this] { return now_; });
  }
  // The engine, the driver and the handler with its production clock.
  void SetUpWithOwnClock() {
    // Translations, the shell hook and the engine come up before the handler is made, and TearDown
    // takes them down in reverse order.
    i18n::Initialize("en");
    InstallShellHook();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    // The fallback handed to the handler is ShowErrorPage, so each time the handler gives up on a
    // page the fixture counts it in fallbacks_ and loads the error page.
    MakeHandler([this] { ShowErrorPage(); });
    driver_->SetResponse(kHome, 200, "home");
  }
  // The engine shuts down while the handler and driver still exist; only then is the fixture's
  // handler reference dropped and the driver destroyed, followed by the hook and translations.
  void TearDown() override {
    CefShutdown();
    handler_ = nullptr;
    driver_.reset();
    RemoveShellHook();
    i18n::Deinitialize();
  }

  // Creates a browser through the driver with this handler and pumps it until idle so the initial
  // load has finished; EXPECT rather than ASSERT lets the caller still receive the browser if
  // idling failed.
  CefRefPtr<CefBrowser> Open(const std::string& url = kHome) {
    CefRefPtr<CefBrowser> browser = driver_->CreateBrowser(handler_, url);
    EXPECT_TRUE(driver_->RunUntilIdle());
    return browser;
  }
  std::string MainUrl(CefRefPtr<CefBrowser> browser) {
    return browser->GetMainFrame()->GetURL().ToString();
  }
  // The headers of the last request for `url` that reached the network.
  std::vector<std::pair<std::string, std::string>> HeadersOf(
      const std::string& url) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& request : driver_->NetworkLog()) {
      if (request.url != url) continue;
      out.clear();
      for (const auto& [name, value] : request.headers) {
        out.emplace_back(name.ToString(), value.ToString());
      }
    }
    return out;
  }

  // What the browser application's fallback does: the error page in the
  // main window.
  void ShowErrorPage() {
    // The count rises at once, on the calling thread, while the page load is posted to the UI
    // thread; the loop breaks after the first browser AllBrowsers returns, so only that browser's
    // main frame shows "data:text/html,error", the prefix LoadEndsAndErrors checks.
    ++fallbacks_;
    CefPostTask(TID_UI, [] {
      for (CefRefPtr<CefBrowser> browser :
           platform_cef::engine::AllBrowsers()) {
        browser->GetMainFrame()->LoadURL("data:text/html,error");
        break;
      }
    });
  }

  // Drives the engine in these tests: browsers, responses and errors per URL, the network log,
  // crashes and queries all go through it.
  std::unique_ptr<CefTestDriver> driver_;
  // A running total for the whole test; it is never reset, which is why the case tables give
  // cumulative fallback counts.
  int fallbacks_ = 0;
  // The handler's steady clock; the tests move it.
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

// While the fixture's handler lives, both the static accessor and the web bridge accessor reach
// this one instance and its web request handler.
TEST_F(SimpleHandlerTest, OneInstanceReachableWhileItLives) {
  EXPECT_EQ(SimpleHandler::GetInstance(), handler_.get());
  EXPECT_EQ(SimpleHandlerWebBridge()(), &handler_->web_request_handler());
}

// Runs without the fixture so it controls when handlers exist: a handler with no URLs dies with a
// message containing "urls", a second live handler dies with "Base handler initialized more than
// once", and dropping the last reference clears the instance.
TEST(SimpleHandlerDeathTest, SecondInstanceOrNoUrlsStops) {
  i18n::Initialize("en");
  {
    FrontendUrls urls("");
    ClientContext context;
    ServerTokenHolder server_token;
    CefRefPtr<CredentialsManager> credentials = new FakeCredentials();
    // No handler has been made yet in this process, so the bridge has nothing to return.
    EXPECT_EQ(SimpleHandlerWebBridge()(), nullptr);
    // EXPECT_DEATH constructs in a child process, so the parent still has no handler when the
    // first real one is made below.
    EXPECT_DEATH(
        (void)CefRefPtr<SimpleHandler>(new SimpleHandler(
            credentials, &context, &server_token, nullptr, nullptr, nullptr)),
        "urls");
    CefRefPtr<SimpleHandler> first = new SimpleHandler(
        credentials, &context, &server_token, nullptr, &urls, nullptr);
    // Here `first` is alive in the child too, so the second construction is the one that dies.
    EXPECT_DEATH(
        (void)CefRefPtr<SimpleHandler>(new SimpleHandler(
            credentials, &context, &server_token, nullptr, &urls, nullptr)),
        "Base handler initialized more than once");
    // Dropping the only reference destroys the handler, after which GetInstance is expected to
    // return null.
    first = nullptr;
    EXPECT_EQ(SimpleHandler::GetInstance(), nullptr);
  }
  i18n::Deinitialize();
}

// Each case follows a link in the main frame: `stays` says the page loads in the browser, `shell`
// lists what is handed to the system shell. Hosts that merely contain the domain text, such as
// evilvexlor.example or vexlor.example.evil.example, go to the shell; about:blank and file: go
// nowhere, only logged at info.
TEST_F(SimpleHandlerTest, MainFrameNavigationPolicy) {
  const struct {
    std::string url;
    bool stays;
    std::vector<std::wstring> shell;
    std::string info;  // Logged at info when refused by OpenUrl.
  } cases[] = {
      {"https://vexlor.example/next", true, {}, ""},
      {"https://orrendel.vexlor.example/page", true, {}, ""},
      {"https://www.vexlorvideo.example/watch", true, {}, ""},
      {"https://vexlorvideo.example/", true, {}, ""},
      {"data:text/html,<p>hi</p>", true, {}, ""},
      {"https://evilvexlor.example/",
       false,
       {L"https://evilvexlor.example/"},
       ""},
      {"https://vexlor.example.evil.example/",
       false,
       {L"https://vexlor.example.evil.example/"},
       ""},
      {"https://other.example/x", false, {L"https://other.example/x"}, ""},
      {"about:blank", false, {}, "Unsupported URL about:blank"},
      {"file:///C:/secret.txt",
       false,
       {},
       "Unsupported URL file:///C:/secret.txt"},
      {"mailto:help@vexlor.example",
       false,
       {L"mailto:help@vexlor.example"},
       ""},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const auto& c : cases) {
    // Past the interval of the paced lines: each case logs its own.
    now_ += std::chrono::seconds(10);
    SCOPED_TRACE(c.url);
    // A response for every case, so a link the policy lets through finishes loading instead of
    // failing into the error page.
    driver_->SetResponse(c.url, 200, "x");
    shell_calls_.clear();
    testing::LogCapture log;
    driver_->FollowLink(browser, c.url);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(shell_calls_, c.shell);
    if (c.stays) {
      // Only the first five characters, the scheme part such as "https" or "data:", are compared;
      // the missing delegation warning below is what separates an https page that stayed from one
      // sent away.
      EXPECT_EQ(MainUrl(browser).substr(0, 5), c.url.substr(0, 5));
      EXPECT_FALSE(
          log.Contains("OnBeforeBrowse() delegating to system browser"));
    } else {
      EXPECT_TRUE(log.Has(absl::LogSeverity::kWarning,
                          "OnBeforeBrowse() delegating to system browser"));
      if (!c.info.empty()) {
        EXPECT_TRUE(log.Has(absl::LogSeverity::kInfo, c.info));
      }
    }
    // For a data URL the browse line names only the scheme after "to", and the payload text must
    // not appear in any line.
    if (absl::StartsWith(c.url, "data:")) {
      EXPECT_TRUE(log.AnyLineContains(
          "OnBeforeBrowse() request [tt=0x0, rt=0x0] from main frame[] to "
          "data"));
      EXPECT_FALSE(log.AnyLineContains("<p>hi</p>"));
    }
    // Back home for the next case.
    driver_->FollowLink(browser, kHome);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

// A sub-frame loads only from the main domain or the video site; data:, about:blank and other
// hosts are refused with a warning and, unlike the main frame, never reach the shell.
TEST_F(SimpleHandlerTest, SubFramePolicy) {
  const struct {
    std::string url;
    bool loads;
  } cases[] = {
      {"https://vexlor.example/frame", true},
      {"https://player.vexlorvideo.example/embed", true},
      {"data:text/html,<p>x</p>", false},
      {"https://other.example/frame", false},
      {"about:blank", false},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const auto& c : cases) {
    // Past the interval of the paced lines: each case logs its own.
    now_ += std::chrono::seconds(10);
    SCOPED_TRACE(c.url);
    driver_->SetResponse(c.url, 200, "f");
    shell_calls_.clear();
    testing::LogCapture log;
    // The returned id ties the frame to its case: it counts as loaded only if that frame now
    // reports the case's URL.
    const int64_t frame = driver_->AddSubFrame(browser, "f", c.url);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_THAT(shell_calls_, IsEmpty()) << "sub-frames never open anything";
    EXPECT_EQ(log.Has(absl::LogSeverity::kWarning,
                      "Rejecting sub-frame navigation to external domain."),
              !c.loads);
    bool loaded = false;
    for (const auto& info : driver_->Frames(browser)) {
      if (info.id == frame && info.url == c.url) loaded = true;
    }
    EXPECT_EQ(loaded, c.loads);
  }
}

// A popup never makes a second browser: an https target, even on the main domain, goes to the
// shell, while an empty or javascript: target is only logged, the empty one as "Unsupported URL "
// with its trailing space.
TEST_F(SimpleHandlerTest, PopupsAndNewTabsNeverOpenWindows) {
  const struct {
    std::string url;
    std::vector<std::wstring> shell;
    std::string info;
  } cases[] = {
      {"https://vexlor.example/help", {L"https://vexlor.example/help"}, ""},
      {"https://other.example/", {L"https://other.example/"}, ""},
      {"", {}, "Unsupported URL "},
      {"javascript:alert(1)", {}, "Unsupported URL javascript:alert(1)"},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const auto& c : cases) {
    // Past the interval of the paced lines: each case logs its own.
    now_ += std::chrono::seconds(10);
    SCOPED_TRACE(c.url);
    shell_calls_.clear();
    testing::LogCapture log;
    driver_->OpenPopup(browser, c.url, "_blank");
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(shell_calls_, c.shell);
    if (!c.info.empty()) {
      EXPECT_TRUE(log.Has(absl::LogSeverity::kInfo, c.info));
    }
    EXPECT_EQ(driver_->Browsers().size(), 1u);
  }
  shell_calls_.clear();
  // A new-tab link neither opens a browser nor reaches the shell.
  driver_->OpenInNewTab(browser, "https://vexlor.example/tab");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(shell_calls_, IsEmpty());
  EXPECT_EQ(driver_->Browsers().size(), 1u);
}

// One request in HeadersAtTheNetwork: `headers` says whether the handler's three headers are
// expected at all, and `authorization` is the exact Authorization value then expected.
struct HeaderCase {
  std::string name;
  std::string url;
  std::string token;
  std::string server_token;
  bool headers;
  std::string authorization;
};

// Headers go only to https URLs on the main domain or below it, except the signalling host itself,
// with or without its trailing dot; hosts below it still get them. An empty access token still
// sends "Bearer ", and an empty server token drops only X-Server-Token.
TEST_F(SimpleHandlerTest, HeadersAtTheNetwork) {
  // The client-context value the handler is expected to send, read from the fixture's own context.
  const std::string context = context_.GetHeader().second;
  const HeaderCase cases[] = {
      {"main domain", "https://vexlor.example/api", "t0k", "srv", true,
       "Bearer t0k"},
      {"sub-domain", "https://orrendel.vexlor.example/api", "t0k", "srv", true,
       "Bearer t0k"},
      {"below the signalling host", "https://a.signaling.vexlor.example/x",
       "t0k", "srv", true, "Bearer t0k"},
      {"empty token", "https://vexlor.example/api", "", "srv", true, "Bearer "},
      {"no server token", "https://vexlor.example/api", "t0k", "", true,
       "Bearer t0k"},
      {"signalling host", "https://signaling.vexlor.example/x", "t0k", "srv",
       false, ""},
      {"signalling host, trailing dot", "https://signaling.vexlor.example./x",
       "t0k", "srv", false, ""},
      {"video site", "https://vexlorvideo.example/v", "t0k", "srv", false, ""},
      {"plain http", "http://vexlor.example/api", "CANARY-http", "srv", false,
       ""},
      {"letters only", "https://xvexlor.example/api", "t0k", "srv", false, ""},
      {"other host", "https://other.example/api", "t0k", "srv", false, ""},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tokens are set before each load, so each request shows the values current when it was
    // made.
    credentials_->SetAccessToken(c.token);
    server_token_.SetToken(c.server_token);
    driver_->SetResponse(c.url, 200, "{}");
    testing::LogCapture log;
    driver_->LoadSubResource(browser, c.url);
    std::vector<std::pair<std::string, std::string>> expected;
    if (c.headers) {
      expected.emplace_back("Authorization", c.authorization);
      expected.emplace_back("Kestrune-Client-Context", context);
      if (!c.server_token.empty()) {
        expected.emplace_back("X-Server-Token", c.server_token);
      }
    }
    // The match is exact and unordered over every header the request carried, so a case expecting
    // none passes only when the request carried no headers at all, or never reached the network.
    EXPECT_THAT(HeadersOf(c.url),
                ::testing::UnorderedElementsAreArray(expected));
    // The plain-http case carries the token "CANARY-http"; neither its log nor, checked below, any
    // header of any request may contain the marker.
    EXPECT_FALSE(log.AnyLineContains("CANARY"));
  }
  // The canary never reached the network in any form.
  for (const auto& request : driver_->NetworkLog()) {
    for (const auto& [name, value] : request.headers) {
      EXPECT_FALSE(absl::StrContains(value.ToString(), "CANARY"));
    }
  }
}

// An explicit load in the main domain, http included, ends with hl=en: added when absent, replaced
// when different, with other parameters kept in place (x=1&hl=fr becomes x=1&hl=en). The video
// site and the signalling host keep their URL.
TEST_F(SimpleHandlerTest, LanguageComponentOnExplicitNavigations) {
  const struct {
    std::string name;
    std::string url;
    std::string reached;  // The URL that reached the network.
    bool logged;
  } cases[] = {
      {"already right", "https://vexlor.example/a?hl=en",
       "https://vexlor.example/a?hl=en", false},
      {"none", "https://vexlor.example/a", "https://vexlor.example/a?hl=en",
       true},
      {"other value", "https://vexlor.example/a?x=1&hl=fr",
       "https://vexlor.example/a?x=1&hl=en", true},
      {"plain http gets it too", "http://vexlor.example/a",
       "http://vexlor.example/a?hl=en", true},
      {"outside the domain", "https://vexlorvideo.example/a",
       "https://vexlorvideo.example/a", false},
      {"signalling host", "https://signaling.vexlor.example/a",
       "https://signaling.vexlor.example/a", false},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The response is registered at the rewritten URL, since that is the one that reaches the
    // network.
    driver_->SetResponse(c.reached, 200, "x");
    testing::LogCapture log;
    // LoadURL navigates explicitly.
    browser->GetMainFrame()->LoadURL(c.url);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(MainUrl(browser), c.reached);
    // The line quotes the URL as requested, before the rewrite, and is expected only in the cases
    // where the query changed.
    EXPECT_EQ(
        log.AnyLineContains("OnBeforeResourceLoad() adding language "
                            "query component to request [tt=0x1, rt=0x0] " +
                            c.url),
        c.logged);
    // After the rewrite the request came back: every header once.
    if (absl::StartsWith(c.reached, "https://vexlor.example")) {
      int authorizations = 0;
      for (const auto& [name, value] : HeadersOf(c.reached)) {
        if (name == "Authorization") ++authorizations;
      }
      EXPECT_EQ(authorizations, 1);
      EXPECT_EQ(HeadersOf(c.reached).size(), 3u);
    }
  }
  // A link (not explicit) keeps its query; a reload is not explicit either.
  driver_->SetResponse("https://vexlor.example/b", 200, "b");
  driver_->FollowLink(browser, "https://vexlor.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(MainUrl(browser), "https://vexlor.example/b");
}

// Cases run in order against running totals: the first 401 asks for a token, a 403 right after it
// shows the error page, a 200 resets so the next 404 asks again, 402 only records, an aborted load
// records nothing, and the two network errors each show an internal page.
TEST_F(SimpleHandlerTest, LoadEndsAndErrors) {
  using ::kestrune::logging::KLT_FRAME_LOAD_FAILURE;
  using ::kestrune::logging::KLT_INTERNAL_ERROR_PAGE_DISPLAYED;
  using ::kestrune::logging::KLT_REQUESTING_ACCESS_TOKEN_AFTER_FRAME_LOAD_ERROR;
  using ::kestrune::logging::KLT_SHOWING_ERROR_PAGE_AFTER_FRAME_LOAD_ERROR;
  const struct {
    std::string name;
    int status;  // HTTP status, or a network error when negative.
    bool sub_frame;
    std::vector<Call> events;
    int token_requests;  // Running totals.
    int fallbacks;
    std::string page_prefix;  // Of the frame's URL afterwards.
  } cases[] = {
      {"500", 500, false, {Event(KLT_FRAME_LOAD_FAILURE, 500)}, 0, 0, "https"},
      {"first 401 asks for a token",
       401,
       false,
       {Event(KLT_FRAME_LOAD_FAILURE, 401),
        Event(KLT_REQUESTING_ACCESS_TOKEN_AFTER_FRAME_LOAD_ERROR, 401)},
       1,
       0,
       "https"},
      {"403 right after shows the error page",
       403,
       false,
       {Event(KLT_FRAME_LOAD_FAILURE, 403),
        Event(KLT_SHOWING_ERROR_PAGE_AFTER_FRAME_LOAD_ERROR, 403)},
       1,
       1,
       "data:text/html,error"},
      {"200 resets", 200, false, {}, 1, 1, "https"},
      {"404 asks again",
       404,
       false,
       {Event(KLT_FRAME_LOAD_FAILURE, 404),
        Event(KLT_REQUESTING_ACCESS_TOKEN_AFTER_FRAME_LOAD_ERROR, 404)},
       2,
       1,
       "https"},
      {"402 only records and resets",
       402,
       false,
       {Event(KLT_FRAME_LOAD_FAILURE, 402)},
       2,
       1,
       "https"},
      {"aborted: nothing", -3, false, {}, 2, 1, ""},
      {"name not resolved: disconnected page",
       -105,
       false,
       {Event(KLT_INTERNAL_ERROR_PAGE_DISPLAYED, -105)},
       2,
       1,
       "data:"},
      {"connection closed: connected page",
       -102,
       false,
       {Event(KLT_INTERNAL_ERROR_PAGE_DISPLAYED, -102)},
       2,
       1,
       "data:"},
      {"sub-frame 404 counts like a main frame",
       404,
       true,
       {Event(KLT_FRAME_LOAD_FAILURE, 404),
        Event(KLT_REQUESTING_ACCESS_TOKEN_AFTER_FRAME_LOAD_ERROR, 404)},
       3,
       1,
       "https"},
  };
  CefRefPtr<CefBrowser> browser = Open();
  int n = 0;
  for (const auto& c : cases) {
    // Past the interval of the paced lines: each case logs its own.
    now_ += std::chrono::seconds(10);
    SCOPED_TRACE(c.name);
    // A fresh URL per case, p1, p2 and so on, so no case reuses an earlier response or error.
    const std::string url = absl::StrCat("https://vexlor.example/p", ++n);
    if (c.status < 0) {
      driver_->SetError(url, c.status);
    } else {
      driver_->SetResponse(url, c.status, "x");
    }
    recorder_.Clear();
    testing::LogCapture log;
    int64_t frame_id = 0;
    if (c.sub_frame) {
      frame_id = driver_->AddSubFrame(browser, "sub", url);
    } else if (c.status == -3) {
      // A navigation the user stops: a newer one replaces it.
      driver_->FollowLink(browser, url);
      driver_->FollowLink(browser, kHome);
    } else {
      driver_->FollowLink(browser, url);
    }
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(recorder_.Calls(), c.events);
    EXPECT_EQ(credentials_->requests, c.token_requests);
    EXPECT_EQ(fallbacks_, c.fallbacks);
    if (!c.page_prefix.empty()) {
      std::string frame_url;
      for (const auto& info : driver_->Frames(browser)) {
        // frame_id stays 0 for main-frame cases, which then read the main frame's URL; sub-frame
        // cases read the frame AddSubFrame returned.
        if (info.id == frame_id || (frame_id == 0 && info.main)) {
          frame_url = info.url;
        }
      }
      EXPECT_TRUE(absl::StartsWith(frame_url, c.page_prefix)) << frame_url;
    }
    // The log lines name the URL and say whether a new token is being fetched: yes after the 401,
    // no after the 403.
    if (c.status == 401) {
      EXPECT_TRUE(log.Has(absl::LogSeverity::kError,
                          "401 error on URL " + url + " ; fetching new token"));
    }
    if (c.status == 403) {
      EXPECT_TRUE(
          log.Has(absl::LogSeverity::kError,
                  "403 error on URL " + url + " ; not fetching new token"));
    }
  }
}

// A 401 and the 403 right after it, within one interval of the steady clock,
// are both logged: the second is the one that gives up on the token. The
// failures a page loads past them are only counted.
TEST_F(SimpleHandlerTest, AuthorizationFailureAndTheNextAreBothLogged) {
  // now_ never moves in this test, so everything happens within one pacing interval.
  const std::string expired = "https://vexlor.example/expired";
  const std::string forbidden = "https://vexlor.example/forbidden";
  driver_->SetResponse(expired, 401, "x");
  driver_->SetResponse(forbidden, 403, "x");
  CefRefPtr<CefBrowser> browser = Open();
  testing::LogCapture log;
  driver_->FollowLink(browser, expired);
  ASSERT_TRUE(driver_->RunUntilIdle());
  driver_->FollowLink(browser, forbidden);
  ASSERT_TRUE(driver_->RunUntilIdle());
  // The 403 right after the 401 is what shows the error page, once.
  EXPECT_EQ(fallbacks_, 1);
  // Thirty sub-frame failures alternating 401 and 403, each expected only in the count line, which
  // therefore reads 30.
  constexpr int kFlood = 30;
  for (int i = 0; i < kFlood; ++i) {
    const std::string url = absl::StrCat("https://vexlor.example/f", i);
    driver_->SetResponse(url, i % 2 == 0 ? 401 : 403, "x");
    driver_->AddSubFrame(browser, "f", url);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  // Writes out the counts held for the current interval now instead of waiting for the next
  // interval to begin.
  handler_->LogPendingReports();
  std::vector<std::string> lines;
  // Only error lines are compared, in order, so exactly the two named failures and one count line
  // are allowed.
  for (const testing::LogCapture::Line& line : log.Lines()) {
    if (line.severity == absl::LogSeverity::kError) lines.push_back(line.text);
  }
  EXPECT_THAT(
      lines, ElementsAre(
                 "401 error on URL " + expired + " ; fetching new token",
                 "403 error on URL " + forbidden + " ; not fetching new token",
                 absl::StrCat("Frame loads that failed authorization: ", kFlood,
                              " more since the last report")));
}

// Both network errors end on a data: page, but name-not-resolved and connection-closed must
// produce different pages.
TEST_F(SimpleHandlerTest, ErrorPagesDifferByConnection) {
  CefRefPtr<CefBrowser> browser = Open();
  driver_->SetError("https://vexlor.example/off", -105);
  driver_->FollowLink(browser, "https://vexlor.example/off");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const std::string disconnected = MainUrl(browser);
  driver_->SetError("https://vexlor.example/bad", -102);
  driver_->FollowLink(browser, "https://vexlor.example/bad");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const std::string connected = MainUrl(browser);
  EXPECT_TRUE(absl::StartsWith(disconnected, "data:"));
  EXPECT_TRUE(absl::StartsWith(connected, "data:"));
  EXPECT_NE(disconnected, connected);
}

// On now_, crashes at 0, 10 and 20 s reload, those at 30 and 40 s show the error page; at 61 s,
// more than a minute after the crashes at 0 and 10 s, a reload is allowed again although the
// crashes at 20, 30 and 40 s are within the minute.
TEST_F(SimpleHandlerTest, CrashesReloadUpToThreeTimesAMinute) {
  using std::chrono::seconds;
  const struct {
    std::string name;
    std::chrono::steady_clock::duration advance;
    bool reloads;
    int fallbacks;
  } cases[] = {
      {"first", seconds(0), true, 0},
      {"second", seconds(10), true, 0},
      {"third", seconds(10), true, 0},
      {"fourth within a minute: error page", seconds(10), false, 1},
      {"fifth too", seconds(10), false, 2},
      {"a minute after the first two", seconds(21), true, 2},
  };
  CefRefPtr<CefBrowser> browser = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    now_ += c.advance;
    recorder_.Clear();
    // Taken before each crash so a reload can be told apart by a new request in the network log.
    const size_t requests = driver_->NetworkLog().size();
    testing::LogCapture log;
    driver_->CrashRenderer(browser, TS_PROCESS_CRASHED);
    ASSERT_TRUE(driver_->RunUntilIdle());
    // Each crash records its event with the termination status, whether or not it reloads.
    EXPECT_THAT(
        recorder_.Calls(),
        ElementsAre(Event(::kestrune::logging::KLT_RENDER_PROCESS_CRASHED,
                          TS_PROCESS_CRASHED)));
    // Once the error page shows, a reload reloads it, off the network.
    EXPECT_EQ(driver_->NetworkLog().size() > requests,
              c.reloads && c.fallbacks == 0);
    EXPECT_EQ(fallbacks_, c.fallbacks);
    EXPECT_EQ(log.AnyLineContains(
                  "Render process terminated, attempting to reload page "
                  "(status=" +
                  std::to_string(TS_PROCESS_CRASHED) + ")"),
              c.reloads);
  }
}

// now_ does not move here, so all crashes share one instant: three on the first browser do not use
// up the second's reloads, and the first's fourth crash alone falls back.
TEST_F(SimpleHandlerTest, CrashLimitIsPerBrowser) {
  CefRefPtr<CefBrowser> first = Open();
  CefRefPtr<CefBrowser> second = Open();
  for (int i = 0; i < 3; ++i) {
    driver_->CrashRenderer(first);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  EXPECT_EQ(fallbacks_, 0);
  const size_t requests = driver_->NetworkLog().size();
  driver_->CrashRenderer(second);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_GT(driver_->NetworkLog().size(), requests);
  EXPECT_EQ(fallbacks_, 0);
  driver_->CrashRenderer(first);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(fallbacks_, 1);
}

// The handler's own clock under a stepped wall clock. The test below runs
// this program again with libfaketime preloaded into it alone (the wall
// clock only: FAKETIME_DONT_FAKE_MONOTONIC), and the probe steps its own
// wall clock by rewriting libfaketime's offset file.
constexpr char kOffsetFileVariable[] = "KS_WALL_CLOCK_OFFSET_FILE";
// The full test name passed to the child as --gtest_filter, so the child runs only the probe.
constexpr char kProbe[] =
    "SimpleHandlerOwnClockProbe.WallClockStepsMoveNoReloadOutOfTheWindow";

// Unlike its parent fixture, this one keeps the handler's production clock, so the window reads
// the real steady clock while libfaketime moves only the wall clock.
class SimpleHandlerOwnClockProbe : public SimpleHandlerTest {
 protected:
  void SetUp() override { SetUpWithOwnClock(); }

  // Moves this process's wall clock by `offset` (libfaketime's syntax, from
  // the real time) and waits until absl::Now(), which the handler once read,
  // shows it: absl may answer from a cached reading for a while.
  static bool StepWallClock(const std::string& offset,
                            absl::Duration expected) {
    const absl::Time before = absl::Now();
    // libfaketime reads the offset against the real time, so writing "-2h" after "+2h" is a
    // four-hour step back, which is why the second call expects -4h.
    std::ofstream(getenv(kOffsetFileVariable), std::ios::trunc)
        << offset << "\n";
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      const absl::Duration moved = absl::Now() - before;
      // A negative `expected` halves to a negative bound, so the comparison flips to require a
      // move further back than that.
      if (expected > absl::ZeroDuration() ? moved > expected / 2
                                          : moved < expected / 2) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Crash(CefRefPtr<CefBrowser> browser) {
    driver_->CrashRenderer(browser, TS_PROCESS_CRASHED);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
};

// Three reloads, then the wall clock two hours ahead: a window on it would
// have forgotten them and reloaded a fourth time. Then two hours behind the
// real time: the window still holds them. The steady clock moved only the
// test's few seconds.
TEST_F(SimpleHandlerOwnClockProbe, WallClockStepsMoveNoReloadOutOfTheWindow) {
  // Only the parent test sets the variable, so in an ordinary run this test is skipped.
  if (getenv(kOffsetFileVariable) == nullptr) {
    GTEST_SKIP() << "runs as a child of SimpleHandlerWallClockTest";
  }
  CefRefPtr<CefBrowser> browser = Open();
  // kMaxCrashReloads crashes, each reloading, fill the window, so the next crash decides whether a
  // clock step emptied it.
  for (int i = 0; i < kMaxCrashReloads; ++i) Crash(browser);
  ASSERT_EQ(fallbacks_, 0);
  const size_t requests = driver_->NetworkLog().size();

  ASSERT_TRUE(StepWallClock("+2h", absl::Hours(2)))
      << "libfaketime did not step the wall clock";
  Crash(browser);
  // The error page is expected, not a reload, and the network log must not have grown.
  EXPECT_EQ(fallbacks_, 1) << "a step forward let a fourth crash reload";
  EXPECT_EQ(driver_->NetworkLog().size(), requests);

  ASSERT_TRUE(StepWallClock("-2h", absl::Hours(-4)))
      << "libfaketime did not step the wall clock";
  Crash(browser);
  EXPECT_EQ(fallbacks_, 2) << "a step back let a fifth crash reload";
}

// Spawns this binary with the probe as its only test, libfaketime's environment and the offset
// file, then requires a clean exit and gtest's line for one passed test, which a skipped probe
// does not print.
TEST(SimpleHandlerWallClockTest, CrashWindowIgnoresWallClockSteps) {
  if (access(kFaketimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "No libfaketime at " << kFaketimeLibrary;
  }
  char dir_template[] = "/tmp/ks-crash-window-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string offset_file = dir + "/offset";
  const std::string output_file = dir + "/output";
  // The child starts at the real time, offset zero.
  std::ofstream(offset_file) << "+0\n";

  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
      std::string(kOffsetFileVariable) + "=" + offset_file,
  };
  const std::vector<std::string> faketime = FaketimeEnvironment(offset_file);
  env.insert(env.end(), faketime.begin(), faketime.end());
  std::vector<char*> envp;
  // envp points into the strings of env, which must stay alive and unchanged until posix_spawn
  // returns.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = std::string("--gtest_filter=") + kProbe;
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), filter.data(),
                             nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the output file, and the next action makes standard error
  // a copy of it; the open must come before the dup2.
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                  argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << program;

  // Sanitizers on busy cores take a while to start a program.
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::minutes(3);
  int status = 0;
  bool ended = false;
  // Non-blocking waits every 10 ms, bounded on the steady clock, so a hung child cannot hold the
  // test forever.
  while (!ended && std::chrono::steady_clock::now() < give_up) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child still running after three minutes is killed and then reaped so no zombie remains.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::stringstream output;
  // The output is read before the directory is removed, so it can still be shown in every failure
  // message below.
  output << std::ifstream(output_file).rdbuf();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(ended) << "the probe did not end\n" << output.str();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.str();
  EXPECT_TRUE(absl::StrContains(output.str(), "[  PASSED  ] 1 test"))
      << output.str();
}

// A right click leaves the context menu with no entries.
TEST_F(SimpleHandlerTest, RightClickShowsNoMenu) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_THAT(driver_->RightClick(browser), IsEmpty());
}

// Closing the first of two browsers must leave the loop running: the delayed task checks that the
// router line is still absent, then closes the second, and the handler ending the loop is what
// lets CefRunMessageLoop return.
TEST_F(SimpleHandlerTest, LastBrowserClosedQuitsTheLoop) {
  CefRefPtr<CefBrowser> first = Open();
  CefRefPtr<CefBrowser> second = Open();
  testing::LogCapture log;
  bool quit_by_handler = false;
  // The task captures locals by reference; they stay valid because CefRunMessageLoop below blocks
  // until the loop ends.
  CefPostTask(TID_UI, [&] { first->GetHost()->TryCloseBrowser(); });
  // Had closing one of two quit the loop, this task would not run.
  CefPostDelayedTask(
      TID_UI,
      [&] {
        EXPECT_FALSE(log.Contains(
            "SimpleHandler: No browser remains, removing message routers"));
        second->GetHost()->TryCloseBrowser();
        quit_by_handler = true;
      },
      200);
  CefRunMessageLoop();
  EXPECT_TRUE(quit_by_handler);
  EXPECT_TRUE(log.Contains(
      "SimpleHandler: No browser remains, removing message routers"));
  EXPECT_TRUE(driver_->Browsers().empty());
}

// Both bridge routers serve every browser while any is open: a page query
// from either browser reaches the handler and ends once; closing one
// browser ends its own queries and leaves the other's bridge working.
TEST_F(SimpleHandlerTest, BridgeRoutersServeEveryBrowser) {
  // Every renderer gets a page app with both the desktop and the web router configs, so queries
  // can reach either router.
  driver_->SetRendererApp([] {
    return new platform_cef::testing::PageApp(
        {MakeDesktopRouterConfig(), MakeWebRouterConfig()});
  });
  CefRefPtr<CefBrowser> first = Open();
  CefRefPtr<CefBrowser> second = Open();
  int persistent = 0;
  for (CefRefPtr<CefBrowser> browser : {first, second}) {
    // A v1Query with a payload that cannot be parsed, from each browser in turn: it reaches the
    // handler, fails and ends exactly once.
    const int query = driver_->Query(browser, "v1Query", "not jspb", false);
    ASSERT_TRUE(driver_->RunUntilIdle());
    const CefTestDriver::QueryState state = driver_->GetQuery(query);
    EXPECT_TRUE(state.called);
    EXPECT_TRUE(state.failure.has_value()) << "the desktop handler refused it";
    EXPECT_EQ(state.ends, 1);
  }
  // A persistent registration stays open for pushes until its browser closes.
  persistent = driver_->Query(first, "registerV1WebRequestHandler", "", true);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->GetQuery(persistent).ends, 0) << "kept for pushes";

  // Closing the first browser ends its persistent query once, while a new query from the second
  // browser is still served and ended.
  first->GetHost()->TryCloseBrowser();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->GetQuery(persistent).ends, 1);
  const int query = driver_->Query(second, "v1Query", "not jspb", false);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->GetQuery(query).ends, 1);
}

// Random and malformed URLs through the policy and the header step: no
// crash, and headers only on https URLs under the main domain.
// A page navigates, opens popups and is rewritten as often as it likes, to
// URLs and frame names far longer than a line: each kind of line quotes at
// most 256 bytes of them and is paced, up to 100 lines (navigations, the
// language rewrite) or one line (the rest) per 10 s, the rest counted; each
// event is still handled.
TEST_F(SimpleHandlerTest, APageFloodingNavigationsLogsShortPacedLines) {
  // 8 << 10 is 8192, so every URL and the frame name run to several kilobytes, far past the
  // 1024-byte line limit checked below.
  const std::string long_path(8 << 10, 'a');
  const std::string outside = "https://other.example/" + long_path;
  const std::string ftp = "ftp://other.example/" + long_path;
  const std::string inside = "https://vexlor.example/" + long_path;
  // `line` is the start of the paced line, `lines_per_interval` how many of them one interval
  // allows, and `count_line` the start of the line reporting the rest.
  struct Kind {
    std::string name;
    std::function<void(CefRefPtr<CefBrowser>, int)> send;
    std::string line;
    int lines_per_interval;
    std::string count_line;
  };
  const Kind kinds[] = {
      {"Navigations",
       [&](CefRefPtr<CefBrowser> b, int i) {
         // Answered: a failed load would navigate again, to the error page.
         driver_->SetResponse(absl::StrCat(inside, i), 200, "x");
         driver_->FollowLink(b, absl::StrCat(inside, i));
       },
       "OnBeforeBrowse() request ", 100, "Navigations: "},
      {"LanguageRewrites",
       [&](CefRefPtr<CefBrowser> b, int i) {
         // LoadURL navigates explicitly.
         b->GetMainFrame()->LoadURL(absl::StrCat(inside, i));
       },
       "OnBeforeResourceLoad() adding language query component", 100,
       "Language query components added: "},
      {"SystemBrowser",
       [&](CefRefPtr<CefBrowser> b, int i) {
         driver_->FollowLink(b, absl::StrCat(outside, i));
       },
       "OnBeforeBrowse() delegating to system browser", 1,
       "Navigations delegated to the system browser: "},
      {"RefusedSubFrames",
       [&](CefRefPtr<CefBrowser> b, int i) {
         driver_->AddSubFrame(b, long_path, absl::StrCat(outside, i));
       },
       "Rejecting sub-frame navigation to external domain.", 1,
       "Rejected sub-frame navigations: "},
      {"UnsupportedPopups",
       [&](CefRefPtr<CefBrowser> b, int i) {
         driver_->OpenPopup(b, absl::StrCat(ftp, i), "_blank");
       },
       "Unsupported URL ftp://other.example/aaa", 1,
       "URLs the system browser did not open: "},
  };
  constexpr int kEvents = 150;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Each kind starts a new interval, and the capture begins before Open, so the first load of
    // the new browser is logged with the navigations.
    now_ += std::chrono::seconds(10);
    testing::LogCapture log;
    CefRefPtr<CefBrowser> browser = Open();
    shell_calls_.clear();
    for (int i = 0; i < kEvents; ++i) {
      kind.send(browser, i);
      ASSERT_TRUE(driver_->RunUntilIdle());
    }
    handler_->LogPendingReports();
    int lines = 0;
    std::vector<std::string> counts;
    for (const std::string& text : log.Texts()) {
      EXPECT_LT(text.size(), 1024u) << text.substr(0, 1024);
      if (absl::StartsWith(text, kind.line)) ++lines;
      if (absl::StartsWith(text, kind.count_line)) counts.push_back(text);
    }
    // The first page load counts among the navigations.
    const int events = kEvents + (kind.name == "Navigations" ? 1 : 0);
    EXPECT_EQ(lines, kind.lines_per_interval);
    EXPECT_THAT(counts, ElementsAre(absl::StrCat(
                            kind.count_line, events - kind.lines_per_interval,
                            " more since the last report")));
    if (kind.name == "SystemBrowser") {
      // Pacing only limits logging: all 150 outside links still reached the shell.
      EXPECT_EQ(shell_calls_.size(), static_cast<std::size_t>(kEvents));
    }
    // Closing the browser before the next kind keeps each kind's events and counts to its own
    // browser.
    browser->GetHost()->TryCloseBrowser();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

TEST_F(SimpleHandlerTest, HostileUrls) {
  const std::vector<std::string> pieces = {"https://",
                                           "HTTPS://",
                                           "http://",
                                           "filesystem:https://",
                                           "data:",
                                           "vexlor.example",
                                           "VEXLOR.EXAMPLE",
                                           "xn--vxlor-csa.example",
                                           "v\xc3\xa9xlor.example",
                                           "user:pass@",
                                           "@",
                                           ":443",
                                           ":99999",
                                           ".",
                                           "..",
                                           "/",
                                           "?hl=en",
                                           "#f",
                                           "%2e",
                                           "\\",
                                           "signaling.",
                                           "vexlorvideo.example",
                                           "[::1]",
                                           "\x01",
                                           " ",
                                           "a.",
                                           "https://vexlor.example."};
  // A fixed seed makes the 200 URLs the same on every run.
  std::mt19937 random(113);
  CefRefPtr<CefBrowser> browser = Open();
  for (int i = 0; i < 200; ++i) {
    std::string url;
    // random() % 5 lies in 0 to 4, so each URL joins 1 to 5 pieces.
    const int n = 1 + random() % 5;
    for (int k = 0; k < n; ++k) url += pieces[random() % pieces.size()];
    driver_->SetResponse(url, 200, "x");
    // Each URL goes through both the sub-resource header step and the main-frame navigation
    // policy.
    driver_->LoadSubResource(browser, url);
    driver_->FollowLink(browser, url);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  // Requests without Authorization are skipped; any that has it must parse as https and lie under
  // the main domain.
  for (const auto& request : driver_->NetworkLog()) {
    bool authorized = false;
    for (const auto& [name, value] : request.headers) {
      if (name.ToString() == "Authorization") authorized = true;
    }
    if (!authorized) continue;
    const url::CanonicalUrl url(request.url);
    EXPECT_TRUE(url.HasScheme("https")) << request.url;
    EXPECT_TRUE(url.IsUnderDomain(kMainDomain)) << request.url;
  }
}

}  // namespace
}  // namespace kestrune::desktop
