// The browser application in-process: the engine's driver plays the page
// (with RenderApp as each renderer's application) and a service peer sits on
// real pipes behind the channel.
#include "client/browser_app.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "apps/jspb/jspb_format.h"
#include "client/auth/credentials_manager_impl.h"
#include "client/cef_wrapper.h"
#include "client/common/system/default_win32_api.h"
#include "client/common/system/system_health_win.h"
#include "client/common/testing/log_capture.h"
#include "client/i18n/i18n.h"
#include "client/ipc/testing/channel_test_support.h"
#include "client/render_app.h"
#include "client/testing/child_processes.h"
#include "client/windows_os_window_manager.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "metricsrecorder/metrics_recorder.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_seam.h"
#include "platform/win32/testing/shell_hook.h"
#include "platform/win32/testing/temp_registry.h"
#include "platform/win32/window.h"
#include "testing/test_waits.h"

namespace kestrune::desktop {
namespace {

namespace client_v1 = ::orrendel::kestrune::client::v1;
namespace service_v1 = ::orrendel::kestrune::service::v1;
using platform_cef::CefTestDriver;
using process_testing::ReadFile;

constexpr char kHome[] = "https://orrendel.vexlor.example/vexlororrendelfe/";

// Serializes a message in the default JSPB format, the text form the page's "v1Query" messages
// carry. A serialization failure is recorded as a test failure, and an empty string is returned so
// the caller still has a value to send or compare.
std::string Jspb(const google::protobuf::Message& message) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : "";
}

// Parses protobuf text format into a new T. A parse error is recorded as a failure that names the
// offending text, and the message is returned as the parser left it, so a bad case fails visibly
// instead of aborting the loop it sits in.
template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// The client's probe, noting on which CEF thread each snapshot is taken and
// what it gave.
class ThreadNotingHealth : public SystemHealth {
 public:
  // One snapshot taken through the wrapper: the two thread flags at the moment of the call, and
  // the snapshot the wrapped probe produced.
  struct Call {
    bool on_file_thread;
    bool on_ui_thread;
    client_v1::SnapshotMemoryResponse snapshot;
  };
  // Wraps the real probe; every snapshot is delegated to it, and this class only records where and
  // what.
  explicit ThreadNotingHealth(CefRefPtr<SystemHealth> probe)
      : probe_(std::move(probe)) {}

  // The thread flags are read on the calling thread before the real probe runs. The record is
  // appended under the mutex because the call can come from a CEF worker thread while the test
  // reads Calls() on the UI thread. The caller receives the same snapshot that was recorded, so a
  // test can compare the page's answer with it exactly.
  client_v1::SnapshotMemoryResponse SnapshotMemory() override {
    Call call = {CefCurrentlyOn(TID_FILE_USER_BLOCKING), CefCurrentlyOn(TID_UI),
                 probe_->SnapshotMemory()};
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    return call.snapshot;
  }
  // Returns a copy taken under the lock, so the caller can inspect it while further snapshots keep
  // appending.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  CefRefPtr<SystemHealth> probe_;
  // Mutable so that the const Calls() can still lock it.
  mutable std::mutex mutex_;
  std::vector<Call> calls_;

  // CEF reference counting, which lets the object be held in CefRefPtr and passed to BrowserApp as
  // its health probe.
  IMPLEMENT_REFCOUNTING(ThreadNotingHealth);
};

class BrowserAppTest : public ::testing::Test {
 protected:
  // Builds the application on real collaborators, starts the engine with it, connects the channel
  // to the peer, and opens one page on the home URL. The order matters because each step uses what
  // the earlier ones set up.
  void SetUp() override {
    i18n::Initialize("");
    ASSERT_TRUE(registry_.ok());
    // The home URL and the raw pointer are taken before the std::move below leaves `urls` empty.
    // urls_ stays valid only as long as the application owns the object.
    auto urls = std::make_unique<FrontendUrls>("");
    home_ = urls->GetHomeUrl();
    urls_ = urls.get();
    window_manager_ = new WindowsOsWindowManager(
        std::make_unique<CefWrapper>(), std::make_unique<DefaultWin32Api>());
    health_ = new ThreadNotingHealth(
        new SystemHealthWin(std::make_unique<DefaultWin32Api>()));
    // The clock callback reads steady_now_, so the time the application sees, which the log pacing
    // test relies on, advances only when a test writes it.
    app_ = new BrowserApp(new CredentialsManagerImpl(), window_manager_,
                          &recorder_, std::move(urls), health_,
                          [this] { return steady_now_.load(); });
    // The application is handed to CefInitialize so the engine calls it for command-line
    // processing and child process launches.
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), app_, nullptr));
    // The client handler exists before the channel does.
    ASSERT_NE(SimpleHandler::GetInstance(), nullptr);
    driver_ = std::make_unique<CefTestDriver>();
    driver_->SetRendererApp([] { return new RenderApp(); });
    // Every fetch of the home URL is answered by the driver with status 200 and a minimal body, so
    // the page loads without a network.
    driver_->SetResponse(home_, 200, "<p>");
    // The channel gets the client ends of the peer's pipes; the peer keeps the service's ends and
    // plays the service in the tests.
    channel_ = std::make_unique<ipc::IpcHandler>(peer_.client_read(),
                                                 peer_.client_write());
    // Attached before Start so the application already has the channel when the first frame is
    // handled.
    app_->SetIpcHandler(channel_.get());
    channel_->Start();
    // Handshake: the peer first reads the channel's sync word and then sends its own. Frames are
    // exchanged only after both steps succeed.
    ASSERT_TRUE(peer_.ReadSyncWord());
    ASSERT_TRUE(peer_.WriteSyncWord());
    // Created only once the channel is connected, so the page's first queries can already be
    // forwarded to the service.
    browser_ = driver_->CreateBrowser(SimpleHandler::GetInstance(), home_);
    // Drains the engine until the page has loaded and its renderer has been launched; the
    // command-line test reads that renderer's launch.
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  // Undoes SetUp. The test's shell hook is removed, references to engine objects are dropped
  // before CefShutdown, and the application is told of shutdown first, which is when pending log
  // counts are written (see the pacing test). The channel, driver and application go last.
  void TearDown() override {
    platform_win32::SetShellExecuteHookForTesting(nullptr);
    browser_ = nullptr;
    window_manager_ = nullptr;
    app_->OnBeforeShutdown();
    CefShutdown();
    channel_.reset();
    driver_.reset();
    app_ = nullptr;
    i18n::Deinitialize();
  }

  // Sends the request from the page's renderer as a "v1Query" message in JSPB, drains the engine,
  // and returns what the driver recorded for the query: whether a handler was called, its success
  // payloads, and any failure code and text.
  CefTestDriver::QueryState Ask(const client_v1::DesktopRequest& request) {
    const int query = driver_->Query(browser_, "v1Query", Jspb(request), false);
    EXPECT_TRUE(driver_->RunUntilIdle());
    return driver_->GetQuery(query);
  }

  // Runs the UI thread until `done` holds (the channel's inbox thread posts
  // to it).
  bool RunUntil(const std::function<bool()>& done) {
    // Polls because the inbox thread can post at any moment. Each round drains the engine, tests
    // `done`, then sleeps 2 ms, and the loop returns false once the shared hang timeout has
    // passed.
    const absl::Time give_up =
        absl::Now() + ::orrendel::kestrune::testing::kHangTimeout;
    while (absl::Now() < give_up) {
      EXPECT_TRUE(driver_->RunUntilIdle());
      if (done()) return true;
      absl::SleepFor(absl::Milliseconds(2));
    }
    return false;
  }
  // Sends the service's request and waits for its one empty answer.
  void FromService(const std::string& text) {
    // The text carries no id. Each call adds a fresh one ("s-1", "s-2", and so on) so the answer
    // can be matched to it.
    service_v1::Datagram request = Parse<service_v1::Datagram>(text);
    request.set_request_id("s-" + std::to_string(++service_ids_));
    ASSERT_TRUE(peer_.WriteFrame(request));
    // Blocks for the client's next frame. The helper assumes the answer is the first frame the
    // client writes after the request; frames the client sends later are left for the caller to
    // read.
    std::optional<service_v1::Datagram> answer = peer_.ReadFrame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->response_to(), request.request_id());
    EXPECT_TRUE(answer->has_empty_response());
  }
  // Empty when the window manager reports no URL, for example before the client's window has
  // navigated anywhere.
  std::string CurrentUrl() {
    return window_manager_->GetCurrentUrl().value_or("");
  }

  // The application's steady clock: it moves only when a test moves it.
  std::atomic<std::chrono::steady_clock::time_point> steady_now_{
      std::chrono::steady_clock::now()};
  // Checked in SetUp; no test runs if it could not be set up.
  platform_win32::TempRegistry registry_{"browser_app_test"};
  // Handed to the application by pointer. It is declared before app_, so it is destroyed after
  // app_.
  orrendel::metricsrecorder::NullRecorder<
      wireless_selvane_kestrune::RecordDetails>
      recorder_;
  // Non-owning pointer into the FrontendUrls that app_ owns; tests use it to build the sign-in
  // URLs they expect.
  const FrontendUrls* urls_ = nullptr;
  CefRefPtr<WindowManager> window_manager_;
  CefRefPtr<ThreadNotingHealth> health_;
  // Counter behind the ids FromService gives its requests; it starts at 0, so the first id is
  // "s-1".
  int service_ids_ = 0;
  std::string home_;
  CefRefPtr<BrowserApp> app_;
  std::unique_ptr<CefTestDriver> driver_;
  // Declared before channel_, so the pipe ends it owns outlive the channel that reads and writes
  // them.
  ipc::PipePeer peer_;
  std::unique_ptr<ipc::IpcHandler> channel_;
  CefRefPtr<CefBrowser> browser_;
};

// One page request and what must follow from it: the frame the service receives, and whether
// foreground rights are granted.
struct PageCase {
  const char* page;     // DesktopRequest, text format.
  const char* service;  // Datagram without its id; empty: nothing is sent.
  bool foreground;      // AllowSetForegroundWindow before the send.
};

TEST_F(BrowserAppTest, EveryPageCaseSendsItsServiceRequest) {
  // Each page request beside the Datagram the client must send for it. Some fields are renamed or
  // reshaped on the way: zelk_version_code 7 becomes qvt_version_code 7, and an empty
  // install_volume_id becomes an empty volume_id message. An install always gains an empty
  // corvath_metadata, is_corvath_game is dropped, and logout becomes remove_account_request
  // without its continue_url. Launch_settings is forwarded only when a setting is given.
  const PageCase
      cases[] =
          {
              {R"pb(install_game_request {
                      package_name: "g"
                      download_url: "u"
                      platform: PLATFORM_PC
                      zelk_version_code: 7
                      zelk_version_name: "v7"
                      install_volume_id: ""
                      package_type: PACKAGE_TYPE_PC_PMI
                    })pb",
               R"pb(install_game_request {
                      package_name: "g"
                      download_url: "u"
                      platform: PLATFORM_PC
                      corvath_metadata {}
                      qvt_version_code: 7
                      qvt_version_name: "v7"
                      volume_id {}
                      package_type: PACKAGE_TYPE_PC_PMI
                    })pb",
               true},
              {R"pb(install_game_request { package_name: "g" })pb",
               R"pb(install_game_request {
                      package_name: "g"
                      corvath_metadata {}
                    })pb",
               false},
              {R"pb(launch_game_request {
                      package_name: "g"
                      platform: PLATFORM_SELVANE
                    })pb",
               R"pb(launch_game_request {
                      package_name: "g"
                      platform: PLATFORM_SELVANE
                    })pb",
               true},
              {R"pb(login_request {})pb", R"pb(fst_login_request {})pb", true},
              {R"pb(logout_request { continue_url: "x" })pb",
               R"pb(remove_account_request {})pb", false},
              {R"pb(change_user_settings_request {})pb",
               R"pb(change_user_settings_request {})pb", false},
              {R"pb(uninstall_game_request {
                      package_name: "g"
                      is_corvath_game: true
                    })pb",
               R"pb(uninstall_game_request { package_name: "g" })pb", true},
              {R"pb(uninstall_game_request { package_name: "g" })pb",
               R"pb(uninstall_game_request { package_name: "g" })pb", false},
              {R"pb(complete_onboarding_request {})pb",
               R"pb(complete_onboarding_request {})pb", false},
              {R"pb(restart_client_request {})pb",
               R"pb(restart_client_request {})pb", false},
              {R"pb(cancel_install_request {
                      package_name: "g"
                      platform: PLATFORM_PC
                    })pb",
               R"pb(cancel_install_request {
                      package_name: "g"
                      platform: PLATFORM_PC
                    })pb",
               false},
              {R"pb(show_dev_tools_request {})pb", "", false},
              {R"pb(show_component_license_request {})pb", "", false},
              {R"pb(show_built_in_page_request {})pb", "", false},
              {R"pb(launch_feedback_request {
                      post_game_survey_feedback {
                        session_id: "s"
                        package_name: "p"
                      }
                    })pb",
               R"pb(launch_feedback_request {
                      post_game_survey_session_id: "s"
                      post_game_survey_package_name: "p"
                    })pb",
               true},
              {R"pb(launch_feedback_request {})pb",
               R"pb(launch_feedback_request {})pb", true},
              {R"pb(launch_advanced_settings_request {})pb",
               R"pb(launch_advanced_settings_request {})pb", true},
              {R"pb(update_game_request { package_name: "g" })pb",
               R"pb(update_game_request { package_name: "g" })pb", false},
              {R"pb(confirm_account_switch_request { confirmed: true })pb",
               R"pb(confirm_account_switch_request { confirmed: true })pb",
               false},
              {R"pb(reset_purchase_auth_settings_request {})pb",
               R"pb(reset_purchase_auth_settings_request {})pb", false},
              {R"pb(reset_ad_id_request {})pb", R"pb(reset_ad_id_request {})pb",
               false},
              {R"pb(configure_hypervisor_request {
                      details_page_package_name: "d"
                    })pb",
               R"pb(configure_hypervisor_request {
                      details_page_package_name: "d"
                    })pb",
               false},
              {R"pb(launch_settings_request { setting: AD_SETTING })pb",
               R"pb(launch_settings_request { setting: AD_SETTING })pb", true},
              {R"pb(launch_settings_request {})pb", "", false},
              {R"pb(show_about_box_request {})pb",
               R"pb(show_about_box_request {})pb", false},
              {R"pb(create_shortcuts_request {
                      package_name: "g"
                      title: "t"
                      shortcut_type: SHORTCUT_TYPE_DESKTOP
                      shortcut_type: SHORTCUT_TYPE_START_MENU
                    })pb",
               R"pb(create_shortcuts_request {
                      package_name: "g"
                      title: "t"
                      shortcut_type: SHORTCUT_TYPE_DESKTOP
                      shortcut_type: SHORTCUT_TYPE_START_MENU
                    })pb",
               false},
              {R"pb(set_continuation_deep_link_request {
                      continuation_deep_link: "l"
                    })pb",
               R"pb(set_continuation_deep_link_request {
                      continuation_deep_link: "l"
                    })pb",
               false},
              {R"pb(change_notification_settings_request {})pb",
               R"pb(change_notification_settings_request {})pb", false},
              {R"pb(refresh_windows_notification_setting_request {})pb",
               R"pb(refresh_windows_notification_setting_request {})pb", false},
              {R"pb(switch_instance_request { instance_id: "i" })pb",
               R"pb(switch_instance_request { instance_id: "i" })pb", false},
              {R"pb(update_profile_info_request {
                      instance_id: "i"
                      gamer_tag: "g"
                      avatar_image_url: "a"
                    })pb",
               R"pb(update_profile_info_request {
                      instance_id: "i"
                      gamer_tag: "g"
                      avatar_image_url: "a"
                    })pb",
               false},
              {R"pb(get_install_location_info_request {})pb",
               R"pb(get_install_location_info_request {})pb", false},
          };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.page);
    // Measured before each case, so only the growth caused by this one request is counted.
    const size_t allowed_before =
        platform_win32::GetAllowedForegroundProcessesForTesting().size();
    const CefTestDriver::QueryState state =
        Ask(Parse<client_v1::DesktopRequest>(c.page));
    EXPECT_TRUE(state.called);
    // Every page request, forwarded or not, is answered with exactly one empty success and no
    // failure.
    EXPECT_EQ(state.successes, std::vector<std::string>{""});
    EXPECT_FALSE(state.failure.has_value());
    // An empty service text marks a request the client handles on its own.
    if (*c.service == '\0') {
      EXPECT_TRUE(peer_.NothingArrives());
    } else {
      std::optional<service_v1::Datagram> sent = peer_.ReadFrame();
      ASSERT_TRUE(sent.has_value());
      // The id is chosen by the client, so it is only checked for presence and then cleared; the
      // expected message has no id.
      EXPECT_FALSE(sent->request_id().empty());
      sent->clear_request_id();
      const auto expected = Parse<service_v1::Datagram>(c.service);
      EXPECT_TRUE(
          google::protobuf::util::MessageDifferencer::Equals(*sent, expected))
          << sent->ShortDebugString();
    }
    const std::vector<DWORD> allowed =
        platform_win32::GetAllowedForegroundProcessesForTesting();
    // Requests that hand focus to another process grant foreground rights exactly once, to any
    // process (ASFW_ANY). The other requests grant none.
    ASSERT_EQ(allowed.size(), allowed_before + (c.foreground ? 1 : 0));
    if (c.foreground) {
      EXPECT_EQ(allowed.back(), ASFW_ANY);
    }
  }
}

TEST_F(BrowserAppTest, AcceptTosHasNoCallback) {
  // accept_tos gets neither a success nor a failure of its own: the driver reports the query as
  // cancelled with code -1, and no frame reaches the service.
  const CefTestDriver::QueryState state =
      Ask(Parse<client_v1::DesktopRequest>("accept_tos_request {}"));
  ASSERT_TRUE(state.failure.has_value());
  EXPECT_EQ(state.failure->first, -1);
  EXPECT_EQ(state.failure->second, "The query has been canceled");
  EXPECT_TRUE(peer_.NothingArrives());
}

TEST_F(BrowserAppTest, UserInteractionAndPurchaseCarryWindowFacts) {
  // A user interaction becomes a desktop_client_state frame that carries a positive activity
  // timestamp and a window entry, even before any window exists.
  Ask(Parse<client_v1::DesktopRequest>("user_interaction_request {}"));
  std::optional<service_v1::Datagram> state = peer_.ReadFrame();
  ASSERT_TRUE(state.has_value());
  EXPECT_GT(state->desktop_client_state().last_user_activity_timestamp_ms(), 0);
  EXPECT_TRUE(state->desktop_client_state().has_window());

  // Every field of the purchase request, including the numeric item_type and both acquisition
  // messages, is expected unchanged in the frame sent to the service.
  Ask(Parse<client_v1::DesktopRequest>(
      R"pb(launch_purchase_request {
             item_id: "i"
             offer_id: "o"
             item_type: 3
             points_acquisition_information {}
             selvane_emulator_acquisition_information { selvane_device_id: "d" }
           })pb"));
  std::optional<service_v1::Datagram> purchase = peer_.ReadFrame();
  ASSERT_TRUE(purchase.has_value());
  const auto& sent = purchase->launch_purchase_request();
  EXPECT_EQ(sent.item_id(), "i");
  EXPECT_EQ(sent.offer_id(), "o");
  EXPECT_EQ(sent.item_type(), 3);
  EXPECT_TRUE(sent.has_points_acquisition_information());
  EXPECT_EQ(sent.selvane_emulator_acquisition_information().selvane_device_id(),
            "d");
}

// What the service learns of the client's window from the page's user
// interaction: only its visibility, which never says hidden.
TEST_F(BrowserAppTest, UserInteractionReportsTheWindowsVisibility) {
  // Brackets the query with wall-clock readings so the reported activity timestamp must fall
  // between them. The timestamp is then cleared so the rest of the state can be compared exactly.
  // An empty state is returned, after a failure, when no such frame came.
  const auto ask = [&]() -> service_v1::DesktopClientState {
    const int64_t before = absl::ToUnixMillis(absl::Now());
    const CefTestDriver::QueryState state =
        Ask(Parse<client_v1::DesktopRequest>("user_interaction_request {}"));
    const int64_t after = absl::ToUnixMillis(absl::Now());
    EXPECT_EQ(state.successes, std::vector<std::string>{""});
    std::optional<service_v1::Datagram> sent = peer_.ReadFrame();
    if (!sent.has_value() || !sent->has_desktop_client_state()) {
      ADD_FAILURE() << "no desktop_client_state sent";
      return {};
    }
    service_v1::DesktopClientState client_state = sent->desktop_client_state();
    EXPECT_GE(client_state.last_user_activity_timestamp_ms(), before);
    EXPECT_LE(client_state.last_user_activity_timestamp_ms(), after);
    client_state.clear_last_user_activity_timestamp_ms();
    return client_state;
  };
  // Compares the whole remaining state with the expected text, printing what was sent if they
  // differ.
  const auto expect = [&](const char* text) {
    SCOPED_TRACE(text);
    const service_v1::DesktopClientState sent = ask();
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(
        sent, Parse<service_v1::DesktopClientState>(text)))
        << sent.ShortDebugString();
  };
  // Before the client's window exists: a window state with nothing in it.
  expect("window {}");

  // Navigating creates the client's window; the driver must then hold exactly one window, which
  // the steps below act on.
  app_->NavigateTo(home_);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Windows().size(), 1u);
  CefRefPtr<CefWindow> window = driver_->Windows().front();
  expect("window { visibility: NORMAL }");

  // The steps run in order, each starting from the window state the previous one left. Maximized
  // still reports NORMAL, minimizing from maximized reports MINIMIZED, a window hidden through
  // Hide() still reports NORMAL, and after closing the window entry is empty again, as it was
  // before the window existed.
  const struct {
    const char* name;
    std::function<bool()> act;
    const char* sent;
  } cases[] = {
      {"minimized", [&] { return driver_->UserMinimize(window); },
       "window { visibility: MINIMIZED }"},
      {"restored", [&] { return driver_->UserRestore(window); },
       "window { visibility: NORMAL }"},
      {"maximized", [&] { return driver_->UserMaximize(window); },
       "window { visibility: NORMAL }"},
      {"maximized, then minimized",
       [&] { return driver_->UserMinimize(window); },
       "window { visibility: MINIMIZED }"},
      {"restored again", [&] { return driver_->UserRestore(window); },
       "window { visibility: NORMAL }"},
      {"hidden",
       [&] {
         window->Hide();
         return !window->IsVisible();
       },
       "window { visibility: NORMAL }"},
      {"shown again",
       [&] {
         window->Show();
         return window->IsVisible();
       },
       "window { visibility: NORMAL }"},
      {"closed", [&] { return driver_->UserClose(window); }, "window {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // act returns whether the action took effect, so a step that did nothing stops the test before
    // a misleading comparison is made.
    ASSERT_TRUE(c.act());
    ASSERT_TRUE(driver_->RunUntilIdle());
    expect(c.sent);
  }
}

TEST_F(BrowserAppTest, SnapshotAnsweredWithJspbText) {
  // Answered inside the client, without the service: the single success payload is the memory
  // snapshot as JSPB text.
  const CefTestDriver::QueryState state =
      Ask(Parse<client_v1::DesktopRequest>("snapshot_memory_request {}"));
  ASSERT_EQ(state.successes.size(), 1u);
  client_v1::SnapshotMemoryResponse snapshot;
  ASSERT_TRUE(
      apps::jspb::DefaultJspbFormat().Parse(state.successes[0], &snapshot))
      << state.successes[0];
  // The real Windows probe must report some total system memory and at least one process.
  EXPECT_GT(snapshot.total_system_memory_bytes(), 0);
  ASSERT_GE(snapshot.process_snapshot_size(), 1);
  EXPECT_TRUE(peer_.NothingArrives());
  // Taken once, on the thread for blocking file work, off the UI thread;
  // the page gets exactly that snapshot.
  const std::vector<ThreadNotingHealth::Call> calls = health_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].on_file_thread);
  EXPECT_FALSE(calls[0].on_ui_thread);
  EXPECT_EQ(state.successes[0], Jspb(calls[0].snapshot));
}

TEST_F(BrowserAppTest, ServiceRequestsAreAnsweredOnce) {
  // A service request gets exactly one answer, which echoes its id in response_to.
  // sign_in_finishing makes the client send nothing else, so no further frame follows.
  service_v1::Datagram request;
  request.set_request_id("s-1");
  request.mutable_client_navigate_request()->mutable_sign_in_finishing();
  ASSERT_TRUE(peer_.WriteFrame(request));
  std::optional<service_v1::Datagram> answer = peer_.ReadFrame();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->response_to(), "s-1");
  EXPECT_TRUE(answer->has_empty_response());
  EXPECT_TRUE(peer_.NothingArrives());
}

TEST_F(BrowserAppTest, NavigationDestinations) {
  // The expected fetches come from the same FrontendUrls the application uses, so the test does
  // not hard-code them. The reauth form is built from the same URL and flag the case sends.
  const std::string sign_in = urls_->GetSignInUrl("", false);
  const std::string reauth = urls_->GetSignInUrl("https://a.example/", true);
  // What the window shows: the data URL of a built page, or the last URL
  // that reached the network (an unknown page then fails to the error page).
  struct Case {
    const char* request;
    std::function<bool(const std::string& current, const std::string& fetched)>
        shown;
  } cases[] = {
      {"client_navigate_request { home_page {} }",
       [&](const std::string& current, const std::string&) {
         return current == home_;
       }},
      {R"pb(client_navigate_request { error_page { error_code: "E-7" } })pb",
       [](const std::string& current, const std::string&) {
         return absl::StartsWith(current, "data:text/html");
       }},
      {"client_navigate_request { sign_in {} }",
       [&](const std::string&, const std::string& fetched) {
         return fetched == sign_in;
       }},
      {R"pb(client_navigate_request {
              sign_in_opening_browser {
                url: "https://a.example/"
                is_reauth: true
              }
            })pb",
       [&](const std::string&, const std::string& fetched) {
         return fetched == reauth;
       }},
      {R"pb(client_navigate_request { deep_link { url: "/game/1" } })pb",
       [&](const std::string&, const std::string& fetched) {
         // The deep link path travels percent-encoded in the continue parameter: "/game/1" becomes
         // %2Fgame%2F1.
         return absl::StrContains(
             fetched, "/vexlororrendelfe/deeplink?continue=%2Fgame%2F1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Sent as the service would send it. FromService also checks that the client answers the
    // request with an empty response before the page is checked.
    FromService(c.request);
    std::string fetched;
    EXPECT_TRUE(RunUntil([&] {
      // The last URL the driver fetched, or empty if none. Cases whose page is built locally or
      // already loaded are checked by the current URL instead.
      const auto log = driver_->NetworkLog();
      fetched = log.empty() ? "" : log.back().url;
      return c.shown(CurrentUrl(), fetched);
    })) << CurrentUrl()
        << " / " << fetched;
    // Brought to the front after it was shown.
    EXPECT_NE(platform_win32::GetForegroundWindowForTesting(), nullptr);
  }
}

TEST_F(BrowserAppTest, DeepLinkIsPushedOnceTheFrontEndIsLoaded) {
  // The home page is loaded first so that a front end is present to receive the deep link.
  FromService("client_navigate_request { home_page {} }");
  ASSERT_TRUE(RunUntil([&] { return CurrentUrl() == home_; }));
  // With onboarding marked done and the front end loaded, a deep link must be pushed into the page
  // instead of causing a navigation.
  app_->client_context()->SetOnboardingRequired(false);
  // Counted here so that any fetch caused by the deep link would show up as growth.
  const size_t fetched_before = driver_->NetworkLog().size();
  testing::LogCapture log;
  FromService(
      R"pb(client_navigate_request { deep_link { url: "/game/2" } })pb");
  EXPECT_TRUE(RunUntil([&] {
    return log.Has(absl::LogSeverity::kInfo, "Sent open deep link request");
  }));
  // The URL stays on home and no new fetch happens: the link went to the page, not to the network.
  EXPECT_EQ(CurrentUrl(), home_);
  EXPECT_EQ(driver_->NetworkLog().size(), fetched_before);
}

TEST_F(BrowserAppTest, SurveyAndPurchaseArePushedToThePage) {
  testing::LogCapture log;
  // Built in code: the metadata map is not written in text form.
  service_v1::Datagram survey;
  survey.set_request_id("survey-1");
  survey.mutable_open_post_game_survey_request()->set_package_name("p");
  (*survey.mutable_open_post_game_survey_request()
        ->mutable_product_metadata())["k"] = "v";
  ASSERT_TRUE(peer_.WriteFrame(survey));
  // Only the id of the answer is checked here, because the request was written directly and not
  // through FromService.
  std::optional<service_v1::Datagram> answer = peer_.ReadFrame();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->response_to(), "survey-1");
  FromService(R"pb(process_purchase_completion_request {
                     item_id: "i"
                     purchase_result: PURCHASE_RESULT_SUCCESS
                   })pb");
  // Both pushes into the page are confirmed only through their log lines, which the capture sees
  // once the UI thread has run them.
  EXPECT_TRUE(RunUntil([&] {
    return log.Has(absl::LogSeverity::kInfo,
                   "Sent open post game survey request") &&
           log.Has(absl::LogSeverity::kInfo,
                   "Sent process purchase completion request");
  }));
}

TEST_F(BrowserAppTest, CommandLineSwitchesAndChildProcesses) {
  // The line already holds one of the switches the application adds, to show that an existing
  // switch is not skipped.
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->AppendSwitch("disable-extensions");
  app_->OnBeforeCommandLineProcessing("renderer", line);
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::string> args;
  // argv begins with the empty program name. The original switch is followed by the four the
  // application appends, so disable-extensions appears twice.
  for (const CefString& arg : argv) args.push_back(arg.ToString());
  // Added whatever the process type, also when already present.
  EXPECT_EQ(args, (std::vector<std::string>{
                      "", "--disable-extensions", "--force-dark-mode",
                      "--disable-extensions", "--disable-plugins",
                      "--disable-pdf-extension"}));
  // The renderer of the page opened in SetUp was launched through the
  // application.
  ASSERT_FALSE(driver_->ChildCommandLines().empty());
  EXPECT_TRUE(
      absl::StrContains(driver_->ChildCommandLines()[0], "--type=renderer"));
}

// Runs as a child of ChildProcessesGetTheFaultbaySwitches, with the
// switches its case needs on its own command line: opens a second page and
// writes the argv of the renderer launched for it, then the command lines
// the launch was logged with, each as a line of argv elements.
TEST_F(BrowserAppTest, ChildProcessProbe) {
  // Unset in an ordinary run, so the probe skips itself unless a parent test started it.
  const char* out = getenv("KS_PROBE_OUT");
  if (out == nullptr) GTEST_SKIP() << "runs as a child of another test";
  // Counted before the second page opens, so exactly one new entry must belong to the renderer
  // launched for it.
  const size_t launched = driver_->ChildCommandLines().size();
  // Capture starts here, so only the log lines of this launch are gathered.
  testing::LogCapture log;
  CefRefPtr<CefBrowser> second =
      driver_->CreateBrowser(SimpleHandler::GetInstance(), home_);
  ASSERT_TRUE(driver_->RunUntilIdle());
  const std::vector<std::string> children = driver_->ChildCommandLines();
  ASSERT_EQ(children.size(), launched + 1);
  // The first output line is the renderer's actual command line. The lines after it are the logged
  // launch lines with the prefix stripped.
  std::vector<std::string> lines = {children.back()};
  const std::string prefix = "OnBeforeChildProcessLaunch: ";
  for (const std::string& text : log.TextsStartingWith(prefix)) {
    lines.push_back(text.substr(prefix.size()));
  }
  // Truncated so a rerun never leaves stale lines behind for the parent to compare.
  std::ofstream file(out, std::ios::trunc);
  for (const std::string& line : lines) {
    CefRefPtr<CefCommandLine> parsed = CefCommandLine::CreateCommandLine();
    // Each line is re-parsed into argv and written as elements joined by " | ", the form the
    // parent's expectations use.
    parsed->InitFromString(line);
    std::vector<CefString> argv;
    parsed->GetArgv(argv);
    std::vector<std::string> elements;
    for (const CefString& element : argv)
      elements.push_back(element.ToString());
    file << absl::StrJoin(elements, " | ") << "\n";
  }
}

TEST(BrowserAppChildProcessTest, ChildProcessesGetTheFaultbaySwitches) {
  // Runs this same test program again, once per case. All the children are spawned before any is
  // waited on, and each is then checked in case order.
  const std::string program = process_testing::ProgramPath();
  ASSERT_FALSE(program.empty());
  process_testing::TempDir temp;
  ASSERT_TRUE(temp.Create("browser_app_children"));
  const std::string& dir = temp.path();
  const struct {
    // Only the faultbay_ksv_session and faultbay_channel switches reach the renderer, always in
    // that order whatever their order on the browser's line. For example, "--faultbay_channel=beta
    // --faultbay_ksv_session=ks-1" yields "ks-1" then "beta", and "--faultbay_other=x" is dropped.
    std::vector<std::string> switches;  // The browser process's.
    bool reporting;
    std::string renderer;  // The launched renderer's argv after the program.
  } cases[] = {
      {{"--faultbay_ksv_session=ks-1", "--faultbay_channel=beta"},
       false,
       "--type=renderer | --faultbay_ksv_session=ks-1 | "
       "--faultbay_channel=beta"},
      {{"--faultbay_channel=beta", "--faultbay_ksv_session=ks-1"},
       true,
       "--type=renderer | --faultbay_ksv_session=ks-1 | "
       "--faultbay_channel=beta"},
      {{"--faultbay_channel=stable"},
       true,
       "--type=renderer | --faultbay_channel=stable"},
      {{"--faultbay_ksv_session=ks-2", "--faultbay_other=x"},
       false,
       "--type=renderer | --faultbay_ksv_session=ks-2"},
      {{}, true, "--type=renderer"},
  };
  // Ended before the folder is removed.
  process_testing::ChildProcesses children;
  std::vector<pid_t> pids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case gets its own output file. A crash-keys file is named only for reporting cases, so
    // it can be checked that it is never written.
    std::vector<std::string> env = {
        absl::StrCat("KS_PROBE_OUT=", dir, "/out", i)};
    if (cases[i].reporting) {
      env.push_back(absl::StrCat("KS_CRASH_KEYS_FILE=", dir, "/keys", i));
    }
    // The rest of the parent's environment, without the two variables, so a value inherited from
    // the parent cannot change a child's case.
    for (std::string& entry : process_testing::EnvironmentWithout(
             {"KS_CRASH_KEYS_FILE", "KS_PROBE_OUT"})) {
      env.push_back(std::move(entry));
    }
    process_testing::SpawnOptions options;
    options.program = program;
    // The filter selects only the probe; the case's switches follow it on the child's command
    // line.
    options.args = {"--gtest_filter=BrowserAppTest.ChildProcessProbe"};
    options.args.insert(options.args.end(), cases[i].switches.begin(),
                        cases[i].switches.end());
    options.env = std::move(env);
    // The child's output goes to its own log, which is used for the pass check and for failure
    // messages.
    options.output_file = absl::StrCat(dir, "/log", i);
    pids.push_back(children.Spawn(options));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(absl::StrJoin(cases[i].switches, " "));
    // An infinite wait: the child's own hang timeouts are what bound it.
    const std::optional<int> exit_code =
        children.WaitForExit(pids[i], absl::InfiniteDuration());
    ASSERT_TRUE(exit_code.has_value());
    const std::string log = ReadFile(absl::StrCat(dir, "/log", i));
    ASSERT_EQ(*exit_code, 0) << log;
    // Checked along with the exit code, since a filtered-out or skipped probe could also exit with
    // 0 without this line.
    ASSERT_TRUE(absl::StrContains(log, "[  PASSED  ] 1 test")) << log;
    // The renderer got the switches; the launch was logged with the line as
    // it came, before they were added.
    EXPECT_EQ(ReadFile(absl::StrCat(dir, "/out", i)),
              absl::StrCat(program, " | ", cases[i].renderer, "\n", program,
                           " | --type=renderer\n"));
    // Handing switches on writes no crash keys.
    EXPECT_FALSE(std::filesystem::exists(absl::StrCat(dir, "/keys", i)));
  }
}

TEST_F(BrowserAppTest, ConfirmAccountSwitchIsSentToTheService) {
  // The service's request is answered first (checked inside FromService); the
  // confirm_account_switch request with confirmed set follows as the next frame.
  FromService("client_navigate_request { confirm_account_switch {} }");
  std::optional<service_v1::Datagram> sent = peer_.ReadFrame();
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(sent->confirm_account_switch_request().confirmed());
  // Finishing a sign-in only brings the window to the front.
  FromService("client_navigate_request { sign_in_finishing {} }");
  EXPECT_TRUE(driver_->RunUntilIdle());
  // Nothing was navigated, so the window manager still reports no URL.
  EXPECT_EQ(CurrentUrl(), "");
  EXPECT_TRUE(peer_.NothingArrives());
}

// Every route by which the client sends the service a request, each with
// one answer from the service. Only the empty response is the answer the
// client expects; any other means the two sides disagree on the protocol.
struct AnswerCase {
  std::string name;
  std::string page;     // DesktopRequest text that makes the client send.
  std::string service;  // Or: the service's request that makes it send.
  int sent_case;        // The Datagram request case the client sends.
  std::string answer;   // The service's answer, without ids.
  // Whether the channel must stay connected after this answer.
  bool accepted;
};

// Used by gtest when it prints a parameter, so failure output shows only the case's name.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// One case per route answers with unknown_message_response and must be rejected. Two routes, LogIn
// (a page route) and ServiceConfirmAccountSwitch (a service route), also get a stop_trace answer
// and an answer with no body, both rejected, plus the empty answer, which is accepted.
std::vector<AnswerCase> AnswerCases() {
  using D = service_v1::Datagram;
  struct Route {
    const char* name;
    const char* page;
    const char* service;
    int sent_case;
  };
  // Page routes must send something: launch_settings is given a setting and the guest licence
  // names a component, because without them nothing is forwarded.
  const Route routes[] = {
      {"Install", "install_game_request {}", "", D::kInstallGameRequest},
      {"Launch", "launch_game_request {}", "", D::kLaunchGameRequest},
      {"LogIn", "login_request {}", "", D::kFstLoginRequest},
      {"LogOut", "logout_request {}", "", D::kRemoveAccountRequest},
      {"ChangeUserSettings", "change_user_settings_request {}", "",
       D::kChangeUserSettingsRequest},
      {"Uninstall", "uninstall_game_request {}", "", D::kUninstallGameRequest},
      {"CompleteOnboarding", "complete_onboarding_request {}", "",
       D::kCompleteOnboardingRequest},
      {"RestartClient", "restart_client_request {}", "",
       D::kRestartClientRequest},
      {"CancelInstall", "cancel_install_request {}", "",
       D::kCancelInstallRequest},
      {"GuestLicense",
       "show_component_license_request { license_component: "
       "LICENSE_VEXLOR_ORRENDEL }",
       "", D::kLaunchOssLicensePageRequest},
      {"LaunchFeedback", "launch_feedback_request {}", "",
       D::kLaunchFeedbackRequest},
      {"LaunchAdvancedSettings", "launch_advanced_settings_request {}", "",
       D::kLaunchAdvancedSettingsRequest},
      {"UserInteraction", "user_interaction_request {}", "",
       D::kDesktopClientState},
      {"UpdateGame", "update_game_request {}", "", D::kUpdateGameRequest},
      {"PageConfirmAccountSwitch", "confirm_account_switch_request {}", "",
       D::kConfirmAccountSwitchRequest},
      {"ResetPurchaseAuthSettings", "reset_purchase_auth_settings_request {}",
       "", D::kResetPurchaseAuthSettingsRequest},
      {"ResetAdId", "reset_ad_id_request {}", "", D::kResetAdIdRequest},
      {"ConfigureHypervisor", "configure_hypervisor_request {}", "",
       D::kConfigureHypervisorRequest},
      {"LaunchSettings", "launch_settings_request { setting: AD_SETTING }", "",
       D::kLaunchSettingsRequest},
      {"ShowAboutBox", "show_about_box_request {}", "",
       D::kShowAboutBoxRequest},
      {"CreateShortcuts", "create_shortcuts_request {}", "",
       D::kCreateShortcutsRequest},
      {"SetContinuationDeepLink", "set_continuation_deep_link_request {}", "",
       D::kSetContinuationDeepLinkRequest},
      {"ChangeNotificationSettings", "change_notification_settings_request {}",
       "", D::kChangeNotificationSettingsRequest},
      {"RefreshWindowsNotificationSetting",
       "refresh_windows_notification_setting_request {}", "",
       D::kRefreshWindowsNotificationSettingRequest},
      {"SwitchInstance", "switch_instance_request {}", "",
       D::kSwitchInstanceRequest},
      {"UpdateProfileInfo", "update_profile_info_request {}", "",
       D::kUpdateProfileInfoRequest},
      {"LaunchPurchase", "launch_purchase_request {}", "",
       D::kLaunchPurchaseRequest},
      {"GetInstallLocationInfo", "get_install_location_info_request {}", "",
       D::kGetInstallLocationInfoRequest},
      {"ServiceConfirmAccountSwitch", "",
       "client_navigate_request { confirm_account_switch {} }",
       D::kConfirmAccountSwitchRequest},
  };
  std::vector<AnswerCase> cases;
  for (const Route& route : routes) {
    // Names are built as route plus "_" plus answer, such as "LogIn_UnknownMessage". They become
    // test names, so they must stay unique and use only letters, digits and underscores.
    cases.push_back({absl::StrCat(route.name, "_UnknownMessage"), route.page,
                     route.service, route.sent_case,
                     "unknown_message_response {}", false});
  }
  // The other wrong answers, and the right one, on both kinds of route.
  for (const Route& route : {routes[2], routes[std::size(routes) - 1]}) {
    const std::pair<const char*, const char*> answers[] = {
        {"StopTrace", "stop_trace_response { has_more: true }"},
        {"NoBody", ""},
    };
    for (const auto& [answer_name, answer] : answers) {
      cases.push_back({absl::StrCat(route.name, "_", answer_name), route.page,
                       route.service, route.sent_case, answer, false});
    }
    cases.push_back({absl::StrCat(route.name, "_Empty"), route.page,
                     route.service, route.sent_case, "empty_response {}",
                     true});
  }
  return cases;
}

class BrowserAppAnswerTest : public BrowserAppTest,
                             public ::testing::WithParamInterface<AnswerCase> {
};

TEST_P(BrowserAppAnswerTest, OnlyTheEmptyAnswerKeepsTheChannel) {
  const AnswerCase& c = GetParam();
  // Captures the channel's log lines so the rejection message can be looked up after the state
  // change.
  ipc::ChannelLog channel_log;
  // The guest licence is asked of the service only after onboarding.
  app_->client_context()->SetOnboardingRequired(false);
  // A page route sends from the page; a service route makes the client send through a service
  // request.
  if (!c.page.empty()) {
    EXPECT_EQ(Ask(Parse<client_v1::DesktopRequest>(c.page)).successes,
              std::vector<std::string>{""});
  } else {
    FromService(c.service);
  }
  std::optional<service_v1::Datagram> sent = peer_.ReadFrame();
  ASSERT_TRUE(sent.has_value());
  // The first frame after the trigger must be the request this route is meant to produce.
  ASSERT_EQ(sent->request_body_case(), c.sent_case);
  // The "NoBody" case parses empty text, which leaves a datagram with no body. The id of the sent
  // request and the terminal flag are then added to every answer.
  service_v1::Datagram answer = Parse<service_v1::Datagram>(c.answer);
  answer.set_response_to(sent->request_id());
  answer.set_terminal_response(true);
  ASSERT_TRUE(peer_.WriteFrame(answer));

  const client_v1::DesktopRequest later =
      Parse<client_v1::DesktopRequest>("login_request {}");
  if (c.accepted) {
    // The inbox reads the service's next request only after it handled the
    // answer.
    FromService("client_navigate_request { sign_in_finishing {} }");
    // By the time FromService returns, the answer has been handled, so the state read here is
    // final for it.
    EXPECT_EQ(ipc::IpcHandlerTestPeer::GetState(*channel_),
              ipc::IpcHandler::kConnected);
    // A later page request must still reach the service once the channel has accepted an answer.
    Ask(later);
    std::optional<service_v1::Datagram> next = peer_.ReadFrame();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->has_fst_login_request());
    return;
  }
  // After a wrong answer, the channel moves to the invalid state within 10 seconds and logs the
  // offending request's id.
  ASSERT_TRUE(ipc::IpcHandlerTestPeer::AwaitState(
      *channel_, ipc::IpcHandler::kInvalid, absl::Seconds(10)));
  EXPECT_TRUE(channel_log.Contains(absl::StrCat(
      "Inbox worker: invalid response type to request id=", sent->request_id(),
      "; invalidating.")));
  // The page is still answered, but its request stays queued, unwritten.
  EXPECT_EQ(Ask(later).successes, std::vector<std::string>{""});
  // Exactly the later login request sits in the outbox; nothing was written to the pipe.
  EXPECT_EQ(ipc::IpcHandlerTestPeer::OutboxSize(*channel_), 1u);
  EXPECT_TRUE(peer_.NothingArrives());
}

// Each case becomes its own test, named for example
// EveryRequest/BrowserAppAnswerTest.OnlyTheEmptyAnswerKeepsTheChannel/LogIn_Empty.
INSTANTIATE_TEST_SUITE_P(EveryRequest, BrowserAppAnswerTest,
                         ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                           return info.param.name;
                         });

TEST_F(BrowserAppTest, UnknownDestinationIsLoggedAndShowsNothing) {
  testing::LogCapture log;
  // A navigate request with no destination set is still answered with an empty response. The
  // client only logs a warning naming case 0 and shows nothing.
  FromService("client_navigate_request {}");
  EXPECT_TRUE(RunUntil([&] {
    return log.Has(absl::LogSeverity::kWarning,
                   "Unknown ClientNavigateRequest::DestinationCase0");
  }));
  EXPECT_EQ(CurrentUrl(), "");
}

TEST_F(BrowserAppTest, BuiltInPages) {
  // Enum values 1 to 4 must each end with the window on a built data URL page.
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    app_->NavigateToBuiltInPage(static_cast<client_v1::BuiltInPage>(page));
    EXPECT_TRUE(RunUntil([&] {
      return absl::StartsWith(CurrentUrl(), "data:text/html");
    })) << CurrentUrl();
  }
  testing::LogCapture log;
  const std::string before = CurrentUrl();
  // Value 0 is logged as unsupported and leaves the current URL unchanged.
  app_->NavigateToBuiltInPage(client_v1::UNSPECIFIED_BUILT_IN_PAGE);
  EXPECT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(log.Has(absl::LogSeverity::kWarning,
                      "Unable to navigate, unsupported built-in page 0"));
  EXPECT_EQ(CurrentUrl(), before);
}

TEST_F(BrowserAppTest, ComponentLicenses) {
  std::vector<std::wstring> opened;
  // The hook records the file of each shell launch instead of opening it. TearDown removes the
  // hook.
  platform_win32::SetShellExecuteHookForTesting(
      [&](const platform_win32::ShellExecuteCall& call) {
        opened.push_back(call.file);
        return 42;
      });
  testing::LogCapture log;
  // Before onboarding nothing reaches the service.
  app_->client_context()->SetOnboardingRequired(true);
  app_->ShowComponentLicense(SimpleHandler::GetInstance(),
                             client_v1::LICENSE_VEXLOR_ORRENDEL);
  EXPECT_TRUE(log.Has(absl::LogSeverity::kWarning,
                      "Skipping open license request; unable to launch before "
                      "onboarding is completed"));
  EXPECT_TRUE(peer_.NothingArrives());

  app_->client_context()->SetOnboardingRequired(false);
  // Each guest component is sent to the service as a license page with the same name minus the
  // LICENSE_ prefix.
  const std::pair<client_v1::LicenseComponent, const char*> guests[] = {
      {client_v1::LICENSE_VEXLOR_MARKETRY_STORE, "VEXLOR_MARKETRY_STORE"},
      {client_v1::LICENSE_VEXLOR_ORRENDEL, "VEXLOR_ORRENDEL"},
      {client_v1::LICENSE_VEXLOR_MARKETRY_SERVICES, "VEXLOR_MARKETRY_SERVICES"},
  };
  for (const auto& [component, page] : guests) {
    app_->ShowComponentLicense(SimpleHandler::GetInstance(), component);
    std::optional<service_v1::Datagram> sent = peer_.ReadFrame();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(service_v1::LaunchOssLicensePageRequest::LicensePage_Name(
                  sent->launch_oss_license_page_request().license_page()),
              page);
  }

  // No host installed: said, nothing opened.
  app_->ShowComponentLicense(SimpleHandler::GetInstance(),
                             client_v1::LICENSE_VEXLOR_DESKTOP_SERVICES_HOST);
  EXPECT_TRUE(
      log.Has(absl::LogSeverity::kWarning,
              "Skipping open host license request; HXS is not installed"));
  EXPECT_TRUE(opened.empty());

  // Writes the install folder value that the host licence looks up; after this, the host licence
  // opens the folder with "\Licenses" appended.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            L"Software\\Vexlor\\Orrendel Services", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            0);
  const std::wstring folder = L"C:\\Hxs";
  ASSERT_EQ(
      RegSetValueExW(key, L"InstallFolder", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
      0);
  RegCloseKey(key);
  app_->ShowComponentLicense(SimpleHandler::GetInstance(),
                             client_v1::LICENSE_VEXLOR_DESKTOP_SERVICES_HOST);
  app_->ShowComponentLicense(SimpleHandler::GetInstance(),
                             client_v1::LICENSE_FOLDER);
  // The host licence opens under the install folder, while LICENSE_FOLDER opens a relative path
  // that needs no registry value.
  EXPECT_EQ(opened,
            (std::vector<std::wstring>{L"C:\\Hxs\\Licenses", L"..\\licenses"}));

  app_->ShowComponentLicense(SimpleHandler::GetInstance(),
                             client_v1::UNSPECIFIED_LICENSE_COMPONENT);
  EXPECT_TRUE(log.Has(absl::LogSeverity::kWarning,
                      "Unable to show unknown license type 0"));
  // None of the host, folder or unknown cases sends anything to the service.
  EXPECT_TRUE(peer_.NothingArrives());
}

// A page repeating a request whose line is paced.
struct PacedCase {
  const char* page;  // DesktopRequest, text format.
  absl::LogSeverity severity;
  const char* line;
  // How many lines one interval logs before further requests are only counted.
  int lines_per_interval;
  const char* count_line;  // The pending count's line before ": N more…".
  bool forwards;           // Each request reaches the service.
};

TEST_F(BrowserAppTest, RepeatedPageRequestsLogBoundedLinesWithCounts) {
  constexpr auto kInfo = absl::LogSeverity::kInfo;
  constexpr auto kWarning = absl::LogSeverity::kWarning;
  // Login and switch-instance requests log up to 100 lines per interval at info and are forwarded.
  // The three warnings log one line per interval and never reach the service.
  const PacedCase cases[] = {
      {"login_request {}", kInfo, "Requesting login with FST", 100,
       "Login requests with FST", true},
      {R"pb(switch_instance_request { instance_id: "i" })pb", kInfo,
       "Handling SwitchInstanceRequest", 100, "Switch instance requests", true},
      {"show_built_in_page_request {}", kWarning,
       "Unable to navigate, unsupported built-in page 0", 1,
       "Unsupported built-in page requests", false},
      {"show_component_license_request {}", kWarning,
       "Unable to show unknown license type 0", 1,
       "Unknown license type requests", false},
      {"show_component_license_request { license_component: "
       "LICENSE_VEXLOR_DESKTOP_SERVICES_HOST }",
       kWarning, "Skipping open host license request; HXS is not installed", 1,
       "Skipped open host license requests", false},
  };
  testing::LogCapture log;
  // Sends the page's request `times` times in one go; each is still handled.
  auto send = [&](const PacedCase& c, int times) {
    const std::string text = Jspb(Parse<client_v1::DesktopRequest>(c.page));
    std::vector<int> queries;
    for (int i = 0; i < times; ++i) {
      queries.push_back(driver_->Query(browser_, "v1Query", text, false));
    }
    ASSERT_TRUE(driver_->RunUntilIdle());
    for (int query : queries) {
      ASSERT_EQ(driver_->GetQuery(query).successes,
                std::vector<std::string>{""});
    }
    if (c.forwards) {
      for (int i = 0; i < times; ++i)
        ASSERT_TRUE(peer_.ReadFrame().has_value());
    }
    EXPECT_TRUE(peer_.NothingArrives());
  };
  // Keeps lines at the case's severity that begin with its text. A line carrying the count suffix
  // still begins with that text, so it is kept too.
  auto lines = [&](const PacedCase& c) {
    std::vector<std::string> texts;
    for (const testing::LogCapture::Line& line : log.Lines()) {
      if (line.severity == c.severity && absl::StartsWith(line.text, c.line)) {
        texts.push_back(line.text);
      }
    }
    return texts;
  };

  // An interval's lines as they stand; beyond them, only counted.
  constexpr int kBeyond = 7;
  for (const PacedCase& c : cases) {
    SCOPED_TRACE(c.page);
    send(c, c.lines_per_interval + kBeyond);
    EXPECT_EQ(lines(c), std::vector<std::string>(c.lines_per_interval, c.line));
  }

  // The next interval's first line carries the count.
  steady_now_ = steady_now_.load() + klog::LogPacer::kInterval;
  log.Clear();
  constexpr int kPending = 3;
  for (const PacedCase& c : cases) {
    SCOPED_TRACE(c.page);
    // In the second interval, 3 requests beyond the quota are left counted; they are what the
    // shutdown step reports.
    send(c, c.lines_per_interval + kPending);
    std::vector<std::string> expected(c.lines_per_interval, c.line);
    // The first line of the new interval carries kBeyond + 1 as its count, so it ends " (8 more
    // since the last report)".
    expected[0] +=
        absl::StrCat(" (", kBeyond + 1, " more since the last report)");
    EXPECT_EQ(lines(c), expected);
  }

  // What is still counted is logged before the engine stops, once.
  log.Clear();
  // Called twice: the pending counts must be logged on the first call and not repeated on the
  // second.
  app_->OnBeforeShutdown();
  app_->OnBeforeShutdown();
  for (const PacedCase& c : cases) {
    SCOPED_TRACE(c.page);
    // For example, the login case expects exactly "Login requests with FST: 3 more since the last
    // report", logged at info.
    const std::string count_line = absl::StrCat(c.count_line, ": ", kPending,
                                                " more since the last report");
    std::vector<std::string> found;
    for (const testing::LogCapture::Line& line : log.Lines()) {
      if (absl::StartsWith(line.text, c.count_line)) {
        EXPECT_EQ(line.severity, c.severity) << line.text;
        found.push_back(line.text);
      }
    }
    EXPECT_EQ(found, std::vector<std::string>{count_line});
  }
}

}  // namespace
}  // namespace kestrune::desktop
