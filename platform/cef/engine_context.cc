// The engine's side of a context's life: start, the program's end (what
// it refuses, what it closes, when the loop ends), the close of everything
// left, and the reset once the threads have stopped.
#include <functional>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {

void OnContextStarted(CefRefPtr<CefApp> app) {
  Engine& engine = GetEngine();
  engine.app = std::move(app);
  engine.child_command_lines.clear();
  engine.next_browser_id = 1;
  engine.ending = false;
  engine.said_nothing_left = false;
  for (std::int64_t& count : engine.refused) count = 0;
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
  engine.live_window_count = nullptr;
  engine.ending = false;
}

namespace {

const char* RefusedName(Refused what) {
  switch (what) {
    case Refused::kWindow:
      return "window";
    case Refused::kBrowser:
      return "browser";
    case Refused::kNavigation:
      return "navigation";
  }
  return "request";
}

std::size_t LiveWindows() {
  std::function<std::size_t()>& count = GetEngine().live_window_count;
  return count ? count() : 0;
}

bool NothingLeft() { return LiveWindows() == 0 && AllBrowsers().empty(); }

// Browsers outside the window layer have no window to close them.
void CloseWindowlessBrowsers() {
  for (CefRefPtr<CefBrowser>& browser : AllBrowsers()) {
    auto* base = static_cast<BrowserBase*>(browser.get());
    if (!base->host_.close_window) base->TryCloseBrowser();
  }
}

}  // namespace

void BeginEnding(const char* why) {
  Engine& engine = GetEngine();
  if (engine.ending.exchange(true)) return;
  const int generation = ++engine.ending_generation;
  LOG(INFO) << why << ": every window and browser closes, nothing new starts";
  // What the pages queued needs no answer now, and handling it would hold
  // every step of the close behind it.
  if (devtools::Active()) devtools::DropPageMessages();
  if (engine.close_all_windows) engine.close_all_windows();
  CloseWindowlessBrowsers();
  // A browser that confirms nothing, or a close that waits on one, must
  // not hold the program past its own end.
  PostTask(
      TID_UI,
      [generation] {
        Engine& engine = GetEngine();
        if (!engine.ending || engine.ending_generation != generation ||
            NothingLeft()) {
          return;
        }
        LOG(WARNING) << "Windows or browsers were left " << kEndingBoundMs
                     << " ms after the end began: the message loop ends "
                        "without them";
        if (devtools::Active()) devtools::StopBrowserProcesses();
        QuitMessageLoop();
      },
      kEndingBoundMs);
  EndLoopIfNothingLeft();
}

bool Ending() { return GetEngine().ending.load(); }

void RefuseWhileEnding(Refused what) {
  std::int64_t& count = GetEngine().refused[static_cast<int>(what)];
  if (count++ == 0) {
    LOG(WARNING) << "No new " << RefusedName(what)
                 << " while the program ends: refused (later ones are "
                    "counted)";
  }
}

void EndLoopIfNothingLeft() {
  Engine& engine = GetEngine();
  if (!engine.ending || !InMessageLoop() || !NothingLeft()) return;
  if (!std::exchange(engine.said_nothing_left, true)) {
    LOG(INFO) << "No window or browser is left: the message loop ends";
  }
  QuitMessageLoop();
}

void ReportRefusals() {
  for (Refused what :
       {Refused::kWindow, Refused::kBrowser, Refused::kNavigation}) {
    std::int64_t& count = GetEngine().refused[static_cast<int>(what)];
    if (count > 1) {
      LOG(WARNING) << (count - 1) << " more " << RefusedName(what)
                   << " requests were refused while the program ended";
    }
    count = count > 0 ? 1 : 0;
  }
}

void SetCloseAllWindowsHandler(std::function<bool()> handler) {
  GetEngine().close_all_windows = std::move(handler);
}

void SetLiveWindowCountHandler(std::function<std::size_t()> handler) {
  GetEngine().live_window_count = std::move(handler);
}

void SetDestroyAllWindowsHandler(std::function<void()> handler) {
  GetEngine().destroy_all_windows = std::move(handler);
}

}  // namespace platform_cef::engine
