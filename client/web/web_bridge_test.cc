// The bridge with the engine's driver playing the page: a renderer
// application installs the two renderer-side routers, a client hands
// process messages to the two browser-side routers.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/jspb_format_flags.h"
#include "base/log/log_pacer.h"
#include "client/common/testing/log_capture.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/web.pb.h"
#include "client/web/desktop_request_handler.h"
#include "client/web/router_configs.h"
#include "client/web/web_request_handler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
using platform_cef::CefTestDriver;
using platform_cef::testing::PageApp;
using platform_cef::testing::RouterClient;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::LogCapture;
using Callback = CefMessageRouterBrowserSide::Callback;

// Every refused query in these tests fails with code -1 and this text, whatever reason the handler
// logs.
constexpr char kCanceled[] = "The query has been canceled";
constexpr char kPage[] = "https://orrendel.vexlor.example/";
// A page registers for pushes with a persistent query to kRegister, and ends that registration by
// cancelling through kUnregister.
constexpr char kRegister[] = "registerV1WebRequestHandler";
constexpr char kUnregister[] = "unregisterV1WebRequestHandler";

// On a serialization failure it records a test failure and returns an empty string, so the calling
// test keeps running.
std::string Jspb(const google::protobuf::Message& message) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : "";
}

// The WebRequest case of each text a page received.
std::vector<int> Cases(const std::vector<std::string>& texts) {
  // A text that fails to parse fails the expectation but still adds an entry, so the result keeps
  // one case per text received.
  std::vector<int> cases;
  for (const std::string& text : texts) {
    client::WebRequest request;
    EXPECT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &request)) << text;
    cases.push_back(static_cast<int>(request.request_case()));
  }
  return cases;
}

// An update-local-state push (case 5 in these tests), told apart from others of its case by the
// device id.
client::WebRequest LocalState(std::string device_id) {
  client::WebRequest request;
  request.mutable_update_local_state_request()
      ->mutable_local_state()
      ->mutable_selvane_device_info()
      ->set_device_id(device_id);
  return request;
}

// A one-off push (case 6), told apart from others by its URL.
client::WebRequest DeepLink(std::string url) {
  client::WebRequest request;
  request.mutable_open_deep_link_request()->set_deep_link_url(url);
  return request;
}

// Each test gets a fresh engine, a driver whose renderer runs PageApp with both configs, and two
// browser-side routers each holding one handler.
class WebBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    const std::vector<CefMessageRouterConfig> configs = {
        MakeDesktopRouterConfig(), MakeWebRouterConfig()};
    driver_->SetRendererApp([configs] { return new PageApp(configs); });
    driver_->SetResponse(kPage, 200, "<p>");
    // configs[0] is the desktop config and configs[1] the web one. The renderer gets the same
    // vector, so each browser-side router meets a renderer-side router with the same function
    // names.
    desktop_router_ = CefMessageRouterBrowserSide::Create(configs[0]);
    web_router_ = CefMessageRouterBrowserSide::Create(configs[1]);
    ASSERT_TRUE(desktop_router_ && web_router_);
    client_ = new RouterClient();
    client_->routers = {desktop_router_, web_router_};
    // Passing false appends the handler after any already added to that router.
    ASSERT_TRUE(desktop_router_->AddHandler(&desktop_, false));
    ASSERT_TRUE(web_router_->AddHandler(&web_, false));
  }
  void TearDown() override {
    // desktop_ and web_ are fixture members that the routers only point to, so they are taken off
    // the routers before shutdown.
    desktop_router_->RemoveHandler(&desktop_);
    web_router_->RemoveHandler(&web_);
    CefShutdown();
    driver_.reset();
  }

  // Runs until idle so the page and its renderer-side routers are up before the test sends any
  // query.
  CefRefPtr<CefBrowser> Open() {
    CefRefPtr<CefBrowser> browser = driver_->CreateBrowser(client_, kPage);
    EXPECT_TRUE(driver_->RunUntilIdle());
    return browser;
  }
  // Returns the driver's query id, which State reads later. The called check shows that the query
  // reached a browser-side handler.
  int Ask(CefRefPtr<CefBrowser> browser, const std::string& function,
          const std::string& text, bool persistent) {
    const int query = driver_->Query(browser, function, text, persistent);
    EXPECT_TRUE(driver_->RunUntilIdle());
    EXPECT_TRUE(driver_->GetQuery(query).called);
    return query;
  }
  // Runs pending work before reading, so answers given since the last run are recorded.
  CefTestDriver::QueryState State(int query) {
    EXPECT_TRUE(driver_->RunUntilIdle());
    return driver_->GetQuery(query);
  }
  // The shape of a refusal: a single failure of -1 with kCanceled, and no success before it.
  void ExpectCanceledFailure(int query) {
    const CefTestDriver::QueryState state = State(query);
    ASSERT_TRUE(state.failure.has_value());
    EXPECT_EQ(state.failure->first, -1);
    EXPECT_EQ(state.failure->second, kCanceled);
    EXPECT_TRUE(state.successes.empty());
  }

  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RouterClient> client_;
  CefRefPtr<CefMessageRouterBrowserSide> desktop_router_;
  CefRefPtr<CefMessageRouterBrowserSide> web_router_;
  DesktopRequestHandler desktop_;
  WebRequestHandler web_;
};

TEST_F(WebBridgeTest, RouterConfigsNameTheFourFunctions) {
  EXPECT_EQ(MakeDesktopRouterConfig().js_query_function.ToString(), "v1Query");
  EXPECT_EQ(MakeDesktopRouterConfig().js_cancel_function.ToString(),
            "v1QueryCancel");
  EXPECT_EQ(MakeWebRouterConfig().js_query_function.ToString(), kRegister);
  EXPECT_EQ(MakeWebRouterConfig().js_cancel_function.ToString(), kUnregister);
}

TEST_F(WebBridgeTest, RegisteredCaseRunsItsCallableAndPageGetsEmptySuccess) {
  std::vector<std::string> seen;
  desktop_.RegisterHandler(client::DesktopRequest::kLoginRequest,
                           [&](const client::DesktopRequest& request) {
                             seen.push_back(request.ShortDebugString());
                           });
  CefRefPtr<CefBrowser> browser = Open();
  client::DesktopRequest login;
  login.mutable_login_request();
  LogCapture log;
  const int query = Ask(browser, "v1Query", Jspb(login), false);
  EXPECT_THAT(seen, ElementsAre("login_request { }"));
  const CefTestDriver::QueryState state = State(query);
  // A plain callable's query is answered with an empty string and ended exactly once.
  EXPECT_THAT(state.successes, ElementsAre(""));
  EXPECT_FALSE(state.failure.has_value());
  EXPECT_EQ(state.ends, 1);
  EXPECT_TRUE(
      log.Has(absl::LogSeverity::kInfo, "Desktop request: login_request { }"));
}

TEST_F(WebBridgeTest, LastRegistrationOfACaseWins) {
  int first = 0, second = 0;
  // Case 3 is the login request: the login sent below reaches the second callable, not the first.
  desktop_.RegisterHandler(3, [&](const client::DesktopRequest&) { ++first; });
  desktop_.RegisterHandler(3, [&](const client::DesktopRequest&) { ++second; });
  CefRefPtr<CefBrowser> browser = Open();
  client::DesktopRequest login;
  login.mutable_login_request();
  Ask(browser, "v1Query", Jspb(login), false);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// name becomes the suffix of the test's name, and error_line is the ERROR line that the refusal
// must log.
struct RefusedCase {
  std::string name;
  std::string text;
  std::string error_line;
};

class WebBridgeRefusalTest : public WebBridgeTest,
                             public ::testing::WithParamInterface<RefusedCase> {
};

TEST_P(WebBridgeRefusalTest, FailsWithMinusOneAndLogsWhy) {
  // A callable is registered for case 3 to show that a refusal never reaches a handler, even when
  // one is registered.
  desktop_.RegisterHandler(3, [](const client::DesktopRequest&) {
    ADD_FAILURE() << "must not run";
  });
  CefRefPtr<CefBrowser> browser = Open();
  LogCapture log;
  ExpectCanceledFailure(Ask(browser, "v1Query", GetParam().text, false));
  EXPECT_TRUE(log.Has(absl::LogSeverity::kError, GetParam().error_line))
      << ::testing::PrintToString(log.Texts());
}

// The accept-ToS case (7), which these tests never register.
std::string AcceptTosText() {
  client::DesktopRequest request;
  request.mutable_accept_tos_request();
  return Jspb(request);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WebBridgeRefusalTest,
    ::testing::Values(
        RefusedCase{"NotJspb", "not jspb at all",
                    "Error! request from javascript cannot be decoded in C++!"},
        RefusedCase{"Unclosed", "[[[",
                    "Error! request from javascript cannot be decoded in C++!"},
        RefusedCase{"Case7Unregistered", AcceptTosText(),
                    "Unhandled client request type 7: accept_tos_request { }"},
        RefusedCase{"NoCase", "[]", "Unhandled client request type 0: "}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
      return info.param.name;
    });

TEST_F(WebBridgeTest, UnhandledRequestWithATokenLogsItRedacted) {
  CefRefPtr<CefBrowser> browser = Open();
  client::DesktopRequest install;
  install.mutable_install_game_request()->set_acquisition_token("CANARY-acq-1");
  LogCapture log;
  ExpectCanceledFailure(Ask(browser, "v1Query", Jspb(install), false));
  // The unhandled line still names case 1, but the acquisition token never appears in it.
  EXPECT_TRUE(log.AnyLineContains("Unhandled client request type 1: "));
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
}

TEST_F(WebBridgeTest, CallbackFormAnsweredLaterFromAnotherThread) {
  CefRefPtr<Callback> kept;
  // The callback form leaves the query open until the kept callback is answered.
  desktop_.RegisterHandlerWithCallback(
      client::DesktopRequest::kSnapshotMemoryRequest,
      [&](const client::DesktopRequest&, CefRefPtr<Callback> callback) {
        kept = callback;
      });
  CefRefPtr<CefBrowser> browser = Open();
  client::DesktopRequest snapshot;
  snapshot.mutable_snapshot_memory_request();
  const int query = Ask(browser, "v1Query", Jspb(snapshot), false);
  // ends stays 0 because the callable kept the callback without answering it.
  EXPECT_EQ(State(query).ends, 0);  // Waiting for its answer.
  ASSERT_TRUE(kept);
  // The answer is given off the test thread. State then runs the driver until idle before it reads
  // the page's answers.
  std::thread answerer([&] { kept->Success("[1024]"); });
  answerer.join();
  const CefTestDriver::QueryState state = State(query);
  EXPECT_THAT(state.successes, ElementsAre("[1024]"));
  EXPECT_EQ(state.ends, 1);
}

TEST_F(WebBridgeTest, LatePageGetsCachedCasesInOrderThenOneOffsOldestFirst) {
  // Pushed in another order than the cases', twice for local state.
  client::WebRequest library;
  library.mutable_update_library_state_request()
      ->mutable_library_state()
      ->set_state_version(4);
  client::WebRequest notifications;
  notifications.mutable_update_notification_settings_state_request()
      ->set_is_windows_notification_setting_enabled(true);
  client::WebRequest invariants;
  invariants.mutable_update_session_invariants_request()
      ->mutable_session_invariants();
  client::WebRequest settings;
  settings.mutable_user_settings_state();
  // The second flag says whether a push is cached: cached pushes keep the latest per case, and
  // one-offs queue until a page registers.
  web_.SendRequestToWeb(library, true);
  web_.SendRequestToWeb(LocalState("first"), true);
  web_.SendRequestToWeb(DeepLink("one"), false);
  web_.SendRequestToWeb(notifications, true);
  web_.SendRequestToWeb(invariants, true);
  web_.SendRequestToWeb(DeepLink("two"), false);
  web_.SendRequestToWeb(settings, true);
  web_.SendRequestToWeb(LocalState("second"), true);
  // Only the two deep links are pending. The second local state replaced the first in the cache
  // rather than adding to it.
  EXPECT_EQ(web_.PendingCountForTesting(), 2);

  CefRefPtr<CefBrowser> browser = Open();
  const int page = Ask(browser, kRegister, "", true);
  const CefTestDriver::QueryState state = State(page);
  // The cached cases come back in ascending case order, 5, 7, 9, 10, 11, though they were pushed
  // as 11, 5, 10, 9, 7, 5. The two queued one-offs follow in the order they were sent.
  EXPECT_THAT(Cases(state.successes), ElementsAre(5, 7, 9, 10, 11, 6, 6));
  ASSERT_EQ(state.successes.size(), 7u);
  // Only the latest local state is replayed, so "second" wins over "first".
  EXPECT_EQ(state.successes[0], Jspb(LocalState("second")));
  EXPECT_EQ(state.successes[5], Jspb(DeepLink("one")));
  EXPECT_EQ(state.successes[6], Jspb(DeepLink("two")));
  // A persistent registration stays open after the replay.
  EXPECT_EQ(state.ends, 0);  // Still registered.
  // The first registration empties the queue of one-offs.
  EXPECT_EQ(web_.PendingCountForTesting(), 0);

  // A second page gets the cache only.
  const int second = Ask(browser, kRegister, "", true);
  // The one-offs were handed to the first page, so this registration replays only the cache.
  EXPECT_THAT(Cases(State(second).successes), ElementsAre(5, 7, 9, 10, 11));
  EXPECT_EQ(web_.RegisteredCountForTesting(), 2);
}

TEST_F(WebBridgeTest, MessagesWhileRegisteredReachEveryPageAndAreNotQueued) {
  CefRefPtr<CefBrowser> browser = Open();
  const int a = Ask(browser, kRegister, "", true);
  const int b = Ask(browser, kRegister, "", true);
  web_.SendRequestToWeb(DeepLink("now"), false);
  web_.SendRequestToWeb(LocalState("x"), true);
  // While pages are registered, each push goes to every page at once, in the order sent: 6, then
  // 5.
  EXPECT_THAT(Cases(State(a).successes), ElementsAre(6, 5));
  EXPECT_THAT(Cases(State(b).successes), ElementsAre(6, 5));
  EXPECT_EQ(web_.PendingCountForTesting(), 0);
  // A page registering afterwards never sees the one-off.
  const int late = Ask(browser, kRegister, "", true);
  // The late page gets the cached local state but not the one-off, which was never queued.
  EXPECT_THAT(Cases(State(late).successes), ElementsAre(5));
}

TEST_F(WebBridgeTest, AfterTheLastPageUnregistersOneOffsQueueAgain) {
  CefRefPtr<CefBrowser> browser = Open();
  const int page = Ask(browser, kRegister, "", true);
  EXPECT_EQ(web_.RegisteredCountForTesting(), 1);
  // Cancelling through kUnregister ends the page's registration, so nothing is left to receive
  // pushes.
  driver_->CancelQuery(page, kUnregister);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(web_.RegisteredCountForTesting(), 0);
  web_.SendRequestToWeb(DeepLink("later"), false);
  // With no registered page, the one-off is queued again instead of being dropped.
  EXPECT_EQ(web_.PendingCountForTesting(), 1);
  EXPECT_TRUE(State(page).successes.empty());
  const int next = Ask(browser, kRegister, "", true);
  // Only the queued one-off arrives, because no cached case was ever pushed here.
  EXPECT_THAT(State(next).successes, ElementsAre(Jspb(DeepLink("later"))));
}

TEST_F(WebBridgeTest, NonPersistentRegistrationFails) {
  CefRefPtr<CefBrowser> browser = Open();
  web_.SendRequestToWeb(DeepLink("kept"), false);
  // A registration must be persistent. A non-persistent one fails, and the queued one-off stays
  // for a later registration.
  ExpectCanceledFailure(Ask(browser, kRegister, "", false));
  EXPECT_EQ(web_.RegisteredCountForTesting(), 0);
  EXPECT_EQ(web_.PendingCountForTesting(), 1);
}

// Records answers given to it directly, for the cases a page cannot make
// (two registrations under one query id).
class RecordingCallback : public Callback {
 public:
  void Success(const CefString& response) override {
    successes.push_back(response.ToString());
  }
  // Only counts failures; the code and message are not kept.
  void Failure(int error_code, const CefString& error_message) override {
    ++failures;
  }
  std::vector<std::string> successes;
  int failures = 0;
  // Gives CefRefPtr its reference count, which the HasOneRef check below reads.
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

TEST(WebRequestHandlerTest, ReRegisteringAnIdReplacesAndReplays) {
  WebRequestHandler web;
  web.SendRequestToWeb(LocalState("cached"), true);
  CefRefPtr<RecordingCallback> old_callback = new RecordingCallback();
  CefRefPtr<RecordingCallback> new_callback = new RecordingCallback();
  // Called directly with no browser or frame, so two registrations can share id 42, which a page
  // could not do.
  EXPECT_TRUE(web.OnQuery(nullptr, nullptr, 42, "", true, old_callback.get()));
  // The second registration under id 42 replaces the first, and the new callback gets the cached
  // case 5 replayed.
  EXPECT_TRUE(web.OnQuery(nullptr, nullptr, 42, "", true, new_callback.get()));
  EXPECT_EQ(web.RegisteredCountForTesting(), 1);
  EXPECT_THAT(Cases(new_callback->successes), ElementsAre(5));
  web.SendRequestToWeb(DeepLink("after"), false);
  // The replaced callback keeps only what it got before and misses the later one-off.
  EXPECT_THAT(Cases(old_callback->successes), ElementsAre(5));
  EXPECT_THAT(Cases(new_callback->successes), ElementsAre(5, 6));
  // Only the test's own reference remains, so the handler released the replaced callback.
  EXPECT_TRUE(old_callback->HasOneRef());  // Released by the handler.
  // Cancelling id 42 removes the registration, and a second cancel of the same id finds nothing
  // and changes nothing.
  web.OnQueryCanceled(nullptr, nullptr, 42);
  web.OnQueryCanceled(nullptr, nullptr, 42);  // Unknown id: nothing.
  EXPECT_EQ(web.RegisteredCountForTesting(), 0);
}

// Each typed send wraps its message in the matching WebRequest case, decides whether it is cached
// or a one-off, and logs its own line.
TEST(WebRequestHandlerTest, TypedSendsSetTheirCaseModeAndLogLine) {
  struct Send {
    std::function<void(WebRequestHandler&)> send;
    int request_case;
    bool cached;
    std::string line;
  };
  const std::vector<Send> sends = {
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::UpdateLocalStateRequest());
       },
       5, true, "Sent updated local state"},
      {[](WebRequestHandler& w) { w.SendToWeb(client::OpenDeepLinkRequest()); },
       6, false, "Sent open deep link request"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(orrendel::kestrune::shared::v1::UserSettingsState());
       },
       7, true, "Sent user settings state"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::OpenPostGameSurveyRequest());
       },
       8, false, "Sent open post game survey request"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::UpdateSessionInvariantsRequest());
       },
       9, true, "Sent updated session invariants"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::UpdateNotificationSettingsStateRequest());
       },
       10, true, "Sent updated notification settings"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::UpdateLibraryStateRequest());
       },
       11, true, "Sent updated library state"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::ProcessPurchaseCompletionRequest());
       },
       13, false, "Sent process purchase completion request"},
      {[](WebRequestHandler& w) {
         w.SendToWeb(client::UpdateInstallLocationInfoRequest());
       },
       14, false, "Sent update install location info request"},
  };
  for (const Send& s : sends) {
    WebRequestHandler web;
    LogCapture log;
    s.send(web);
    // A cached send leaves the one-off queue empty, and a one-off adds 1. Either way, the next
    // registration receives the message exactly once.
    EXPECT_EQ(web.PendingCountForTesting(), s.cached ? 0 : 1) << s.line;
    EXPECT_EQ(log.Texts().back(), s.line);
    CefRefPtr<RecordingCallback> page = new RecordingCallback();
    web.OnQuery(nullptr, nullptr, 1, "", true, page.get());
    EXPECT_THAT(Cases(page->successes), ElementsAre(s.request_case)) << s.line;
  }
}

TEST(WebRequestHandlerTest, SendingLogsTokensAsLengthsOnly) {
  WebRequestHandler web;
  client::WebRequest request = LocalState("1");
  auto* state =
      request.mutable_update_local_state_request()->mutable_local_state();
  state->mutable_selvane_device_info()->set_kestrune_consistency_token(
      "CANARY-consistency");
  state->mutable_local_experiment_info()->set_server_trigger_token(
      "CANARY-trigger");
  LogCapture log;
  web.SendRequestToWeb(request, true);
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  // The tokens are logged as their lengths only: "CANARY-consistency" is 7 + 11 = 18 bytes, and
  // "CANARY-trigger" is 7 + 7 = 14 bytes.
  EXPECT_TRUE(log.AnyLineContains("kestrune_consistency_token: [18 bytes]"));
  EXPECT_TRUE(log.AnyLineContains("server_trigger_token: [14 bytes]"));
  // The page itself gets the tokens.
  CefRefPtr<RecordingCallback> page = new RecordingCallback();
  web.OnQuery(nullptr, nullptr, 1, "", true, page.get());
  ASSERT_EQ(page->successes.size(), 1u);
  // The redaction applies only to the log; the page's text carries the full token.
  EXPECT_NE(page->successes[0].find("CANARY-trigger"), std::string::npos);
}

constexpr char kDecodeError[] =
    "Error! request from javascript cannot be decoded in C++!";

// The line that stands for more decode errors than one, as a page would cause them.
std::string DecodeErrors(int more) {
  return absl::StrCat(kDecodeError, " (", more, " more since the last report)");
}

// A steady clock the test moves by hand.
struct StepClock {
  DesktopRequestHandler::SteadyNow Now() {
    // The returned function reads now through this, so the StepClock must outlive any handler
    // given it.
    return [this] { return now; };
  }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

// A DesktopRequest whose `field` holds `value`, the fields before it empty.
std::string At(int field, const std::string& value) {
  // Field n sits at array index n - 1. For example, At(3, "x") gives "[null,null,x]", and At(1, v)
  // gives "[v]".
  std::string text = "[";
  for (int i = 1; i < field; ++i) text += "null,";
  return text + value + "]";
}

// A user-interaction request (18) whose sparse object follows 1100
// elements: it decodes, with the codec's warning.
std::string PivotText() {
  // At(18, "[]") gives 18 elements. The closing bracket is dropped, 1082 nulls bring the count to
  // 1100, and the sparse object is element 1101, which is the pivot named in kPivotWarning.
  std::string text = At(18, "[]");
  text.pop_back();
  for (int i = 18; i < 1100; ++i) text += ",null";
  return text + ",{}]";
}

constexpr char kPivotWarning[] =
    "protobuf::JspbFormatImpl::Parse: Parsing a message "
    "(orrendel.kestrune.client.v1.DesktopRequest) with a pivot (1101) >= "
    "1024 the serializer has produced an invalid serialization which may "
    "lead to undefined behavior";

// Both ends of the bridge on a stepped clock, user interactions (18)
// handled.
struct Bridge {
  // Both handlers read the same StepClock by reference, so moving its time moves theirs, and the
  // clock must outlive the bridge.
  explicit Bridge(const StepClock& clock)
      : desktop([&clock] { return clock.now; }),
        web([&clock] { return clock.now; }) {
    // Case 18 is handled, so At(18, ...) and PivotText are accepted and only decode or pacing
    // lines remain to check.
    desktop.RegisterHandler(client::DesktopRequest::kUserInteractionRequest,
                            [](const client::DesktopRequest&) {});
  }
  bool Ask(const std::string& text) {
    // Always uses id 1 and a non-persistent query, and returns whether the request was handled.
    return desktop.OnQuery(nullptr, nullptr, 1, text, false, page.get());
  }
  DesktopRequestHandler desktop;
  WebRequestHandler web;
  CefRefPtr<RecordingCallback> page = new RecordingCallback();
};

// Asks a bridge of its own `text`, with install requests handled or not,
// and ends the bridge, whose counts are logged as it ends; whether the
// request was handled.
bool AskOnce(const std::string& text, bool handle_installs) {
  StepClock clock;
  Bridge bridge(clock);
  if (handle_installs) {
    bridge.desktop.RegisterHandler(client::DesktopRequest::kInstallGameRequest,
                                   [](const client::DesktopRequest&) {});
  }
  // The bridge is destroyed on return, so its end-of-life counts land in whatever log capture the
  // caller holds.
  return bridge.Ask(text);
}

// One kind of line a page can cause at will.
struct LineKind {
  std::string name;
  std::function<void(Bridge&)> send;
  // The kind's line for one request; a line standing for N ends with
  // " (N more since the last report)".
  std::string line;
  absl::LogSeverity severity;
  // 1 for the refusal and warning kinds, 100 for handled requests. The test chooses its table of
  // cases by this value.
  int lines_per_interval;
  // The start of the count line logged at the end; empty when it is the
  // kind's own line with its count.
  std::string count_line;
};

std::vector<LineKind> LineKinds() {
  // Built once, so each lambda captures its text by value instead of rebuilding it on every send.
  const std::string tos = AcceptTosText();
  const std::string pivot = PivotText();
  return {
      {"DecodeError", [](Bridge& b) { EXPECT_FALSE(b.Ask("not jspb")); },
       kDecodeError, absl::LogSeverity::kError, 1, ""},
      {"Unhandled", [tos](Bridge& b) { EXPECT_FALSE(b.Ask(tos)); },
       "Unhandled client request type 7: accept_tos_request { }",
       absl::LogSeverity::kError, 1, "Unhandled client requests: "},
      {"CodecWarning", [pivot](Bridge& b) { EXPECT_TRUE(b.Ask(pivot)); },
       kPivotWarning, absl::LogSeverity::kWarning, 1,
       "Codec reports on decoded requests: "},
      {"NonPersistentRegistration",
       [](Bridge& b) {
         // The web handler refuses the registration because the query is not persistent.
         EXPECT_FALSE(
             b.web.OnQuery(nullptr, nullptr, 1, "", false, b.page.get()));
       },
       "Refusing a non-persistent web request registration",
       absl::LogSeverity::kError, 1,
       "Refused non-persistent web request registrations: "},
      {"Handled", [](Bridge& b) { EXPECT_TRUE(b.Ask(At(18, "[]"))); },
       "Desktop request: user_interaction_request { }",
       absl::LogSeverity::kInfo, 100, "Desktop requests: "},
  };
}

// Each case sends bursts of one kind of request, each burst at its moment
// of the steady clock, then ends the bridge; the kind's lines are exact.
// `lines` says what each line stands for: N > 0 a line of the kind for N
// requests, -N the count line at the end for N.
TEST(DesktopRequestHandlerTest, EachKindOfLineIsPacedWithCounts) {
  struct Burst {
    int at_ms;
    int queries;
  };
  // For example, 300 requests at 0 ms give {1, -299}: one line, then the other 299 counted at the
  // end.
  struct Case {
    std::string name;
    std::vector<Burst> bursts;
    std::vector<int> lines;
  };
  // For the kinds with one line per interval.
  const std::vector<Case> one_per_interval = {
      {"OneAlone", {{0, 1}}, {1}},
      {"AFloodCountedAtTheEnd", {{0, 300}}, {1, -299}},
      {"OneCountLinePerInterval",
       {{0, 300}, {9000, 5}, {10000, 1}, {15000, 3}, {19000, 1}, {20000, 1}},
       {1, 305, 5}},
      {"TheIntervalRunsFromTheLastLine",
       {{0, 1}, {13000, 1}, {22000, 1}, {23000, 1}},
       {1, 1, 2}},
      {"AloneAgainAfterAQuietInterval",
       {{0, 1}, {60000, 1}, {61000, 2}},
       {1, 1, -2}},
  };
  // For handled requests, up to 100 lines are logged alone in each interval. Requests at this pace
  // never need a count.
  std::vector<Case> ordinary_pace = {
      {"EveryTenthOfASecond", {}, std::vector<int>(300, 1)},
      {"AHundredAtOnceEachTenSeconds",
       {{0, 100}, {10000, 100}, {20000, 100}},
       std::vector<int>(300, 1)},
  };
  // Spaces 300 single requests 100 ms apart, from 0 to 29900 ms.
  for (int i = 0; i < 300; ++i) ordinary_pace[0].bursts.push_back({i * 100, 1});
  const std::vector<Case> beyond_ordinary = {
      {"BeyondAHundredCounted", {{0, 150}, {9999, 1}, {10000, 1}}, {}},
      {"AFloodCountedAtTheEnd", {{0, 400}}, {}},
  };
  std::vector<int> hundred(100, 1);
  std::vector<int> then_52 = hundred, then_count = hundred;
  then_52.push_back(52);
  // 400 at once give 100 lines alone, and the other 300 are counted at the end.
  then_count.push_back(-300);

  for (const LineKind& kind : LineKinds()) {
    std::vector<Case> cases = one_per_interval;
    if (kind.lines_per_interval == 100) {
      cases = ordinary_pace;
      cases.push_back(beyond_ordinary[0]);
      cases.back().lines = then_52;
      cases.push_back(beyond_ordinary[1]);
      cases.back().lines = then_count;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.name + "/" + c.name);
      std::vector<std::string> expected;
      for (int n : c.lines) {
        // A kind with no separate count line reports its end count on its own line.
        if (n > 0 || kind.count_line.empty()) {
          expected.push_back(kind.line + klog::MoreSince(n > 0 ? n : -n));
        } else {
          expected.push_back(
              absl::StrCat(kind.count_line, -n, " more since the last report"));
        }
      }
      StepClock clock;
      const std::chrono::steady_clock::time_point start = clock.now;
      LogCapture log;
      {
        Bridge bridge(clock);
        for (const Burst& burst : c.bursts) {
          // Time is set from the same start for each burst, so at_ms values are absolute offsets,
          // not gaps between bursts.
          clock.now = start + std::chrono::milliseconds(burst.at_ms);
          for (int i = 0; i < burst.queries; ++i) kind.send(bridge);
        }
      }
      std::vector<std::string> lines;
      for (const LogCapture::Line& line : log.Lines()) {
        // Only the kind's lines are compared, so lines from other code paths do not affect the
        // expectation.
        if (absl::StartsWith(line.text, kind.line) ||
            (!kind.count_line.empty() &&
             absl::StartsWith(line.text, kind.count_line))) {
          lines.push_back(line.text);
          EXPECT_EQ(line.severity, kind.severity) << line.text;
        }
      }
      EXPECT_EQ(lines, expected);
    }
  }
}

// The counts go to the log when asked, while the log file is open; the
// handlers' ends then have nothing left to say.
TEST(DesktopRequestHandlerTest, LogPendingReportsLeavesNothingPending) {
  StepClock clock;
  LogCapture log;
  {
    Bridge bridge(clock);
    // The pivot requests are handled too: 206 handled requests in all.
    for (const LineKind& kind : LineKinds()) {
      // 103 of each kind gives one line alone and 102 pending for each refusal kind. Handled
      // requests are 103 pivots plus 103 plain requests, 206 in all: 100 lines alone and 106
      // pending.
      for (int i = 0; i < 103; ++i) kind.send(bridge);
    }
    // Clears the lines logged during the sends, so only the reports from the calls below are
    // compared.
    log.Clear();
    bridge.desktop.LogPendingReports();
    bridge.web.LogPendingReports();
    EXPECT_THAT(
        log.Texts(),
        ElementsAre(
            DecodeErrors(102),
            "Unhandled client requests: 102 more since "
            "the last report",
            "Codec reports on decoded requests: 102 more since the last "
            "report",
            "Desktop requests: 106 more since the last report",
            "Refused non-persistent web request registrations: 102 more "
            "since the last report"));
    log.Clear();
    // A second call finds nothing pending and logs nothing.
    bridge.desktop.LogPendingReports();
    bridge.web.LogPendingReports();
  }
  // The handlers' ends add nothing, because their counts were already reported.
  EXPECT_THAT(log.Texts(), ElementsAre());
}

// However large a page's request, each line quotes at most 256 bytes of
// it, followed by the full size; a token stays hidden, cut or not.
TEST(DesktopRequestHandlerTest, LargeRequestsLogShortLinesThatNameTheirSize) {
  // One of them of 8 MB, the others of 1 MB, to keep the test quick.
  const std::string mb8(8 << 20, 'a');
  const std::string mb1(1 << 20, 'a');
  client::DesktopRequest with_token;
  with_token.mutable_install_game_request()->set_acquisition_token(
      "CANARY-acq-8");
  with_token.mutable_install_game_request()->set_download_url(mb1);
  struct Case {
    std::string name;
    std::string text;
    bool handle_installs;
    std::string line_start;
    std::string size;
  };
  // The undecodable text is "[" + "[null,\"" + mb1 + "\"]" + "]", which is mb1.size() + 11 bytes,
  // and the line must name that size.
  const Case cases[] = {
      {"Undecodable", At(1, "[null,\"" + mb1 + "\"]"), false,
       "protobuf::JspbFormatImpl::Parse: Invalid value for boolean field: "
       "'\xE2\x80\xA6(1048578 bytes)'",
       absl::StrCat("(in a request of ", mb1.size() + 11, " bytes)")},
      {"Unhandled", At(1, "[\"" + mb8 + "\"]"), false,
       "Unhandled client request type 1: install_game_request { "
       "package_name: \"aaa",
       " bytes)"},
      {"UnhandledWithAToken", Jspb(with_token), false,
       "Unhandled client request type 1: install_game_request {", " bytes)"},
      {"Handled", At(1, "[\"" + mb1 + "\"]"), true,
       "Desktop request: install_game_request { package_name: \"aaa",
       " bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // Only the cases that handle installs are expected to be accepted.
    EXPECT_EQ(AskOnce(c.text, c.handle_installs), c.handle_installs);
    const std::vector<std::string> lines = log.TextsStartingWith(c.line_start);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.Texts());
    EXPECT_TRUE(absl::StrContains(lines[0], c.size)) << lines[0];
    for (const std::string& line : log.Texts()) {
      // Each line stays under 1024 bytes, whether the request was 1 MB or 8 MB.
      EXPECT_LT(line.size(), 1024u) << line.substr(0, 1024);
    }
    EXPECT_FALSE(log.AnyLineContains("CANARY"));
  }
}

// No byte of a token reaches the log, whatever the shape of the text that
// holds it: a case the parse drops for a later one, a field given twice, a
// token across the 256-byte cut, text that does not decode. Each shape
// goes through both of the codec's parsers; a line that quoted the page's
// text, or a report that quoted a value, would show at least 6 bytes of it.
TEST(DesktopRequestHandlerTest, NoShapeOfTextShowsATokenInTheLog) {
  const std::string token = "CANARY-acq-7f3e9b1d5a";
  // An install request (1) with `token` as its acquisition token, after a
  // package name of `pad` bytes.
  const auto install = [&](std::size_t pad) {
    // For example, install(1) is ["p",null,"CANARY-acq-7f3e9b1d5a"]: the package name is field 1
    // and the token field 3.
    return "[\"" + std::string(pad, 'p') + "\",null,\"" + token + "\"]";
  };
  // `request` followed by the accept-ToS case (7), which no one handles.
  const auto then_tos = [&](const std::string& request) {
    // Places request at field 1 and an empty accept-ToS request at field 7, after five nulls.
    return "[" + request + ",null,null,null,null,null,[]]";
  };
  const auto nulls = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += ",null";
    return text;
  };
  struct Case {
    std::string name;
    std::string text;
    // Whether install requests are handled.
    bool handle_installs;
    // A line the request must cause.
    std::string line;
  };
  // The byte at which the token starts in `then_tos(install(pad))` is
  // pad + 12.
  const std::vector<Case> cases = {
      {"ALaterCaseInTheArray", then_tos(install(1)), false,
       "Unhandled client request type 7: accept_tos_request { }"},
      {"ALaterCaseInTheSparseObject", "[" + install(1) + ",{\"7\":[]}]", false,
       "Unhandled client request type 7: accept_tos_request { }"},
      {"ALaterCaseHandledToo", then_tos(install(1)), true,
       "Unhandled client request type 7: accept_tos_request { }"},
      {"TheTokenAtByte200", then_tos(install(188)), false,
       "Unhandled client request type 7: accept_tos_request { }"},
      {"TheTokenAcrossTheCut", then_tos(install(238)), false,
       "Unhandled client request type 7: accept_tos_request { }"},
      {"TheCaseGivenTwice",
       "[" + install(1) + ",{\"1\":[\"q\",null,\"" + token + "\"]}]", false,
       "Unhandled client request type 1: install_game_request {"},
      {"TheTokenGivenTwice",
       "[[\"p\",null,\"" + token + "\",{\"3\":\"" + token + "\"}]]", true,
       "Desktop request: install_game_request {"},
      {"UnclosedText", "[" + install(1), false, kDecodeError},
      {"ATokenWhereABooleanIsDue", "[[\"p\",\"" + token + "\"]]", false,
       kDecodeError},
      {"ATokenWhereAnIntegerIsDue",
       "[[\"p\"" + nulls(10) + ",\"" + token + "\"]]", false, kDecodeError},
      {"ATokenWhereAnEnumValueIsDue",
       "[[\"p\"" + nulls(12) + ",\"" + token + "\"]]", false, kDecodeError},
      {"ATokenAsAnObjectKey", "[[\"p\"],{\"" + token + "\":1}]", false,
       kDecodeError},
      {"ATokenOutsideAnyMessage", "\"" + token + "\"", false, kDecodeError},
  };
  // Each case runs under both parsers, and the FlagSaver restores the flag at the end of each
  // pass.
  for (const bool sax : {false, true}) {
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_jspb_use_sax_parser, sax);
    for (const Case& c : cases) {
      SCOPED_TRACE(absl::StrCat(c.name, sax ? "/sax" : "/tree"));
      LogCapture log;
      // The result is ignored because the cases differ in whether they are handled. Only the log
      // is checked.
      AskOnce(c.text, c.handle_installs);
      EXPECT_FALSE(log.TextsStartingWith(c.line).empty())
          << ::testing::PrintToString(log.Texts());
      // Slides a 6-byte window along the 21-byte token: 16 windows, starting at 0 through 15.
      for (std::size_t at = 0; at + 6 <= token.size(); ++at) {
        EXPECT_FALSE(log.AnyLineContains(token.substr(at, 6)))
            << token.substr(at, 6) << " in "
            << ::testing::PrintToString(log.Texts());
      }
    }
  }
}

// A flood of undecodable queries leaves the other requests as they were: a
// registered one runs and is logged each time, an unhandled one is logged
// at its own pace, and neither counts as a decode error.
TEST(DesktopRequestHandlerTest, AFloodLeavesOtherRequestsAlone) {
  StepClock clock;
  LogCapture log;
  int logins = 0;
  {
    // The clock never moves, so all 300 decode errors and the 3 unhandled requests fall within one
    // interval.
    DesktopRequestHandler desktop(clock.Now());
    desktop.RegisterHandler(client::DesktopRequest::kLoginRequest,
                            [&](const client::DesktopRequest&) { ++logins; });
    client::DesktopRequest login;
    login.mutable_login_request();
    CefRefPtr<RecordingCallback> page = new RecordingCallback();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 100; ++i) {
        // The ids differ within a round, but the refusal does not depend on them.
        EXPECT_FALSE(
            desktop.OnQuery(nullptr, nullptr, i, "[[[", false, page.get()));
      }
      EXPECT_TRUE(
          desktop.OnQuery(nullptr, nullptr, 1, Jspb(login), false, page.get()));
      EXPECT_FALSE(desktop.OnQuery(nullptr, nullptr, 2, AcceptTosText(), false,
                                   page.get()));
    }
    EXPECT_EQ(logins, 3);
    // Each handled login is answered with an empty string, three times across the rounds.
    EXPECT_THAT(page->successes, ElementsAre("", "", ""));
  }
  // 300 decode errors make one line logged at the first error, and the other 299 are counted when
  // the handler ends.
  EXPECT_THAT(log.TextsStartingWith(kDecodeError),
              ElementsAre(kDecodeError, DecodeErrors(299)));
  // The parser's reason comes with the line logged at a request (the
  // count logged at the end has none), not with each request.
  EXPECT_EQ(log.TextsStartingWith("protobuf::JspbFormatImpl::Parse: ").size(),
            1u);
  EXPECT_EQ(log.TextsStartingWith("Desktop request: login_request { }").size(),
            3u);
  // Unhandled requests are paced apart from the decode errors.
  EXPECT_THAT(
      log.TextsStartingWith("Unhandled client request"),
      ElementsAre("Unhandled client request type 7: accept_tos_request { }",
                  "Unhandled client requests: 2 more since the last "
                  "report"));
}

}  // namespace
}  // namespace kestrune::desktop
