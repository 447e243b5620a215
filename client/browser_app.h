// The CEF applications of the client's processes. The browser process gets
// a BrowserApp: it owns the state several parts share (client context,
// server-token holder, front-end URLs), registers the service request
// handlers on the pipe channel, creates the one client handler when CEF's
// context is ready and decides what the one window shows. A renderer gets a
// RenderApp (render_app.h).
//
// Threads: construction, SetIpcHandler, OnBeforeShutdown and destruction
// run on the main thread, which is also CEF's UI thread; the service's
// navigation, survey and purchase requests arrive on the channel's inbox
// thread and UI work is posted from there to TID_UI. Posted tasks and bound
// callables hold a plain pointer to the application, which outlives the
// channel's deliveries and CEF's task queues.
//
// What is logged. A page can send its requests thousands of times a second,
// so each kind of line a page's request causes here is paced by a
// `LogPacer` (base/log/log_pacer.h) on the steady clock, its text kept and
// ended with the count of the lines it stands for. A line that goes with each
// handled request ("Requesting login with FST", "Handling LogoutRequest",
// "Handling SwitchInstanceRequest") keeps its line up to 100 times per
// 10 s; a warning or error (an unsupported built-in page or licence, a
// skipped or failed licence, a request dropped without a channel, a
// snapshot that cannot be written) gets one line per 10 s. OnBeforeShutdown
// logs the counts not yet reported, with those of the window manager and
// the client handler, while the log file is open: "<kind>: N more since
// the last report".
#ifndef CLIENT_BROWSER_APP_H_
#define CLIENT_BROWSER_APP_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log_pacer.h"
#include "client/auth/credentials_manager.h"
#include "client/auth/server_token_holder.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/common/system/system_health.h"
#include "client/ipc/base_request_handler.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/simple_handler.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/web.pb.h"
#include "client/window_manager.h"
#include "platform/cef/cef_app.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {

// A CEF application that can be given the pipe channel to the service.
class IpcHandlingCefApp : public CefApp {
 public:
  IpcHandlingCefApp() = default;

  // Stores the channel, then registers what this application handles on it.
  // Called once, before the channel starts.
  void SetIpcHandler(kestrune::ipc::IpcHandler* ipc_handler);
  kestrune::ipc::IpcHandler* ipc_handler() const { return ipc_handler_; }

  virtual void OnBeforeShutdown() {}
  virtual void RegisterRequestHandlers() {}

 private:
  kestrune::ipc::IpcHandler* ipc_handler_ = nullptr;
};

class BrowserApp : public IpcHandlingCefApp, public CefBrowserProcessHandler {
 public:
  using Recorder = SimpleHandler::Recorder;
  // Reads the steady clock, which paces the lines; called on the UI and file
  // threads.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kHandlerCount = 11;

  // `recorder` is not owned and outlives the application.
  BrowserApp(CefRefPtr<CredentialsManager> credentials_manager,
             CefRefPtr<WindowManager> window_manager, Recorder* recorder,
             std::unique_ptr<FrontendUrls> frontend_urls,
             CefRefPtr<SystemHealth> system_health);
  // For tests that step the clock past the report interval.
  BrowserApp(CefRefPtr<CredentialsManager> credentials_manager,
             CefRefPtr<WindowManager> window_manager, Recorder* recorder,
             std::unique_ptr<FrontendUrls> frontend_urls,
             CefRefPtr<SystemHealth> system_health, SteadyNow now);
  // Logs what is still counted.
  ~BrowserApp() override;
  BrowserApp(const BrowserApp&) = delete;
  BrowserApp& operator=(const BrowserApp&) = delete;

  // CefApp
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override;

  // IpcHandlingCefApp
  // Lets go of the window manager and logs the counts not yet reported.
  void OnBeforeShutdown() override;
  void RegisterRequestHandlers() override;

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(
      CefRefPtr<CefCommandLine> command_line) override;

  // Navigation. NavigateTo, BringWindowToFront and ShowDevTools act at once
  // on the UI thread and post themselves there from any other thread.
  void NavigateTo(std::string url);
  void NavigateToSignIn(std::string_view return_url, bool is_reauth);
  void BringWindowToFront();
  void ShowDevTools();
  void OpenDeepLink(std::string deep_link);

  // The service's requests, on the channel's inbox thread.
  void HandleClientNavigateRequest(
      const orrendel::kestrune::service::v1::ClientNavigateRequest& request);
  void HandleOpenPostGameSurveyRequest(
      const orrendel::kestrune::service::v1::OpenPostGameSurveyRequest&
          request);
  void HandleProcessPurchaseCompletionRequest(
      const orrendel::kestrune::service::v1::ProcessPurchaseCompletionRequest&
          request);

  // Page request: shows one of the client's own pages. UI thread.
  void NavigateToBuiltInPage(
      orrendel::kestrune::client::v1::BuiltInPage built_in_page);

  // Page request: a component's licence (the service shows the guest
  // components', the shell opens the folders). UI thread.
  void ShowComponentLicense(
      CefRefPtr<SimpleHandler> handler,
      orrendel::kestrune::client::v1::LicenseComponent license_component);
  // Hands a folder to the shell as it is (no scheme check: the callers name
  // local folders only). True when the shell accepted it.
  bool OpenLicenseFile(std::wstring_view path);

  // Page request: the memory snapshot, answered from the file thread.
  void OnSnapshotMemoryRequest(
      CefRefPtr<DesktopRequestHandler::Callback> callback);

  ClientContext* client_context() { return &client_context_; }
  const FrontendUrls* frontend_urls() const { return frontend_urls_.get(); }

 private:
  // Shown by the load handler when a page cannot be loaded.
  void ShowErrorPageFallback();
  void ShowLicenseGuest(
      CefRefPtr<SimpleHandler> handler,
      orrendel::kestrune::service::v1::LaunchOssLicensePageRequest::LicensePage
          license_page);
  // Registers one callback per page-request case on the client handler.
  void RegisterPageRequests();
  // Queues `request` for the service; first lets any process take the
  // foreground when asked. Nobody reads the answer, but it must be the empty
  // response: any other answer means the two sides disagree on the protocol,
  // and the channel gives up on the service.
  template <typename ServiceRequest>
  void Forward(const ServiceRequest& request, bool allow_foreground);
  // Lets any process take the foreground. Returns the channel to send on, or
  // null (logged) when there is none yet.
  kestrune::ipc::IpcHandler* PrepareForward(bool allow_foreground);
  // Logs, for each kind of paced line, the count since its last line.
  void LogPendingReports();

  CefRefPtr<SimpleHandler> simple_handler_;
  CefRefPtr<CredentialsManager> credentials_manager_;
  CefRefPtr<WindowManager> window_manager_;
  Recorder* recorder_;
  CefRefPtr<SystemHealth> system_health_;
  ClientContext client_context_;
  ServerTokenHolder server_token_holder_;
  std::unique_ptr<kestrune::ipc::BaseRequestHandler>
      request_handlers_[kHandlerCount];
  std::unique_ptr<FrontendUrls> frontend_urls_;

  // The paced lines of the page's requests, on the UI thread. The service's
  // requests also forward, on the inbox thread, but only once the channel
  // exists, so they never log a missing one.
  const SteadyNow now_;
  klog::LogPacer login_requests_;
  klog::LogPacer logout_requests_;
  klog::LogPacer switch_instance_requests_;
  klog::LogPacer unsupported_built_in_pages_;
  klog::LogPacer unknown_license_types_;
  klog::LogPacer skipped_host_licenses_;
  klog::LogPacer skipped_licenses_;
  klog::LogPacer failed_license_files_;
  klog::LogPacer dropped_without_channel_;
  // Snapshots are written on the file thread; the counts are logged from
  // the main thread.
  absl::Mutex snapshot_failures_mutex_;
  klog::LogPacer snapshot_failures_ ABSL_GUARDED_BY(snapshot_failures_mutex_);

  IMPLEMENT_REFCOUNTING(BrowserApp);
};

template <typename ServiceRequest>
void BrowserApp::Forward(const ServiceRequest& request, bool allow_foreground) {
  kestrune::ipc::IpcHandler* channel = PrepareForward(allow_foreground);
  if (channel == nullptr) return;
  channel->SendRequest<kestrune::ipc::IpcMethod<
      ServiceRequest, orrendel::kestrune::service::v1::EmptyResponse>>(
      request, [](const orrendel::kestrune::service::v1::EmptyResponse&) {});
}

}  // namespace kestrune::desktop

#endif  // CLIENT_BROWSER_APP_H_
