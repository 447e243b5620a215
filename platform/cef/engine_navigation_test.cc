// Browsers, navigations and loads through the request, resource, load,
// life-span and context-menu handlers, driven by the test driver.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"

namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;
using platform_cef::testing::RecordingRendererApp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A browser-process app that adds one switch to each child command line.
// InitialUrlCallsHandlersInOrderOnTheirThreads then looks for that switch on the renderer's
// command line.
class BrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }
  void OnBeforeChildProcessLaunch(
      CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitchWithValue("faultbay_channel", "beta");
  }
  IMPLEMENT_REFCOUNTING(BrowserApp);
};

// Keeps the events that contain the tag with a space before it, so "ui" matches "created ui 1".
// Recorded events put the thread tag as the second word.
std::vector<std::string> OnThread(const std::vector<std::string>& events,
                                  const std::string& tag) {
  std::vector<std::string> out;
  for (const std::string& event : events) {
    if (absl::StrContains(event, " " + tag)) out.push_back(event);
  }
  return out;
}

// Counts the events that start with the prefix. Prefixes are written out in full so that a shorter
// event cannot match.
int Count(const std::vector<std::string>& events, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      events.begin(), events.end(),
      [&](const std::string& e) { return absl::StartsWith(e, prefix); }));
}

class EngineNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs in a fresh context with the test app, and only two URLs get scripted
    // responses. Any other URL fails unless a test scripts it.
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(), CefSettings(), new BrowserApp(), nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    client_ = new RecordingClient();
    // Each new renderer gets its own RecordingRendererApp that writes into the same client.
    // Renderer events therefore interleave with UI and IO events in one list.
    driver_->SetRendererApp(
        [log = client_] { return new RecordingRendererApp(log); });
    driver_->SetResponse("https://a.example/", 200, "a");
    driver_->SetResponse("https://a.example/b", 200, "b");
  }
  void TearDown() override {
    // Shutdown runs while the driver still exists, and the driver is destroyed afterwards.
    CefShutdown();
    driver_.reset();
  }
  // Runs every queued task, so the browser is returned only after its first navigation has ended
  // in a load end or a load error.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    CefRefPtr<CefBrowser> browser = driver_->CreateBrowser(client_, url);
    EXPECT_TRUE(driver_->RunUntilIdle());
    return browser;
  }

  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RecordingClient> client_;
};

TEST_F(EngineNavigationTest, InitialUrlCallsHandlersInOrderOnTheirThreads) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  const std::vector<std::string> events = client_->Events();
  // The UI order traces CreateBrowser and the navigation: OnAfterCreated, OnBeforeBrowse (tt=1 for
  // the TT_EXPLICIT initial load, rt=0 for the main frame), loading on, OnLoadStart, OnLoadEnd,
  // loading off.
  EXPECT_THAT(
      OnThread(events, "ui"),
      ElementsAre("created ui 1", "browse ui https://a.example/ tt=1 rt=0",
                  "loading ui 1", "load start ui https://a.example/",
                  "load end ui 200", "loading ui 0"));
  EXPECT_THAT(OnThread(events, "io"),
              ElementsAre("resource handler io navigation",
                          "resource io https://a.example/"));
  EXPECT_THAT(OnThread(events, "renderer"),
              ElementsAre("webkit renderer",
                          "context created renderer https://a.example/"));
  // The document's context exists before its load ends.
  const auto created = std::find(events.begin(), events.end(),
                                 "context created renderer https://a.example/");
  const auto ended = std::find(events.begin(), events.end(), "load end ui 200");
  // Both finds search the same vector, so comparing the iterators compares the positions of the
  // two events.
  EXPECT_LT(created, ended);
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "https://a.example/");
  // One renderer was started, so there is exactly one child command line, and the app's switch is
  // on it.
  ASSERT_EQ(driver_->ChildCommandLines().size(), 1u);
  EXPECT_THAT(driver_->ChildCommandLines()[0], HasSubstr("--type=renderer"));
  EXPECT_THAT(driver_->ChildCommandLines()[0],
              HasSubstr("--faultbay_channel=beta"));
}

TEST_F(EngineNavigationTest, EveryNavigationKindSeesBrowseOnUiAndLoadOnIo) {
  // /r redirects to /b. The redirect case below expects a second OnBeforeBrowse, marked as a
  // redirect, and a second resource step for /b.
  driver_->SetRedirect("https://a.example/r", "https://a.example/b");
  struct Case {
    std::string name;
    std::function<void(CefRefPtr<CefBrowser>)> act;
    std::vector<std::string> browses;
    std::vector<std::string> resources;
    std::string load_end;
  };
  // Each case names the OnBeforeBrowse lines and resource lines it expects, in order. Reload and
  // link show other transition numbers than LoadURL; the sub-frame case shows rt=1.
  const std::vector<Case> cases = {
      {"LoadURL",
       [](auto b) { b->GetMainFrame()->LoadURL("https://a.example/b"); },
       {"browse ui https://a.example/b tt=1 rt=0"},
       {"resource io https://a.example/b"},
       "load end ui 200"},
      {"link",
       [&](auto b) { driver_->FollowLink(b, "https://a.example/b"); },
       {"browse ui https://a.example/b tt=0 rt=0"},
       {"resource io https://a.example/b"},
       "load end ui 200"},
      {"reload",
       [&](auto b) { driver_->Reload(b); },
       {"browse ui https://a.example/ tt=8 rt=0"},
       {"resource io https://a.example/"},
       "load end ui 200"},
      {"redirect",
       [](auto b) { b->GetMainFrame()->LoadURL("https://a.example/r"); },
       {"browse ui https://a.example/r tt=1 rt=0",
        "browse ui https://a.example/b tt=1 rt=0 redirect"},
       {"resource io https://a.example/r", "resource io https://a.example/b"},
       "load end ui 200"},
      {"data URL",
       [](auto b) { b->GetMainFrame()->LoadURL("data:text/html,hi"); },
       {"browse ui data:text/html,hi tt=1 rt=0"},
       {"resource io data:text/html,hi"},
       "load end ui 200"},
      {"sub-frame",
       [&](auto b) { driver_->AddSubFrame(b, "f", "https://a.example/b"); },
       {"browse ui https://a.example/b tt=3 rt=1 sub"},
       {"resource io https://a.example/b"},
       "load end ui 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own browser and closes it at the end, so the next case starts with no
    // other browser.
    CefRefPtr<CefBrowser> browser = Open("https://a.example/");
    // Clear drops the events from Open, so only the case's own action is checked.
    client_->Clear();
    c.act(browser);
    ASSERT_TRUE(driver_->RunUntilIdle());
    const std::vector<std::string> events = client_->Events();
    std::vector<std::string> browses, resources;
    for (const auto& e : events) {
      if (absl::StartsWith(e, "browse ")) browses.push_back(e);
      if (absl::StartsWith(e, "resource io")) resources.push_back(e);
    }
    EXPECT_EQ(browses, c.browses);
    EXPECT_EQ(resources, c.resources);
    EXPECT_EQ(Count(events, c.load_end), 1);
    // No kind of navigation may end in an error, including the redirect.
    EXPECT_EQ(Count(events, "load error"), 0);
    // A windowless browser closes through the posted ContinueClose; RunUntilIdle lets the destroy
    // finish.
    browser->GetHost()->TryCloseBrowser();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  // Data URLs never reach the network.
  for (const auto& request : driver_->NetworkLog()) {
    EXPECT_FALSE(absl::StartsWith(request.url, "data:"));
  }
}

TEST_F(EngineNavigationTest, CancelledNavigationFailsAbortedWithoutNetwork) {
  // Only /b is canceled, so the initial load of / still succeeds.
  client_->cancel_browse = [](const std::string& url) {
    return url == "https://a.example/b";
  };
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  client_->Clear();
  browser->GetMainFrame()->LoadURL("https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  // Exactly two events appear: there is no loading-state change and no resource step, because
  // StartNavigation returns right after the cancel.
  EXPECT_THAT(client_->Events(),
              ElementsAre("browse ui https://a.example/b tt=1 rt=0",
                          "load error ui -3 ERR_ABORTED "
                          "https://a.example/b"));
  // A canceled navigation never commits, so the frame keeps its old URL.
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "https://a.example/");
  for (const auto& request : driver_->NetworkLog()) {
    EXPECT_NE(request.url, "https://a.example/b");
  }
}

TEST_F(EngineNavigationTest, EditedHeadersAndUrlReachTheNetworkOnce) {
  client_->edit_request = [](CefRefPtr<CefRequest> request) {
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    // HeaderMap is a multimap, so emplace adds a second Authorization header beside the first.
    headers.emplace("Authorization", "Bearer ");
    request->SetHeaderMap(headers);
    const std::string url = request->GetURL().ToString();
    // The check makes the edit stop on the second pass. Without it, each pass would change the URL
    // again until the restart limit failed the load.
    if (!absl::StrContains(url, "?hl=")) request->SetURL(url + "?hl=en");
  };
  driver_->SetResponse("https://a.example/?hl=en", 200);
  Open("https://a.example/");
  const std::vector<std::string> events = client_->Events();
  // Only one OnBeforeBrowse runs, because IoAfterHook restarts from IoBegin, not from
  // StartNavigation.
  EXPECT_EQ(Count(events, "browse "), 1);  // No second OnBeforeBrowse.
  EXPECT_THAT(OnThread(events, "io"),
              ElementsAre("resource handler io navigation",
                          "resource io https://a.example/",
                          "resource handler io navigation",
                          "resource io https://a.example/?hl=en"));
  const auto log = driver_->NetworkLog();
  // The edited URL is fetched once, and the unedited one never.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].url, "https://a.example/?hl=en");
  // Added on each pass beside what was there, as a multimap does.
  EXPECT_EQ(log[0].headers.count("Authorization"), 2u);
  EXPECT_EQ(Count(events, "load end ui 200"), 1);
}

TEST_F(EngineNavigationTest, NewerNavigationAbortsTheOneInFlight) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  client_->Clear();
  // Both LoadURL calls are queued before either navigation reaches the network. The second one's
  // StartNavigation aborts the first while it is still pending.
  browser->GetMainFrame()->LoadURL("https://a.example/");
  browser->GetMainFrame()->LoadURL("https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const std::vector<std::string> events = client_->Events();
  EXPECT_EQ(Count(events, "load error ui -3 ERR_ABORTED https://a.example/"),
            1);
  EXPECT_EQ(Count(events, "load end ui 200"), 1);
  // The frame ends up at the URL of the navigation that was not aborted.
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(),
            "https://a.example/b");
}

TEST_F(EngineNavigationTest, ResourceHandlerMayCancelOrFinishLater) {
  struct Case {
    std::string name;
    // Each case decides what OnBeforeResourceLoad returns and what it does with the callback.
    std::function<cef_return_value_t(CefRefPtr<CefCallback>)> result;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"continue", [](auto) { return RV_CONTINUE; }, true},
      {"cancel", [](auto) { return RV_CANCEL; }, false},
      {"later, continue from another thread",
       [](CefRefPtr<CefCallback> callback) {
         // Continue comes from a thread other than IO. The result still reaches IoAfterHook on IO,
         // and the later Cancel does nothing because used_ is already set.
         CefPostTask(TID_FILE_USER_BLOCKING, [callback] {
           callback->Continue();
           callback->Cancel();  // Only the first call counts.
         });
         return RV_CONTINUE_ASYNC;
       },
       true},
      {"later, cancel",
       [](CefRefPtr<CefCallback> callback) {
         // A later Cancel posted to IO ends the load as ERR_ABORTED with no network request.
         CefPostTask(TID_IO, [callback] { callback->Cancel(); });
         return RV_CONTINUE_ASYNC;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_->resource_result = c.result;
    client_->Clear();
    // The network log grows across cases, so each case checks only how much it grew.
    const std::size_t fetched = driver_->NetworkLog().size();
    CefRefPtr<CefBrowser> browser = Open("https://a.example/");
    const std::vector<std::string> events = client_->Events();
    EXPECT_EQ(Count(events, "load end ui 200"), c.loads ? 1 : 0);
    EXPECT_EQ(Count(events, "load error ui -3 ERR_ABORTED"), c.loads ? 0 : 1);
    // A load that was allowed adds one request; a canceled one adds none.
    EXPECT_EQ(driver_->NetworkLog().size(), fetched + (c.loads ? 1 : 0));
    browser->GetHost()->TryCloseBrowser();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

TEST_F(EngineNavigationTest, UnscriptedHostFailsAsOffline) {
  // No response is scripted for nowhere.example, and the test expects the load to fail with
  // ERR_NAME_NOT_RESOLVED.
  CefRefPtr<CefBrowser> browser = Open("https://nowhere.example/x");
  EXPECT_EQ(Count(client_->Events(),
                  "load error ui -105 ERR_NAME_NOT_RESOLVED "
                  "https://nowhere.example/x"),
            1);
  // SetError makes the fetch return this code, and FailOnUi passes it on to OnLoadError unchanged
  // with its name.
  driver_->SetError("https://a.example/down", ERR_INTERNET_DISCONNECTED);
  browser->GetMainFrame()->LoadURL("https://a.example/down");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(Count(client_->Events(),
                  "load error ui -106 "
                  "ERR_INTERNET_DISCONNECTED"),
            1);
}

TEST_F(EngineNavigationTest, SubResourcesPassTheResourceHandlerOnly) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  // The edit is set after Open, so only the sub-resource request carries the header.
  client_->edit_request = [](CefRefPtr<CefRequest> request) {
    request->SetHeaderByName("X-Server-Token", "t", false);
  };
  driver_->SetResponse("https://a.example/data.json", 200, "{}");
  client_->Clear();
  const auto result =
      driver_->LoadSubResource(browser, "https://a.example/data.json");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "{}");
  // A sub-resource goes through GetResourceRequestHandler and OnBeforeResourceLoad only. It gets
  // no OnBeforeBrowse and no load events, and its result goes back through done.
  EXPECT_THAT(client_->Events(),
              ElementsAre("resource handler io sub-resource",
                          "resource io https://a.example/data.json"));
  const auto log = driver_->NetworkLog();
  // Without a type argument, LoadSubResource sends RT_XHR.
  EXPECT_EQ(log.back().type, RT_XHR);
  EXPECT_EQ(log.back().headers.count("X-Server-Token"), 1u);
  // A sub-resource failure shows in its result's error, not in a load error.
  EXPECT_EQ(
      driver_->LoadSubResource(browser, "https://b.example/img.png", RT_IMAGE)
          .error,
      ERR_NAME_NOT_RESOLVED);
}

TEST_F(EngineNavigationTest, PopupsAndNewTabs) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  // Every popup is refused, and the new tab is refused too, since cancel_new_tab is left as it is.
  client_->cancel_popup = [](const std::string&) { return true; };
  client_->Clear();
  driver_->OpenPopup(browser, "https://a.example/b");
  driver_->OpenInNewTab(browser, "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(client_->Events(), ElementsAre("popup ui https://a.example/b 5",
                                             "new tab ui https://a.example/b"));
  // Both requests were refused, so no browser was added.
  EXPECT_EQ(driver_->Browsers().size(), 1u);

  // Allowed: a new tab the client lets through becomes a popup browser.
  client_->cancel_popup = nullptr;
  // With both refusals lifted, the new tab goes through the popup handler and then creates a
  // second browser with id 2.
  client_->cancel_new_tab = false;
  client_->Clear();
  driver_->OpenInNewTab(browser, "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const auto events = client_->Events();
  EXPECT_EQ(events[0], "new tab ui https://a.example/b");
  EXPECT_EQ(events[1], "popup ui https://a.example/b 3");
  EXPECT_EQ(events[2], "created ui 2");
  ASSERT_EQ(driver_->Browsers().size(), 2u);
  // The popup browser has finished its own initial navigation to the requested URL.
  EXPECT_EQ(driver_->Browsers()[1]->GetMainFrame()->GetURL().ToString(),
            "https://a.example/b");
}

TEST_F(EngineNavigationTest, CrashReportsOnUiAndTheNextLoadStartsARenderer) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  client_->Clear();
  // After the crash the only event is the termination, reported on the UI thread.
  driver_->CrashRenderer(browser, TS_PROCESS_CRASHED);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(client_->Events(), ElementsAre("terminated ui 2"));
  // Reloading the same URL makes CommitOnUi start a new renderer.
  browser->GetMainFrame()->LoadURL(
      browser->GetMainFrame()->GetURL().ToString());
  ASSERT_TRUE(driver_->RunUntilIdle());
  const auto events = client_->Events();
  EXPECT_EQ(Count(events, "webkit renderer"), 1);
  // The dead renderer's documents are released without notify, so no context released event
  // appears.
  EXPECT_EQ(Count(events, "context released"), 0);  // The dead tell nothing.
  EXPECT_EQ(Count(events, "context created"), 1);
  // The second renderer added a second child command line.
  EXPECT_EQ(driver_->ChildCommandLines().size(), 2u);
}

TEST_F(EngineNavigationTest, DocumentsComeAndGoWithNavigations) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  // AddSubFrame returns the new frame's id. Frames lists the main frame first, then the sub-frame
  // with its id, name and URL.
  const std::int64_t sub =
      driver_->AddSubFrame(browser, "side", "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  auto frames = driver_->Frames(browser);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].id, sub);
  EXPECT_EQ(frames[1].name, "side");
  EXPECT_EQ(frames[1].url, "https://a.example/b");
  client_->Clear();
  driver_->FollowLink(browser, "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  // The sub-frame's document and the old main document go; one comes.
  EXPECT_EQ(Count(client_->Events(), "context released"), 2);
  EXPECT_EQ(Count(client_->Events(), "context created"), 1);
  EXPECT_EQ(driver_->Frames(browser).size(), 1u);
}

TEST_F(EngineNavigationTest, ProcessMessagesCrossBetweenThreads) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  client_->Clear();
  browser->GetMainFrame()->SendProcessMessage(
      PID_RENDERER, CefProcessMessage::Create("ping"));
  ASSERT_TRUE(driver_->RunUntilIdle());
  // The message goes to the renderer app, which receives ping and answers with pong, and the pong
  // arrives at the client on the UI thread.
  EXPECT_THAT(client_->Events(),
              ElementsAre("renderer message renderer ping", "message ui pong"));
}

TEST_F(EngineNavigationTest, RightClickAndDevTools) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  // The default menu has six items. With empty_menu the client clears it, but the handler was
  // still called with six, so that event appears twice.
  EXPECT_EQ(driver_->RightClick(browser).size(), 6u);
  client_->empty_menu = true;
  EXPECT_TRUE(driver_->RightClick(browser).empty());
  EXPECT_EQ(Count(client_->Events(), "context menu ui 6"), 2);
  EXPECT_EQ(driver_->DevToolsShown(browser), 0);
  browser->GetHost()->ShowDevTools(CefWindowInfo(), nullptr,
                                   CefBrowserSettings(), CefPoint());
  EXPECT_EQ(driver_->DevToolsShown(browser), 1);
  // A windowless browser has no window handle.
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(), nullptr);
}

TEST_F(EngineNavigationTest, WindowlessCloseIsNeverSynchronous) {
  CefRefPtr<CefBrowser> browser = Open("https://a.example/");
  client_->Clear();
  // The first call moves kOpen to kClosing and posts ContinueClose. The second call finds
  // kClosing, and both return false before any handler runs.
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_TRUE(client_->Events().empty());
  ASSERT_TRUE(driver_->RunUntilIdle());
  // DoClose returns false and the browser has no close_window, so ContinueClose posts the destroy
  // and DestroyBrowser calls OnBeforeClose.
  EXPECT_THAT(OnThread(client_->Events(), "ui"),
              ElementsAre("do close ui", "before close ui 1"));
  // Destroying the browser releases its one document on the renderer, with notify.
  EXPECT_EQ(Count(client_->Events(), "context released renderer"), 1);
  EXPECT_FALSE(browser->IsValid());
  // The state is kClosed now, so TryCloseBrowser returns true at once.
  EXPECT_TRUE(browser->GetHost()->TryCloseBrowser());
  EXPECT_TRUE(driver_->Browsers().empty());
  // A closed browser's frame navigates nowhere.
  browser->GetMainFrame()->LoadURL("https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  // LoadURL on a closed browser reaches StartNavigation, which returns for an invalid browser, so
  // no OnBeforeBrowse appears.
  EXPECT_EQ(Count(client_->Events(), "browse"), 0);
}

TEST(EngineShutdownTest, ShutdownClosesWhatIsLeft) {
  // This test runs with no app and outside the fixture.
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  CefRefPtr<RecordingClient> client = new RecordingClient();
  {
    CefTestDriver driver;
    driver.SetResponse("https://a.example/", 200);
    driver.CreateBrowser(client, "https://a.example/");
    driver.CreateBrowser(client, "https://a.example/");
    // Shut down mid-navigation: queued work is dropped.
    CefShutdown();
  }
  // Both browsers get OnBeforeClose during shutdown, even though their navigations never ran.
  EXPECT_EQ(Count(client->Events(), "before close ui"), 2);
  // Only the test holds the client now: the closed browsers and the queued tasks have given up
  // their references.
  EXPECT_TRUE(client->HasOneRef());
}

}  // namespace
