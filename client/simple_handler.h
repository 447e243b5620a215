// The one CEF client of the browser process: every browser the window
// manager opens uses it.
//
// Navigation policy: a main frame stays in the client for a data URL or a
// host in the main domain or the video site's domain; anything else goes to
// the system browser (OpenUrl; refused schemes are only logged) and is
// cancelled. A sub-frame must be in one of the two domains (a data URL is
// refused there). Popups always go to the system browser and are
// cancelled; OnOpenURLFromTab opens nothing.
//
// Request headers: https requests to the main domain (except the signalling
// host itself) get "Authorization: Bearer <token>", the client context and,
// when there is one, the server token. Plain http never carries them. An
// entry the request already carries with the same name and value is not
// added again, so a request that comes back after the language rewrite
// carries each header once. Explicit navigations in the main domain get
// the "hl" query component.
//
// What is logged. A page navigates its frames, opens popups and is rewritten
// as often as it likes, to URLs (and frame names) of megabytes: each such
// URL or name in a line is cut to 256 bytes followed by its size
// (bounded_text.h), and each kind of line is paced (base/log/log_pacer.h)
// on the steady clock. The navigation line ("OnBeforeBrowse() request …")
// and the language rewrite's keep theirs up to 100 per 10 s; the others
// (a main frame handed to the system browser, a refused sub-frame, a URL
// the system browser was not given or did not open) one per 10 s. A line
// standing for more ends with " (N more since the last report)";
// `LogPendingReports` logs the counts not yet reported, with those of the
// bridge's handlers and of the load handler.
//
// A renderer termination is recorded and the page reloaded, at most three
// times per browser within 60 seconds (of the steady clock); after that the
// error page is shown through the load handler's fallback instead.
//
// The two bridge routers exist while at least one browser does; closing
// the last browser quits CEF's message loop.
//
// Threads: constructed and destroyed on the UI thread; the getters, the
// life-span callbacks, OnBeforeBrowse, OnRenderProcessTerminated and
// OnProcessMessageReceived run there. GetResourceRequestHandler and
// OnBeforeResourceLoad run on the IO thread and touch only what the
// constructor set (the holders have their own locks, and so has the pacer
// of the language rewrite's line).
#ifndef CLIENT_SIMPLE_HANDLER_H_
#define CLIENT_SIMPLE_HANDLER_H_

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/log_pacer.h"
#include "client/auth/credentials_manager.h"
#include "client/auth/server_token_holder.h"
#include "client/browser_load_handler.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/context_menu_handler.h"
#include "client/web/desktop_request_handler.h"
#include "client/web/web_request_handler.h"
#include "client/web_bridge_access.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_life_span_handler.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_request_handler.h"
#include "platform/cef/cef_resource_request_handler.h"

namespace kestrune::desktop {

// Lower-case canonical host names.
inline constexpr char kMainDomain[] = "vexlor.example";
inline constexpr char kVideoSiteDomain[] = "vexlorvideo.example";
inline constexpr char kSignalingHost[] = "signaling.vexlor.example";

// Renderer terminations of one browser answered with a reload within the
// window; the next one shows the error page. The window is measured on the
// steady clock: a wall clock stepped back does not keep old reloads recent,
// nor does one stepped forward forget them.
inline constexpr int kMaxCrashReloads = 3;
inline constexpr absl::Duration kCrashReloadWindow = absl::Seconds(60);

class SimpleHandler : public CefClient,
                      public CefLifeSpanHandler,
                      public CefRequestHandler,
                      public CefResourceRequestHandler {
 public:
  using Recorder = BrowserLoadHandler::Recorder;

  // `client_context`, `server_token_holder`, `recorder` and `urls` are not
  // owned and outlive the handler; `urls` must not be null. A second
  // instance while one exists is a fatal error.
  SimpleHandler(CefRefPtr<CredentialsManager> credentials_manager,
                ClientContext* client_context,
                ServerTokenHolder* server_token_holder, Recorder* recorder,
                const FrontendUrls* urls,
                BrowserLoadHandler::Fallback fallback);
  ~SimpleHandler() override;
  SimpleHandler(const SimpleHandler&) = delete;
  SimpleHandler& operator=(const SimpleHandler&) = delete;

  // The one instance, or null. UI thread.
  static SimpleHandler* GetInstance();

  DesktopRequestHandler& desktop_request_handler() {
    return desktop_request_handler_;
  }
  WebRequestHandler& web_request_handler() { return web_request_handler_; }

  // Logs, for each kind of paced line here and in the bridge's handlers and
  // the load handler, the count since its last line. UI thread.
  void LogPendingReports();

  // Time source for the crash-reload window and the paced lines, a steady
  // clock; tests replace it.
  void SetClockForTesting(
      std::function<std::chrono::steady_clock::time_point()> now);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override;
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  CefRefPtr<CefRequestHandler> GetRequestHandler() override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      const CefString& target_url, const CefString& target_frame_name,
      CefLifeSpanHandler::WindowOpenDisposition target_disposition,
      bool user_gesture, const CefPopupFeatures& popup_features,
      CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
      CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue>& extra_info,
      bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRequestHandler
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool user_gesture,
                      bool is_redirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame, const CefString& target_url,
                        CefRequestHandler::WindowOpenDisposition disposition,
                        bool user_gesture) override;
  CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      CefRefPtr<CefRequest> request, bool is_navigation, bool is_download,
      const CefString& request_initiator,
      bool& disable_default_handling) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                 TerminationStatus status) override;

  // CefResourceRequestHandler
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request,
                                   CefRefPtr<CefCallback> callback) override;

 private:
  // Whether another reload of `browser` is allowed now; counts it.
  bool AllowCrashReload(int browser_id);
  // Logs why the system browser was not given `url`, or did not open it.
  void LogUnopenedUrl(const absl::Status& status);

  std::vector<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefMessageRouterBrowserSide> desktop_router_;
  DesktopRequestHandler desktop_request_handler_;
  CefRefPtr<CefMessageRouterBrowserSide> web_router_;
  WebRequestHandler web_request_handler_;
  CefRefPtr<ContextMenuHandler> context_menu_handler_;
  CefRefPtr<BrowserLoadHandler> load_handler_;
  CefRefPtr<CredentialsManager> credentials_manager_;
  ClientContext* client_context_;
  ServerTokenHolder* server_token_holder_;
  Recorder* recorder_;
  const FrontendUrls* urls_;
  // UI thread: the reloads of each browser within the window.
  std::map<int, std::deque<std::chrono::steady_clock::time_point>>
      crash_reloads_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  // UI thread.
  klog::LogPacer navigations_;
  klog::LogPacer system_browser_navigations_;
  klog::LogPacer refused_sub_frames_;
  klog::LogPacer unopened_urls_;
  // IO thread; the counts are logged from the UI thread.
  absl::Mutex language_rewrites_mutex_;
  klog::LogPacer language_rewrites_ ABSL_GUARDED_BY(language_rewrites_mutex_);

  IMPLEMENT_REFCOUNTING(SimpleHandler);
};

// The bridge accessor for the service-request handlers: the web bridge of
// the client handler's instance, or null while there is none.
WebBridgeAccessor SimpleHandlerWebBridge();

}  // namespace kestrune::desktop

#endif  // CLIENT_SIMPLE_HANDLER_H_
