// The page's requests: one callback per DesktopRequest case. Most build one
// service request from the page's message and queue it on the channel; the
// page is answered with an empty success when the callback returns, whatever
// the service will say. All run on the UI thread; the memory snapshot moves
// to the file thread and answers the page from there.
#include <chrono>
#include <cstdint>
#include <utility>

#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/browser_app.h"
#include "google/protobuf/text_format.h"
#include "platform/cef/cef_task.h"
#include "platform/win32/window.h"

namespace kestrune::desktop {
namespace {

namespace service_v1 = ::orrendel::kestrune::service::v1;
namespace client_v1 = ::orrendel::kestrune::client::v1;
using Request = client_v1::DesktopRequest;

// Platform numbers 1 and 2 pass through unchanged, and every other value, negatives included,
// becomes platform 0. Example: a page platform of 3 maps to 0.
service_v1::Platform MapPlatform(int platform) {
  return platform == 1 || platform == 2
             ? static_cast<service_v1::Platform>(platform)
             : static_cast<service_v1::Platform>(0);
}

}  // namespace

// Foreground permission is granted before the channel is checked. The callers send nothing when
// this returns null.
kestrune::ipc::IpcHandler* BrowserApp::PrepareForward(bool allow_foreground) {
  // Any process may take the foreground: the service starts the program that
  // should, and the client cannot know which one that is.
  if (allow_foreground) AllowSetForegroundWindow(ASFW_ANY);
  kestrune::ipc::IpcHandler* channel = ipc_handler();
  if (channel == nullptr) {
    if (const std::int64_t count = dropped_without_channel_.Pass(now_())) {
      LOG(WARNING) << "No service channel; request to the service dropped"
                   << klog::MoreSince(count);
    }
  }
  return channel;
}

// Called from OnContextInitialized, once simple_handler_ exists. Each callback copies self ([=])
// and runs on the UI thread. The second Forward argument grants any process the foreground: it is
// true for login, launch, feedback, advanced settings, valid settings and purchase, and depends on
// the page's fields for install and uninstall.
void BrowserApp::RegisterPageRequests() {
  DesktopRequestHandler& bridge = simple_handler_->desktop_request_handler();
  BrowserApp* self = this;

  // 3 LogIn
  bridge.RegisterHandler(Request::kLoginRequest, [=](const Request&) {
    // Pacing is counted before the request is sent, so dropped requests are also counted.
    if (const std::int64_t count = self->login_requests_.Pass(self->now_())) {
      LOG(INFO) << "Requesting login with FST" << klog::MoreSince(count);
    }
    self->Forward(service_v1::FstLoginRequest(), true);
  });
  // 4 LogOut: the page's continue_url is not used.
  bridge.RegisterHandler(Request::kLogoutRequest, [=](const Request&) {
    if (const std::int64_t count = self->logout_requests_.Pass(self->now_())) {
      LOG(INFO) << "Handling LogoutRequest" << klog::MoreSince(count);
    }
    self->Forward(service_v1::RemoveAccountRequest(), false);
  });
  // 31 SwitchInstance
  bridge.RegisterHandler(
      Request::kSwitchInstanceRequest, [=](const Request& r) {
        if (const std::int64_t count =
                self->switch_instance_requests_.Pass(self->now_())) {
          LOG(INFO) << "Handling SwitchInstanceRequest"
                    << klog::MoreSince(count);
        }
        // Only the instance id is carried over.
        service_v1::SwitchInstanceRequest out;
        out.set_instance_id(r.switch_instance_request().instance_id());
        self->Forward(out, false);
      });
  // 1 Install
  bridge.RegisterHandler(Request::kInstallGameRequest, [=](const Request& r) {
    // The page's fields are copied one by one. The two version fields are copied into fields with
    // different names on the service side.
    const client_v1::InstallGameRequest& page = r.install_game_request();
    service_v1::InstallGameRequest out;
    out.set_package_name(page.package_name());
    out.set_attempt_free_purchase(page.attempt_free_purchase());
    out.set_acquisition_token(page.acquisition_token());
    out.set_download_url(page.download_url());
    out.set_platform(MapPlatform(page.platform()));
    out.set_game_install_referrer(page.game_install_referrer());
    // out is fresh, so merging copies the page's metadata whole.
    out.mutable_corvath_metadata()->MergeFrom(page.corvath_metadata());
    out.set_continuation_reason(page.continuation_reason());
    out.set_qvt_version_code(page.zelk_version_code());
    out.set_qvt_version_name(page.zelk_version_name());
    // The volume id is set only when the page sent one, so a missing id stays missing instead of
    // becoming empty.
    if (page.has_install_volume_id()) {
      out.mutable_volume_id()->set_volume_id(page.install_volume_id());
    }
    // Package types 1 to 4 are kept by number; any other becomes PACKAGE_TYPE_UNKNOWN. Example:
    // type 0 maps to UNKNOWN, and type 4 stays 4.
    const int type = page.package_type();
    out.set_package_type(
        type >= 1 && type <= 4
            ? static_cast<service_v1::InstallGameRequest::PackageType>(type)
            : service_v1::InstallGameRequest::PACKAGE_TYPE_UNKNOWN);
    // Example: an install with a download URL grants the foreground; one with an empty URL does
    // not.
    self->Forward(out, !page.download_url().empty());
  });
  // 11 CancelInstall
  bridge.RegisterHandler(Request::kCancelInstallRequest, [=](const Request& r) {
    service_v1::CancelInstallRequest out;
    out.set_package_name(r.cancel_install_request().package_name());
    out.set_platform(MapPlatform(r.cancel_install_request().platform()));
    self->Forward(out, false);
  });
  // 19 UpdateGame
  bridge.RegisterHandler(Request::kUpdateGameRequest, [=](const Request& r) {
    service_v1::UpdateGameRequest out;
    out.set_package_name(r.update_game_request().package_name());
    self->Forward(out, false);
  });
  // 6 Uninstall
  bridge.RegisterHandler(Request::kUninstallGameRequest, [=](const Request& r) {
    const auto& page = r.uninstall_game_request();
    service_v1::UninstallGameRequest out;
    out.set_package_name(page.package_name());
    out.set_platform(MapPlatform(page.platform()));
    // The field is deprecated in the schema but still what the page sends.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool corvath_game = page.is_corvath_game();
#pragma GCC diagnostic pop
    // The foreground is granted only when the deprecated field is true.
    self->Forward(out, corvath_game);
  });
  // 2 Launch
  bridge.RegisterHandler(Request::kLaunchGameRequest, [=](const Request& r) {
    service_v1::LaunchGameRequest out;
    out.set_package_name(r.launch_game_request().package_name());
    out.set_platform(MapPlatform(r.launch_game_request().platform()));
    self->Forward(out, true);
  });
  // 5 ChangeUserSettings: the same message on both sides.
  bridge.RegisterHandler(
      Request::kChangeUserSettingsRequest, [=](const Request& r) {
        // Both sides use the same message type, so it is forwarded as it came.
        self->Forward(r.change_user_settings_request(), false);
      });
  // 8 CompleteOnboarding
  bridge.RegisterHandler(
      Request::kCompleteOnboardingRequest, [=](const Request&) {
        // Onboarding is cleared locally before forwarding, whatever the service later answers.
        // From then on, OpenDeepLink and ShowLicenseGuest treat the client as onboarded.
        self->client_context_.SetOnboardingRequired(false);
        self->Forward(service_v1::CompleteOnboardingRequest(), false);
      });
  // 9 RestartClient
  bridge.RegisterHandler(Request::kRestartClientRequest, [=](const Request&) {
    self->Forward(service_v1::RestartClientRequest(), false);
  });
  // 12 ShowDevTools
  bridge.RegisterHandler(Request::kShowDevToolsRequest,
                         [=](const Request&) { self->ShowDevTools(); });
  // 14 NavigateToBuiltInPage
  bridge.RegisterHandler(Request::kShowBuiltInPageRequest,
                         [=](const Request& r) {
                           self->NavigateToBuiltInPage(
                               r.show_built_in_page_request().built_in_page());
                         });
  // 13 ShowComponentLicense
  bridge.RegisterHandler(
      Request::kShowComponentLicenseRequest, [=](const Request& r) {
        self->ShowComponentLicense(
            SimpleHandler::GetInstance(),
            r.show_component_license_request().license_component());
      });
  // 16 LaunchFeedback
  bridge.RegisterHandler(
      Request::kLaunchFeedbackRequest, [=](const Request& r) {
        service_v1::LaunchFeedbackRequest out;
        const auto& page = r.launch_feedback_request();
        // The survey session fields are set only when the page sent its survey sub-message;
        // otherwise the request is empty.
        if (page.has_post_game_survey_feedback()) {
          out.set_post_game_survey_session_id(
              page.post_game_survey_feedback().session_id());
          out.set_post_game_survey_package_name(
              page.post_game_survey_feedback().package_name());
        }
        self->Forward(out, true);
      });
  // 17 LaunchAdvancedSettings
  bridge.RegisterHandler(
      Request::kLaunchAdvancedSettingsRequest, [=](const Request&) {
        self->Forward(service_v1::LaunchAdvancedSettingsRequest(), true);
      });
  // 18 HandleUserInteractionRequest
  bridge.RegisterHandler(Request::kUserInteractionRequest, [=](const Request&) {
    service_v1::DesktopClientState out;
    // The timestamp is wall-clock milliseconds since the Unix epoch, taken from system_clock,
    // unlike the steady clock used for pacing.
    out.set_last_user_activity_timestamp_ms(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count());
    // Visibility is 0 when there is no window manager. Otherwise the window manager's number is
    // cast to the service enum.
    const int visibility = self->window_manager_ == nullptr
                               ? 0
                               : self->window_manager_->GetWindowVisibility();
    out.mutable_window()->set_visibility(
        static_cast<service_v1::WindowState::Visibility>(visibility));
    self->Forward(out, false);
  });
  // 20 ConfirmAccountSwitch
  bridge.RegisterHandler(
      Request::kConfirmAccountSwitchRequest, [=](const Request& r) {
        service_v1::ConfirmAccountSwitchRequest out;
        out.set_confirmed(r.confirm_account_switch_request().confirmed());
        self->Forward(out, false);
      });
  // 22 ResetAdId
  bridge.RegisterHandler(Request::kResetAdIdRequest, [=](const Request&) {
    self->Forward(service_v1::ResetAdIdRequest(), false);
  });
  // 24 LaunchSettings: an unknown setting sends nothing.
  bridge.RegisterHandler(
      Request::kLaunchSettingsRequest, [=](const Request& r) {
        // Only settings 1 to 4 are sent. Example: setting 5 returns here, and the page is still
        // answered with success.
        const int setting = r.launch_settings_request().setting();
        if (setting < 1 || setting > 4) return;
        service_v1::LaunchSettingsRequest out;
        out.set_setting(
            static_cast<service_v1::LaunchSettingsRequest::Setting>(setting));
        self->Forward(out, true);
      });
  // 21 ResetPurchaseAuthSettings
  bridge.RegisterHandler(
      Request::kResetPurchaseAuthSettingsRequest, [=](const Request&) {
        self->Forward(service_v1::ResetPurchaseAuthSettingsRequest(), false);
      });
  // 23 ConfigureHypervisor
  bridge.RegisterHandler(
      Request::kConfigureHypervisorRequest, [=](const Request& r) {
        service_v1::ConfigureHypervisorRequest out;
        out.set_details_page_package_name(
            r.configure_hypervisor_request().details_page_package_name());
        self->Forward(out, false);
      });
  // 25 ShowAboutBox
  bridge.RegisterHandler(Request::kShowAboutBoxRequest, [=](const Request&) {
    self->Forward(service_v1::ShowAboutBoxRequest(), false);
  });
  // 27 CreateShortcuts: shortcut types copied by number.
  bridge.RegisterHandler(
      Request::kCreateShortcutsRequest, [=](const Request& r) {
        const auto& page = r.create_shortcuts_request();
        service_v1::CreateShortcutsRequest out;
        out.set_package_name(page.package_name());
        out.set_title(page.title());
        // The types are copied in order, and an empty list forwards a request with no types.
        for (int type : page.shortcut_type()) {
          out.add_shortcut_type(
              static_cast<service_v1::CreateShortcutsRequest::ShortcutType>(
                  type));
        }
        self->Forward(out, false);
      });
  // 29 ChangeNotificationSettings
  bridge.RegisterHandler(
      Request::kChangeNotificationSettingsRequest, [=](const Request& r) {
        service_v1::ChangeNotificationSettingsRequest out;
        // Each notification setting message is copied whole into the repeated field.
        for (const auto& setting :
             r.change_notification_settings_request().notification_setting()) {
          *out.add_changed_notification_settings() = setting;
        }
        self->Forward(out, false);
      });
  // 30 RefreshWindowsNotificationSetting
  bridge.RegisterHandler(
      Request::kRefreshWindowsNotificationSettingRequest, [=](const Request&) {
        self->Forward(service_v1::RefreshWindowsNotificationSettingRequest(),
                      false);
      });
  // 26 OnSnapshotMemoryRequest
  bridge.RegisterHandlerWithCallback(
      Request::kSnapshotMemoryRequest,
      [=](const Request&, CefRefPtr<DesktopRequestHandler::Callback> callback) {
        // Registered with a callback so that the page is answered when the snapshot is done, not
        // when this callback returns.
        self->OnSnapshotMemoryRequest(std::move(callback));
      });
  // 28 SetContinuationDeepLink
  bridge.RegisterHandler(
      Request::kSetContinuationDeepLinkRequest, [=](const Request& r) {
        service_v1::SetContinuationDeepLinkRequest out;
        out.set_continuation_deep_link(
            r.set_continuation_deep_link_request().continuation_deep_link());
        self->Forward(out, false);
      });
  // 33 UpdateProfileInfo
  bridge.RegisterHandler(Request::kUpdateProfileInfoRequest,
                         [=](const Request& r) {
                           const auto& page = r.update_profile_info_request();
                           service_v1::UpdateProfileInfoRequest out;
                           out.set_instance_id(page.instance_id());
                           out.set_gamer_tag(page.gamer_tag());
                           out.set_avatar_image_url(page.avatar_image_url());
                           self->Forward(out, false);
                         });
  // 34 LaunchPurchase
  bridge.RegisterHandler(
      Request::kLaunchPurchaseRequest, [=](const Request& r) {
        const auto& page = r.launch_purchase_request();
        service_v1::LaunchPurchaseRequest out;
        out.set_item_id(page.item_id());
        out.set_offer_id(page.offer_id());
        out.set_item_type(page.item_type());
        if (page.has_points_acquisition_information()) {
          // Calling the mutable accessor creates the empty sub-message, so only its presence is
          // forwarded; none of its fields are copied.
          out.mutable_points_acquisition_information();
        }
        if (page.has_selvane_emulator_acquisition_information()) {
          out.mutable_selvane_emulator_acquisition_information()
              ->set_selvane_device_id(
                  page.selvane_emulator_acquisition_information()
                      .selvane_device_id());
        }
        // Window options are added only when a window manager exists and reports a non-zero
        // process id. The window handle is added only when it is non-null.
        if (self->window_manager_ != nullptr) {
          const DWORD pid = self->window_manager_->GetProcessId();
          if (pid != 0) {
            auto* options = out.mutable_purchase_window_options();
            options->set_source_pid(pid);
            if (HWND window = self->window_manager_->GetWindowHandle()) {
              // The handle goes through intptr_t to fit the int64 field.
              options->set_source_window_handle(static_cast<int64_t>(
                  reinterpret_cast<std::intptr_t>(window)));
            }
          }
        }
        self->Forward(out, true);
      });
  // 35 GetInstallLocationInfo
  bridge.RegisterHandler(
      Request::kGetInstallLocationInfoRequest, [=](const Request&) {
        self->Forward(service_v1::GetInstallLocationInfoRequest(), false);
      });
}

void BrowserApp::OnSnapshotMemoryRequest(
    CefRefPtr<DesktopRequestHandler::Callback> callback) {
  // Off the file thread, the call posts itself to TID_FILE_USER_BLOCKING with the callback moved
  // into the task. The snapshot and serialization run there, so the UI thread does not wait on
  // them.
  if (!CefCurrentlyOn(TID_FILE_USER_BLOCKING)) {
    BrowserApp* self = this;
    CefPostTask(TID_FILE_USER_BLOCKING,
                [self, callback = std::move(callback)]() mutable {
                  self->OnSnapshotMemoryRequest(std::move(callback));
                });
    return;
  }
  const client_v1::SnapshotMemoryResponse snapshot =
      system_health_->SnapshotMemory();
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(snapshot);
  if (text.ok()) {
    callback->Success(CefString(*text));
    return;
  }
  // Single-line text format keeps the dump on one line after the message's newline.
  std::string single_line;
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.PrintToString(snapshot, &single_line);
  // The absl status code is sent by number. Example: kInvalidArgument gives "[code: 3]", and the
  // page's Failure also receives 3.
  const int code = static_cast<int>(text.status().code());
  const std::string message =
      "Error! Could not serialize SnapshotMemoryRequest [code: " +
      std::to_string(code) + "]\n" + single_line;
  {
    // The lock is needed because LogPendingReports flushes this pacer from the main thread while
    // the file thread may be passing it.
    absl::MutexLock lock(&snapshot_failures_mutex_);
    if (const std::int64_t count = snapshot_failures_.Pass(now_())) {
      LOG(ERROR) << message << klog::MoreSince(count);
    }
  }
  callback->Failure(code, CefString(message));
}

}  // namespace kestrune::desktop
