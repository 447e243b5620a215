// The real-browser engine: start-up and stop, browsers and frames, and the
// mapping of protocol events onto the handlers.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/log/log.h"
#include "base/log/log_pacer.h"
#include "platform/cef/cef_callback.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_request.h"
#include "platform/cef/devtools_bridge.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/devtools_pipe.h"
#include "platform/cef/devtools_seam.h"
#include "platform/cef/engine_objects.h"
#include "platform/cef/engine_threads.h"
#include "platform/cef/message_router_internal.h"
#include "platform/win32/termination.h"
#include "platform/win32/text.h"

extern char** environ;

namespace platform_cef::devtools {
namespace {

constexpr absl::Duration kCallTimeout = absl::Seconds(10);
// A browser, and the renderer of a new page, start in well under a second
// on an idle machine, but many times slower on busy cores; a slow start is
// not a failure. A browser that dies or closes its pipe meanwhile still
// fails the start at once.
constexpr absl::Duration kFirstAnswerTimeout = absl::Minutes(1);
constexpr char kBindingName[] = "__ksBridgePost";

using engine::CloseState;

class DtBrowser;

class DtFrame : public engine::FrameBase<DtBrowser> {
 public:
  DtFrame(CefRefPtr<DtBrowser> browser, std::int64_t id, std::string cdp_id,
          bool main)
      : FrameBase(std::move(browser), id, main, ""),
        cdp_id_(std::move(cdp_id)) {}

  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

  const std::string& cdp_id() const { return cdp_id_; }

  // TID_UI only.
  bool explicit_pending = false;  // Our own navigation is on its way.
  bool blanking = false;          // We sent it to about:blank.
  bool committed_once = false;
  bool committed = false;  // A document committed since the last stop.
  bool failed = false;     // The last load failed.
  int status = 0;
  TransitionType transition = TT_EXPLICIT;

 private:
  const std::string cdp_id_;
  IMPLEMENT_REFCOUNTING(DtFrame);
};

class DtBrowser : public engine::BrowserBase {
 public:
  DtBrowser(int id, CefRefPtr<CefClient> client, engine::HostWindow host)
      : BrowserBase(id, std::move(client), std::move(host)) {}

  CefRefPtr<CefFrame> GetMainFrame() override {
    std::lock_guard lock(mutex_);
    return main_frame_;
  }
  // The developer-tools window stays model-only, as in-process.
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>,
                    const CefBrowserSettings&, const CefPoint&) override {}
  void OnCloseBegan() override;

  std::string session() {
    std::lock_guard lock(mutex_);
    return session_;
  }

  CefRefPtr<DtFrame> main_frame_;
  std::string target_id_;
  std::string session_;
  std::int64_t window_id_ = 0;

  // TID_UI only.
  std::map<std::string, CefRefPtr<DtFrame>> frames_;  // By protocol id.
  // Documents: context -> frame (kept here when the frame goes first).
  std::map<std::int64_t, CefRefPtr<DtFrame>> contexts_;
  std::map<std::string, std::pair<std::string, std::string>> doc_requests_;
  std::map<std::string, TransitionType> chains_;  // Interception -> kind.
  bool closing_target_ = false;

 private:
  IMPLEMENT_REFCOUNTING(DtBrowser);
};

struct SessionBacklog {
  std::deque<Json> events;  // In arrival order.
  bool turn_posted = false;
};

struct Backend {
  std::mutex mutex;  // Guards `pipe` (read from any thread).
  std::shared_ptr<DevToolsPipe> pipe;
  // Started and not stopped; the pipe is gone when the start was given up
  // for a termination request, which leaves the engine up without a
  // browser, as after the browser's end.
  std::atomic<bool> started{false};
  // TID_UI only.
  CefRefPtr<CefApp> app;
  std::vector<CefRefPtr<DtBrowser>> browsers;
  std::atomic<int> next_browser_id{1};
  std::atomic<std::int64_t> next_frame_id{1};
  std::string screenshot_path;
  std::string temp_profile;  // Removed at stop.
  // Interceptions we answered with our own redirect; any thread.
  std::mutex redirects_mutex;
  std::set<std::string> own_redirects;
  // The events of each page (by session) not handled yet, in order. They
  // wait here, not as UI tasks of their own, and are handled a turn at a
  // time: a page that floods the bridge delays the UI's other work (a
  // close among it) by one turn, never by its whole backlog.
  std::mutex sessions_mutex;
  std::map<std::string, SessionBacklog> sessions;
  // Sessions of browsers whose close has begun, or of every browser once
  // the program ends (kept until the engine stops: a page given up on may
  // still send): what their pages send to the bridge needs no answer and
  // is dropped, unhandled, and counted here until the browser's end says
  // how many. Under sessions_mutex.
  std::map<std::string, std::int64_t> closing_sessions;
  // Bumped by each start; the pipe's end concerns only the start that
  // made it.
  int pipe_generation = 0;
  // Malformed bridge messages since the last line that reported them;
  // TID_UI only.
  std::int64_t unreported_malformed = 0;
  std::chrono::steady_clock::time_point next_malformed_report =
      std::chrono::steady_clock::time_point::min();
  // A page navigates as often as it likes, and every navigation still on
  // its way fails at a close: the lines of failed and stopped navigations
  // are paced. Their counts are logged at the stop.
  std::mutex navigation_lines_mutex;
  klog::LogPacer failed_navigations{
      1, klog::CountLine(absl::LogSeverity::kWarning,
                         "Navigations that could not be made")};
  klog::LogPacer stopped_navigations{
      1, klog::CountLine(absl::LogSeverity::kWarning,
                         "Refused main-frame navigations stopped")};
};

Backend& GetBackend() {
  static auto* backend = new Backend();
  return *backend;
}

std::shared_ptr<DevToolsPipe> Pipe() {
  Backend& backend = GetBackend();
  std::lock_guard lock(backend.mutex);
  return backend.pipe;
}

void Send(const std::string& method, Json params, const std::string& session,
          DevToolsPipe::Reply reply = nullptr) {
  if (std::shared_ptr<DevToolsPipe> pipe = Pipe()) {
    pipe->Send(method, std::move(params), session, std::move(reply));
  } else if (reply) {
    reply(Json::object(), "no browser");
  }
}

// A termination request ends every wait for the browser (the first answer
// may take a minute): the message loop takes it once the wait is over. So
// does the program's end begun, whose request the loop has taken already.
bool TerminationRequested() {
  return platform_win32::TerminationRequested() || engine::Ending();
}

std::optional<Json> Call(const std::string& method, Json params,
                         const std::string& session,
                         absl::Duration timeout = kCallTimeout) {
  if (devtools_seam::DevToolsTestNetwork) {
    const devtools_seam::TestNetwork* network =
        devtools_seam::DevToolsTestNetwork();
    if (network != nullptr &&
        std::ranges::count(network->refused_methods, method) != 0) {
      LOG(WARNING) << method << " failed: refused by the test network";
      return std::nullopt;
    }
  }
  std::shared_ptr<DevToolsPipe> pipe = Pipe();
  if (!pipe) return std::nullopt;
  return pipe->Call(method, std::move(params), session, timeout, nullptr,
                    TerminationRequested);
}

// On TID_UI the UI tasks keep running while the answer is awaited: what
// is asked may wait for a navigation that waits for them.
std::optional<Json> CallWhileRunning(const std::string& method, Json params,
                                     const std::string& session) {
  if (!CurrentlyOn(TID_UI)) return Call(method, std::move(params), session);
  struct Answer {
    std::mutex mutex;
    bool done = false;
    std::optional<Json> result;
  };
  auto answer = std::make_shared<Answer>();
  Send(method, std::move(params), session,
       [answer, method](const Json& result, const std::string& error) {
         std::lock_guard lock(answer->mutex);
         answer->done = true;
         if (error.empty()) {
           answer->result = result;
         } else {
           LOG(WARNING) << method << " failed: " << error;
         }
       });
  RunUiUntil(
      [&] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
      },
      kCallTimeout);
  std::lock_guard lock(answer->mutex);
  return answer->result;
}

DtBrowser* Impl(const CefRefPtr<CefBrowser>& browser) {
  return dynamic_cast<DtBrowser*>(browser.get());
}

CefRefPtr<DtBrowser> BrowserBySession(const std::string& session) {
  if (session.empty()) return nullptr;
  for (auto& browser : GetBackend().browsers) {
    if (browser->session() == session) return browser;
  }
  return nullptr;
}

CefRefPtr<DtBrowser> BrowserByTarget(const std::string& target) {
  for (auto& browser : GetBackend().browsers) {
    if (browser->target_id_ == target) return browser;
  }
  return nullptr;
}

// UI: the frame of `cdp_id`, made on first sight (a sub-frame).
CefRefPtr<DtFrame> FrameOf(DtBrowser* browser, const std::string& cdp_id) {
  if (cdp_id.empty()) {
    std::lock_guard lock(browser->mutex_);
    return browser->main_frame_;
  }
  auto it = browser->frames_.find(cdp_id);
  if (it != browser->frames_.end()) return it->second;
  CefRefPtr<DtFrame> frame = new DtFrame(
      browser, GetBackend().next_frame_id.fetch_add(1), cdp_id, false);
  browser->frames_[cdp_id] = frame;
  return frame;
}

CefRefPtr<DtFrame> KnownFrame(DtBrowser* browser, const std::string& cdp_id) {
  auto it = browser->frames_.find(cdp_id);
  return it == browser->frames_.end() ? nullptr : it->second;
}

bool IsFetched(const std::string& url) {
  return absl::StartsWithIgnoreCase(url, "http:") ||
         absl::StartsWithIgnoreCase(url, "https:");
}

ResourceType ResourceTypeOf(const std::string& type, bool main) {
  static const auto* table = new std::map<std::string, ResourceType>{
      {"Stylesheet", RT_STYLESHEET},
      {"Script", RT_SCRIPT},
      {"Image", RT_IMAGE},
      {"Font", RT_FONT_RESOURCE},
      {"Media", RT_MEDIA},
      {"XHR", RT_XHR},
      {"Fetch", RT_XHR},
      {"Ping", RT_PING},
      {"CSPViolationReport", RT_CSP_REPORT},
      {"Prefetch", RT_PREFETCH},
      {"Other", RT_SUB_RESOURCE}};
  if (type == "Document") return main ? RT_MAIN_FRAME : RT_SUB_FRAME;
  auto it = table->find(type);
  return it == table->end() ? RT_SUB_RESOURCE : it->second;
}

// Says how many messages of the page were dropped since its close began.
void ReportDroppedPageMessages(const std::string& session) {
  Backend& backend = GetBackend();
  std::int64_t dropped = 0;
  {
    std::lock_guard lock(backend.sessions_mutex);
    auto it = backend.closing_sessions.find(session);
    if (it == backend.closing_sessions.end()) return;
    dropped = std::exchange(it->second, 0);
  }
  if (dropped > 0) {
    LOG(INFO) << "Dropped " << dropped
              << " messages of a page to the bridge, unhandled: its close "
                 "had begun";
  }
}

// UI: the browser is gone (closed, or its target went): OnBeforeClose, and
// nothing of it is valid from here on.
void Finish(CefRefPtr<DtBrowser> browser) {
  if (browser->close_state_ == CloseState::kClosed || !browser->IsValid()) {
    return;
  }
  browser->close_state_ = CloseState::kClosed;
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    handler->OnBeforeClose(browser);
  }
  CefRefPtr<CefClient> client;
  CefRefPtr<DtFrame> main;
  {
    std::lock_guard lock(browser->mutex_);
    browser->valid_ = false;
    client = std::move(browser->client_);
    main = browser->main_frame_;
  }
  for (auto& [id, frame] : browser->frames_) frame->Detach();
  browser->frames_.clear();
  browser->contexts_.clear();
  if (main) main->Detach();
  std::erase_if(GetBackend().browsers, [&](const CefRefPtr<DtBrowser>& b) {
    return b.get() == browser.get();
  });
  ReportDroppedPageMessages(browser->session());
  engine::EndLoopIfNothingLeft();
}

// ---- Navigations and requests --------------------------------------------

class ResumeCallback;

struct Paused {
  CefRefPtr<DtBrowser> browser;
  CefRefPtr<DtFrame> frame;
  std::string session;
  std::string request_id;
  std::string url;
  bool document = false;
  CefRefPtr<CefRequest> request;
};

// IO: the resource handler is done with the request.
void Resume(const std::shared_ptr<Paused>& paused, bool proceed) {
  if (!proceed) {
    Send("Fetch.failRequest",
         {{"requestId", paused->request_id}, {"errorReason", "Aborted"}},
         paused->session);
    return;
  }
  const std::string url = paused->request->GetURL().ToString();
  if (paused->document && url != paused->url) {
    // The frame must commit the new URL, as when the runtime restarts the
    // request itself: a redirect of our own, without OnBeforeBrowse.
    {
      Backend& backend = GetBackend();
      std::lock_guard lock(backend.redirects_mutex);
      backend.own_redirects.insert(paused->request_id);
    }
    Send("Fetch.fulfillRequest",
         {{"requestId", paused->request_id},
          {"responseCode", 307},
          {"responseHeaders",
           Json::array({{{"name", "Location"}, {"value", url}}})}},
         paused->session);
    return;
  }
  Json headers = Json::array();
  CefRequest::HeaderMap map;
  paused->request->GetHeaderMap(map);
  for (const auto& [name, value] : map) {
    headers.push_back({{"name", name.ToString()}, {"value", value.ToString()}});
  }
  Json params = {{"requestId", paused->request_id}, {"headers", headers}};
  if (url != paused->url) params["url"] = url;
  Send("Fetch.continueRequest", std::move(params), paused->session);
}

class ResumeCallback : public CefCallback {
 public:
  explicit ResumeCallback(std::shared_ptr<Paused> paused)
      : paused_(std::move(paused)) {}
  void Continue() override { Done(true); }
  void Cancel() override { Done(false); }

 private:
  void Done(bool proceed) {
    if (used_.exchange(true)) return;
    PostTask(TID_IO, [paused = paused_, proceed] { Resume(paused, proceed); });
  }
  std::shared_ptr<Paused> paused_;
  std::atomic<bool> used_{false};
  IMPLEMENT_REFCOUNTING(ResumeCallback);
};

// IO: the request handlers see the request.
void ResourceLoadOnIo(std::shared_ptr<Paused> paused) {
  CefRefPtr<CefRequestHandler> handler = paused->browser->request_handler();
  CefRefPtr<CefResourceRequestHandler> resource;
  if (handler) {
    bool disable_default_handling = false;
    resource = handler->GetResourceRequestHandler(
        paused->browser, paused->frame, paused->request, paused->document,
        false, CefString(), disable_default_handling);
  }
  if (!resource) {
    Resume(paused, true);
    return;
  }
  CefRefPtr<ResumeCallback> callback = new ResumeCallback(paused);
  switch (resource->OnBeforeResourceLoad(paused->browser, paused->frame,
                                         paused->request, callback)) {
    case RV_CONTINUE_ASYNC:
      return;
    case RV_CANCEL:
      callback->Cancel();
      return;
    default:
      callback->Continue();
      return;
  }
}

// UI: OnBeforeBrowse; true when the handler cancelled.
bool BeforeBrowse(DtBrowser* browser, DtFrame* frame, const std::string& url,
                  TransitionType transition, bool is_redirect) {
  CefRefPtr<CefRequestHandler> handler = browser->request_handler();
  if (!handler) return false;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetTransitionType(transition);
  request->SetResourceType(frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME);
  const bool user_gesture = (transition & TT_SOURCE_MASK) == TT_LINK;
  return handler->OnBeforeBrowse(browser, frame, request, user_gesture,
                                 is_redirect);
}

// UI: the transition of a new navigation of `frame` that we did not
// redirect ourselves.
TransitionType NewTransition(DtFrame* frame) {
  if (std::exchange(frame->explicit_pending, false)) return TT_EXPLICIT;
  if (frame->IsMain()) return TT_LINK;
  return frame->committed_once ? TT_MANUAL_SUBFRAME : TT_AUTO_SUBFRAME;
}

void OnRequestPaused(DtBrowser* browser, const Json& params) {
  const std::string request_id = StringField(params, "requestId");
  const Json& request_json = ObjectField(params, "request");
  const std::string url = StringField(request_json, "url");
  const std::string type = StringField(params, "resourceType");
  const std::string frame_id = StringField(params, "frameId");
  const std::string redirected = StringField(params, "redirectedRequestId");
  if (request_id.empty()) return;
  CefRefPtr<DtFrame> frame = FrameOf(browser, frame_id);
  if (!frame) {
    Send("Fetch.continueRequest", {{"requestId", request_id}},
         browser->session());
    return;
  }
  const bool document = type == "Document";
  TransitionType transition = TT_LINK;
  if (document) {
    bool own = false;
    if (!redirected.empty()) {
      Backend& backend = GetBackend();
      std::lock_guard lock(backend.redirects_mutex);
      own = backend.own_redirects.erase(redirected) > 0;
    }
    auto chain = browser->chains_.find(redirected);
    const bool known = !redirected.empty() && chain != browser->chains_.end();
    if (known) {
      transition = chain->second;
      browser->chains_.erase(chain);
    }
    if (!own) {
      const bool is_redirect = known;
      transition = is_redirect ? static_cast<TransitionType>(
                                     transition | TT_SERVER_REDIRECT_FLAG)
                               : NewTransition(frame.get());
      if (BeforeBrowse(browser, frame.get(), url, transition, is_redirect)) {
        Send("Fetch.failRequest",
             {{"requestId", request_id}, {"errorReason", "Aborted"}},
             browser->session());
        return;
      }
    }
    browser->chains_[request_id] = transition;
    frame->transition = transition;
  }
  auto paused = std::make_shared<Paused>();
  paused->browser = browser;
  paused->frame = frame;
  paused->session = browser->session();
  paused->request_id = request_id;
  paused->url = url;
  paused->document = document;
  paused->request = CefRequest::Create();
  paused->request->SetURL(url);
  paused->request->SetMethod(StringField(request_json, "method").empty()
                                 ? "GET"
                                 : StringField(request_json, "method"));
  CefRequest::HeaderMap headers;
  const Json& header_object = ObjectField(request_json, "headers");
  for (auto it = header_object.begin(); it != header_object.end(); ++it) {
    if (it.value().is_string()) {
      headers.emplace(it.key(), it.value().get_ref<const std::string&>());
    }
  }
  paused->request->SetHeaderMap(headers);
  paused->request->SetTransitionType(document ? transition : TT_LINK);
  paused->request->SetResourceType(ResourceTypeOf(type, frame->IsMain()));
  PostTask(TID_IO, [paused] { ResourceLoadOnIo(paused); });
}

// UI: navigations that never reach the request stage (data:, about:,
// srcdoc) meet OnBeforeBrowse here, once they have started.
void OnFrameStartedNavigating(DtBrowser* browser, const Json& params) {
  const std::string url = StringField(params, "url");
  if (url.empty() || IsFetched(url)) return;
  CefRefPtr<DtFrame> frame = FrameOf(browser, StringField(params, "frameId"));
  if (!frame) return;
  if (frame->blanking && url == "about:blank") {
    frame->blanking = false;
    return;
  }
  const TransitionType transition = NewTransition(frame.get());
  frame->transition = transition;
  if (!BeforeBrowse(browser, frame.get(), url, transition, false)) return;
  if (frame->IsMain()) {
    // The document is on its way already; stopping it is all we can do.
    {
      Backend& backend = GetBackend();
      std::lock_guard lock(backend.navigation_lines_mutex);
      if (const std::int64_t count = backend.stopped_navigations.Pass(
              std::chrono::steady_clock::now())) {
        LOG(WARNING) << "A refused main-frame navigation that never reached "
                        "the network is stopped"
                     << klog::MoreSince(count);
      }
    }
    Send("Page.stopLoading", Json::object(), browser->session());
    return;
  }
  frame->blanking = true;
  Send("Page.navigate", {{"url", "about:blank"}, {"frameId", frame->cdp_id()}},
       browser->session());
}

void OnFrameNavigated(DtBrowser* browser, const Json& params) {
  const Json& info = ObjectField(params, "frame");
  const std::string id = StringField(info, "id");
  CefRefPtr<DtFrame> frame = FrameOf(browser, id);
  if (!frame) return;
  std::string url = StringField(info, "url");
  if (absl::StartsWith(url, "chrome-error:")) {
    const std::string unreachable = StringField(info, "unreachableUrl");
    if (!unreachable.empty()) frame->SetURL(unreachable);
    return;
  }
  url += StringField(info, "urlFragment");
  frame->SetURL(url);
  frame->SetName(StringField(info, "name"));
  frame->committed = true;
  frame->committed_once = true;
  frame->failed = false;
  if (frame->IsMain()) {
    // The old document's sub-frames went with it.
    for (auto it = browser->frames_.begin(); it != browser->frames_.end();) {
      if (it->second.get() != frame.get()) {
        it->second->Detach();
        it = browser->frames_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (CefRefPtr<CefLoadHandler> load = browser->load_handler()) {
    load->OnLoadStart(browser, frame, frame->transition);
  }
}

void OnFrameStoppedLoading(DtBrowser* browser, const Json& params);

// UI: the run asked for a picture of the window after each main-frame load.
void SaveScreenshot(CefRefPtr<DtBrowser> browser) {
  const std::string path = GetBackend().screenshot_path;
  if (path.empty()) return;
  Send("Page.captureScreenshot", {{"format", "png"}}, browser->session(),
       [path](const Json& result, const std::string& error) {
         if (!error.empty()) {
           LOG(WARNING) << "No screenshot: " << error;
           return;
         }
         std::string png;
         if (!absl::Base64Unescape(StringField(result, "data"), &png) ||
             png.empty()) {
           return;
         }
         const std::string temp = path + ".tmp";
         {
           std::ofstream out(temp, std::ios::binary | std::ios::trunc);
           out.write(png.data(), static_cast<std::streamsize>(png.size()));
           if (!out) {
             LOG(WARNING) << "Cannot write the screenshot " << temp;
             return;
           }
         }
         if (std::rename(temp.c_str(), path.c_str()) != 0) {
           LOG(WARNING) << "Cannot write the screenshot " << path;
           return;
         }
         LOG(INFO) << "Screenshot saved to " << path;
       });
}

void OnFrameStoppedLoading(DtBrowser* browser, const Json& params) {
  CefRefPtr<DtFrame> frame =
      KnownFrame(browser, StringField(params, "frameId"));
  if (!frame) return;
  const bool ended = frame->committed && !frame->failed;
  frame->committed = false;
  CefRefPtr<CefLoadHandler> load = browser->load_handler();
  if (ended && load) {
    load->OnLoadEnd(browser, frame, frame->status == 0 ? 200 : frame->status);
  }
  frame->status = 0;
  if (frame->IsMain()) {
    if (load) load->OnLoadingStateChange(browser, false, false, false);
    if (ended) SaveScreenshot(browser);
  }
}

void OnLoadingFailed(DtBrowser* browser, const Json& params) {
  if (StringField(params, "type") != "Document") return;
  auto it = browser->doc_requests_.find(StringField(params, "requestId"));
  if (it == browser->doc_requests_.end()) return;
  const auto [frame_id, url] = it->second;
  browser->doc_requests_.erase(it);
  CefRefPtr<DtFrame> frame = KnownFrame(browser, frame_id);
  if (!frame) return;
  frame->failed = true;
  const std::string text = StringField(params, "errorText");
  const cef_errorcode_t code = ErrorCodeFromText(text);
  if (CefRefPtr<CefLoadHandler> load = browser->load_handler()) {
    load->OnLoadError(browser, frame, code, CefErrorCodeName(code), url);
  }
}

// ---- The bridge ------------------------------------------------------------

// UI: the document of context `id` went; the browser side ends whatever it
// still holds for it, as the renderer side does on release.
void ContextGone(DtBrowser* browser, std::int64_t id, bool notify) {
  auto it = browser->contexts_.find(id);
  if (it == browser->contexts_.end()) return;
  CefRefPtr<DtFrame> frame = it->second;
  browser->contexts_.erase(it);
  CefRefPtr<CefClient> client = browser->client();
  if (!notify || !frame || !client) return;
  for (const router::RememberedConfig& config : router::RememberedConfigs()) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(config.cancel_message);
    message->GetArgumentList()->SetInt(0, static_cast<int>(id));
    message->GetArgumentList()->SetInt(1, -1);
    client->OnProcessMessageReceived(browser, frame, PID_RENDERER, message);
  }
}

constexpr char kMalformedBridgeMessage[] =
    "Dropped a malformed bridge message from the page";
constexpr std::chrono::seconds kMalformedReportInterval(10);

void LogMalformedBridgeMessages(std::int64_t count) {
  if (count == 1) {
    LOG(WARNING) << kMalformedBridgeMessage;
  } else {
    LOG(WARNING) << kMalformedBridgeMessage << " (" << count
                 << " more since the last report)";
  }
}

// UI: a page can call the binding itself, with anything and as fast as it
// likes; a line for each would fill the disk. The first is logged, then at
// most one line per interval of the steady clock, with the count.
void DroppedMalformedBridgeMessage() {
  Backend& backend = GetBackend();
  ++backend.unreported_malformed;
  const auto now = std::chrono::steady_clock::now();
  if (now < backend.next_malformed_report) return;
  LogMalformedBridgeMessages(std::exchange(backend.unreported_malformed, 0));
  backend.next_malformed_report = now + kMalformedReportInterval;
}

void OnBindingCalled(DtBrowser* browser, const Json& params) {
  // Sent before the close began: no one waits for the answer.
  if (browser->closing_target_) return;
  if (StringField(params, "name") != kBindingName) return;
  const std::int64_t context = IntField(params, "executionContextId", -1);
  auto it = browser->contexts_.find(context);
  if (it == browser->contexts_.end()) return;
  CefRefPtr<DtFrame> frame = it->second;
  CefRefPtr<CefClient> client = browser->client();
  if (!frame->IsValid() || !client) return;
  CefRefPtr<CefProcessMessage> message = BridgeMessageFromPage(
      StringField(params, "payload"), static_cast<int>(context),
      router::RememberedConfigs());
  if (!message) {
    DroppedMalformedBridgeMessage();
    return;
  }
  client->OnProcessMessageReceived(browser, frame, PID_RENDERER, message);
}

// ---- Events ----------------------------------------------------------------

void OnSessionEvent(CefRefPtr<DtBrowser> browser, const std::string& method,
                    const Json& params) {
  if (method == "Fetch.requestPaused") {
    OnRequestPaused(browser.get(), params);
  } else if (method == "Page.frameAttached") {
    FrameOf(browser.get(), StringField(params, "frameId"));
  } else if (method == "Page.frameDetached") {
    if (StringField(params, "reason") == "swap") return;
    auto it = browser->frames_.find(StringField(params, "frameId"));
    if (it != browser->frames_.end() && !it->second->IsMain()) {
      // Its documents go with it, whether or not their contexts' ends
      // are announced.
      std::vector<std::int64_t> ids;
      for (const auto& [id, frame] : browser->contexts_) {
        if (frame.get() == it->second.get()) ids.push_back(id);
      }
      for (std::int64_t id : ids) ContextGone(browser.get(), id, true);
      it->second->Detach();
      browser->frames_.erase(it);
    }
  } else if (method == "Page.frameStartedNavigating") {
    OnFrameStartedNavigating(browser.get(), params);
  } else if (method == "Page.frameStartedLoading") {
    CefRefPtr<DtFrame> frame =
        KnownFrame(browser.get(), StringField(params, "frameId"));
    if (frame && frame->IsMain()) {
      if (CefRefPtr<CefLoadHandler> load = browser->load_handler()) {
        load->OnLoadingStateChange(browser, true, false, false);
      }
    }
  } else if (method == "Page.frameNavigated") {
    OnFrameNavigated(browser.get(), params);
  } else if (method == "Page.frameStoppedLoading") {
    OnFrameStoppedLoading(browser.get(), params);
  } else if (method == "Network.requestWillBeSent") {
    if (StringField(params, "type") == "Document") {
      browser->doc_requests_[StringField(params, "requestId")] = {
          StringField(params, "frameId"),
          StringField(ObjectField(params, "request"), "url")};
    }
  } else if (method == "Network.responseReceived") {
    if (StringField(params, "type") != "Document") return;
    CefRefPtr<DtFrame> frame =
        KnownFrame(browser.get(), StringField(params, "frameId"));
    if (frame) {
      frame->status =
          static_cast<int>(IntField(ObjectField(params, "response"), "status"));
    }
    browser->doc_requests_.erase(StringField(params, "requestId"));
  } else if (method == "Network.loadingFailed") {
    OnLoadingFailed(browser.get(), params);
  } else if (method == "Runtime.executionContextCreated") {
    const Json& context = ObjectField(params, "context");
    const Json& aux = ObjectField(context, "auxData");
    if (!BoolField(aux, "isDefault")) return;
    if (CefRefPtr<DtFrame> frame =
            FrameOf(browser.get(), StringField(aux, "frameId"))) {
      browser->contexts_[IntField(context, "id", -1)] = frame;
    }
  } else if (method == "Runtime.executionContextDestroyed") {
    ContextGone(browser.get(), IntField(params, "executionContextId", -1),
                true);
  } else if (method == "Runtime.executionContextsCleared") {
    std::vector<std::int64_t> ids;
    for (const auto& [id, frame] : browser->contexts_) ids.push_back(id);
    for (std::int64_t id : ids) ContextGone(browser.get(), id, true);
  } else if (method == "Runtime.bindingCalled") {
    OnBindingCalled(browser.get(), params);
  } else if (method == "Page.windowOpen") {
    CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler();
    if (!handler) return;
    CefWindowInfo window_info;
    CefRefPtr<CefClient> client = browser->client();
    CefBrowserSettings settings;
    CefRefPtr<CefDictionaryValue> extra_info;
    bool no_javascript_access = false;
    CefPopupFeatures features;
    features.isPopup = true;
    // No second browser is ever made here: whatever the answer, the real
    // popup's target is closed when it appears.
    handler->OnBeforePopup(
        browser, browser->GetMainFrame(), StringField(params, "url"),
        StringField(params, "windowName"), WOD_NEW_POPUP,
        BoolField(params, "userGesture"), features, window_info, client,
        settings, extra_info, &no_javascript_access);
  } else if (method == "Inspector.targetCrashed") {
    // The documents went with the renderer, silently: the routers hear of
    // the crash itself.
    browser->contexts_.clear();
    if (CefRefPtr<CefRequestHandler> handler = browser->request_handler()) {
      handler->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
    }
  }
}

void OnEvent(const Json& event) {
  const std::string method = StringField(event, "method");
  const Json& params = ObjectField(event, "params");
  const std::string session = StringField(event, "sessionId");
  if (!session.empty()) {
    if (CefRefPtr<DtBrowser> browser = BrowserBySession(session)) {
      if (browser->IsValid()) OnSessionEvent(browser, method, params);
    }
    return;
  }
  if (method == "Target.attachedToTarget") {
    // Every new page waits here before it loads anything. Ours go on (our
    // own session drives them); any other (a popup: the page asked through
    // Page.windowOpen, OnBeforePopup answered) never lives.
    const Json& info = ObjectField(params, "targetInfo");
    const std::string target = StringField(info, "targetId");
    const std::string auto_session = StringField(params, "sessionId");
    // Our own attach is announced here too.
    if (BrowserBySession(auto_session)) return;
    if (BrowserByTarget(target) || !BoolField(params, "waitingForDebugger")) {
      Send("Runtime.runIfWaitingForDebugger", Json::object(), auto_session);
      Send("Target.detachFromTarget", {{"sessionId", auto_session}}, "");
    } else {
      Send("Target.closeTarget", {{"targetId", target}}, "");
    }
  } else if (method == "Target.targetDestroyed") {
    if (CefRefPtr<DtBrowser> browser =
            BrowserByTarget(StringField(params, "targetId"))) {
      Finish(browser);
    }
  } else if (method == "Target.detachedFromTarget") {
    // Only our own session's end counts: the waiting sessions above end
    // too.
    if (CefRefPtr<DtBrowser> browser =
            BrowserBySession(StringField(params, "sessionId"))) {
      Finish(browser);
    }
  }
}

// Events handled in one UI turn: enough that a busy page is served
// quickly, few enough that a turn is short. A turn also ends once it has
// run this long, whatever it handled (at least one event): a page's
// message may be megabytes, and a turn of 64 such held the UI thread, and
// a close waiting behind it, for most of a minute.
constexpr int kSessionTurn = 64;
constexpr std::chrono::milliseconds kSessionTurnTime{20};

bool IsBridgeCall(const Json& event) {
  return StringField(event, "method") == "Runtime.bindingCalled";
}

void HandleSessionTurn(const std::string& session);

// Reader thread: keeps an event of a page for its page's turn (dropping a
// bridge call of a page whose close has begun); false for an event of no
// page.
bool TakeSessionEvent(const Json& event) {
  const std::string session = StringField(event, "sessionId");
  if (session.empty()) return false;
  Backend& backend = GetBackend();
  std::lock_guard lock(backend.sessions_mutex);
  if (IsBridgeCall(event)) {
    auto closing = backend.closing_sessions.find(session);
    if (closing != backend.closing_sessions.end()) {
      ++closing->second;
      return true;
    }
  }
  SessionBacklog& backlog = backend.sessions[session];
  backlog.events.push_back(event);
  if (!backlog.turn_posted) {
    backlog.turn_posted = true;
    PostTask(TID_UI, [session] { HandleSessionTurn(session); });
  }
  return true;
}

// UI: handles the next events of one page, then goes to the back of the
// queue if more wait.
void HandleSessionTurn(const std::string& session) {
  Backend& backend = GetBackend();
  const auto turn_ends = std::chrono::steady_clock::now() + kSessionTurnTime;
  for (int handled = 0; handled < kSessionTurn; ++handled) {
    if (handled > 0 && std::chrono::steady_clock::now() >= turn_ends) break;
    Json event;
    {
      std::lock_guard lock(backend.sessions_mutex);
      auto it = backend.sessions.find(session);
      if (it == backend.sessions.end()) return;
      if (it->second.events.empty()) {
        backend.sessions.erase(it);
        return;
      }
      event = std::move(it->second.events.front());
      it->second.events.pop_front();
    }
    OnEvent(event);
  }
  PostTask(TID_UI, [session] { HandleSessionTurn(session); });
}

// UI: the page's close has begun, or the program's end; what it sent and
// still sends to the bridge is dropped, so no step of the close waits
// behind it.
void DropBridgeCalls(const std::string& session) {
  if (session.empty()) return;
  Backend& backend = GetBackend();
  std::lock_guard lock(backend.sessions_mutex);
  std::int64_t& dropped = backend.closing_sessions[session];
  auto it = backend.sessions.find(session);
  if (it != backend.sessions.end()) {
    dropped += static_cast<std::int64_t>(
        std::erase_if(it->second.events, IsBridgeCall));
  }
}

void RemoveTempProfile() {
  Backend& backend = GetBackend();
  if (backend.temp_profile.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(backend.temp_profile, error);
  if (error) {
    LOG(WARNING) << "Cannot remove " << backend.temp_profile << ": "
                 << error.message();
  }
  backend.temp_profile.clear();
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : fallback;
}

}  // namespace

// ---- Frames and browsers ---------------------------------------------------

CefRefPtr<CefBrowser> DtFrame::GetBrowser() { return browser().get(); }

void DtBrowser::OnCloseBegan() { DropBridgeCalls(session()); }

void DtFrame::LoadURL(const CefString& url) {
  PostTask(TID_UI, [frame = CefRefPtr<DtFrame>(this), url = url.ToString()] {
    CefRefPtr<DtBrowser> browser = frame->browser();
    if (!browser || !browser->IsValid() || !frame->IsValid()) return;
    if (engine::Ending()) {
      engine::RefuseWhileEnding(engine::Refused::kNavigation);
      return;
    }
    frame->explicit_pending = true;
    frame->blanking = false;
    Json params = {{"url", url}};
    if (!frame->IsMain()) params["frameId"] = frame->cdp_id();
    Send("Page.navigate", std::move(params), browser->session(),
         [url](const Json& result, const std::string& error) {
           if (error.empty()) return;
           Backend& backend = GetBackend();
           std::lock_guard lock(backend.navigation_lines_mutex);
           if (const std::int64_t count = backend.failed_navigations.Pass(
                   std::chrono::steady_clock::now())) {
             LOG(WARNING) << "Cannot navigate: " << error
                          << klog::MoreSince(count);
           }
         });
  });
}

void DtFrame::SendProcessMessage(CefProcessId target_process,
                                 CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<DtBrowser> browser = this->browser();
  if (!browser || !message) return;
  if (target_process != PID_RENDERER) {
    LOG(WARNING) << "No renderer code runs here to send to the browser";
    return;
  }
  int context = 0;
  const std::optional<std::string> expression =
      BridgeDeliveryScript(message, &context);
  if (!expression) {
    LOG(WARNING) << "Cannot hand " << message->GetName().ToString()
                 << " to the page";
    return;
  }
  Send("Runtime.evaluate",
       {{"expression", *expression}, {"contextId", context}},
       browser->session());
}

bool Requested() { return EnvOr("KS_CEF_ENGINE", "") == "devtools"; }

bool Active() { return GetBackend().started.load(); }

cef_errorcode_t ErrorCodeFromText(std::string_view text) {
  static const auto* table =
      new std::map<std::string, cef_errorcode_t, std::less<>>{
          {"net::ERR_ABORTED", ERR_ABORTED},
          {"net::ERR_FAILED", ERR_FAILED},
          {"net::ERR_NETWORK_CHANGED", ERR_NETWORK_CHANGED},
          {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
          {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
          {"net::ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
          {"net::ERR_TOO_MANY_REDIRECTS", ERR_TOO_MANY_REDIRECTS},
          {"net::ERR_NETWORK_IO_SUSPENDED", ERR_NETWORK_IO_SUSPENDED},
      };
  auto it = table->find(text);
  return it == table->end() ? ERR_FAILED : it->second;
}

std::vector<std::string> StartupSwitches(
    const CefSettings& settings, const std::vector<std::string>& app_switches,
    const std::vector<std::string>& extra_host_rules, bool headless) {
  std::vector<std::string> line = app_switches;
  auto add = [&](const std::string& name, const CefString& value) {
    if (!value.empty()) line.push_back("--" + name + "=" + value.ToString());
  };
  if (settings.no_sandbox) line.push_back("--no-sandbox");
  // The settings hold the client's Windows paths, where `\` separates as
  // `/` does; the browser reads only `/`.
  if (!settings.root_cache_path.empty()) {
    std::string root =
        platform_win32::ToNativePath(settings.root_cache_path.ToString());
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // A directory of its own: the runtime's lock file lives in the root.
    line.push_back("--user-data-dir=" + root + "/Browser");
  }
  if (!settings.cache_path.empty()) {
    line.push_back("--disk-cache-dir=" + platform_win32::ToNativePath(
                                             settings.cache_path.ToString()));
  }
  add("lang", settings.locale);
  add("accept-lang", settings.accept_language_list);
  add("js-flags", settings.javascript_flags);
  for (const char* flag :
       {"--remote-debugging-pipe", "--no-first-run",
        "--disable-background-networking", "--disable-component-update",
        "--disable-dev-shm-usage", "--disable-site-isolation-trials",
        "--no-default-browser-check", "--disable-sync"}) {
    line.push_back(flag);
  }
  std::vector<std::string> rules = extra_host_rules;
  rules.push_back("MAP * ~NOTFOUND");
  line.push_back("--host-resolver-rules=" + absl::StrJoin(rules, ", "));
  if (headless) line.push_back("--headless");
  line.push_back("about:blank");
  return line;
}

bool Start(const CefSettings& settings, CefRefPtr<CefApp> app,
           CefRefPtr<CefCommandLine> app_line) {
  Backend& backend = GetBackend();
  if (backend.started) {
    LOG(ERROR) << "The browser runs already";
    return false;
  }
  if (access(kBrowserProgram, X_OK) != 0) {
    LOG(ERROR) << "No browser at " << kBrowserProgram
               << " for KS_CEF_ENGINE=devtools";
    return false;
  }
  // What the application added to the runtime's line, on a line of the
  // browser's own, which the application sees before it starts.
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram(kBrowserProgram);
  CefCommandLine::SwitchMap own;
  CefCommandLine::GetGlobalCommandLine()->GetSwitches(own);
  CefCommandLine::SwitchMap all;
  if (app_line) app_line->GetSwitches(all);
  for (const auto& [name, value] : all) {
    if (own.count(name) != 0) continue;
    if (value.empty()) {
      line->AppendSwitch(name);
    } else {
      line->AppendSwitchWithValue(name, value);
    }
  }
  if (app) {
    if (CefRefPtr<CefBrowserProcessHandler> handler =
            app->GetBrowserProcessHandler()) {
      handler->OnBeforeChildProcessLaunch(line);
    }
  }
  std::vector<std::string> app_switches;
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  for (const auto& [name, value] : switches) {
    app_switches.push_back(value.empty() ? "--" + name.ToString()
                                         : "--" + name.ToString() + "=" +
                                               value.ToString());
  }
  std::vector<std::string> host_rules;
  bool ignore_certificates = false;
  if (devtools_seam::DevToolsTestNetwork) {
    if (const devtools_seam::TestNetwork* network =
            devtools_seam::DevToolsTestNetwork()) {
      host_rules = network->host_rules;
      ignore_certificates = network->ignore_certificate_errors;
    }
  }
  CefSettings effective = settings;
  if (settings.root_cache_path.empty()) {
    char temp[] = "/tmp/ks-browser-XXXXXX";
    if (mkdtemp(temp) == nullptr) {
      LOG(ERROR) << "Cannot make a profile directory for the browser";
      return false;
    }
    backend.temp_profile = temp;
    effective.root_cache_path = backend.temp_profile;
  }
  const bool headless = EnvOr("DISPLAY", "").empty();
  std::vector<std::string> argv = {kBrowserProgram};
  for (std::string& arg :
       StartupSwitches(effective, app_switches, host_rules, headless)) {
    argv.push_back(std::move(arg));
  }
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry)
    env.emplace_back(*entry);
  LOG(INFO) << "Starting the browser " << kBrowserProgram << " ("
            << (headless ? "headless" : "on DISPLAY " + EnvOr("DISPLAY", ""))
            << ")";
  const int generation = ++backend.pipe_generation;
  std::unique_ptr<DevToolsPipe> launched = DevToolsPipe::Launch(
      argv, env,
      [](const Json& event) {
        if (TakeSessionEvent(event)) return;
        PostTask(TID_UI, [event] { OnEvent(event); });
      },
      [generation] {
        LOG(INFO) << "The browser's pipe is closed";
        PostTask(TID_UI, [generation] {
          Backend& backend = GetBackend();
          // A start that failed, or our own stop, ends the browser on
          // purpose.
          if (generation != backend.pipe_generation || !Pipe()) return;
          // Its pages went with it, and nothing can show another: the
          // program ends, through its usual shutdown, whatever it was
          // doing (a window's browser being made among it).
          engine::BeginEnding("The browser's process is gone");
          std::vector<CefRefPtr<DtBrowser>> browsers = backend.browsers;
          for (auto& browser : browsers) Finish(browser);
          engine::EndLoopIfNothingLeft();
        });
      });
  if (!launched) {
    RemoveTempProfile();
    return false;
  }
  std::shared_ptr<DevToolsPipe> pipe = std::move(launched);
  // A start asked to end has not failed: the browser goes, and the engine
  // stays up without one, so the message loop takes the request as its
  // first work and the program leaves through its usual shutdown.
  auto fail = [&](const char* what, const std::string& error) {
    pipe->Stop();
    RemoveTempProfile();
    if (TerminationRequested()) {
      LOG(INFO) << "Asked to end while the browser starts: stopped it";
      backend.app = app;
      backend.started = true;
      return true;
    }
    LOG(ERROR) << what << ": " << error;
    return false;
  };
  std::string error;
  std::optional<Json> version =
      pipe->Call("Browser.getVersion", Json::object(), "", kFirstAnswerTimeout,
                 &error, TerminationRequested);
  if (!version) return fail("The browser does not answer", error);
  LOG(INFO) << "Browser " << StringField(*version, "product") << " is up";
  const Json pages_only = Json::array(
      {{{"type", "page"}, {"exclude", false}}, {{"exclude", true}}});
  if (!pipe->Call("Target.setAutoAttach",
                  {{"autoAttach", true},
                   {"waitForDebuggerOnStart", true},
                   {"flatten", true},
                   {"filter", pages_only}},
                  "", kCallTimeout, &error, TerminationRequested)) {
    return fail("The browser does not attach to its pages", error);
  }
  if (ignore_certificates &&
      !pipe->Call("Security.setIgnoreCertificateErrors", {{"ignore", true}}, "",
                  kCallTimeout, &error, TerminationRequested)) {
    return fail("The browser does not take the test network", error);
  }
  {
    std::lock_guard lock(backend.mutex);
    backend.pipe = pipe;
  }
  backend.started = true;
  backend.app = app;
  backend.screenshot_path = EnvOr("KS_CEF_SCREENSHOT", "");
  return true;
}

void Stop() {
  Backend& backend = GetBackend();
  std::vector<CefRefPtr<DtBrowser>> browsers = backend.browsers;
  for (auto& browser : browsers) {
    Send("Target.closeTarget", {{"targetId", browser->target_id_}}, "");
    Finish(browser);
  }
  std::shared_ptr<DevToolsPipe> pipe;
  {
    std::lock_guard lock(backend.mutex);
    pipe = std::move(backend.pipe);
    backend.pipe = nullptr;
  }
  if (pipe) pipe->Stop();
  // While the log is still open.
  if (backend.unreported_malformed > 0) {
    LogMalformedBridgeMessages(std::exchange(backend.unreported_malformed, 0));
  }
  backend.next_malformed_report = std::chrono::steady_clock::time_point::min();
  {
    std::lock_guard lock(backend.navigation_lines_mutex);
    backend.failed_navigations.LogPending();
    backend.stopped_navigations.LogPending();
  }
  backend.started = false;
  backend.app = nullptr;
  backend.browsers.clear();
  std::int64_t late = 0;
  {
    std::lock_guard lock(backend.sessions_mutex);
    for (const auto& [session, dropped] : backend.closing_sessions) {
      late += dropped;
    }
    backend.closing_sessions.clear();
    backend.sessions.clear();
  }
  if (late > 0) {
    LOG(INFO) << "Dropped " << late
              << " messages of closed pages to the bridge, unhandled";
  }
  {
    std::lock_guard lock(backend.redirects_mutex);
    backend.own_redirects.clear();
  }
  RemoveTempProfile();
}

CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                    const CefString& url,
                                    CefRefPtr<CefDictionaryValue> extra_info,
                                    engine::HostWindow host) {
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "Browsers are created on the UI thread";
    return nullptr;
  }
  Backend& backend = GetBackend();
  // Until its page is set up, a browser's answers wait for a renderer
  // that is starting.
  std::optional<Json> created =
      Call("Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}},
           "", kFirstAnswerTimeout);
  const std::string target = created ? StringField(*created, "targetId") : "";
  if (target.empty()) {
    LOG(ERROR) << "The browser made no page";
    return nullptr;
  }
  std::optional<Json> attached =
      Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
           "", kFirstAnswerTimeout);
  const std::string session =
      attached ? StringField(*attached, "sessionId") : "";
  if (session.empty()) {
    Send("Target.closeTarget", {{"targetId", target}}, "");
    return nullptr;
  }
  CefRefPtr<DtBrowser> browser = new DtBrowser(
      backend.next_browser_id.fetch_add(1), std::move(client), std::move(host));
  {
    std::lock_guard lock(browser->mutex_);
    browser->target_id_ = target;
    browser->session_ = session;
    // The target's main frame has the target's id.
    browser->main_frame_ =
        new DtFrame(browser, backend.next_frame_id.fetch_add(1), target, true);
  }
  browser->frames_[target] = browser->main_frame_;
  bool ready = true;
  for (const char* domain : {"Page", "Runtime", "Network", "Inspector"}) {
    ready = ready && Call(absl::StrCat(domain, ".enable"), Json::object(),
                          session, kFirstAnswerTimeout);
  }
  ready = ready &&
          Call("Fetch.enable",
               {{"patterns", Json::array({{{"urlPattern", "*"},
                                           {"requestStage", "Request"}}})}},
               session, kFirstAnswerTimeout);
  if (std::optional<Json> window =
          Call("Browser.getWindowForTarget", {{"targetId", target}}, "")) {
    browser->window_id_ = IntField(*window, "windowId");
  }
  if (!ready) {
    LOG(ERROR) << "Cannot set the page up";
    Send("Target.closeTarget", {{"targetId", target}}, "");
    // No one saw this browser: only its frames hold it, and it them.
    CefRefPtr<DtFrame> main;
    {
      std::lock_guard lock(browser->mutex_);
      browser->valid_ = false;
      browser->client_ = nullptr;
      main = std::move(browser->main_frame_);
    }
    browser->frames_.clear();
    if (main) main->Detach();
    return nullptr;
  }
  backend.browsers.push_back(browser);
  // The routers the bridge talks to are made as the first browser appears.
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    handler->OnAfterCreated(browser);
  }
  Call("Runtime.addBinding", {{"name", kBindingName}}, session);
  Call("Page.addScriptToEvaluateOnNewDocument",
       {{"source", BridgeScript(kBindingName, router::RememberedConfigs())}},
       session);
  if (!url.empty()) browser->main_frame_->LoadURL(url);
  return browser;
}

bool Owns(const CefRefPtr<CefBrowser>& browser) {
  return Impl(browser) != nullptr;
}

void DropPageMessages() {
  for (auto& browser : GetBackend().browsers) {
    DropBridgeCalls(browser->session());
  }
}

void StopBrowserProcesses() {
  Backend& backend = GetBackend();
  std::shared_ptr<DevToolsPipe> pipe;
  {
    std::lock_guard lock(backend.mutex);
    pipe = std::move(backend.pipe);
    backend.pipe = nullptr;
  }
  if (pipe) {
    LOG(WARNING) << "The browser's processes are stopped";
    pipe->Stop();
  }
  std::vector<CefRefPtr<DtBrowser>> browsers = backend.browsers;
  for (auto& browser : browsers) Finish(browser);
}

void DestroyBrowser(CefRefPtr<CefBrowser> cef_browser) {
  CefRefPtr<DtBrowser> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid() || browser->closing_target_) return;
  browser->closing_target_ = true;
  if (!Pipe()) {
    Finish(browser);
    return;
  }
  DropBridgeCalls(browser->session());
  // The target's end (Target.targetDestroyed) ends the browser, or the
  // call's error. A browser that confirms nothing in time (hung, or behind
  // what its page sent) ends here all the same: a window must not outlive
  // its close because of it, nor the program its shutdown. Its process
  // goes when the engine stops.
  Send("Target.closeTarget", {{"targetId", browser->target_id_}}, "",
       [browser](const Json&, const std::string& error) {
         if (error.empty()) return;
         PostTask(TID_UI, [browser] { Finish(browser); });
       });
  PostTask(
      TID_UI,
      [browser] {
        if (browser->close_state_ == CloseState::kClosed ||
            !browser->IsValid()) {
          return;
        }
        LOG(WARNING) << "The browser did not confirm the close of its page "
                        "in time: the page ends here";
        Finish(browser);
      },
      absl::ToInt64Milliseconds(kCallTimeout));
}

std::vector<CefRefPtr<CefBrowser>> AllBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> all;
  for (auto& browser : GetBackend().browsers) all.push_back(browser.get());
  return all;
}

void SyncWindow(CefRefPtr<CefBrowser> cef_browser, const CefRect& bounds,
                WindowShow show) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser || browser->window_id_ == 0) return;
  // A window leaves the minimized or maximized state before it moves.
  Json state = {{"windowState", "normal"}};
  Send("Browser.setWindowBounds",
       {{"windowId", browser->window_id_}, {"bounds", state}}, "");
  if (show == WindowShow::kNormal) {
    Send("Browser.setWindowBounds",
         {{"windowId", browser->window_id_},
          {"bounds",
           {{"left", bounds.x},
            {"top", bounds.y},
            {"width", bounds.width},
            {"height", bounds.height}}}},
         "");
    return;
  }
  Send("Browser.setWindowBounds",
       {{"windowId", browser->window_id_},
        {"bounds",
         {{"windowState",
           show == WindowShow::kMinimized ? "minimized" : "maximized"}}}},
       "");
}

void BringToTop(CefRefPtr<CefBrowser> cef_browser) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser) return;
  Send("Target.activateTarget", {{"targetId", browser->target_id_}}, "");
}

std::optional<RealWindow> GetRealWindow(CefRefPtr<CefBrowser> cef_browser) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser || browser->window_id_ == 0) return std::nullopt;
  std::optional<Json> answer = CallWhileRunning(
      "Browser.getWindowBounds", {{"windowId", browser->window_id_}}, "");
  if (!answer) return std::nullopt;
  const Json& bounds = ObjectField(*answer, "bounds");
  RealWindow window;
  window.bounds = CefRect(static_cast<int>(IntField(bounds, "left")),
                          static_cast<int>(IntField(bounds, "top")),
                          static_cast<int>(IntField(bounds, "width")),
                          static_cast<int>(IntField(bounds, "height")));
  const std::string state = StringField(bounds, "windowState");
  window.show = state == "minimized"   ? WindowShow::kMinimized
                : state == "maximized" ? WindowShow::kMaximized
                                       : WindowShow::kNormal;
  return window;
}

std::string CaptureScreenshot(CefRefPtr<CefBrowser> cef_browser) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser) return "";
  std::optional<Json> answer = CallWhileRunning(
      "Page.captureScreenshot", {{"format", "png"}}, browser->session());
  if (!answer) return "";
  std::string png;
  if (!absl::Base64Unescape(StringField(*answer, "data"), &png)) return "";
  return png;
}

std::optional<std::string> EvaluateInPage(CefRefPtr<CefBrowser> cef_browser,
                                          const std::string& expression) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser) return std::nullopt;
  std::optional<Json> answer = CallWhileRunning("Runtime.evaluate",
                                                {{"expression", expression},
                                                 {"returnByValue", true},
                                                 {"awaitPromise", true}},
                                                browser->session());
  if (!answer || answer->contains("exceptionDetails")) return std::nullopt;
  const Json& result = ObjectField(*answer, "result");
  auto it = result.find("value");
  if (it == result.end()) return std::string("null");
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> FrameUrls(CefRefPtr<CefBrowser> cef_browser) {
  std::vector<std::string> urls;
  DtBrowser* browser = Impl(cef_browser);
  if (!browser) return urls;
  std::optional<Json> answer =
      CallWhileRunning("Page.getFrameTree", Json::object(), browser->session());
  if (!answer) return urls;
  // Breadth first, bounded by what the answer holds.
  std::vector<const Json*> queue = {&ObjectField(*answer, "frameTree")};
  for (size_t i = 0; i < queue.size(); ++i) {
    const Json& node = *queue[i];
    urls.push_back(StringField(ObjectField(node, "frame"), "url"));
    auto children = node.find("childFrames");
    if (children == node.end() || !children->is_array()) continue;
    for (const Json& child : *children) {
      if (child.is_object()) queue.push_back(&child);
    }
  }
  return urls;
}

bool CrashPage(CefRefPtr<CefBrowser> cef_browser) {
  DtBrowser* browser = Impl(cef_browser);
  if (!browser) return false;
  // The answer never comes: the renderer dies first.
  Send("Page.crash", Json::object(), browser->session());
  return true;
}

bool RunUiUntil(const std::function<bool()>& done, absl::Duration timeout) {
  // Off TID_UI nothing could run the tasks `done` waits for: say so once
  // instead of once a turn until the timeout.
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "RunUiUntil called off the UI thread";
    return done();
  }
  const auto deadline = SteadyDeadlineAfter(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (std::shared_ptr<DevToolsPipe> pipe = Pipe();
        pipe && (!pipe->alive() || pipe->exited())) {
      // What the browser would have done will not come: what its end
      // left queued runs, and the wait ends.
      LOG(WARNING) << "The browser is gone: no longer waiting";
      RunUntilIdle(absl::Seconds(1));
      return done();
    }
    // Idle means nothing queued here: the browser may still be busy.
    if (RunUntilIdle(absl::Milliseconds(50))) usleep(5'000);
  }
  return true;
}

pid_t BrowserPid() {
  std::shared_ptr<DevToolsPipe> pipe = Pipe();
  return pipe ? pipe->pid() : -1;
}

}  // namespace platform_cef::devtools
