/*
 * Implements the browser-process application that links the service channel, the client handler
 * and the one window. SetIpcHandler stores the channel and then installs the service handlers.
 * OnContextInitialized creates the client handler and registers the page's requests on it. The
 * service's requests arrive on the inbox thread and either post UI work or call the self-posting
 * window methods. Every rejected or failed page request passes through a LogPacer read against the
 * shared now_ clock, so a page that repeats a request produces bounded log output.
 * OnBeforeShutdown and the destructor both flush the pending counts.
 */
#include "client/browser_app.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "base/log/log.h"
#include "client/allow_foreground_window_handler.h"
#include "client/callable_request_handlers.h"
#include "client/cef/pages/error_page.h"
#include "client/cef/pages/licenses_page.h"
#include "client/common/shell/shell_util.h"
#include "client/crash_keys.h"
#include "client/state_request_handlers.h"
#include "client/user_state_update_handler.h"
#include "client/win/utils/registry_utils_win.h"
#include "platform/cef/cef_parser.h"
#include "platform/cef/cef_task.h"
#include "platform/win32/text.h"
#include "third_party/vexlorurl/src/url/canonical_url.h"

namespace kestrune::desktop {
namespace {

namespace service_v1 = ::orrendel::kestrune::service::v1;
namespace client_v1 = ::orrendel::kestrune::client::v1;

// A working page asks for a login, a logout or another instance now and
// then: those lines stay while pages ask at that pace. A warning or an error
// says that the page or the machine is wrong; one line each per interval
// says so.
constexpr int kHandledLinesPerInterval = 100;
constexpr int kWarningLinesPerInterval = 1;

// Returns the client handler's web request handler, or null whenever SimpleHandler::GetInstance()
// returns null. The callers in this file then skip the send to the page instead of failing.
WebRequestHandler* WebBridge() {
  SimpleHandler* handler = SimpleHandler::GetInstance();
  return handler == nullptr ? nullptr : &handler->web_request_handler();
}

}  // namespace

// The channel is stored before RegisterRequestHandlers runs because the override reads it back
// through ipc_handler() and registers its handlers on it.
void IpcHandlingCefApp::SetIpcHandler(kestrune::ipc::IpcHandler* ipc_handler) {
  ipc_handler_ = ipc_handler;
  RegisterRequestHandlers();
}

// This is the production constructor. It delegates with a clock that reads
// std::chrono::steady_clock, so pacing follows real elapsed time and never jumps with wall-clock
// changes.
BrowserApp::BrowserApp(CefRefPtr<CredentialsManager> credentials_manager,
                       CefRefPtr<WindowManager> window_manager,
                       Recorder* recorder,
                       std::unique_ptr<FrontendUrls> frontend_urls,
                       CefRefPtr<SystemHealth> system_health)
    : BrowserApp(std::move(credentials_manager), std::move(window_manager),
                 recorder, std::move(frontend_urls), std::move(system_health),
                 [] { return std::chrono::steady_clock::now(); }) {}

// Each pacer is built with its per-interval limit and its own text and severity. The
// handled-request kinds may write up to kHandledLinesPerInterval (100) lines per interval, the
// warning and error kinds only one. The callers write a line only when Pass returns non-zero, and
// they append that count with MoreSince.
BrowserApp::BrowserApp(CefRefPtr<CredentialsManager> credentials_manager,
                       CefRefPtr<WindowManager> window_manager,
                       Recorder* recorder,
                       std::unique_ptr<FrontendUrls> frontend_urls,
                       CefRefPtr<SystemHealth> system_health, SteadyNow now)
    : credentials_manager_(std::move(credentials_manager)),
      window_manager_(std::move(window_manager)),
      recorder_(recorder),
      system_health_(std::move(system_health)),
      frontend_urls_(std::move(frontend_urls)),
      now_(std::move(now)),
      login_requests_(
          kHandledLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kInfo, "Login requests with FST")),
      logout_requests_(
          kHandledLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kInfo, "Logout requests")),
      switch_instance_requests_(kHandledLinesPerInterval,
                                klog::CountLine(absl::LogSeverity::kInfo,
                                                "Switch instance requests")),
      unsupported_built_in_pages_(
          kWarningLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kWarning,
                          "Unsupported built-in page requests")),
      unknown_license_types_(kWarningLinesPerInterval,
                             klog::CountLine(absl::LogSeverity::kWarning,
                                             "Unknown license type requests")),
      skipped_host_licenses_(
          kWarningLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kWarning,
                          "Skipped open host license requests")),
      skipped_licenses_(kWarningLinesPerInterval,
                        klog::CountLine(absl::LogSeverity::kWarning,
                                        "Skipped open license requests")),
      failed_license_files_(kWarningLinesPerInterval,
                            klog::CountLine(absl::LogSeverity::kWarning,
                                            "Failed license file opens")),
      dropped_without_channel_(
          kWarningLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kWarning,
                          "Requests dropped without a service channel")),
      snapshot_failures_(
          kWarningLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kError,
                          "Memory snapshots that could not be serialized")) {}

// Flushes again so that counts gathered after OnBeforeShutdown are still reported. By then
// window_manager_ is usually null, which the checks in LogPendingReports allow.
BrowserApp::~BrowserApp() { LogPendingReports(); }

void BrowserApp::LogPendingReports() {
  // These nine pacers are used only on the UI thread. snapshot_failures_ is left out of this list
  // because the file thread may be passing it at the same time, so it is flushed below under its
  // mutex.
  for (klog::LogPacer* pacer :
       {&login_requests_, &logout_requests_, &switch_instance_requests_,
        &unsupported_built_in_pages_, &unknown_license_types_,
        &skipped_host_licenses_, &skipped_licenses_, &failed_license_files_,
        &dropped_without_channel_}) {
    pacer->LogPending();
  }
  {
    absl::MutexLock lock(&snapshot_failures_mutex_);
    snapshot_failures_.LogPending();
  }
  // Each collaborator may be null here: window_manager_ after OnBeforeShutdown, and
  // simple_handler_ before OnContextInitialized.
  if (window_manager_) window_manager_->LogPendingReports();
  if (credentials_manager_) credentials_manager_->LogPendingReports();
  if (simple_handler_) simple_handler_->LogPendingReports();
}

// process_type is ignored, so the same four switches are added for every process type: dark mode
// is forced, and extensions, plugins and the PDF extension are turned off.
void BrowserApp::OnBeforeCommandLineProcessing(
    const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {
  for (const char* name : {"force-dark-mode", "disable-extensions",
                           "disable-plugins", "disable-pdf-extension"}) {
    command_line->AppendSwitch(name);
  }
}

// The application itself is the browser-process handler, so CEF calls OnContextInitialized and
// OnBeforeChildProcessLaunch on this object.
CefRefPtr<CefBrowserProcessHandler> BrowserApp::GetBrowserProcessHandler() {
  return this;
}

void BrowserApp::OnBeforeShutdown() {
  // Logs before dropping window_manager_, so the window manager's own pending counts are still
  // flushed through it.
  LogPendingReports();
  // After this, NavigateTo, BringWindowToFront, ShowDevTools and the page callbacks that read
  // window_manager_ take their null branches and do nothing with the window.
  window_manager_ = nullptr;
}

// Runs from SetIpcHandler, after the channel is stored. Each handler is owned by its
// request_handlers_ slot and registered with the channel only by raw pointer, so the slot must
// stay filled while the channel can deliver to it. Slots 0 through 10 fill all kHandlerCount (11)
// entries.
void BrowserApp::RegisterRequestHandlers() {
  kestrune::ipc::IpcHandler* channel = ipc_handler();
  const WebBridgeAccessor bridge = SimpleHandlerWebBridge();
  BrowserApp* self = this;
  // Captures channel and request_handlers_ by reference; the lambda is only called within this
  // function.
  auto install =
      [&](int slot, int request_case,
          std::unique_ptr<kestrune::ipc::BaseRequestHandler> handler) {
        request_handlers_[slot] = std::move(handler);
        channel->RegisterRequestHandler(request_case,
                                        request_handlers_[slot].get());
      };
  // The local-state sync handler gets the server-token holder, where the token carried by
  // front-end requests is written on the inbox thread.
  install(0, SyncLocalStateRequestHandler::kRequestCase,
          std::make_unique<SyncLocalStateRequestHandler>(
              bridge, &client_context_, &server_token_holder_));
  install(1, UpdateLibraryStateRequestHandler::kRequestCase,
          std::make_unique<UpdateLibraryStateRequestHandler>(bridge));
  install(2, SyncSessionInvariantsRequestHandler::kRequestCase,
          std::make_unique<SyncSessionInvariantsRequestHandler>(
              bridge, &client_context_));
  install(3, UserStateUpdateHandler::kRequestCase,
          std::make_unique<UserStateUpdateHandler>(credentials_manager_,
                                                   &client_context_));
  install(4, UserSettingsStateHandler::kRequestCase,
          std::make_unique<UserSettingsStateHandler>(bridge));
  install(5, UpdateNotificationSettingsStateHandler::kRequestCase,
          std::make_unique<UpdateNotificationSettingsStateHandler>(bridge));
  // The navigation, survey and purchase handlers call back into the application through a plain
  // pointer and run on the channel's inbox thread.
  install(6, ClientNavigateRequestHandler::kRequestCase,
          std::make_unique<ClientNavigateRequestHandler>(
              [self](const service_v1::ClientNavigateRequest& request) {
                self->HandleClientNavigateRequest(request);
              }));
  install(7, OpenPostGameSurveyRequestHandler::kRequestCase,
          std::make_unique<OpenPostGameSurveyRequestHandler>(
              [self](const service_v1::OpenPostGameSurveyRequest& request) {
                self->HandleOpenPostGameSurveyRequest(request);
              }));
  install(
      8, ProcessPurchaseCompletionRequestHandler::kRequestCase,
      std::make_unique<ProcessPurchaseCompletionRequestHandler>(
          [self](const service_v1::ProcessPurchaseCompletionRequest& request) {
            self->HandleProcessPurchaseCompletionRequest(request);
          }));
  install(9, AllowForegroundWindowHandler::kRequestCase,
          std::make_unique<AllowForegroundWindowHandler>(recorder_));
  install(10, UpdateInstallLocationInfoRequestHandler::kRequestCase,
          std::make_unique<UpdateInstallLocationInfoRequestHandler>(bridge));
  // The credentials manager gets the same channel only after every handler is registered.
  credentials_manager_->SetIpcHandler(channel);
}

void BrowserApp::OnContextInitialized() {
  BrowserApp* self = this;
  // The client handler can only be created once CEF's context is ready. Its fallback callback
  // shows the sign-out error page when a page fails to load.
  simple_handler_ = new SimpleHandler(
      credentials_manager_, &client_context_, &server_token_holder_, recorder_,
      frontend_urls_.get(), [self]() { self->ShowErrorPageFallback(); });
  // Must follow the assignment above, because RegisterPageRequests reads the desktop request
  // handler from simple_handler_.
  RegisterPageRequests();
}

void BrowserApp::OnBeforeChildProcessLaunch(
    CefRefPtr<CefCommandLine> command_line) {
  // Logs each child's full command line before AppendFaultbaySwitches adds its switches.
  LOG(INFO) << "OnBeforeChildProcessLaunch: "
            << command_line->GetCommandLineString().ToString();
  AppendFaultbaySwitches(command_line);
}

void BrowserApp::NavigateTo(std::string url) {
  // Off the UI thread, the call posts itself with the URL moved into the task and returns. The
  // navigation then happens on TID_UI.
  if (!CefCurrentlyOn(TID_UI)) {
    BrowserApp* self = this;
    CefPostTask(TID_UI, [self, url = std::move(url)]() mutable {
      self->NavigateTo(std::move(url));
    });
    return;
  }
  // A null window manager, which is the case after OnBeforeShutdown, drops the navigation.
  if (window_manager_ == nullptr) return;
  window_manager_->ShowWindow(url, kMainWindowMode, simple_handler_.get());
}

// Unlike NavigateTo, this does not hop threads; the callers in this file post it to TID_UI. The
// access token is cleared and onboarding is marked required before the URL is built. Until the
// page completes onboarding again, OpenDeepLink loads links by URL instead of sending them to the
// page, and ShowLicenseGuest refuses.
void BrowserApp::NavigateToSignIn(std::string_view return_url, bool is_reauth) {
  credentials_manager_->SetAccessToken("");
  client_context_.SetOnboardingRequired(true);
  const std::string url = frontend_urls_->GetSignInUrl(return_url, is_reauth);
  if (window_manager_ == nullptr) return;
  window_manager_->ShowWindow(url, kDialogWindowMode, simple_handler_.get());
}

void BrowserApp::BringWindowToFront() {
  if (!CefCurrentlyOn(TID_UI)) {
    BrowserApp* self = this;
    CefPostTask(TID_UI, [self]() { self->BringWindowToFront(); });
    return;
  }
  if (window_manager_ != nullptr) window_manager_->BringToFront();
}

void BrowserApp::ShowDevTools() {
  if (!CefCurrentlyOn(TID_UI)) {
    BrowserApp* self = this;
    CefPostTask(TID_UI, [self]() { self->ShowDevTools(); });
    return;
  }
  if (window_manager_ != nullptr) window_manager_->ShowDevTools();
}

// Chooses between handing the link to the front end already loaded and loading it by URL. Example:
// the window shows a page under the home URL's host and onboarding is done, so an
// OpenDeepLinkRequest goes to the page. If the window shows another host, no window manager
// exists, or onboarding is required, the home URL is resolved against kFrontendDeepLinkPath and
// the link is appended after kFrontendDeepLinkQueryPrefix.
void BrowserApp::OpenDeepLink(std::string deep_link) {
  std::optional<std::string> current;
  if (window_manager_ != nullptr) current = window_manager_->GetCurrentUrl();
  const url::CanonicalUrl home(frontend_urls_->GetHomeUrl());
  const bool loaded = current.has_value() &&
                      url::CanonicalUrl(*current).IsUnderDomain(home.host()) &&
                      !client_context_.onboarding_required();
  if (loaded) {
    client_v1::OpenDeepLinkRequest message;
    message.set_deep_link_url(deep_link);
    if (WebRequestHandler* bridge = WebBridge()) bridge->SendToWeb(message);
    return;
  }
  const url::CanonicalUrl target = home.ResolveReference(kFrontendDeepLinkPath);
  // CefURIEncode with use_plus false encodes spaces as %20 rather than '+'.
  NavigateTo(target.text() + kFrontendDeepLinkQueryPrefix +
             CefURIEncode(deep_link, false).ToString());
}

// Runs on the inbox thread. The sign-in and deep-link cases post to TID_UI because
// NavigateToSignIn and OpenDeepLink do not hop threads themselves. The home and error pages use
// NavigateTo, which hops on its own.
void BrowserApp::HandleClientNavigateRequest(
    const service_v1::ClientNavigateRequest& request) {
  BrowserApp* self = this;
  using Request = service_v1::ClientNavigateRequest;
  switch (request.destination_case()) {
    case Request::kSignIn:
      CefPostTask(TID_UI, [self]() { self->NavigateToSignIn("", false); });
      break;
    // Answers the service's ask with a confirmed switch, without foreground permission.
    case Request::kConfirmAccountSwitch: {
      service_v1::ConfirmAccountSwitchRequest confirm;
      confirm.set_confirmed(true);
      Forward(confirm, false);
      break;
    }
    case Request::kHomePage:
      NavigateTo(frontend_urls_->GetHomeUrl());
      break;
    case Request::kDeepLink:
      // The URL is copied into the task because the request is only borrowed for the length of
      // this call.
      CefPostTask(TID_UI, [self, link = request.deep_link().url()]() mutable {
        self->OpenDeepLink(std::move(link));
      });
      break;
    case Request::kErrorPage:
      NavigateTo(RenderErrorCodePage(request.error_page().error_code()));
      break;
    case Request::kSignInOpeningBrowser:
      CefPostTask(TID_UI,
                  [self, url = request.sign_in_opening_browser().url(),
                   reauth = request.sign_in_opening_browser().is_reauth()]() {
                    self->NavigateToSignIn(url, reauth);
                  });
      // Returns instead of breaking, so the dialog-mode sign-in is shown without the window being
      // raised.
      return;
    // Only raises the window.
    case Request::kSignInFinishing:
      break;
    default:
      LOG(WARNING) << "Unknown ClientNavigateRequest::DestinationCase"
                   << static_cast<int>(request.destination_case());
      return;
  }
  // BringWindowToFront posts from this thread as well, so its task is queued after any navigation
  // posted above.
  BringWindowToFront();
}

// Runs on the inbox thread and sends to the page directly, because SendToWeb is not a window
// operation. The window is raised even when WebBridge returns null.
void BrowserApp::HandleOpenPostGameSurveyRequest(
    const service_v1::OpenPostGameSurveyRequest& request) {
  client_v1::OpenPostGameSurveyRequest message;
  message.set_package_name(request.package_name());
  message.set_session_duration_seconds(request.session_duration_seconds());
  message.set_package_architecture(request.package_architecture());
  // The metadata map is copied entry by entry.
  for (const auto& [key, value] : request.product_metadata()) {
    (*message.mutable_product_metadata())[key] = value;
  }
  if (WebRequestHandler* bridge = WebBridge()) bridge->SendToWeb(message);
  BringWindowToFront();
}

// Result values 1 to 5 are copied into the client enum by number, and any other value becomes
// PURCHASE_RESULT_UNKNOWN. Action values 1 and 2 are copied, and any other becomes
// POST_PURCHASE_ACTION_UNSPECIFIED. Example: result 7 and action 0 give UNKNOWN and UNSPECIFIED.
// The window is not raised.
void BrowserApp::HandleProcessPurchaseCompletionRequest(
    const service_v1::ProcessPurchaseCompletionRequest& request) {
  client_v1::ProcessPurchaseCompletionRequest message;
  message.set_item_id(request.item_id());
  message.set_item_type(request.item_type());
  const int result = request.purchase_result();
  message.set_purchase_result(
      result >= 1 && result <= 5
          ? static_cast<
                client_v1::ProcessPurchaseCompletionRequest::PurchaseResult>(
                result)
          : client_v1::ProcessPurchaseCompletionRequest::
                PURCHASE_RESULT_UNKNOWN);
  const int action = request.post_purchase_action();
  message.set_post_purchase_action(
      action == 1 || action == 2
          ? static_cast<client_v1::ProcessPurchaseCompletionRequest::
                            PostPurchaseAction>(action)
          : client_v1::ProcessPurchaseCompletionRequest::
                POST_PURCHASE_ACTION_UNSPECIFIED);
  if (WebRequestHandler* bridge = WebBridge()) bridge->SendToWeb(message);
}

void BrowserApp::NavigateToBuiltInPage(client_v1::BuiltInPage built_in_page) {
  switch (built_in_page) {
    case client_v1::LICENSES_PAGE:
      // The licenses page gets true once onboarding is done.
      NavigateTo(RenderLicensesPage(!client_context_.onboarding_required()));
      return;
    case client_v1::ERROR_CONNECTED_PAGE:
      NavigateTo(RenderSignOutErrorPage("CONNECTED_ERROR_TEXT", true));
      return;
    case client_v1::ERROR_DISCONNECTED_PAGE:
      NavigateTo(RenderSignOutErrorPage("DISCONNECTED_ERROR_TEXT", false));
      return;
    case client_v1::ERROR_CODE_PAGE:
      NavigateTo(RenderErrorCodePage("ERROR_CODE"));
      return;
    default:
      // Pass reads the current clock; the warning is written only when Pass returns non-zero, and
      // that count is appended to it.
      if (const std::int64_t count = unsupported_built_in_pages_.Pass(now_())) {
        LOG(WARNING) << "Unable to navigate, unsupported built-in page "
                     << static_cast<int>(built_in_page)
                     << klog::MoreSince(count);
      }
      return;
  }
}

void BrowserApp::ShowComponentLicense(
    CefRefPtr<SimpleHandler> handler,
    client_v1::LicenseComponent license_component) {
  using Page = service_v1::LaunchOssLicensePageRequest;
  // The folder is read once for every case. A read failure is treated as an empty folder, and only
  // the host-services case checks for that.
  absl::StatusOr<std::wstring> folder = ReadServiceInstallFolder();
  const std::wstring install_folder = folder.ok() ? *folder : std::wstring();
  switch (license_component) {
    // The guest components' licences are shown by the service, and each asks for a different
    // LicensePage value.
    case client_v1::LICENSE_VEXLOR_MARKETRY_STORE:
      ShowLicenseGuest(handler, Page::VEXLOR_MARKETRY_STORE);
      return;
    case client_v1::LICENSE_VEXLOR_ORRENDEL:
      ShowLicenseGuest(handler, Page::VEXLOR_ORRENDEL);
      return;
    case client_v1::LICENSE_VEXLOR_MARKETRY_SERVICES:
      ShowLicenseGuest(handler, Page::VEXLOR_MARKETRY_SERVICES);
      return;
    case client_v1::LICENSE_VEXLOR_DESKTOP_SERVICES_HOST:
      if (install_folder.empty()) {
        if (const std::int64_t count = skipped_host_licenses_.Pass(now_())) {
          LOG(WARNING)
              << "Skipping open host license request; HXS is not installed"
              << klog::MoreSince(count);
        }
        return;
      }
      // The host's licences sit in the Licenses subfolder of the service's install folder, and the
      // shell opens it.
      OpenLicenseFile(install_folder + L"\\Licenses");
      return;
    case client_v1::LICENSE_FOLDER:
      OpenLicenseFile(L"..\\licenses");
      return;
    default:
      if (const std::int64_t count = unknown_license_types_.Pass(now_())) {
        LOG(WARNING) << "Unable to show unknown license type "
                     << static_cast<int>(license_component)
                     << klog::MoreSince(count);
      }
      return;
  }
}

// Refused while onboarding is required. Otherwise the request goes to the service without
// foreground permission.
void BrowserApp::ShowLicenseGuest(
    CefRefPtr<SimpleHandler> handler,
    service_v1::LaunchOssLicensePageRequest::LicensePage license_page) {
  if (client_context_.onboarding_required()) {
    if (const std::int64_t count = skipped_licenses_.Pass(now_())) {
      LOG(WARNING) << "Skipping open license request; unable to launch before "
                      "onboarding is completed"
                   << klog::MoreSince(count);
    }
    return;
  }
  service_v1::LaunchOssLicensePageRequest request;
  request.set_license_page(license_page);
  Forward(request, false);
}

bool BrowserApp::OpenLicenseFile(std::wstring_view path) {
  // On failure, the wide path is converted to UTF-8 only when a line will actually be written. An
  // empty conversion prints as <unknown>.
  const absl::Status status = ShellExecuteUrl(path);
  if (!status.ok()) {
    if (const std::int64_t count = failed_license_files_.Pass(now_())) {
      const std::string text = platform_win32::WideToUtf8(path);
      LOG(WARNING) << "Failed to open license file "
                   << (text.empty() ? std::string("<unknown>") : text) << ": "
                   << status.message() << klog::MoreSince(count);
    }
  }
  return status.ok();
}

// Uses NavigateTo, so the load handler may call this from any thread.
void BrowserApp::ShowErrorPageFallback() {
  NavigateTo(RenderSignOutErrorPage("", true));
}

}  // namespace kestrune::desktop
