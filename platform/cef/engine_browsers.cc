// The browsers of the engine: frames, documents and their script contexts,
// navigations through the request handlers to the network and back, the
// renderers (one per browser, each with its own application object), the
// close protocol and the page actions the test driver plays.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "base/log/log.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_callback.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/engine_seam.h"
#include "platform/cef/engine_threads.h"

const char* CefErrorCodeName(cef_errorcode_t code) {
  switch (code) {
    case ERR_NONE:
      return "OK";
    case ERR_ABORTED:
      return "ERR_ABORTED";
    case ERR_NETWORK_CHANGED:
      return "ERR_NETWORK_CHANGED";
    case ERR_CONNECTION_REFUSED:
      return "ERR_CONNECTION_REFUSED";
    case ERR_NAME_NOT_RESOLVED:
      return "ERR_NAME_NOT_RESOLVED";
    case ERR_INTERNET_DISCONNECTED:
      return "ERR_INTERNET_DISCONNECTED";
    case ERR_TOO_MANY_REDIRECTS:
      return "ERR_TOO_MANY_REDIRECTS";
    case ERR_NETWORK_IO_SUSPENDED:
      return "ERR_NETWORK_IO_SUSPENDED";
    default:
      return "ERR_FAILED";
  }
}

namespace platform_cef::engine {
namespace {

// A handler that keeps changing the URL, or a server that keeps
// redirecting, ends here instead of looping.
constexpr int kMaxRestarts = 20;

class BrowserImpl;
class FrameImpl;

// One renderer "process": its application and handler live on
// TID_RENDERER; `alive` goes false when it crashes or its browser closes,
// and every renderer task checks it first.
struct RendererState {
  std::atomic<bool> alive{true};
  CefRefPtr<CefApp> app;                       // TID_RENDERER only.
  CefRefPtr<CefRenderProcessHandler> handler;  // TID_RENDERER only.
  // The frames showing a document of this renderer; TID_RENDERER only.
  // When the renderer goes, so do all of them, whatever frame lists the
  // UI thread holds by then.
  std::map<FrameImpl*, CefRefPtr<FrameImpl>> documents;
};

// The renderer whose code runs on this thread now (TID_RENDERER only), so
// that what it sends to the browser side can be told apart from what a
// renderer that has since crashed sent.
thread_local const std::shared_ptr<RendererState>* t_renderer = nullptr;

class RendererScope {
 public:
  explicit RendererScope(const std::shared_ptr<RendererState>& renderer)
      : saved_(std::exchange(t_renderer, &renderer)) {}
  ~RendererScope() { t_renderer = saved_; }
  RendererScope(const RendererScope&) = delete;
  RendererScope& operator=(const RendererScope&) = delete;

 private:
  const std::shared_ptr<RendererState>* saved_;
};

class V8ContextImpl : public CefV8Context {
 public:
  // Weak: the renderer's application may hold the context.
  V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                std::weak_ptr<RendererState> renderer)
      : renderer_(std::move(renderer)),
        browser_(std::move(browser)),
        frame_(std::move(frame)) {}

  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  bool IsValid() override { return valid_.load(); }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    return that.get() == this;
  }

  // TID_RENDERER only. Releasing drops the functions, which may hold the
  // router that holds this context.
  void Invalidate() {
    valid_ = false;
    functions_.clear();
  }
  std::map<std::string, ScriptFunction> functions_;
  const std::weak_ptr<RendererState> renderer_;

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::atomic<bool> valid_{true};

  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

struct Navigation;

class FrameImpl : public CefFrame {
 public:
  FrameImpl(CefRefPtr<BrowserImpl> browser, std::int64_t id, bool main,
            std::string name, std::int64_t parent_id);

  bool IsValid() override {
    std::lock_guard lock(mutex_);
    return valid_;
  }
  bool IsMain() override { return main_; }
  CefString GetName() override { return name_; }
  CefString GetURL() override {
    std::lock_guard lock(mutex_);
    return url_;
  }
  std::int64_t GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

  CefRefPtr<BrowserImpl> browser_impl() {
    std::lock_guard lock(mutex_);
    return browser_;
  }
  void SetURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    url_ = url;
  }
  // Invalid from now on; drops the browser reference (it holds us).
  void Detach() {
    std::lock_guard lock(mutex_);
    valid_ = false;
    browser_ = nullptr;
  }
  std::int64_t parent_id() const { return parent_id_; }

  // TID_UI only.
  std::shared_ptr<Navigation> pending_;
  // TID_RENDERER only.
  CefRefPtr<V8ContextImpl> context_;

 private:
  const std::int64_t id_;
  const bool main_;
  const std::string name_;
  const std::int64_t parent_id_;
  std::mutex mutex_;
  CefRefPtr<BrowserImpl> browser_;
  std::string url_;
  bool valid_ = true;

  IMPLEMENT_REFCOUNTING(FrameImpl);
};

enum class CloseState { kOpen, kClosing, kReady, kClosed };

class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, HostWindow host,
              CefRefPtr<CefDictionaryValue> extra_info)
      : id_(id),
        host_(std::move(host)),
        extra_info_(std::move(extra_info)),
        client_(std::move(client)) {}

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == id_;
  }
  int GetIdentifier() override { return id_; }
  bool IsValid() override {
    std::lock_guard lock(mutex_);
    return valid_;
  }

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  bool TryCloseBrowser() override;
  CefWindowHandle GetWindowHandle() override { return host_.handle; }
  void ShowDevTools(const CefWindowInfo& window_info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override {
    ++devtools_shown_;
  }

  CefRefPtr<CefClient> client() {
    std::lock_guard lock(mutex_);
    return client_;
  }
  std::shared_ptr<RendererState> renderer() {
    std::lock_guard lock(mutex_);
    return renderer_;
  }

  const int id_;
  const HostWindow host_;
  const CefRefPtr<CefDictionaryValue> extra_info_;
  CefRefPtr<FrameImpl> main_frame_;  // Set once after construction.

  // TID_UI only.
  std::vector<CefRefPtr<FrameImpl>> sub_frames_;
  CloseState close_state_ = CloseState::kOpen;
  bool destroy_posted_ = false;
  int devtools_shown_ = 0;

  std::mutex mutex_;
  CefRefPtr<CefClient> client_;  // Dropped when the browser is gone.
  std::shared_ptr<RendererState> renderer_;
  bool valid_ = true;

 private:
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Engine state; TID_UI only, except the atomics.
struct Engine {
  CefRefPtr<CefApp> app;
  std::vector<CefRefPtr<BrowserImpl>> browsers;
  std::vector<std::string> child_command_lines;
  std::function<bool()> close_all_windows;
  std::atomic<int> next_browser_id{1};
  // Frames whose document has a context; TID_RENDERER only (and TID_UI
  // once the threads have stopped), so shutdown can break the
  // frame-context cycles of documents whose release never ran.
  std::map<FrameImpl*, CefRefPtr<FrameImpl>> frames_with_context;
  std::atomic<std::int64_t> next_frame_id{1};
};

Engine& GetEngine() {
  static auto* engine = new Engine();
  return *engine;
}

engine_seam::Hooks* Hooks() {
  return engine_seam::TestEngineHooks ? engine_seam::TestEngineHooks()
                                      : nullptr;
}

FrameImpl::FrameImpl(CefRefPtr<BrowserImpl> browser, std::int64_t id, bool main,
                     std::string name, std::int64_t parent_id)
    : id_(id),
      main_(main),
      name_(std::move(name)),
      parent_id_(parent_id),
      browser_(std::move(browser)) {}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  std::lock_guard lock(mutex_);
  return browser_;
}

// ---- navigation ----

struct Navigation {
  CefRefPtr<BrowserImpl> browser;
  CefRefPtr<FrameImpl> frame;
  CefRefPtr<CefRequest> request;
  std::string url;  // What the handlers last saw, to notice a change.
  TransitionType transition = TT_EXPLICIT;
  bool is_navigation = true;
  int restarts = 0;
  std::atomic<bool> canceled{false};
  std::function<void(const SubResourceResult&)> done;  // Sub-resources.
};
using NavigationPtr = std::shared_ptr<Navigation>;

CefRefPtr<CefRequest> MakeRequest(const std::string& url,
                                  TransitionType transition,
                                  ResourceType type) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetTransitionType(transition);
  request->SetResourceType(type);
  return request;
}

CefRefPtr<CefLoadHandler> LoadHandlerOf(BrowserImpl* browser) {
  CefRefPtr<CefClient> client = browser->client();
  return client ? client->GetLoadHandler() : nullptr;
}

CefRefPtr<CefRequestHandler> RequestHandlerOf(BrowserImpl* browser) {
  CefRefPtr<CefClient> client = browser->client();
  return client ? client->GetRequestHandler() : nullptr;
}

CefRefPtr<CefLifeSpanHandler> LifeSpanHandlerOf(BrowserImpl* browser) {
  CefRefPtr<CefClient> client = browser->client();
  return client ? client->GetLifeSpanHandler() : nullptr;
}

void IoBegin(NavigationPtr nav);

// UI: whether a navigation's result still matters.
bool Current(const NavigationPtr& nav) {
  if (nav->canceled.load() || !nav->browser->IsValid()) return false;
  return !nav->is_navigation || nav->frame->pending_ == nav;
}

void FinishSubResource(const NavigationPtr& nav, SubResourceResult result) {
  if (nav->done) nav->done(result);
}

// UI: the navigation failed (or was cancelled) with `code`.
void FailOnUi(NavigationPtr nav, int code) {
  if (!Current(nav)) return;
  if (!nav->is_navigation) {
    FinishSubResource(nav, {code, 0, nav->url, ""});
    return;
  }
  nav->frame->pending_ = nullptr;
  if (CefRefPtr<CefLoadHandler> load = LoadHandlerOf(nav->browser.get())) {
    const auto error = static_cast<cef_errorcode_t>(code);
    load->OnLoadError(nav->browser, nav->frame, error, CefErrorCodeName(error),
                      nav->url);
    if (nav->frame->IsMain()) {
      load->OnLoadingStateChange(nav->browser, false, false, false);
    }
  }
}

void FailFromIo(NavigationPtr nav, int code) {
  PostTask(TID_UI, [nav, code] { FailOnUi(nav, code); });
}

std::shared_ptr<RendererState> EnsureRenderer(BrowserImpl* browser);
void CommitOnUi(NavigationPtr nav, int status);

// UI: a server redirect of a navigation: OnBeforeBrowse again, then the
// request handlers with the new URL.
void RedirectOnUi(NavigationPtr nav, std::string url) {
  if (!Current(nav)) return;
  if (++nav->restarts > kMaxRestarts) {
    FailOnUi(nav, ERR_TOO_MANY_REDIRECTS);
    return;
  }
  nav->transition =
      static_cast<TransitionType>(nav->transition | TT_SERVER_REDIRECT_FLAG);
  nav->request =
      MakeRequest(url, nav->transition, nav->request->GetResourceType());
  nav->url = url;
  if (CefRefPtr<CefRequestHandler> handler =
          RequestHandlerOf(nav->browser.get())) {
    if (handler->OnBeforeBrowse(nav->browser, nav->frame, nav->request, false,
                                true)) {
      FailOnUi(nav, ERR_ABORTED);
      return;
    }
  }
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

void IoFetch(NavigationPtr nav) {
  if (nav->canceled.load()) return;
  const std::string url = nav->request->GetURL().ToString();
  engine_seam::Response response;
  if (absl::StartsWith(url, "data:") || absl::StartsWith(url, "about:")) {
    // Never on the network.
    const std::size_t comma = url.find(',');
    if (comma != std::string::npos) response.body = url.substr(comma + 1);
  } else if (engine_seam::Hooks* hooks = Hooks()) {
    CefRequest::HeaderMap headers;
    nav->request->GetHeaderMap(headers);
    response = hooks->Fetch(url, headers, nav->request->GetResourceType());
  } else {
    response.error = ERR_NAME_NOT_RESOLVED;
  }
  if (response.error != 0) {
    FailFromIo(nav, response.error);
    return;
  }
  if (!response.redirect_url.empty()) {
    if (nav->is_navigation) {
      PostTask(TID_UI,
               [nav, to = response.redirect_url] { RedirectOnUi(nav, to); });
      return;
    }
    if (++nav->restarts > kMaxRestarts) {
      FailFromIo(nav, ERR_TOO_MANY_REDIRECTS);
      return;
    }
    nav->url = response.redirect_url;
    nav->request =
        MakeRequest(nav->url, nav->transition, nav->request->GetResourceType());
    IoBegin(nav);
    return;
  }
  if (!nav->is_navigation) {
    PostTask(TID_UI, [nav, response] {
      if (Current(nav)) {
        FinishSubResource(nav, {0, response.status, nav->url, response.body});
      }
    });
    return;
  }
  PostTask(TID_UI,
           [nav, status = response.status] { CommitOnUi(nav, status); });
}

// IO: after the resource handler let the request go on (or not).
void IoAfterHook(NavigationPtr nav, bool proceed) {
  if (nav->canceled.load()) return;
  if (!proceed) {
    FailFromIo(nav, ERR_ABORTED);
    return;
  }
  const std::string url = nav->request->GetURL().ToString();
  if (url != nav->url) {
    // A changed URL starts over with the request as edited.
    if (++nav->restarts > kMaxRestarts) {
      FailFromIo(nav, ERR_TOO_MANY_REDIRECTS);
      return;
    }
    nav->url = url;
    IoBegin(nav);
    return;
  }
  IoFetch(nav);
}

class ResourceCallback : public CefCallback {
 public:
  explicit ResourceCallback(NavigationPtr nav) : nav_(std::move(nav)) {}
  void Continue() override { Resolve(true); }
  void Cancel() override { Resolve(false); }

 private:
  void Resolve(bool proceed) {
    if (used_.exchange(true)) return;
    PostTask(TID_IO, [nav = nav_, proceed] { IoAfterHook(nav, proceed); });
  }
  NavigationPtr nav_;
  std::atomic<bool> used_{false};
  IMPLEMENT_REFCOUNTING(ResourceCallback);
};

// IO: the request handlers see the request.
void IoBegin(NavigationPtr nav) {
  if (nav->canceled.load()) return;
  CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(nav->browser.get());
  CefRefPtr<CefResourceRequestHandler> resource;
  if (handler) {
    bool disable_default_handling = false;
    resource = handler->GetResourceRequestHandler(
        nav->browser, nav->frame, nav->request, nav->is_navigation, false,
        CefString(), disable_default_handling);
  }
  if (!resource) {
    IoFetch(nav);
    return;
  }
  CefRefPtr<ResourceCallback> callback = new ResourceCallback(nav);
  switch (resource->OnBeforeResourceLoad(nav->browser, nav->frame, nav->request,
                                         callback)) {
    case RV_CONTINUE_ASYNC:
      return;  // The callback goes on.
    case RV_CANCEL:
      IoAfterHook(nav, false);
      return;
    default:
      IoAfterHook(nav, true);
      return;
  }
}

void StartNavigation(CefRefPtr<FrameImpl> frame, const std::string& url,
                     TransitionType transition) {
  CefRefPtr<BrowserImpl> browser = frame->browser_impl();
  if (!browser || !browser->IsValid() || !frame->IsValid()) return;
  auto nav = std::make_shared<Navigation>();
  nav->browser = browser;
  nav->frame = frame;
  nav->url = url;
  nav->transition = transition;
  nav->request = MakeRequest(url, transition,
                             frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME);
  CefRefPtr<CefLoadHandler> load = LoadHandlerOf(browser.get());
  if (CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser.get())) {
    const bool user_gesture = (transition & TT_SOURCE_MASK) == TT_LINK;
    if (handler->OnBeforeBrowse(browser, frame, nav->request, user_gesture,
                                false)) {
      if (load) {
        load->OnLoadError(browser, frame, ERR_ABORTED,
                          CefErrorCodeName(ERR_ABORTED), url);
      }
      return;
    }
  }
  if (NavigationPtr old = std::exchange(frame->pending_, nav)) {
    old->canceled = true;
    if (load) {
      load->OnLoadError(browser, frame, ERR_ABORTED,
                        CefErrorCodeName(ERR_ABORTED), old->url);
    }
  }
  if (load && frame->IsMain()) {
    load->OnLoadingStateChange(browser, true, false, false);
  }
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

// ---- renderers and documents ----

// TID_RENDERER: the frame's document goes.
void ReleaseContext(const std::shared_ptr<RendererState>& renderer,
                    CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
                    bool notify) {
  CefRefPtr<V8ContextImpl> context = std::move(frame->context_);
  if (!context) return;
  GetEngine().frames_with_context.erase(frame.get());
  std::shared_ptr<RendererState> owner = context->renderer_.lock();
  if (owner) owner->documents.erase(frame.get());
  // Only the renderer that made the document hears of its end.
  if (notify && owner == renderer && renderer->handler) {
    renderer->handler->OnContextReleased(browser, frame, context);
  }
  context->Invalidate();
}

// TID_RENDERER: the renderer goes (crash or close) with every document it
// still shows.
void ReleaseDocuments(const std::shared_ptr<RendererState>& renderer,
                      CefRefPtr<BrowserImpl> browser, bool notify) {
  std::map<FrameImpl*, CefRefPtr<FrameImpl>> documents =
      std::move(renderer->documents);
  renderer->documents.clear();
  for (auto& [raw, frame] : documents) {
    ReleaseContext(renderer, browser, frame, notify);
  }
}

std::shared_ptr<RendererState> EnsureRenderer(BrowserImpl* browser) {
  std::shared_ptr<RendererState> renderer = browser->renderer();
  if (renderer) return renderer;
  renderer = std::make_shared<RendererState>();
  {
    std::lock_guard lock(browser->mutex_);
    browser->renderer_ = renderer;
  }
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram(CefCommandLine::GetGlobalCommandLine()->GetProgram());
  line->AppendSwitchWithValue("type", "renderer");
  Engine& engine = GetEngine();
  if (engine.app) {
    if (CefRefPtr<CefBrowserProcessHandler> handler =
            engine.app->GetBrowserProcessHandler()) {
      handler->OnBeforeChildProcessLaunch(line);
    }
  }
  engine.child_command_lines.push_back(line->GetCommandLineString().ToString());
  PostTask(TID_RENDERER, [renderer, browser = CefRefPtr<BrowserImpl>(browser)] {
    if (!renderer->alive.load()) return;
    RendererScope scope(renderer);
    engine_seam::Hooks* hooks = Hooks();
    renderer->app = hooks ? hooks->CreateRendererApp() : nullptr;
    if (renderer->app) {
      renderer->handler = renderer->app->GetRenderProcessHandler();
    }
    if (renderer->handler) {
      renderer->handler->OnWebKitInitialized();
      renderer->handler->OnBrowserCreated(browser, browser->extra_info_);
    }
  });
  return renderer;
}

// UI: the response arrived; the frame shows the new document.
void CommitOnUi(NavigationPtr nav, int status) {
  if (!Current(nav)) return;
  CefRefPtr<BrowserImpl> browser = nav->browser;
  CefRefPtr<FrameImpl> frame = nav->frame;
  frame->pending_ = nullptr;
  frame->SetURL(nav->url);
  std::vector<CefRefPtr<FrameImpl>> gone;
  if (frame->IsMain()) {
    gone = std::move(browser->sub_frames_);
    browser->sub_frames_.clear();
    for (auto& sub : gone) {
      if (sub->pending_) sub->pending_->canceled = true;
      sub->pending_ = nullptr;
      sub->Detach();
    }
  }
  CefRefPtr<CefLoadHandler> load = LoadHandlerOf(browser.get());
  if (load) load->OnLoadStart(browser, frame, nav->transition);
  std::shared_ptr<RendererState> renderer = EnsureRenderer(browser.get());
  PostTask(TID_RENDERER, [renderer, browser, frame, gone, nav, status] {
    // A renderer that died meanwhile took these documents with it.
    if (renderer->alive.load()) {
      RendererScope scope(renderer);
      for (const auto& sub : gone) ReleaseContext(renderer, browser, sub, true);
      ReleaseContext(renderer, browser, frame, true);
      if (frame->IsValid()) {
        frame->context_ = new V8ContextImpl(browser, frame, renderer);
        GetEngine().frames_with_context[frame.get()] = frame;
        renderer->documents[frame.get()] = frame;
        if (renderer->handler) {
          renderer->handler->OnContextCreated(browser, frame, frame->context_);
        }
      }
    }
    // The load ends once the document (and its context) exists.
    PostTask(TID_UI, [browser, frame, status] {
      if (!browser->IsValid()) return;
      if (CefRefPtr<CefLoadHandler> load = LoadHandlerOf(browser.get())) {
        load->OnLoadEnd(browser, frame, status);
        if (frame->IsMain()) {
          load->OnLoadingStateChange(browser, false, false, false);
        }
      }
    });
  });
}

void FrameImpl::LoadURL(const CefString& url) {
  PostTask(TID_UI, [frame = CefRefPtr<FrameImpl>(this), url = url.ToString()] {
    StartNavigation(frame, url, TT_EXPLICIT);
  });
}

void FrameImpl::SendProcessMessage(CefProcessId target_process,
                                   CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<BrowserImpl> browser = browser_impl();
  if (!browser || !message) return;
  CefRefPtr<FrameImpl> frame = this;
  if (target_process == PID_BROWSER) {
    // Sent by the renderer whose code runs now, or else by the browser's
    // current one. Once a renderer has crashed nothing more of it arrives:
    // OnRenderProcessTerminated is its last word.
    std::shared_ptr<RendererState> sender =
        t_renderer != nullptr ? *t_renderer : browser->renderer();
    if (!sender || !sender->alive.load()) return;
    PostTask(TID_UI, [browser, frame, message, sender] {
      if (!browser->IsValid() || !sender->alive.load()) return;
      if (CefRefPtr<CefClient> client = browser->client()) {
        client->OnProcessMessageReceived(browser, frame, PID_RENDERER, message);
      }
    });
    return;
  }
  std::shared_ptr<RendererState> renderer = browser->renderer();
  if (!renderer) return;
  PostTask(TID_RENDERER, [renderer, browser, frame, message] {
    if (!renderer->alive.load() || !renderer->handler) return;
    RendererScope scope(renderer);
    renderer->handler->OnProcessMessageReceived(browser, frame, PID_BROWSER,
                                                message);
  });
}

// ---- close ----

void PostDestroy(CefRefPtr<BrowserImpl> browser) {
  if (browser->destroy_posted_) return;
  browser->destroy_posted_ = true;
  PostTask(TID_UI, [browser] { DestroyBrowser(browser); });
}

void ContinueClose(CefRefPtr<BrowserImpl> browser) {
  if (!browser->IsValid() || browser->close_state_ != CloseState::kClosing) {
    return;
  }
  bool client_closes = false;
  if (CefRefPtr<CefLifeSpanHandler> handler =
          LifeSpanHandlerOf(browser.get())) {
    client_closes = handler->DoClose(browser);
  }
  browser->close_state_ = CloseState::kReady;
  if (client_closes) return;  // The client closes the window (or asks again).
  if (browser->host_.close_window) {
    browser->host_.close_window();
  } else {
    PostDestroy(browser);
  }
}

bool BrowserImpl::TryCloseBrowser() {
  switch (close_state_) {
    case CloseState::kOpen:
      close_state_ = CloseState::kClosing;
      PostTask(TID_UI, [browser = CefRefPtr<BrowserImpl>(this)] {
        ContinueClose(browser);
      });
      return false;
    case CloseState::kClosing:
      return false;
    case CloseState::kReady:
      if (!host_.close_window) PostDestroy(this);
      return true;
    case CloseState::kClosed:
      return true;
  }
  return true;
}

BrowserImpl* Impl(const CefRefPtr<CefBrowser>& browser) {
  return static_cast<BrowserImpl*>(browser.get());
}

FrameImpl* Impl(const CefRefPtr<CefFrame>& frame) {
  return static_cast<FrameImpl*>(frame.get());
}

}  // namespace

// ---- context ----

void OnContextStarted(CefRefPtr<CefApp> app) {
  Engine& engine = GetEngine();
  engine.app = std::move(app);
  engine.child_command_lines.clear();
  engine.next_browser_id = 1;
}

void CloseEverything() {
  std::vector<CefRefPtr<BrowserImpl>> browsers = GetEngine().browsers;
  for (auto& browser : browsers) DestroyBrowser(browser);
}

void OnContextStopped() {
  Engine& engine = GetEngine();
  auto frames = std::move(engine.frames_with_context);
  engine.frames_with_context.clear();
  for (auto& [raw, frame] : frames) {
    if (CefRefPtr<V8ContextImpl> context = std::move(frame->context_)) {
      context->Invalidate();
    }
  }
  engine.browsers.clear();
  engine.app = nullptr;
  engine.close_all_windows = nullptr;
}

bool CloseAllWindowsOnSignal() {
  std::function<bool()>& handler = GetEngine().close_all_windows;
  return handler && handler();
}

void SetCloseAllWindowsHandler(std::function<bool()> handler) {
  GetEngine().close_all_windows = std::move(handler);
}

CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                    const CefString& url,
                                    const CefBrowserSettings& settings,
                                    CefRefPtr<CefDictionaryValue> extra_info,
                                    HostWindow host) {
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "Browsers are created on the UI thread";
    return nullptr;
  }
  Engine& engine = GetEngine();
  CefRefPtr<BrowserImpl> browser =
      new BrowserImpl(engine.next_browser_id.fetch_add(1), std::move(client),
                      std::move(host), std::move(extra_info));
  browser->main_frame_ =
      new FrameImpl(browser, engine.next_frame_id.fetch_add(1), true, "", 0);
  engine.browsers.push_back(browser);
  if (CefRefPtr<CefLifeSpanHandler> handler =
          LifeSpanHandlerOf(browser.get())) {
    handler->OnAfterCreated(browser);
  }
  EnsureRenderer(browser.get());
  if (!url.empty()) {
    PostTask(TID_UI, [frame = browser->main_frame_, url = url.ToString()] {
      StartNavigation(frame, url, TT_EXPLICIT);
    });
  }
  return browser;
}

void DestroyBrowser(CefRefPtr<CefBrowser> cef_browser) {
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return;
  browser->close_state_ = CloseState::kClosed;
  std::vector<CefRefPtr<FrameImpl>> frames = browser->sub_frames_;
  frames.push_back(browser->main_frame_);
  for (auto& frame : frames) {
    if (frame->pending_) frame->pending_->canceled = true;
    frame->pending_ = nullptr;
  }
  std::shared_ptr<RendererState> renderer;
  {
    std::lock_guard lock(browser->mutex_);
    renderer = std::move(browser->renderer_);
  }
  if (renderer) {
    PostTask(TID_RENDERER, [renderer, browser] {
      if (!renderer->alive.exchange(false)) return;
      RendererScope scope(renderer);
      ReleaseDocuments(renderer, browser, true);
      if (renderer->handler) renderer->handler->OnBrowserDestroyed(browser);
      renderer->handler = nullptr;
      renderer->app = nullptr;
    });
  }
  if (CefRefPtr<CefLifeSpanHandler> handler =
          LifeSpanHandlerOf(browser.get())) {
    handler->OnBeforeClose(browser);
  }
  CefRefPtr<CefClient> client;
  {
    std::lock_guard lock(browser->mutex_);
    browser->valid_ = false;
    client = std::move(browser->client_);
  }
  for (auto& frame : frames) frame->Detach();
  browser->sub_frames_.clear();
  auto& browsers = GetEngine().browsers;
  std::erase_if(browsers, [&](const CefRefPtr<BrowserImpl>& b) {
    return b.get() == browser.get();
  });
}

std::vector<CefRefPtr<CefBrowser>> AllBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> all;
  for (auto& browser : GetEngine().browsers) all.push_back(browser.get());
  return all;
}

// ---- page ----

std::vector<FrameInfo> Frames(CefRefPtr<CefBrowser> cef_browser) {
  std::vector<FrameInfo> frames;
  BrowserImpl* browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return frames;
  auto add = [&](FrameImpl* frame) {
    frames.push_back({frame->GetIdentifier(), frame->IsMain(),
                      frame->GetName().ToString(), frame->GetURL().ToString(),
                      frame->parent_id()});
  };
  add(browser->main_frame_.get());
  for (auto& sub : browser->sub_frames_) add(sub.get());
  return frames;
}

CefRefPtr<CefFrame> FindFrame(CefRefPtr<CefBrowser> cef_browser,
                              std::int64_t frame_id) {
  BrowserImpl* browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return nullptr;
  if (frame_id == 0 || frame_id == browser->main_frame_->GetIdentifier()) {
    return browser->main_frame_;
  }
  for (auto& sub : browser->sub_frames_) {
    if (sub->GetIdentifier() == frame_id) return sub;
  }
  return nullptr;
}

void PageFollowLink(CefRefPtr<CefFrame> frame, const std::string& url) {
  if (!frame) return;
  StartNavigation(Impl(frame), url,
                  frame->IsMain() ? TT_LINK : TT_MANUAL_SUBFRAME);
}

void PageReload(CefRefPtr<CefBrowser> browser) {
  if (!browser || !browser->IsValid()) return;
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  const std::string url = main->GetURL().ToString();
  if (!url.empty()) StartNavigation(Impl(main), url, TT_RELOAD);
}

std::int64_t PageAddSubFrame(CefRefPtr<CefBrowser> cef_browser,
                             const std::string& name, const std::string& url) {
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return 0;
  CefRefPtr<FrameImpl> frame =
      new FrameImpl(browser, GetEngine().next_frame_id.fetch_add(1), false,
                    name, browser->main_frame_->GetIdentifier());
  browser->sub_frames_.push_back(frame);
  StartNavigation(frame, url, TT_AUTO_SUBFRAME);
  return frame->GetIdentifier();
}

namespace {

void OpenPopup(CefRefPtr<CefFrame> frame, const std::string& url,
               const std::string& target_name,
               cef_window_open_disposition_t disposition) {
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser_impl();
  if (!browser || !browser->IsValid()) return;
  CefRefPtr<CefClient> client = browser->client();
  CefWindowInfo window_info;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra_info;
  bool no_javascript_access = false;
  if (CefRefPtr<CefLifeSpanHandler> handler =
          LifeSpanHandlerOf(browser.get())) {
    if (handler->OnBeforePopup(browser, frame, url, target_name, disposition,
                               true, CefPopupFeatures(), window_info, client,
                               settings, extra_info, &no_javascript_access)) {
      return;
    }
  }
  CreateBrowser(client, url, settings, extra_info, HostWindow());
}

}  // namespace

void PageOpenPopup(CefRefPtr<CefFrame> frame, const std::string& url,
                   const std::string& target_name) {
  if (frame) OpenPopup(frame, url, target_name, WOD_NEW_POPUP);
}

void PageOpenInNewTab(CefRefPtr<CefFrame> frame, const std::string& url) {
  if (!frame) return;
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser_impl();
  if (!browser || !browser->IsValid()) return;
  if (CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser.get())) {
    if (handler->OnOpenURLFromTab(browser, frame, url, WOD_NEW_FOREGROUND_TAB,
                                  true)) {
      return;
    }
  }
  OpenPopup(frame, url, "", WOD_NEW_FOREGROUND_TAB);
}

void PageLoadSubResource(CefRefPtr<CefFrame> frame, const std::string& url,
                         ResourceType type,
                         std::function<void(const SubResourceResult&)> done) {
  if (!frame) return;
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser_impl();
  if (!browser || !browser->IsValid()) return;
  auto nav = std::make_shared<Navigation>();
  nav->browser = browser;
  nav->frame = Impl(frame);
  nav->url = url;
  nav->transition = TT_LINK;
  nav->is_navigation = false;
  nav->request = MakeRequest(url, TT_LINK, type);
  nav->done = std::move(done);
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

void CrashRenderer(CefRefPtr<CefBrowser> cef_browser,
                   cef_termination_status_t status) {
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return;
  std::shared_ptr<RendererState> renderer;
  {
    std::lock_guard lock(browser->mutex_);
    renderer = std::move(browser->renderer_);
  }
  if (!renderer) return;
  renderer->alive = false;
  // A dead renderer tells nobody: its documents just vanish.
  PostTask(TID_RENDERER, [renderer, browser] {
    ReleaseDocuments(renderer, browser, false);
    renderer->handler = nullptr;
    renderer->app = nullptr;
  });
  PostTask(TID_UI, [browser, status] {
    if (!browser->IsValid()) return;
    if (CefRefPtr<CefRequestHandler> handler =
            RequestHandlerOf(browser.get())) {
      handler->OnRenderProcessTerminated(browser, status);
    }
  });
}

namespace {

class ContextMenuParams : public CefContextMenuParams {
 public:
  ContextMenuParams(int x, int y) : x_(x), y_(y) {}
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }

 private:
  int x_;
  int y_;
  IMPLEMENT_REFCOUNTING(ContextMenuParams);
};

class MenuCallback : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(MenuCallback);
};

}  // namespace

std::vector<int> RightClick(CefRefPtr<CefBrowser> cef_browser, int x, int y) {
  std::vector<int> shown;
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return shown;
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  model->AddItem(MENU_ID_BACK, "&Back");
  model->AddItem(MENU_ID_FORWARD, "&Forward");
  model->AddItem(MENU_ID_RELOAD, "Re&load");
  model->AddSeparator();
  model->AddItem(MENU_ID_PRINT, "&Print...");
  model->AddItem(MENU_ID_VIEW_SOURCE, "View s&ource");
  CefRefPtr<CefContextMenuParams> params = new ContextMenuParams(x, y);
  CefRefPtr<CefFrame> frame = browser->main_frame_;
  CefRefPtr<CefClient> client = browser->client();
  CefRefPtr<CefContextMenuHandler> handler =
      client ? client->GetContextMenuHandler() : nullptr;
  if (handler) handler->OnBeforeContextMenu(browser, frame, params, model);
  if (model->GetCount() == 0) return shown;
  if (handler && handler->RunContextMenu(browser, frame, params, model,
                                         new MenuCallback())) {
    return shown;  // The client shows it.
  }
  for (std::size_t i = 0; i < model->GetCount(); ++i) {
    shown.push_back(model->GetCommandIdAt(i));
  }
  if (handler) handler->OnContextMenuDismissed(browser, frame);
  return shown;
}

int DevToolsShownCount(CefRefPtr<CefBrowser> browser) {
  return browser ? Impl(browser)->devtools_shown_ : 0;
}

std::vector<std::string> ChildCommandLines() {
  return GetEngine().child_command_lines;
}

void SetContextFunction(CefRefPtr<CefV8Context> context,
                        const std::string& name, ScriptFunction function) {
  if (!context || !context->IsValid()) return;
  static_cast<V8ContextImpl*>(context.get())->functions_[name] =
      std::move(function);
}

void PageCallFunction(CefRefPtr<CefFrame> frame, const std::string& name,
                      ScriptCall call,
                      std::function<void(bool, std::int64_t)> result) {
  if (!frame) return;
  CefRefPtr<FrameImpl> impl = Impl(frame);
  const bool posted = PostTask(
      TID_RENDERER, [impl, name, call = std::move(call), result]() mutable {
        CefRefPtr<V8ContextImpl> context = impl->context_;
        std::shared_ptr<RendererState> renderer =
            context ? context->renderer_.lock() : nullptr;
        // A crashed renderer's documents run nothing, even before the
        // engine got round to dropping them.
        if (!context || !context->IsValid() || !renderer ||
            !renderer->alive.load()) {
          if (result) result(false, 0);
          return;
        }
        RendererScope scope(renderer);
        auto it = context->functions_.find(name);
        if (it == context->functions_.end()) {
          if (result) result(false, 0);
          return;
        }
        // The function may release the context; call a copy.
        ScriptFunction function = it->second;
        const std::int64_t value = function(std::move(call));
        if (result) result(true, value);
      });
  if (!posted && result) result(false, 0);
}

}  // namespace platform_cef::engine

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(
    const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
    const CefString& url, const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context) {
  return platform_cef::engine::CreateBrowser(
      std::move(client), url, settings, std::move(extra_info),
      platform_cef::engine::HostWindow());
}
