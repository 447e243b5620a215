// The page's requests: one callback per DesktopRequest case. Most build one
// service request from the page's message and queue it on the channel; the
// page is answered with an empty success when the callback returns, whatever
// the service will say. All run on the UI thread; the memory snapshot moves
// to the file thread and answers the page from there.
#include <chrono>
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

service_v1::Platform MapPlatform(int platform) {
  return platform == 1 || platform == 2
             ? static_cast<service_v1::Platform>(platform)
             : static_cast<service_v1::Platform>(0);
}

}  // namespace

void BrowserApp::Forward(std::unique_ptr<service_v1::Datagram> datagram,
                         bool allow_foreground) {
  // Any process may take the foreground: the service starts the program that
  // should, and the client cannot know which one that is.
  if (allow_foreground) AllowSetForegroundWindow(ASFW_ANY);
  kestrune::ipc::IpcHandler* channel = ipc_handler();
  if (channel == nullptr) {
    LOG(WARNING) << "No service channel; page request dropped";
    return;
  }
  channel->SendRequest(std::move(datagram),
                       [](const service_v1::Datagram&) { return true; });
}

void BrowserApp::RegisterPageRequests() {
  DesktopRequestHandler& bridge = simple_handler_->desktop_request_handler();
  BrowserApp* self = this;
  auto datagram = [] { return std::make_unique<service_v1::Datagram>(); };

  // 3 LogIn
  bridge.RegisterHandler(Request::kLoginRequest, [=](const Request&) {
    LOG(INFO) << "Requesting login with FST";
    auto d = datagram();
    d->mutable_fst_login_request();
    self->Forward(std::move(d), true);
  });
  // 4 LogOut: the page's continue_url is not used.
  bridge.RegisterHandler(Request::kLogoutRequest, [=](const Request&) {
    LOG(INFO) << "Handling LogoutRequest";
    auto d = datagram();
    d->mutable_remove_account_request();
    self->Forward(std::move(d), false);
  });
  // 31 SwitchInstance
  bridge.RegisterHandler(
      Request::kSwitchInstanceRequest, [=](const Request& r) {
        LOG(INFO) << "Handling SwitchInstanceRequest";
        auto d = datagram();
        d->mutable_switch_instance_request()->set_instance_id(
            r.switch_instance_request().instance_id());
        self->Forward(std::move(d), false);
      });
  // 1 Install
  bridge.RegisterHandler(Request::kInstallGameRequest, [=](const Request& r) {
    const client_v1::InstallGameRequest& page = r.install_game_request();
    auto d = datagram();
    service_v1::InstallGameRequest* out = d->mutable_install_game_request();
    out->set_package_name(page.package_name());
    out->set_attempt_free_purchase(page.attempt_free_purchase());
    out->set_acquisition_token(page.acquisition_token());
    out->set_download_url(page.download_url());
    out->set_platform(MapPlatform(page.platform()));
    out->set_game_install_referrer(page.game_install_referrer());
    out->mutable_corvath_metadata()->MergeFrom(page.corvath_metadata());
    out->set_continuation_reason(page.continuation_reason());
    out->set_qvt_version_code(page.zelk_version_code());
    out->set_qvt_version_name(page.zelk_version_name());
    if (page.has_install_volume_id()) {
      out->mutable_volume_id()->set_volume_id(page.install_volume_id());
    }
    const int type = page.package_type();
    out->set_package_type(
        type >= 1 && type <= 4
            ? static_cast<service_v1::InstallGameRequest::PackageType>(type)
            : service_v1::InstallGameRequest::PACKAGE_TYPE_UNKNOWN);
    self->Forward(std::move(d), !page.download_url().empty());
  });
  // 11 CancelInstall
  bridge.RegisterHandler(Request::kCancelInstallRequest, [=](const Request& r) {
    auto d = datagram();
    auto* out = d->mutable_cancel_install_request();
    out->set_package_name(r.cancel_install_request().package_name());
    out->set_platform(MapPlatform(r.cancel_install_request().platform()));
    self->Forward(std::move(d), false);
  });
  // 19 UpdateGame
  bridge.RegisterHandler(Request::kUpdateGameRequest, [=](const Request& r) {
    auto d = datagram();
    d->mutable_update_game_request()->set_package_name(
        r.update_game_request().package_name());
    self->Forward(std::move(d), false);
  });
  // 6 Uninstall
  bridge.RegisterHandler(Request::kUninstallGameRequest, [=](const Request& r) {
    const auto& page = r.uninstall_game_request();
    auto d = datagram();
    auto* out = d->mutable_uninstall_game_request();
    out->set_package_name(page.package_name());
    out->set_platform(MapPlatform(page.platform()));
    // The field is deprecated in the schema but still what the page sends.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool corvath_game = page.is_corvath_game();
#pragma GCC diagnostic pop
    self->Forward(std::move(d), corvath_game);
  });
  // 2 Launch
  bridge.RegisterHandler(Request::kLaunchGameRequest, [=](const Request& r) {
    auto d = datagram();
    auto* out = d->mutable_launch_game_request();
    out->set_package_name(r.launch_game_request().package_name());
    out->set_platform(MapPlatform(r.launch_game_request().platform()));
    self->Forward(std::move(d), true);
  });
  // 5 ChangeUserSettings: the same message on both sides.
  bridge.RegisterHandler(Request::kChangeUserSettingsRequest,
                         [=](const Request& r) {
                           auto d = datagram();
                           *d->mutable_change_user_settings_request() =
                               r.change_user_settings_request();
                           self->Forward(std::move(d), false);
                         });
  // 8 CompleteOnboarding
  bridge.RegisterHandler(Request::kCompleteOnboardingRequest,
                         [=](const Request&) {
                           self->client_context_.SetOnboardingRequired(false);
                           auto d = datagram();
                           d->mutable_complete_onboarding_request();
                           self->Forward(std::move(d), false);
                         });
  // 9 RestartClient
  bridge.RegisterHandler(Request::kRestartClientRequest, [=](const Request&) {
    auto d = datagram();
    d->mutable_restart_client_request();
    self->Forward(std::move(d), false);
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
        auto d = datagram();
        auto* out = d->mutable_launch_feedback_request();
        const auto& page = r.launch_feedback_request();
        if (page.has_post_game_survey_feedback()) {
          out->set_post_game_survey_session_id(
              page.post_game_survey_feedback().session_id());
          out->set_post_game_survey_package_name(
              page.post_game_survey_feedback().package_name());
        }
        self->Forward(std::move(d), true);
      });
  // 17 LaunchAdvancedSettings
  bridge.RegisterHandler(Request::kLaunchAdvancedSettingsRequest,
                         [=](const Request&) {
                           auto d = datagram();
                           d->mutable_launch_advanced_settings_request();
                           self->Forward(std::move(d), true);
                         });
  // 18 HandleUserInteractionRequest
  bridge.RegisterHandler(Request::kUserInteractionRequest, [=](const Request&) {
    auto d = datagram();
    auto* out = d->mutable_desktop_client_state();
    out->set_last_user_activity_timestamp_ms(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count());
    const int visibility = self->window_manager_ == nullptr
                               ? 0
                               : self->window_manager_->GetWindowVisibility();
    out->mutable_window()->set_visibility(
        static_cast<service_v1::WindowState::Visibility>(visibility));
    self->Forward(std::move(d), false);
  });
  // 20 ConfirmAccountSwitch
  bridge.RegisterHandler(
      Request::kConfirmAccountSwitchRequest, [=](const Request& r) {
        auto d = datagram();
        d->mutable_confirm_account_switch_request()->set_confirmed(
            r.confirm_account_switch_request().confirmed());
        self->Forward(std::move(d), false);
      });
  // 22 ResetAdId
  bridge.RegisterHandler(Request::kResetAdIdRequest, [=](const Request&) {
    auto d = datagram();
    d->mutable_reset_ad_id_request();
    self->Forward(std::move(d), false);
  });
  // 24 LaunchSettings: an unknown setting sends nothing.
  bridge.RegisterHandler(
      Request::kLaunchSettingsRequest, [=](const Request& r) {
        const int setting = r.launch_settings_request().setting();
        if (setting < 1 || setting > 4) return;
        auto d = datagram();
        d->mutable_launch_settings_request()->set_setting(
            static_cast<service_v1::LaunchSettingsRequest::Setting>(setting));
        self->Forward(std::move(d), true);
      });
  // 21 ResetPurchaseAuthSettings
  bridge.RegisterHandler(Request::kResetPurchaseAuthSettingsRequest,
                         [=](const Request&) {
                           auto d = datagram();
                           d->mutable_reset_purchase_auth_settings_request();
                           self->Forward(std::move(d), false);
                         });
  // 23 ConfigureHypervisor
  bridge.RegisterHandler(
      Request::kConfigureHypervisorRequest, [=](const Request& r) {
        auto d = datagram();
        d->mutable_configure_hypervisor_request()
            ->set_details_page_package_name(
                r.configure_hypervisor_request().details_page_package_name());
        self->Forward(std::move(d), false);
      });
  // 25 ShowAboutBox
  bridge.RegisterHandler(Request::kShowAboutBoxRequest, [=](const Request&) {
    auto d = datagram();
    d->mutable_show_about_box_request();
    self->Forward(std::move(d), false);
  });
  // 27 CreateShortcuts: shortcut types copied by number.
  bridge.RegisterHandler(
      Request::kCreateShortcutsRequest, [=](const Request& r) {
        const auto& page = r.create_shortcuts_request();
        auto d = datagram();
        auto* out = d->mutable_create_shortcuts_request();
        out->set_package_name(page.package_name());
        out->set_title(page.title());
        for (int type : page.shortcut_type()) {
          out->add_shortcut_type(
              static_cast<service_v1::CreateShortcutsRequest::ShortcutType>(
                  type));
        }
        self->Forward(std::move(d), false);
      });
  // 29 ChangeNotificationSettings
  bridge.RegisterHandler(
      Request::kChangeNotificationSettingsRequest, [=](const Request& r) {
        auto d = datagram();
        auto* out = d->mutable_change_notification_settings_request();
        for (const auto& setting :
             r.change_notification_settings_request().notification_setting()) {
          *out->add_changed_notification_settings() = setting;
        }
        self->Forward(std::move(d), false);
      });
  // 30 RefreshWindowsNotificationSetting
  bridge.RegisterHandler(
      Request::kRefreshWindowsNotificationSettingRequest, [=](const Request&) {
        auto d = datagram();
        d->mutable_refresh_windows_notification_setting_request();
        self->Forward(std::move(d), false);
      });
  // 28 SetContinuationDeepLink
  bridge.RegisterHandler(
      Request::kSetContinuationDeepLinkRequest, [=](const Request& r) {
        auto d = datagram();
        d->mutable_set_continuation_deep_link_request()
            ->set_continuation_deep_link(r.set_continuation_deep_link_request()
                                             .continuation_deep_link());
        self->Forward(std::move(d), false);
      });
  // 26 OnSnapshotMemoryRequest
  bridge.RegisterHandlerWithCallback(
      Request::kSnapshotMemoryRequest,
      [=](const Request&, CefRefPtr<DesktopRequestHandler::Callback> callback) {
        self->OnSnapshotMemoryRequest(std::move(callback));
      });
  // 33 UpdateProfileInfo
  bridge.RegisterHandler(Request::kUpdateProfileInfoRequest,
                         [=](const Request& r) {
                           const auto& page = r.update_profile_info_request();
                           auto d = datagram();
                           auto* out = d->mutable_update_profile_info_request();
                           out->set_instance_id(page.instance_id());
                           out->set_gamer_tag(page.gamer_tag());
                           out->set_avatar_image_url(page.avatar_image_url());
                           self->Forward(std::move(d), false);
                         });
  // 34 LaunchPurchase
  bridge.RegisterHandler(
      Request::kLaunchPurchaseRequest, [=](const Request& r) {
        const auto& page = r.launch_purchase_request();
        auto d = datagram();
        auto* out = d->mutable_launch_purchase_request();
        out->set_item_id(page.item_id());
        out->set_offer_id(page.offer_id());
        out->set_item_type(page.item_type());
        if (page.has_points_acquisition_information()) {
          out->mutable_points_acquisition_information();
        }
        if (page.has_selvane_emulator_acquisition_information()) {
          out->mutable_selvane_emulator_acquisition_information()
              ->set_selvane_device_id(
                  page.selvane_emulator_acquisition_information()
                      .selvane_device_id());
        }
        if (self->window_manager_ != nullptr) {
          const DWORD pid = self->window_manager_->GetProcessId();
          if (pid != 0) {
            auto* options = out->mutable_purchase_window_options();
            options->set_source_pid(pid);
            if (HWND window = self->window_manager_->GetWindowHandle()) {
              options->set_source_window_handle(static_cast<int64_t>(
                  reinterpret_cast<std::intptr_t>(window)));
            }
          }
        }
        self->Forward(std::move(d), true);
      });
  // 35 GetInstallLocationInfo
  bridge.RegisterHandler(Request::kGetInstallLocationInfoRequest,
                         [=](const Request&) {
                           auto d = datagram();
                           d->mutable_get_install_location_info_request();
                           self->Forward(std::move(d), false);
                         });
}

void BrowserApp::OnSnapshotMemoryRequest(
    CefRefPtr<DesktopRequestHandler::Callback> callback) {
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
  std::string single_line;
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.PrintToString(snapshot, &single_line);
  const int code = static_cast<int>(text.status().code());
  const std::string message =
      "Error! Could not serialize SnapshotMemoryRequest [code: " +
      std::to_string(code) + "]\n" + single_line;
  LOG(ERROR) << message;
  callback->Failure(code, CefString(message));
}

}  // namespace kestrune::desktop
