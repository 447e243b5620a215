// The engine's side of a context's life: start, the close of everything
// left, the signal handler of the window layer, and the reset once the
// threads have stopped.
#include <functional>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {

void OnContextStarted(CefRefPtr<CefApp> app) {
  Engine& engine = GetEngine();
  engine.app = std::move(app);
  engine.child_command_lines.clear();
  engine.next_browser_id = 1;
}

void CloseEverything() {
  std::function<void()> destroy =
      std::exchange(GetEngine().destroy_all_windows, nullptr);
  if (destroy) destroy();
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
  engine.destroy_all_windows = nullptr;
}

bool CloseAllWindowsOnSignal() {
  std::function<bool()>& handler = GetEngine().close_all_windows;
  return handler && handler();
}

void SetCloseAllWindowsHandler(std::function<bool()> handler) {
  GetEngine().close_all_windows = std::move(handler);
}

void SetDestroyAllWindowsHandler(std::function<void()> handler) {
  GetEngine().destroy_all_windows = std::move(handler);
}

}  // namespace platform_cef::engine
