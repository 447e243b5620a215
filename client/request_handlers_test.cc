// The eleven service-request handlers: each against a real channel and an
// in-test service peer (exactly one empty response to the request's id),
// and called directly to show that the answer is queued before any other
// effect and what each effect is.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "apps/jspb/jspb_format.h"
#include "client/allow_foreground_window_handler.h"
#include "client/auth/credentials_manager_impl.h"
#include "client/auth/server_token_holder.h"
#include "client/callable_request_handlers.h"
#include "client/common/context/client_context.h"
#include "client/common/testing/log_capture.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/testing/channel_test_support.h"
#include "client/state_request_handlers.h"
#include "client/user_state_update_handler.h"
#include "client/v1/proto/client_context.pb.h"
#include "client/v1/proto/web.pb.h"
#include "client/web/desktop_request_handler.h"
#include "client/web/web_request_handler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "metricsrecorder/testing/fake_metrics_recorder.h"
#include "platform/win32/windows.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace service = ::orrendel::kestrune::service::v1;
namespace shared = ::orrendel::kestrune::shared::v1;
using kestrune::ipc::IpcHandler;
using kestrune::ipc::IpcHandlerTestPeer;
using kestrune::ipc::PipePeer;
using kestrune::ipc::RespondOnceEnforcer;
using ::testing::ElementsAre;
using testing::LogCapture;
using FakeRecorder = orrendel::metricsrecorder::FakeMetricsRecorder<
    wireless_selvane_kestrune::RecordDetails>;

// The two event codes the foreground-window handler can record. ForegroundWindowOutcomes expects
// kFailure for an unknown handle and kSuccess for a window in the test table, in that order.
constexpr int64_t kSuccess =
    ::kestrune::logging::KLT_CORVATH_INSTALLER_BROUGHT_TO_FOREGROUND_SUCCESS;
constexpr int64_t kFailure =
    ::kestrune::logging::KLT_CORVATH_INSTALLER_BROUGHT_TO_FOREGROUND_FAILURE;

// A page registered on the bridge; keeps what it is sent. Thread-safe.
class Page : public CefMessageRouterBrowserSide::Callback {
 public:
  // Keeps only the raw text. Parsing is left to Messages, so a push is counted even if its text
  // later fails to parse.
  void Success(const CefString& response) override {
    absl::MutexLock lock(&mutex_);
    texts_.push_back(response.ToString());
  }
  // Failures are ignored, so a rejected push shows only as a message missing from Count and
  // Messages.
  void Failure(int, const CefString&) override {}
  // Parses every kept text as a WebRequest in the default JSPB format at the time of the call. A
  // text that fails to parse adds a test failure but still adds an entry, so the size always
  // equals Count.
  std::vector<client::WebRequest> Messages() {
    absl::MutexLock lock(&mutex_);
    std::vector<client::WebRequest> messages;
    for (const std::string& text : texts_) {
      client::WebRequest request;
      EXPECT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &request));
      messages.push_back(request);
    }
    return messages;
  }
  // Counts without parsing, for checks that no push happened at all.
  size_t Count() {
    absl::MutexLock lock(&mutex_);
    return texts_.size();
  }

 private:
  absl::Mutex mutex_;
  std::vector<std::string> texts_;
  IMPLEMENT_REFCOUNTING(Page);
};

// The header value is web-safe base64 of a serialized KestruneClientContext. If either step fails,
// a test failure is recorded and the message is returned with whatever was parsed.
client::KestruneClientContext HeaderMessage(ClientContext& context) {
  std::string wire;
  EXPECT_TRUE(absl::WebSafeBase64Unescape(context.GetHeader().second, &wire));
  client::KestruneClientContext message;
  EXPECT_TRUE(message.ParseFromString(wire));
  return message;
}

// Everything the handlers touch, with one handler of each kind.
class Handlers {
 public:
  // Members are built in declaration order, so context, server_token, web and recorder already
  // exist when the handlers are given pointers to them. The bridge lambda notes "bridge" on every
  // lookup and returns the web handler only while bridge_present holds.
  Handlers()
      : credentials(new CredentialsManagerImpl()),
        page(new Page()),
        bridge([this] {
          Note("bridge");
          return bridge_present ? &web : nullptr;
        }),
        sync_local_state(bridge, &context, &server_token),
        update_library_state(bridge),
        sync_session_invariants(bridge, &context),
        user_state_update(credentials, &context),
        user_settings_state(bridge),
        update_notification_settings(bridge),
        client_navigate([this](const service::ClientNavigateRequest& r) {
          Note(absl::StrCat("navigate ", r.ShortDebugString()));
        }),
        open_post_game_survey(
            [this](const service::OpenPostGameSurveyRequest& r) {
              Note(absl::StrCat("survey ", r.package_name()));
            }),
        process_purchase_completion(
            [this](const service::ProcessPurchaseCompletionRequest& r) {
              Note(absl::StrCat("purchase ", r.item_id()));
            }),
        allow_foreground_window(&recorder),
        update_install_location_info(bridge) {
    // Registers page as a persistent query with id 1 and an empty request, so pushes reach page
    // instead of waiting in the web handler's queue.
    web.OnQuery(nullptr, nullptr, 1, "", true, page.get());
    // Not empty, so that reading it (Snapshot) logs no warning.
    credentials->SetAccessToken("initial");
  }

  // Every handler with the case it serves, in registration order.
  std::vector<std::pair<int, kestrune::ipc::BaseRequestHandler*>> All() {
    // The list is rebuilt on every call. The channel tests register each entry in turn, and For
    // searches it linearly.
    return {
        {SyncLocalStateRequestHandler::kRequestCase, &sync_local_state},
        {UpdateLibraryStateRequestHandler::kRequestCase, &update_library_state},
        {SyncSessionInvariantsRequestHandler::kRequestCase,
         &sync_session_invariants},
        {UserStateUpdateHandler::kRequestCase, &user_state_update},
        {UserSettingsStateHandler::kRequestCase, &user_settings_state},
        {UpdateNotificationSettingsStateHandler::kRequestCase,
         &update_notification_settings},
        {ClientNavigateRequestHandler::kRequestCase, &client_navigate},
        {OpenPostGameSurveyRequestHandler::kRequestCase,
         &open_post_game_survey},
        {ProcessPurchaseCompletionRequestHandler::kRequestCase,
         &process_purchase_completion},
        {AllowForegroundWindowHandler::kRequestCase, &allow_foreground_window},
        {UpdateInstallLocationInfoRequestHandler::kRequestCase,
         &update_install_location_info},
    };
  }

  // Returns null for a case no handler serves. Run dereferences the result, so every datagram
  // passed to Run must set one of the eleven cases.
  kestrune::ipc::BaseRequestHandler* For(int request_case) {
    for (auto& [c, handler] : All()) {
      if (c == request_case) return handler;
    }
    return nullptr;
  }

  // Calls the handler of the datagram's case directly. The responder notes
  // "response" and what the other effects looked like at that moment.
  void Run(const service::Datagram& datagram) {
    // The callback takes the snapshot before it notes "response". state_at_response therefore
    // shows the effects that already existed when the answer was queued, and the position of
    // "response" in events shows which notes came before it.
    auto responder = std::make_unique<RespondOnceEnforcer>(
        [this](std::unique_ptr<service::Datagram> response) {
          EXPECT_TRUE(response->has_empty_response());
          state_at_response = Snapshot();
          Note("response");
        });
    // A handler that looked up the bridge or called its callback before answering would leave a
    // note such as "bridge" ahead of "response", and AnswerIsQueuedBeforeAnyOtherEffect would
    // fail.
    For(datagram.request_body_case())
        ->HandleRequest(datagram, std::move(responder));
  }

  // Puts one field per observable effect on a single line: access token, server-token header,
  // client-context header, number of page pushes and recorder calls. Two equal snapshots mean none
  // of these changed.
  std::string Snapshot() {
    return absl::StrCat("token=", credentials->GetAccessToken(),
                        " server=", server_token.GetHeader().second,
                        " header=", context.GetHeader().second,
                        " page=", page->Count(),
                        " events=", recorder.Calls().size());
  }

  // Returns a copy taken under the lock, so callers can inspect it without holding the mutex.
  std::vector<std::string> Events() {
    absl::MutexLock lock(&mutex);
    return events;
  }
  void Note(std::string event) {
    absl::MutexLock lock(&mutex);
    events.push_back(std::move(event));
  }

  absl::Mutex mutex;
  std::vector<std::string> events ABSL_GUARDED_BY(mutex);
  std::string state_at_response;
  // The bridge lambda reads this on every lookup. Setting it to false makes every lookup return
  // null, which is how the no-bridge test drops the pushes.
  bool bridge_present = true;

  ClientContext context;
  ServerTokenHolder server_token;
  CefRefPtr<CredentialsManager> credentials;
  // Every push through the bridge lands here, and reaches page because of the registration in the
  // constructor.
  WebRequestHandler web;
  CefRefPtr<Page> page;
  FakeRecorder recorder;
  WebBridgeAccessor bridge;

  SyncLocalStateRequestHandler sync_local_state;
  UpdateLibraryStateRequestHandler update_library_state;
  SyncSessionInvariantsRequestHandler sync_session_invariants;
  UserStateUpdateHandler user_state_update;
  UserSettingsStateHandler user_settings_state;
  UpdateNotificationSettingsStateHandler update_notification_settings;
  ClientNavigateRequestHandler client_navigate;
  OpenPostGameSurveyRequestHandler open_post_game_survey;
  ProcessPurchaseCompletionRequestHandler process_purchase_completion;
  // Records its outcomes into recorder, which ForegroundWindowOutcomes reads back.
  AllowForegroundWindowHandler allow_foreground_window;
  UpdateInstallLocationInfoRequestHandler update_install_location_info;
};

// The page gets the local state before the client context and the token
// holder take its two tokens: they are known to the log from before the push
// until the holders let them go.
TEST(SyncLocalStateRequestHandlerTest, ItsTokensAreKnownBeforeThePageGetsThem) {
  // One line that holds both canary tokens, so a single check covers redaction of each.
  constexpr char kQuote[] =
      "frame 'CANARY-server-trigger' /p?c=CANARY-consistency";
  // Held by unique_ptr so the test can destroy the holders at a chosen point after the push.
  auto context = std::make_unique<ClientContext>();
  auto server_token = std::make_unique<ServerTokenHolder>();
  LogCapture log;
  // The accessor logs the quote at the moment the handler asks for the bridge and returns null, so
  // nothing is pushed. Only the log matters here.
  SyncLocalStateRequestHandler handler(
      [&] {
        LOG(INFO) << "at the push: " << kQuote;
        return nullptr;
      },
      context.get(), server_token.get());
  service::Datagram datagram;
  client::LocalState* state =
      datagram.mutable_sync_local_state_request()->mutable_local_state();
  state->mutable_selvane_device_info()->set_kestrune_consistency_token(
      "CANARY-consistency");
  state->mutable_local_experiment_info()->set_server_trigger_token(
      "CANARY-server-trigger");
  // The answer is discarded; this test checks only what the log shows.
  handler.HandleRequest(datagram,
                        std::make_unique<RespondOnceEnforcer>(
                            [](std::unique_ptr<service::Datagram>) {}));
  LOG(INFO) << "held: " << kQuote;
  // Releases the server token holder first and the client context second. The line logged after
  // that is still scanned.
  server_token.reset();
  context.reset();
  LOG(INFO) << "just released: " << kQuote;
  // Covers all three lines: at the push, while held and after release.
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_THAT(log.TextsStartingWith("at the push: "),
              ElementsAre("at the push: frame '[redacted]' /p?c=[redacted]"));
}

// Fills every sub-message the SyncLocalState check reads back. The values show how fields map:
// device id "123" becomes the numeric selvane_id 123, DIAMOND becomes MACHINE_TIER_DIAMOND, and
// the trigger token "st" becomes the server token header.
service::Datagram FullLocalState() {
  service::Datagram datagram;
  client::LocalState* state =
      datagram.mutable_sync_local_state_request()->mutable_local_state();
  state->mutable_selvane_device_info()->set_device_id("123");
  state->mutable_selvane_device_info()->set_kestrune_consistency_token("ct");
  state->mutable_system_compatibility_info()->set_supports_vulkan(true);
  state->mutable_system_compatibility_info()->set_supports_houdini(true);
  state->mutable_system_compatibility_info()->set_machine_tier(
      client::SystemCompatibilityInfo::DIAMOND);
  state->mutable_system_performance_info()
      ->set_encoded_performance_characteristics("perf");
  state->mutable_accounts_info()->set_num_onboarded_accounts(3);
  state->mutable_local_experiment_info()->set_server_trigger_token("st");
  state->mutable_local_experiment_info()->mutable_features()->add_features(
      shared::KestruneFeatures::HOUDINI);
  state->mutable_device_id_info()->set_pc_id("pc");
  return datagram;
}

// One datagram per case, with content where the case has any.
struct HandlerCase {
  // Used as the gtest parameter name, so it must be unique and a valid identifier.
  std::string name;
  // A factory, so each test run builds its own datagram.
  std::function<service::Datagram()> datagram;
  // What the handler did besides answering; runs after the answer was read.
  std::function<void(Handlers&)> check;
};

// One entry per handler, in the same order as All. Each check reads the page pushes, the context
// header, the token holders, the notes or the recorder.
std::vector<HandlerCase> HandlerCases() {
  return {
      {"SyncLocalState", FullLocalState,
       [](Handlers& h) {
         // A local state sync is pushed to the page as update_local_state_request, carrying the
         // state as sent.
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0]
                       .update_local_state_request()
                       .local_state()
                       .selvane_device_info()
                       .device_id(),
                   "123");
         // The same local state is also spread over the client-context header, field by field.
         const auto context = HeaderMessage(h.context);
         EXPECT_EQ(context.selvane_id(), 123);
         EXPECT_EQ(context.kestrune_consistency_token(), "ct");
         EXPECT_TRUE(context.supports_vulkan());
         EXPECT_TRUE(context.supports_houdini());
         EXPECT_EQ(context.machine_tier(), client::MACHINE_TIER_DIAMOND);
         EXPECT_EQ(context.encoded_performance_characteristics(), "perf");
         EXPECT_EQ(context.num_onboarded_accounts(), 3);
         EXPECT_THAT(context.features(),
                     ElementsAre(shared::KestruneFeatures::HOUDINI));
         EXPECT_EQ(context.pc_id(), "pc");
         // The trigger token from local_experiment_info becomes the server token header.
         EXPECT_EQ(h.server_token.GetHeader().second, "st");
       }},
      {"UpdateLibraryState",
       [] {
         service::Datagram d;
         d.mutable_update_library_state_request()
             ->mutable_library_state()
             ->set_state_version(9);
         return d;
       },
       [](Handlers& h) {
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0]
                       .update_library_state_request()
                       .library_state()
                       .state_version(),
                   9);
       }},
      {"SyncSessionInvariants",
       [] {
         service::Datagram d;
         d.mutable_sync_session_invariants_request()
             ->mutable_session_invariants()
             ->set_kestrune_windows_id("win-1");
         return d;
       },
       [](Handlers& h) {
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0]
                       .update_session_invariants_request()
                       .session_invariants()
                       .kestrune_windows_id(),
                   "win-1");
         // Besides the push, the session's windows id reaches the context header.
         EXPECT_EQ(HeaderMessage(h.context).kestrune_windows_id(), "win-1");
       }},
      {"UserStateUpdate",
       [] {
         service::Datagram d;
         d.mutable_user_state_update()->set_access_token("abc");
         d.mutable_user_state_update()->set_onboarding_required(true);
         return d;
       },
       [](Handlers& h) {
         // A user state update changes the credentials and the context only; nothing is pushed to
         // the page.
         EXPECT_EQ(h.credentials->GetAccessToken(), "abc");
         EXPECT_TRUE(h.context.onboarding_required());
         EXPECT_EQ(h.page->Count(), 0u);
       }},
      {"UserSettingsState",
       [] {
         service::Datagram d;
         d.mutable_user_settings_state();
         return d;
       },
       [](Handlers& h) {
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_TRUE(messages[0].has_user_settings_state());
       }},
      {"UpdateNotificationSettings",
       [] {
         service::Datagram d;
         d.mutable_update_notification_settings_request();
         return d;
       },
       [](Handlers& h) {
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         const auto& update =
             messages[0].update_notification_settings_state_request();
         EXPECT_TRUE(update.has_notification_settings_state());
         // The push always sets the Windows notification flag explicitly; here it is present and
         // false.
         EXPECT_TRUE(update.has_is_windows_notification_setting_enabled());
         EXPECT_FALSE(update.is_windows_notification_setting_enabled());
       }},
      {"ClientNavigate",
       [] {
         service::Datagram d;
         d.mutable_client_navigate_request();
         return d;
       },
       [](Handlers& h) {
         // The request is empty, so ShortDebugString is empty and the note is "navigate " followed
         // by nothing.
         EXPECT_THAT(h.Events(), ::testing::Contains("navigate "));
       }},
      {"OpenPostGameSurvey",
       [] {
         service::Datagram d;
         d.mutable_open_post_game_survey_request()->set_package_name("g");
         return d;
       },
       [](Handlers& h) {
         EXPECT_THAT(h.Events(), ::testing::Contains("survey g"));
       }},
      {"ProcessPurchaseCompletion",
       [] {
         service::Datagram d;
         d.mutable_process_purchase_completion_request()->set_item_id("i");
         return d;
       },
       [](Handlers& h) {
         EXPECT_THAT(h.Events(), ::testing::Contains("purchase i"));
       }},
      {"AllowForegroundWindowZero",
       [] {
         service::Datagram d;
         d.mutable_allow_foreground_window_request();
         return d;
       },
       [](Handlers& h) { EXPECT_TRUE(h.recorder.Calls().empty()); }},
      {"UpdateInstallLocationInfo",
       [] {
         service::Datagram d;
         auto* info = d.mutable_update_install_location_info_request()
                          ->add_install_location_space_info();
         info->set_free_space_bytes(5);
         return d;
       },
       [](Handlers& h) {
         const auto messages = h.page->Messages();
         ASSERT_EQ(messages.size(), 1u);
         const auto& update =
             messages[0].update_install_location_info_request();
         ASSERT_EQ(update.install_location_space_info_size(), 1);
         // Presence is kept: fields unset in the request stay unset in the push. Only
         // free_space_bytes was set, with value 5.
         EXPECT_FALSE(update.install_location_space_info(0).has_volume_id());
         EXPECT_FALSE(
             update.install_location_space_info(0).has_total_space_bytes());
         EXPECT_EQ(update.install_location_space_info(0).free_space_bytes(), 5);
         EXPECT_FALSE(update.has_error_message());
       }},
  };
}

// Parameterised over HandlerCases, so each test below runs once per handler.
class HandlerCaseTest : public ::testing::TestWithParam<HandlerCase> {};

// Runs the handler through a real IpcHandler. The response must echo request id "service-77", be
// empty and terminal, and carry no request body, and it must be the only frame.
TEST_P(HandlerCaseTest, OneEmptyResponseToTheIdOverARealChannel) {
  Handlers handlers;
  PipePeer peer;
  auto channel =
      std::make_unique<IpcHandler>(peer.client_read(), peer.client_write());
  for (auto& [request_case, handler] : handlers.All()) {
    channel->RegisterRequestHandler(request_case, handler);
  }
  channel->Start();
  // The channel's sync word is read first and the peer's is written back. Request frames are
  // written only after this exchange.
  ASSERT_TRUE(peer.ReadSyncWord());
  ASSERT_TRUE(peer.WriteSyncWord());
  service::Datagram request = GetParam().datagram();
  request.set_request_id("service-77");
  ASSERT_TRUE(peer.WriteFrame(request));
  std::optional<service::Datagram> answer = peer.ReadFrame();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->response_to(), "service-77");
  EXPECT_TRUE(answer->has_empty_response());
  EXPECT_TRUE(answer->terminal_response());
  EXPECT_EQ(answer->request_body_case(),
            service::Datagram::REQUEST_BODY_NOT_SET);
  // Fails if the handler sent a second frame after its terminal answer.
  EXPECT_TRUE(peer.NothingArrives());
  // The channel is done with the handler once it reads the next frame.
  channel.reset();
  // Runs after the channel is destroyed, so the handler's effects have finished before they are
  // checked.
  GetParam().check(handlers);
}

// Presets the token to "old", so any handler that wrote a token before answering would change the
// snapshot. The snapshot at the response must equal the one taken before Run, and "response" must
// be the first note, ahead of any "bridge" lookup or callback note.
TEST_P(HandlerCaseTest, AnswerIsQueuedBeforeAnyOtherEffect) {
  Handlers handlers;
  handlers.credentials->SetAccessToken("old");
  const std::string before = handlers.Snapshot();
  handlers.Run(GetParam().datagram());
  EXPECT_EQ(handlers.state_at_response, before);
  const std::vector<std::string> events = handlers.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "response");
}

// Test names come from HandlerCase::name, for example
// EveryHandler/HandlerCaseTest.AnswerIsQueuedBeforeAnyOtherEffect/SyncLocalState.
INSTANTIATE_TEST_SUITE_P(EveryHandler, HandlerCaseTest,
                         ::testing::ValuesIn(HandlerCases()),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                           return info.param.name;
                         });

// Pins each handler's case to a fixed number, so a change to any of them fails here.
TEST(RequestHandlersTest, CasesAreTheServicesNumbers) {
  EXPECT_EQ(SyncLocalStateRequestHandler::kRequestCase, 16);
  EXPECT_EQ(UpdateLibraryStateRequestHandler::kRequestCase, 165);
  EXPECT_EQ(SyncSessionInvariantsRequestHandler::kRequestCase, 128);
  EXPECT_EQ(UserStateUpdateHandler::kRequestCase, 26);
  EXPECT_EQ(UserSettingsStateHandler::kRequestCase, 39);
  EXPECT_EQ(UpdateNotificationSettingsStateHandler::kRequestCase, 141);
  EXPECT_EQ(ClientNavigateRequestHandler::kRequestCase, 51);
  EXPECT_EQ(OpenPostGameSurveyRequestHandler::kRequestCase, 69);
  EXPECT_EQ(ProcessPurchaseCompletionRequestHandler::kRequestCase, 167);
  EXPECT_EQ(AllowForegroundWindowHandler::kRequestCase, 122);
  EXPECT_EQ(UpdateInstallLocationInfoRequestHandler::kRequestCase, 170);
}

// Each case runs on fresh Handlers and compares the whole captured log in order, so an extra line
// or a reordered line fails too. The access token is logged only as its length: "12345" appears as
// "[5 byte token]".
TEST(RequestHandlersTest, ArrivalLinesAndTheirOrder) {
  struct Line {
    std::function<service::Datagram()> datagram;
    std::vector<std::string> lines;
  };
  service::Datagram survey;
  survey.mutable_open_post_game_survey_request()->set_package_name("p");
  service::Datagram update;
  update.mutable_user_state_update()->set_access_token("12345");
  const std::vector<Line> cases = {
      {[] {
         service::Datagram d;
         d.mutable_update_library_state_request();
         return d;
       },
       {"Got UpdateLibraryStateRequest",
        "Sending request to web: "
        "update_library_state_request { "
        "library_state { } }",
        "Sent updated library state"}},
      {[=] { return survey; },
       {"Got OpenPostGameSurveyRequest: package_name: \"p\""}},
      {[=] { return update; }, {"Got UserStateUpdate: [5 byte token]"}},
      {[] {
         service::Datagram d;
         d.mutable_update_install_location_info_request();
         return d;
       },
       {"Got UpdateInstallLocationInfoRequest",
        "Sending request to web: update_install_location_info_request { }",
        "Sent update install location info request"}},
  };
  // Both Handlers and LogCapture are scoped to one iteration, so each case's lines are compared on
  // their own.
  for (const Line& c : cases) {
    Handlers handlers;
    LogCapture log;
    handlers.Run(c.datagram());
    EXPECT_EQ(log.Texts(), c.lines);
  }
}

// The responder checks the log while it runs, so this fails unless the arrival line was written
// before the answer.
TEST(RequestHandlersTest, InstallLocationLogsItsArrivalBeforeAnswering) {
  Handlers handlers;
  LogCapture log;
  auto responder = std::make_unique<RespondOnceEnforcer>(
      [&](std::unique_ptr<service::Datagram>) {
        EXPECT_TRUE(log.Contains("Got UpdateInstallLocationInfoRequest"));
      });
  service::Datagram d;
  d.mutable_update_install_location_info_request();
  handlers.update_install_location_info.HandleRequest(d, std::move(responder));
}

// After a full sync, a sync without local_state still pushes, with local_state present and empty.
// The context header is reset to a fresh context carrying only the version strings. The CEF
// version is copied from the result because the test does not know it. The server token header
// becomes empty.
TEST(RequestHandlersTest, SyncLocalStateWithoutStateClearsWhatWasSet) {
  Handlers handlers;
  handlers.Run(FullLocalState());
  LogCapture log;
  service::Datagram empty;
  empty.mutable_sync_local_state_request();
  handlers.Run(empty);
  const auto messages = handlers.page->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].update_local_state_request().has_local_state());
  EXPECT_EQ(
      messages[1].update_local_state_request().local_state().ByteSizeLong(),
      0u);
  const auto context = HeaderMessage(handlers.context);
  client::KestruneClientContext fresh;
  fresh.set_version_string(kClientVersionString);
  fresh.set_cef_version_string(context.cef_version_string());
  EXPECT_EQ(context.ShortDebugString(), fresh.ShortDebugString());
  EXPECT_EQ(handlers.server_token.GetHeader().second, "");
}

// A second identical sync logs no "ClientContext: " line, so unchanged fields are not set again,
// yet the page is pushed both times.
TEST(RequestHandlersTest, IdenticalSyncsChangeTheContextOnce) {
  Handlers handlers;
  handlers.Run(FullLocalState());
  LogCapture log;
  handlers.Run(FullLocalState());
  EXPECT_TRUE(log.TextsStartingWith("ClientContext: ").empty());
  EXPECT_EQ(handlers.page->Count(), 2u);
}

// An update with no fields empties the token and sets onboarding to false. The log shows the
// length as "[0 byte token]" and shows the change to onboarding.
TEST(RequestHandlersTest, EmptyUserStateEmptiesTokenAndClearsOnboarding) {
  Handlers handlers;
  handlers.credentials->SetAccessToken("old");
  handlers.context.SetOnboardingRequired(true);
  LogCapture log;
  service::Datagram d;
  d.mutable_user_state_update();
  handlers.Run(d);
  EXPECT_TRUE(log.Contains("Got UserStateUpdate: [0 byte token]"));
  EXPECT_TRUE(log.Contains("ClientContext: Setting onboarding required to 0"));
  EXPECT_FALSE(handlers.context.onboarding_required());
  EXPECT_EQ(handlers.credentials->GetAccessToken(), "");
}

// A zero total_space_bytes and an empty error_message stay present because they were set. The
// second, empty entry stays empty.
TEST(RequestHandlersTest, InstallLocationEntriesKeepPresenceFieldByField) {
  Handlers handlers;
  service::Datagram d;
  auto* request = d.mutable_update_install_location_info_request();
  auto* full = request->add_install_location_space_info();
  full->mutable_volume_id()->set_volume_id("C");
  full->set_total_space_bytes(0);
  full->set_free_space_bytes(7);
  request->add_install_location_space_info();
  request->set_error_message("");
  handlers.Run(d);
  const auto update =
      handlers.page->Messages().at(0).update_install_location_info_request();
  ASSERT_EQ(update.install_location_space_info_size(), 2);
  EXPECT_EQ(update.install_location_space_info(0).volume_id().volume_id(), "C");
  EXPECT_TRUE(update.install_location_space_info(0).has_total_space_bytes());
  EXPECT_EQ(update.install_location_space_info(0).free_space_bytes(), 7);
  EXPECT_FALSE(update.install_location_space_info(1).has_volume_id());
  EXPECT_FALSE(update.install_location_space_info(1).has_total_space_bytes());
  EXPECT_FALSE(update.install_location_space_info(1).has_free_space_bytes());
  EXPECT_TRUE(update.has_error_message());
  // Sent as one-off: with no page registered it would wait in the queue.
  EXPECT_EQ(handlers.web.PendingCountForTesting(), 0);
}

// With the bridge lookup returning null, the push is logged as dropped, yet the context header and
// the server token header are still updated from the state.
TEST(RequestHandlersTest, WithoutABridgeThePushIsDroppedAndTheHandlerGoesOn) {
  Handlers handlers;
  handlers.bridge_present = false;
  LogCapture log;
  handlers.Run(FullLocalState());
  EXPECT_EQ(handlers.page->Count(), 0u);
  EXPECT_TRUE(log.AnyLineContains("No web bridge yet"));
  EXPECT_EQ(HeaderMessage(handlers.context).selvane_id(), 123);
  EXPECT_EQ(handlers.server_token.GetHeader().second, "st");
  // A handler given no accessor at all behaves the same.
  UpdateLibraryStateRequestHandler bare{WebBridgeAccessor()};
  auto responder = std::make_unique<RespondOnceEnforcer>(
      [](std::unique_ptr<service::Datagram>) {});
  service::Datagram library;
  library.mutable_update_library_state_request();
  bare.HandleRequest(library, std::move(responder));
}

// Covers the zero, unknown and known handle paths in that order, each checked through the
// recorder, the log and the window table.
TEST(RequestHandlersTest, ForegroundWindowOutcomes) {
  Handlers handlers;
  LogCapture log;
  // Zero: any process may take the foreground; nothing is recorded.
  const size_t allowed_before =
      platform_win32::GetAllowedForegroundProcessesForTesting().size();
  service::Datagram zero;
  zero.mutable_allow_foreground_window_request()->set_window_handle(0);
  handlers.Run(zero);
  const auto allowed =
      platform_win32::GetAllowedForegroundProcessesForTesting();
  ASSERT_EQ(allowed.size(), allowed_before + 1);
  EXPECT_EQ(allowed.back(), ASFW_ANY);
  EXPECT_TRUE(log.Contains("Result of AllowSetForegroundWindow: 1"));
  EXPECT_TRUE(handlers.recorder.Calls().empty());

  // A handle no window has: failure, 20015.
  const uint64_t unknown = 0x7ffe0000dead;
  service::Datagram missing;
  missing.mutable_allow_foreground_window_request()->set_window_handle(unknown);
  handlers.Run(missing);
  // The failure is recorded as an instant event. The log line prints the handle in decimal, as
  // StrCat formats the uint64_t.
  EXPECT_THAT(handlers.recorder.InstantEvents(), ElementsAre(kFailure));
  EXPECT_TRUE(log.Contains(absl::StrCat(
      "Result of SetForegroundWindow: 0 for process with handle ", unknown)));

  // A window of the table: success, 20014, and it is in the foreground.
  HWND window = platform_win32::AddWindow(L"Installer");
  // The handle travels as the integer value of the HWND.
  const uint64_t value = reinterpret_cast<uintptr_t>(window);
  service::Datagram present;
  present.mutable_allow_foreground_window_request()->set_window_handle(value);
  handlers.Run(present);
  EXPECT_THAT(handlers.recorder.InstantEvents(),
              ElementsAre(kFailure, kSuccess));
  EXPECT_EQ(platform_win32::GetForegroundWindowForTesting(), window);
  EXPECT_TRUE(log.Contains(absl::StrCat(
      "Result of SetForegroundWindow: 1 for process with handle ", value)));
  // Removes the window so it does not stay in the table for later tests.
  platform_win32::RemoveWindow(window);
}

// Canary tokens in a local state, a user state, an install request and a
// device info never reach any log line, whatever the severity.
TEST(RequestHandlersTest, CanaryTokensNeverReachTheLog) {
  // Raises verbosity to 3 so that VLOG lines are captured and scanned too. The previous level is
  // restored before the checks.
  const int previous = klog::SetGlobalVLogLevel(3);
  LogCapture log;
  {
    Handlers handlers;
    service::Datagram local = FullLocalState();
    auto* state =
        local.mutable_sync_local_state_request()->mutable_local_state();
    state->mutable_selvane_device_info()->set_kestrune_consistency_token(
        "CANARY-consistency-1");
    state->mutable_local_experiment_info()->set_server_trigger_token(
        "CANARY-trigger-1");
    service::Datagram user;
    user.mutable_user_state_update()->set_access_token("CANARY-access-1");

    // Through a real channel, so its own log lines are captured too.
    PipePeer peer;
    auto channel =
        std::make_unique<IpcHandler>(peer.client_read(), peer.client_write());
    for (auto& [request_case, handler] : handlers.All()) {
      channel->RegisterRequestHandler(request_case, handler);
    }
    channel->Start();
    ASSERT_TRUE(peer.ReadSyncWord());
    ASSERT_TRUE(peer.WriteSyncWord());
    local.set_request_id("1");
    user.set_request_id("2");
    ASSERT_TRUE(peer.WriteFrame(local));
    ASSERT_TRUE(peer.WriteFrame(user));
    // One answer per request is read before the channel is reset.
    ASSERT_TRUE(peer.ReadFrame().has_value());
    ASSERT_TRUE(peer.ReadFrame().has_value());
    channel.reset();
    // The tokens did arrive, so their absence from the log cannot come from the requests being
    // dropped.
    EXPECT_EQ(handlers.credentials->GetAccessToken(), "CANARY-access-1");
    EXPECT_EQ(handlers.server_token.GetHeader().second, "CANARY-trigger-1");

    // An install request from the page, through the bridge's parser.
    DesktopRequestHandler desktop;
    desktop.RegisterHandler(client::DesktopRequest::kInstallGameRequest,
                            [](const client::DesktopRequest&) {});
    client::DesktopRequest install;
    install.mutable_install_game_request()->set_package_name("g");
    install.mutable_install_game_request()->set_acquisition_token(
        "CANARY-acquisition-1");
    auto text = apps::jspb::DefaultJspbFormat().Serialize(install);
    ASSERT_TRUE(text.ok());
    CefRefPtr<Page> answer = new Page();
    // The desktop handler parses this text with query id 5 and persistent set to false. The line
    // that logs the install request is one of the lines scanned.
    EXPECT_TRUE(
        desktop.OnQuery(nullptr, nullptr, 5, *text, false, answer.get()));

    // A device info straight into the context.
    client::SelvaneDeviceInfo device;
    device.set_device_id("x1");
    device.set_kestrune_consistency_token("CANARY-device-1");
    handlers.context.SetSelvaneDeviceInfo(device);
  }
  klog::SetGlobalVLogLevel(previous);
  // Guards against a capture that recorded almost nothing and would pass the scan trivially.
  EXPECT_GT(log.Lines().size(), 10u);
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find("CANARY"), std::string::npos) << line.text;
  }
  // "CANARY-acquisition-1" is 20 characters, so the parser logs it only as its length, "[20
  // bytes]".
  EXPECT_TRUE(log.AnyLineContains("acquisition_token: [20 bytes]"));
}

}  // namespace
}  // namespace kestrune::desktop
