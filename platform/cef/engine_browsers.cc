// The engine's state and the browsers' life: creation (OnAfterCreated, a
// renderer, the initial URL) and destruction (OnBeforeClose, the renderer
// and every document go).
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {

// The engine is created on first use and never deleted, so the reference stays valid for the rest
// of the program; OnContextStarted and OnContextStopped reset its fields rather than replacing the
// object.
Engine& GetEngine() {
  static auto* engine = new Engine();
  return *engine;
}

// Without engine_seam::TestEngineHooks this returns null, and IoFetch then fails every URL that is
// not data: or about: with ERR_NAME_NOT_RESOLVED.
engine_seam::Hooks* Hooks() {
  return engine_seam::TestEngineHooks ? engine_seam::TestEngineHooks()
                                      : nullptr;
}

FrameImpl::FrameImpl(CefRefPtr<BrowserImpl> browser, std::int64_t id, bool main,
                     std::string name, std::int64_t parent_id)
    : FrameBase(std::move(browser), id, main, std::move(name)),
      parent_id_(parent_id) {}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser(); }

CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                    const CefString& url,
                                    const CefBrowserSettings& settings,
                                    CefRefPtr<CefDictionaryValue> extra_info,
                                    HostWindow host) {
  // The checks run in order: off the UI thread it logs and returns null; while ending it counts a
  // refusal and returns null; in devtools mode the devtools engine creates the browser and none of
  // the steps below run.
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "Browsers are created on the UI thread";
    return nullptr;
  }
  if (Ending()) {
    RefuseWhileEnding(Refused::kBrowser);
    return nullptr;
  }
  if (devtools::Active()) {
    return devtools::CreateBrowser(std::move(client), url,
                                   std::move(extra_info), std::move(host));
  }
  Engine& engine = GetEngine();
  // Ids come from atomic counters. OnContextStarted puts the browser counter back to 1 but leaves
  // the frame counter alone, so frame ids keep growing across contexts.
  CefRefPtr<BrowserImpl> browser =
      new BrowserImpl(engine.next_browser_id.fetch_add(1), std::move(client),
                      std::move(host), std::move(extra_info));
  // The main frame is set once, right after construction, with parent id 0 and an empty name.
  browser->main_frame_ =
      new FrameImpl(browser, engine.next_frame_id.fetch_add(1), true, "", 0);
  // The browser is registered before OnAfterCreated, so a handler that calls AllBrowsers already
  // finds it.
  engine.browsers.push_back(browser);
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    handler->OnAfterCreated(browser);
  }
  // The browser gets a renderer at creation, even when the URL is empty and no navigation follows.
  EnsureRenderer(browser.get());
  // The first navigation is posted, not run here, so CreateBrowser returns before OnBeforeBrowse
  // is called. An empty URL starts no navigation.
  if (!url.empty()) {
    PostTask(TID_UI, [frame = browser->main_frame_, url = url.ToString()] {
      StartNavigation(frame, url, TT_EXPLICIT);
    });
  }
  return browser;
}

void DestroyBrowser(CefRefPtr<CefBrowser> cef_browser) {
  if (devtools::Owns(cef_browser)) {
    devtools::DestroyBrowser(std::move(cef_browser));
    return;
  }
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  // A second call, or a call for a browser that is already closed, stops here because IsValid
  // turns false further down.
  if (!browser || !browser->IsValid()) return;
  browser->close_state_ = CloseState::kClosed;
  // The main frame is added to a copy of the frame list, so all frames can still be detached after
  // sub_frames_ is cleared. Their pending navigations are flagged canceled first, so IO and UI
  // tasks already queued drop their results.
  std::vector<CefRefPtr<FrameImpl>> frames = browser->sub_frames_;
  frames.push_back(browser->main_frame_);
  for (auto& frame : frames) {
    if (frame->pending_) frame->pending_->canceled = true;
    frame->pending_ = nullptr;
  }
  std::shared_ptr<RendererState> renderer;
  {
    // The renderer is moved out under the mutex, so renderer() on any thread sees null from now
    // on.
    std::lock_guard lock(browser->mutex_);
    renderer = std::move(browser->renderer_);
  }
  if (renderer) {
    PostTask(TID_RENDERER, [renderer, browser] {
      // exchange lets only whoever first turns alive false release the documents. A renderer
      // already marked dead skips the release and the OnBrowserDestroyed call.
      if (!renderer->alive.exchange(false)) return;
      RendererScope scope(renderer);
      ReleaseDocuments(renderer, browser, true);
      if (renderer->handler) renderer->handler->OnBrowserDestroyed(browser);
      renderer->handler = nullptr;
      renderer->app = nullptr;
    });
  }
  // OnBeforeClose runs now on the UI thread, while the renderer task may still be queued. The
  // handler can therefore see the browser before its documents are released.
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    handler->OnBeforeClose(browser);
  }
  CefRefPtr<CefClient> client;
  {
    std::lock_guard lock(browser->mutex_);
    // Once valid_ is false, StartNavigation and Current ignore this browser. Moving client_ out
    // lets the browser's reference to the client go when this function returns.
    browser->valid_ = false;
    client = std::move(browser->client_);
  }
  for (auto& frame : frames) frame->Detach();
  browser->sub_frames_.clear();
  auto& browsers = GetEngine().browsers;
  // Entries are matched by raw pointer, so every entry for this browser is erased.
  std::erase_if(browsers, [&](const CefRefPtr<BrowserImpl>& b) {
    return b.get() == browser.get();
  });
  // During the program's end this may quit the message loop if this was the last browser.
  EndLoopIfNothingLeft();
}

// Browsers from this engine come first, then the devtools ones. The vector holds references, so a
// browser destroyed while a caller iterates stays alive until the vector goes.
std::vector<CefRefPtr<CefBrowser>> AllBrowsers() {
  std::vector<CefRefPtr<CefBrowser>> all;
  for (auto& browser : GetEngine().browsers) all.push_back(browser.get());
  for (auto& browser : devtools::AllBrowsers()) all.push_back(browser);
  return all;
}

}  // namespace platform_cef::engine

// This goes through the same CreateBrowser path with a default HostWindow. It therefore returns
// null off the UI thread or while the program ends.
CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(
    const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
    const CefString& url, const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context) {
  return platform_cef::engine::CreateBrowser(
      std::move(client), url, settings, std::move(extra_info),
      platform_cef::engine::HostWindow());
}
