// Renderers and their documents: one renderer per browser, each with its
// own application object on TID_RENDERER; documents with their script
// contexts; process messages between the two sides.
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/log/log.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {

namespace {
// Points at the shared_ptr of the renderer whose code runs on this thread now, or null outside any
// RendererScope. Only the address is kept, so the shared_ptr it points at must outlive the scope.
thread_local const std::shared_ptr<RendererState>* t_renderer = nullptr;
}  // namespace

// Saves the previous pointer and installs `renderer`, so scopes can nest; the destructor puts back
// exactly what this constructor replaced.
RendererScope::RendererScope(const std::shared_ptr<RendererState>& renderer)
    : saved_(std::exchange(t_renderer, &renderer)) {}

RendererScope::~RendererScope() { t_renderer = saved_; }

void ReleaseContext(const std::shared_ptr<RendererState>& renderer,
                    CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
                    bool notify) {
  // Moving the context out of the frame first means a second release of the same frame finds it
  // empty and returns here.
  CefRefPtr<V8ContextImpl> context = std::move(frame->context_);
  if (!context) return;
  GetEngine().frames_with_context.erase(frame.get());
  // The context holds its renderer weakly; when that renderer is gone, owner is null and there is
  // no document map to erase from.
  std::shared_ptr<RendererState> owner = context->renderer_.lock();
  if (owner) owner->documents.erase(frame.get());
  // Only the renderer that made the document hears of its end.
  if (notify && owner == renderer && renderer->handler) {
    // A renderer that did not make this context still drops it, but its handler is not told.
    renderer->handler->OnContextReleased(browser, frame, context);
  }
  // Invalidated only after the handler has run, so OnContextReleased still gets a usable context.
  context->Invalidate();
}

void ReleaseDocuments(const std::shared_ptr<RendererState>& renderer,
                      CefRefPtr<BrowserImpl> browser, bool notify) {
  // ReleaseContext erases from the owner's documents, which is usually this same map, so the loop
  // walks a moved-out copy. The clear() gives the moved-from map a known empty state before any
  // erase reaches it.
  std::map<FrameImpl*, CefRefPtr<FrameImpl>> documents =
      std::move(renderer->documents);
  renderer->documents.clear();
  for (auto& [raw, frame] : documents) {
    ReleaseContext(renderer, browser, frame, notify);
  }
}

// Returns the browser's renderer, creating one on the first call. A new renderer is stored under
// the browser's mutex and given a child command line (the global program plus type=renderer) that
// the app's browser-process handler may edit. Its string is recorded, and the renderer's start is
// posted to TID_RENDERER.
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
    // The start runs later; a renderer that died in between starts nothing.
    if (!renderer->alive.load()) return;
    RendererScope scope(renderer);
    engine_seam::Hooks* hooks = Hooks();
    // Without installed hooks there is no renderer app and hence no handler, so this renderer
    // raises no callbacks at all.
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

void FrameImpl::SendProcessMessage(CefProcessId target_process,
                                   CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<BrowserImpl> browser = this->browser();
  if (!browser || !message) return;
  CefRefPtr<FrameImpl> frame = this;
  if (target_process == PID_BROWSER) {
    // Sent by the renderer whose code runs now, or else by the browser's
    // current one. Once a renderer has crashed nothing more of it arrives:
    // OnRenderProcessTerminated is its last word.
    std::shared_ptr<RendererState> sender =
        t_renderer != nullptr ? *t_renderer : browser->renderer();
    // Liveness is checked at send time and again on UI before delivery. A message from a renderer
    // that dies in between is dropped.
    if (!sender || !sender->alive.load()) return;
    PostTask(TID_UI, [browser, frame, message, sender] {
      if (!browser->IsValid() || !sender->alive.load()) return;
      if (CefRefPtr<CefClient> client = browser->client()) {
        client->OnProcessMessageReceived(browser, frame, PID_RENDERER, message);
      }
    });
    return;
  }
  // Browser to renderer: the message goes to whatever renderer the browser has now. It is dropped
  // if that renderer is dead or has no handler when the task runs.
  std::shared_ptr<RendererState> renderer = browser->renderer();
  if (!renderer) return;
  PostTask(TID_RENDERER, [renderer, browser, frame, message] {
    if (!renderer->alive.load() || !renderer->handler) return;
    RendererScope scope(renderer);
    renderer->handler->OnProcessMessageReceived(browser, frame, PID_BROWSER,
                                                message);
  });
}

}  // namespace platform_cef::engine
