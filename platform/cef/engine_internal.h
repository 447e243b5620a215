// The engine's browsers, frames, documents and renderers, shared by the
// engine's own files (engine_browsers.cc, engine_navigation.cc,
// engine_renderers.cc, engine_context.cc, engine_page.cc).
// Nothing outside the engine includes it.
#ifndef PLATFORM_CEF_ENGINE_INTERNAL_H_
#define PLATFORM_CEF_ENGINE_INTERNAL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_request.h"
#include "platform/cef/engine_objects.h"
#include "platform/cef/engine_seam.h"

namespace platform_cef::engine {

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

// Marks the renderer whose code runs on this thread now (TID_RENDERER
// only), so that what it sends to the browser side can be told apart from
// what a renderer that has since crashed sent.
class RendererScope {
 public:
  explicit RendererScope(const std::shared_ptr<RendererState>& renderer);
  ~RendererScope();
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

class FrameImpl : public FrameBase<BrowserImpl> {
 public:
  FrameImpl(CefRefPtr<BrowserImpl> browser, std::int64_t id, bool main,
            std::string name, std::int64_t parent_id);

  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

  std::int64_t parent_id() const { return parent_id_; }

  // TID_UI only.
  std::shared_ptr<Navigation> pending_;
  // TID_RENDERER only.
  CefRefPtr<V8ContextImpl> context_;

 private:
  const std::int64_t parent_id_;

  IMPLEMENT_REFCOUNTING(FrameImpl);
};

class BrowserImpl : public BrowserBase {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, HostWindow host,
              CefRefPtr<CefDictionaryValue> extra_info)
      : BrowserBase(id, std::move(client), std::move(host)),
        extra_info_(std::move(extra_info)) {}

  // CefBrowser
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }

  // CefBrowserHost
  void ShowDevTools(const CefWindowInfo& window_info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override {
    ++devtools_shown_;
  }

  std::shared_ptr<RendererState> renderer() {
    std::lock_guard lock(mutex_);
    return renderer_;
  }

  const CefRefPtr<CefDictionaryValue> extra_info_;
  CefRefPtr<FrameImpl> main_frame_;  // Set once after construction.

  // TID_UI only.
  std::vector<CefRefPtr<FrameImpl>> sub_frames_;
  int devtools_shown_ = 0;

  std::shared_ptr<RendererState> renderer_;  // Guarded by mutex_.

 private:
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Engine state; TID_UI only, except the atomics.
struct Engine {
  CefRefPtr<CefApp> app;
  std::vector<CefRefPtr<BrowserImpl>> browsers;
  std::vector<std::string> child_command_lines;
  std::function<bool()> close_all_windows;
  std::function<void()> destroy_all_windows;
  std::function<std::size_t()> live_window_count;
  // The program's end (BeginEnding), read from any thread;
  // `ending_generation` tells a bound posted for one context's end from a
  // later one's.
  std::atomic<bool> ending{false};
  int ending_generation = 0;
  bool said_nothing_left = false;
  std::int64_t refused[3] = {0, 0, 0};  // By Refused.
  std::atomic<int> next_browser_id{1};
  // Frames whose document has a context; TID_RENDERER only (and TID_UI
  // once the threads have stopped), so shutdown can break the
  // frame-context cycles of documents whose release never ran.
  std::map<FrameImpl*, CefRefPtr<FrameImpl>> frames_with_context;
  std::atomic<std::int64_t> next_frame_id{1};
};

Engine& GetEngine();
engine_seam::Hooks* Hooks();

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

inline BrowserImpl* Impl(const CefRefPtr<CefBrowser>& browser) {
  return static_cast<BrowserImpl*>(browser.get());
}

inline FrameImpl* Impl(const CefRefPtr<CefFrame>& frame) {
  return static_cast<FrameImpl*>(frame.get());
}

// Navigation (engine_navigation.cc).
CefRefPtr<CefRequest> MakeRequest(const std::string& url,
                                  TransitionType transition, ResourceType type);
void StartNavigation(CefRefPtr<FrameImpl> frame, const std::string& url,
                     TransitionType transition);
// IO: the request handlers see the request.
void IoBegin(NavigationPtr nav);
// UI: the response arrived; the frame shows the new document.
void CommitOnUi(NavigationPtr nav, int status);

// Renderers and documents (engine_renderers.cc).
std::shared_ptr<RendererState> EnsureRenderer(BrowserImpl* browser);
// TID_RENDERER: the frame's document goes.
void ReleaseContext(const std::shared_ptr<RendererState>& renderer,
                    CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
                    bool notify);
// TID_RENDERER: the renderer goes (crash or close) with every document it
// still shows.
void ReleaseDocuments(const std::shared_ptr<RendererState>& renderer,
                      CefRefPtr<BrowserImpl> browser, bool notify);

}  // namespace platform_cef::engine

#endif  // PLATFORM_CEF_ENGINE_INTERNAL_H_
