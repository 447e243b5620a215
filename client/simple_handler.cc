/*
 * Implements the browser process's CEF client, which decides for each navigation whether the URL
 * stays in the client, is handed to the system browser through OpenUrl, or is refused. It also
 * adds credential and context headers and the language query component to requests for the main
 * domain. The constructor registers the single instance in a file-scope pointer that the
 * destructor clears, and SimpleHandlerWebBridge reaches the web request handler through that
 * pointer. The two message routers are made on the first OnAfterCreated and dropped when
 * OnBeforeClose removes the last tracked browser, which also quits the message loop. Log lines go
 * through LogPacer instances driven by the replaceable now_ clock.
 */
#include "client/simple_handler.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "client/common/shell/shell_util.h"
#include "client/common/text/bounded_text.h"
#include "client/web/router_configs.h"
#include "logging/event_codes.pb.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_logging.h"
#include "platform/cef/cef_request.h"
#include "third_party/vexlorurl/src/url/canonical_url.h"
#include "third_party/vexlorurl/src/url/url_replace.h"

namespace kestrune::desktop {
namespace {

// The constructor sets this and the destructor clears it, so GetInstance and the bridge accessor
// see null before construction and after destruction.
SimpleHandler* g_instance = nullptr;

// The lines that go with a page's every navigation stay while a page
// navigates at an ordinary pace; the others come from a page that goes
// where it may not, and one line each per interval says so.
constexpr int kOrdinaryLinesPerInterval = 100;
// The constructor passes this to the system-browser, refused-sub-frame and unopened-URL pacers,
// and the ordinary value to the navigation and language-rewrite pacers.
constexpr int kWarningLinesPerInterval = 1;

constexpr char kAuthorizationHeader[] = "Authorization";
// The Authorization value is this prefix followed by the token, so an empty token still produces
// "Bearer " with nothing after it.
constexpr char kBearerPrefix[] = "Bearer ";

// The scheme is not checked here, so OnBeforeBrowse tests for data URLs itself before calling this
// for main frames.
bool IsAllowedDomain(const url::CanonicalUrl& url) {
  return url.IsUnderDomain(kMainDomain) || url.IsUnderDomain(kVideoSiteDomain);
}

// "[tt=0x.., rt=0x..]" as the navigation and resource logs print it.
std::string RequestKinds(const CefRefPtr<CefRequest>& request) {
  // The raw values are printed with their qualifier bits, which OnBeforeResourceLoad masks off
  // before it compares the transition type.
  return absl::StrCat(
      "[tt=0x", absl::Hex(static_cast<unsigned>(request->GetTransitionType())),
      ", rt=0x", absl::Hex(static_cast<unsigned>(request->GetResourceType())),
      "]");
}

// The signalling endpoint is one host; a single trailing dot names the same
// host and must not make it look like another.
bool IsSignalingHost(std::string host) {
  // Only one dot is dropped: kSignalingHost with one trailing dot matches, but with two it keeps a
  // dot and does not match.
  if (host.ends_with('.')) host.pop_back();
  // This is an exact comparison, so a host below kSignalingHost is still under the main domain and
  // gets the headers.
  return host == kSignalingHost;
}

// Adds `name: value` unless the request already carries that exact entry
// (names compare without case, as HTTP does). An entry of the same name with
// another value stays beside the new one.
void AddHeaderOnce(CefRefPtr<CefRequest>& request, const std::string& name,
                   const std::string& value) {
  CefRequest::HeaderMap headers;
  // CEF exposes the headers only as a whole map, so the map is copied out, extended and written
  // back.
  request->GetHeaderMap(headers);
  // A name may appear several times; the add is skipped only when one entry matches both the name
  // (in any case) and the value.
  for (const auto& [key, existing] : headers) {
    if (absl::EqualsIgnoreCase(key.ToString(), name) &&
        existing.ToString() == value) {
      return;
    }
  }
  // Emplacing into the multimap keeps an existing entry of that name, so a request that already
  // has "Authorization: X" ends up with both values.
  headers.emplace(CefString(name), CefString(value));
  // Writing the map back replaces all of the request's headers with the copy plus the new entry.
  request->SetHeaderMap(headers);
}

}  // namespace

// Members initialize in declaration order. load_handler_ is built before credentials_manager_
// takes its moved value, so it receives a live copy. It is built before now_ too, but its lambda
// reads now_ only when called, so a clock set later by SetClockForTesting also reaches the load
// handler.
SimpleHandler::SimpleHandler(CefRefPtr<CredentialsManager> credentials_manager,
                             ClientContext* client_context,
                             ServerTokenHolder* server_token_holder,
                             Recorder* recorder, const FrontendUrls* urls,
                             BrowserLoadHandler::Fallback fallback)
    : context_menu_handler_(
          new ContextMenuHandler(std::make_unique<CefWrapper>())),
      load_handler_(new BrowserLoadHandler(
          credentials_manager, recorder, std::make_unique<CefWrapper>(),
          std::move(fallback), [this] { return now_(); })),
      credentials_manager_(std::move(credentials_manager)),
      client_context_(client_context),
      server_token_holder_(server_token_holder),
      recorder_(recorder),
      urls_(urls),
      now_([] { return std::chrono::steady_clock::now(); }),
      navigations_(kOrdinaryLinesPerInterval,
                   klog::CountLine(absl::LogSeverity::kInfo, "Navigations")),
      system_browser_navigations_(
          kWarningLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kWarning,
                          "Navigations delegated to the system browser")),
      refused_sub_frames_(kWarningLinesPerInterval,
                          klog::CountLine(absl::LogSeverity::kWarning,
                                          "Rejected sub-frame navigations")),
      unopened_urls_(kWarningLinesPerInterval,
                     klog::CountLine(absl::LogSeverity::kInfo,
                                     "URLs the system browser did not open")),
      language_rewrites_(kOrdinaryLinesPerInterval,
                         klog::CountLine(absl::LogSeverity::kWarning,
                                         "Language query components added")) {
  CHECK(urls);
  // Only one instance may exist at a time, because GetInstance and SimpleHandlerWebBridge read the
  // single global.
  CHECK(!g_instance) << "Base handler initialized more than once";
  g_instance = this;
}

SimpleHandler::~SimpleHandler() {
  // Counts are flushed while every member still exists; only then is the global cleared.
  LogPendingReports();
  g_instance = nullptr;
}

void SimpleHandler::LogPendingReports() {
  desktop_request_handler_.LogPendingReports();
  web_request_handler_.LogPendingReports();
  load_handler_->LogPendingReports();
  // These pacers are used only on the UI thread. language_rewrites_ is also passed from the IO
  // thread, so its flush takes the mutex that OnBeforeResourceLoad holds.
  for (klog::LogPacer* pacer : {&navigations_, &system_browser_navigations_,
                                &refused_sub_frames_, &unopened_urls_}) {
    pacer->LogPending();
  }
  absl::MutexLock lock(&language_rewrites_mutex_);
  language_rewrites_.LogPending();
}

void SimpleHandler::LogUnopenedUrl(const absl::Status& status) {
  if (status.ok()) return;
  // Pass returns zero when the pacer holds the line back; otherwise it returns a count that
  // MoreSince appends.
  if (const std::int64_t count = unopened_urls_.Pass(now_())) {
    LOG(INFO) << BoundedForLog(status.message()) << klog::MoreSince(count);
  }
}

SimpleHandler* SimpleHandler::GetInstance() { return g_instance; }

void SimpleHandler::SetClockForTesting(
    std::function<std::chrono::steady_clock::time_point()> now) {
  now_ = std::move(now);
}

CefRefPtr<CefContextMenuHandler> SimpleHandler::GetContextMenuHandler() {
  return context_menu_handler_;
}

CefRefPtr<CefLifeSpanHandler> SimpleHandler::GetLifeSpanHandler() {
  return this;
}

CefRefPtr<CefLoadHandler> SimpleHandler::GetLoadHandler() {
  return load_handler_;
}

CefRefPtr<CefRequestHandler> SimpleHandler::GetRequestHandler() { return this; }

bool SimpleHandler::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
  if (desktop_router_ && desktop_router_->OnProcessMessageReceived(
                             browser, frame, source_process, message)) {
    return true;
  }
  return web_router_ && web_router_->OnProcessMessageReceived(
                            browser, frame, source_process, message);
}

bool SimpleHandler::OnBeforePopup(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    const CefString& target_url, const CefString& target_frame_name,
    CefLifeSpanHandler::WindowOpenDisposition target_disposition,
    bool user_gesture, const CefPopupFeatures& popup_features,
    CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
    CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue>& extra_info,
    bool* no_javascript_access) {
  // The client has one window: every popup, in the domain or not, goes to
  // the system browser.
  LogUnopenedUrl(OpenUrl(target_url.ToWString()));
  // Returning true cancels the popup whatever OpenUrl reported.
  return true;
}

void SimpleHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // Both routers are shared by every browser; once OnBeforeClose resets them, the next browser
  // recreates them.
  if (!desktop_router_) {
    desktop_router_ =
        CefMessageRouterBrowserSide::Create(MakeDesktopRouterConfig());
    // first=false appends the handler after any handler already on the router.
    desktop_router_->AddHandler(&desktop_request_handler_, /*first=*/false);
  }
  if (!web_router_) {
    web_router_ = CefMessageRouterBrowserSide::Create(MakeWebRouterConfig());
    web_router_->AddHandler(&web_request_handler_, /*first=*/false);
  }
  browsers_.push_back(browser);
}

void SimpleHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (desktop_router_) desktop_router_->OnBeforeClose(browser);
  if (web_router_) web_router_->OnBeforeClose(browser);
  const auto it = std::find_if(
      browsers_.begin(), browsers_.end(),
      [&](const CefRefPtr<CefBrowser>& b) { return b->IsSame(browser); });
  if (it != browsers_.end()) browsers_.erase(it);
  // Dropping the reload history stops the map from keeping an entry for each closed browser id.
  crash_reloads_.erase(browser->GetIdentifier());
  // While any browser remains, the routers stay up to serve it.
  if (!browsers_.empty()) return;
  LOG(INFO) << "SimpleHandler: No browser remains, removing message routers";
  // While the log file is open: the handlers outlive the engine's stop.
  desktop_request_handler_.LogPendingReports();
  web_request_handler_.LogPendingReports();
  if (web_router_) {
    web_router_->RemoveHandler(&web_request_handler_);
    web_router_ = nullptr;
  }
  if (desktop_router_) {
    desktop_router_->RemoveHandler(&desktop_request_handler_);
    desktop_router_ = nullptr;
  }
  // Ends CefRunMessageLoop once the last browser is gone.
  CefQuitMessageLoop();
}

bool SimpleHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request,
                                   bool user_gesture, bool is_redirect) {
  const std::string spec = request->GetURL().ToString();
  const url::CanonicalUrl url(spec);
  const bool is_data = url.HasScheme("data");
  const bool is_main = frame->IsMain();
  // The guard also covers Pass, so with INFO off the navigation pacer is neither advanced nor
  // given counts.
  if (LOG_IS_ON(INFO)) {
    if (const std::int64_t count = navigations_.Pass(now_())) {
      LOG(INFO) << "OnBeforeBrowse() request " << RequestKinds(request)
                << " from " << (is_main ? "main frame" : "sub frame") << "["
                << BoundedForLog(frame->GetName().ToString()) << "] to "
                << (is_data ? std::string("data") : BoundedForLog(spec))
                << klog::MoreSince(count);
    }
  }
  if (is_main) {
    if (!is_data && !IsAllowedDomain(url)) {
      if (const std::int64_t count = system_browser_navigations_.Pass(now_())) {
        LOG(WARNING) << "OnBeforeBrowse() delegating to system browser"
                     << klog::MoreSince(count);
      }
      LogUnopenedUrl(OpenUrl(request->GetURL().ToWString()));
      return true;
    }
  } else if (!IsAllowedDomain(url)) {
    if (const std::int64_t count = refused_sub_frames_.Pass(now_())) {
      LOG(WARNING) << "Rejecting sub-frame navigation to external domain."
                   << klog::MoreSince(count);
    }
    return true;
  }
  // Only navigations that go on reach the routers, because cancelled ones have already returned.
  if (desktop_router_) desktop_router_->OnBeforeBrowse(browser, frame);
  if (web_router_) web_router_->OnBeforeBrowse(browser, frame);
  return false;
}

bool SimpleHandler::OnOpenURLFromTab(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    const CefString& target_url,
    CefRequestHandler::WindowOpenDisposition disposition, bool user_gesture) {
  // Returning true cancels every open-from-tab request without opening anything.
  return true;
}

CefRefPtr<CefResourceRequestHandler> SimpleHandler::GetResourceRequestHandler(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    CefRefPtr<CefRequest> request, bool is_navigation, bool is_download,
    const CefString& request_initiator, bool& disable_default_handling) {
  // Every resource request, whatever its browser or frame, then goes through OnBeforeResourceLoad.
  return this;
}

void SimpleHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              TerminationStatus status) {
  if (recorder_) {
    recorder_->AddInstantEventWithDescriptor(
        ::kestrune::logging::KLT_RENDER_PROCESS_CRASHED, status);
  }
  // AllowCrashReload also records the reload, so it must be called exactly once per termination.
  if (AllowCrashReload(browser->GetIdentifier())) {
    if (LOG_IS_ON(WARNING)) {
      LOG(WARNING)
          << "Render process terminated, attempting to reload page (status="
          << static_cast<int>(status) << ")";
    }
    CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
    // The main frame's current URL is loaded again; without a main frame nothing is reloaded.
    if (main_frame) main_frame->LoadURL(main_frame->GetURL());
  } else {
    // A page that kills its renderer would otherwise reload forever.
    LOG(WARNING) << "Render process terminated (status="
                 << static_cast<int>(status) << ") more than "
                 << kMaxCrashReloads << " times within "
                 << absl::FormatDuration(kCrashReloadWindow)
                 << ", showing the error page";
    load_handler_->ShowErrorPage();
  }
  // The routers are told only after the reload or the error page has been started.
  if (desktop_router_) desktop_router_->OnRenderProcessTerminated(browser);
  if (web_router_) web_router_->OnRenderProcessTerminated(browser);
}

bool SimpleHandler::AllowCrashReload(int browser_id) {
  const std::chrono::steady_clock::time_point now = now_();
  // operator[] creates an empty history for a browser id seen for the first time.
  std::deque<std::chrono::steady_clock::time_point>& reloads =
      crash_reloads_[browser_id];
  // Entries are pushed in time order, so the oldest is at the front. Example: reloads at 0, 10 and
  // 20 s with a crash at 30 s drop nothing, the size 3 reaches the limit, and the result is false.
  // A crash at 61 s instead drops the 0 s entry, leaves two, and is allowed.
  while (!reloads.empty() &&
         absl::FromChrono(now - reloads.front()) >= kCrashReloadWindow) {
    reloads.pop_front();
  }
  // A refused reload is not recorded, so the window counts only reloads that really happened.
  if (static_cast<int>(reloads.size()) >= kMaxCrashReloads) return false;
  reloads.push_back(now);
  return true;
}

CefResourceRequestHandler::ReturnValue SimpleHandler::OnBeforeResourceLoad(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
  const std::string spec = request->GetURL().ToString();
  const url::CanonicalUrl url(spec);
  // Requests outside the main domain, video site included, get no headers and no language rewrite.
  if (!url.IsUnderDomain(kMainDomain)) return RV_CONTINUE;
  if (IsSignalingHost(url.host())) return RV_CONTINUE;

  // Credentials never travel in clear text.
  if (url.HasScheme("https")) {
    const std::string token =
        credentials_manager_ ? credentials_manager_->GetAccessToken() : "";
    AddHeaderOnce(request, kAuthorizationHeader,
                  absl::StrCat(kBearerPrefix, token));
    if (client_context_) {
      const auto [name, value] = client_context_->GetHeader();
      AddHeaderOnce(request, name, value);
    }
    if (server_token_holder_) {
      const auto [name, value] = server_token_holder_->GetHeader();
      // Unlike the context header, the server token is added only when its value is non-empty.
      if (!value.empty()) AddHeaderOnce(request, name, value);
    }
  }

  // Qualifier bits (back, forward, ...) above the low byte do not count.
  if ((static_cast<unsigned>(request->GetTransitionType()) & 0xFF) ==
      static_cast<unsigned>(TT_EXPLICIT)) {
    // A value comes back only when the query should change; nullopt leaves the URL as it is.
    const std::optional<std::string> query =
        urls_->SetLanguageQueryParam(url.query());
    if (query) {
      if (LOG_IS_ON(WARNING)) {
        // The mutex covers only the pacer, which the UI thread also flushes.
        absl::MutexLock lock(&language_rewrites_mutex_);
        if (const std::int64_t count = language_rewrites_.Pass(now_())) {
          LOG(WARNING) << "OnBeforeResourceLoad() adding language query "
                       << "component to request " << RequestKinds(request)
                       << " " << BoundedForLog(spec) << klog::MoreSince(count);
        }
      }
      url::ReplacementSet replacements;
      replacements.Set(url::UrlLayout::kQuery, *query);
      const url::CanonicalUrl replaced = url.WithReplacements(replacements);
      // An invalid result leaves the request's URL unchanged; the headers added above stay.
      if (replaced.is_valid()) request->SetURL(CefString(replaced.text()));
    }
  }
  // Every path continues the request; nothing here cancels or defers it.
  return RV_CONTINUE;
}

WebBridgeAccessor SimpleHandlerWebBridge() {
  // The lambda looks up the instance at each call instead of capturing it, so it follows handlers
  // made or destroyed after the accessor and yields null in between.
  return []() -> WebRequestHandler* {
    SimpleHandler* handler = SimpleHandler::GetInstance();
    return handler ? &handler->web_request_handler() : nullptr;
  };
}

}  // namespace kestrune::desktop
