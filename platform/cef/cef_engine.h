// The engine's own interface, beside the runtime's public one: what the
// process functions, the Views layer and the test driver need of the
// browsers. Everything here runs on TID_UI unless it says otherwise.
//
// A page has no script engine here. What a page does (follow a link, open
// a popup, add a sub-frame, load a sub-resource, call a function the
// renderer side installed in its context) is started through the Page*
// calls, which the test driver makes; the shipped client never does.
#ifndef PLATFORM_CEF_CEF_ENGINE_H_
#define PLATFORM_CEF_CEF_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "absl/functional/any_invocable.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_v8.h"

namespace platform_cef::engine {

// Context lifetime, from the process functions.
void OnContextStarted(CefRefPtr<CefApp> app);
// Closes every browser left (OnBeforeClose each), before the threads stop.
void CloseEverything();
// After the threads stopped: drops renderers and the application.
void OnContextStopped();

// The program's end, as one state of the engine. It begins with a
// termination request the message loop takes (SIGTERM, SIGINT) or with
// the real browser's process gone, and lasts until the context stops.
// From its start nothing new starts: a window, a browser or a navigation
// asked for is refused (the first of each kind with a line, the rest
// counted). Every window and browser left is closed, and so is one that
// appears anyway; the message loop ends once no window and no browser
// remain, or, should some still be there after kEndingBoundMs, with the
// browser's processes stopped. Either way the program goes on with its
// usual shutdown.
inline constexpr std::int64_t kEndingBoundMs = 15000;
void BeginEnding(const char* why);
bool Ending();
enum class Refused { kWindow, kBrowser, kNavigation };
// Says a refusal while ending (the first of its kind in a line).
void RefuseWhileEnding(Refused what);
// While ending: quits the message loop when nothing is left to close.
// Called wherever a window or a browser ends.
void EndLoopIfNothingLeft();
// Logs how many refusals were not said, while the log is open.
void ReportRefusals();

// Installed by the window layer: starts closing every top-level window;
// returns whether there was any.
void SetCloseAllWindowsHandler(std::function<bool()> handler);
// Installed by the window layer: how many top-level windows live.
void SetLiveWindowCountHandler(std::function<std::size_t()> handler);
// Installed by the window layer: at CefShutdown, before the browsers left
// are closed, destroys every window left at once. Both handlers are
// dropped when the context stops.
void SetDestroyAllWindowsHandler(std::function<void()> handler);

// A browser inside a top-level window of the window layer. The close
// protocol: TryCloseBrowser starts the close; after DoClose the engine
// calls `close_window` (unless DoClose returned true: then the client
// closes the window itself); the window layer then asks TryCloseBrowser
// again (true now) and, when the window goes, calls DestroyBrowser.
struct HostWindow {
  CefWindowHandle handle = nullptr;
  std::function<void()> close_window;
};
CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                    const CefString& url,
                                    const CefBrowserSettings& settings,
                                    CefRefPtr<CefDictionaryValue> extra_info,
                                    HostWindow host);
// Ends a browser whose close may proceed (or any, at shutdown):
// OnBeforeClose, and the browser is gone.
void DestroyBrowser(CefRefPtr<CefBrowser> browser);
std::vector<CefRefPtr<CefBrowser>> AllBrowsers();

// The page, driven by the test driver.

struct FrameInfo {
  std::int64_t id = 0;
  bool main = false;
  std::string name;
  std::string url;
  std::int64_t parent_id = 0;  // 0 for the main frame.
};
std::vector<FrameInfo> Frames(CefRefPtr<CefBrowser> browser);
// 0: the main frame. Null when there is no such frame.
CefRefPtr<CefFrame> FindFrame(CefRefPtr<CefBrowser> browser,
                              std::int64_t frame_id);

// A navigation the page starts in a frame (TT_LINK in the main frame,
// TT_MANUAL_SUBFRAME in a sub-frame).
void PageFollowLink(CefRefPtr<CefFrame> frame, const std::string& url);
void PageReload(CefRefPtr<CefBrowser> browser);
// Adds a sub-frame to the main frame's document and loads `url` in it
// (TT_AUTO_SUBFRAME); returns its id.
std::int64_t PageAddSubFrame(CefRefPtr<CefBrowser> browser,
                             const std::string& name, const std::string& url);
void PageOpenPopup(CefRefPtr<CefFrame> frame, const std::string& url,
                   const std::string& target_name);
void PageOpenInNewTab(CefRefPtr<CefFrame> frame, const std::string& url);

struct SubResourceResult {
  int error = 0;
  int status = 0;
  std::string final_url;
  std::string body;
};
// Loads a sub-resource for the frame's document; `done` runs on TID_UI.
void PageLoadSubResource(CefRefPtr<CefFrame> frame, const std::string& url,
                         ResourceType type,
                         std::function<void(const SubResourceResult&)> done);

void CrashRenderer(CefRefPtr<CefBrowser> browser,
                   cef_termination_status_t status);
// A right click; returns the command ids of the menu shown (empty: none).
std::vector<int> RightClick(CefRefPtr<CefBrowser> browser, int x, int y);
int DevToolsShownCount(CefRefPtr<CefBrowser> browser);
// Every renderer command line given to OnBeforeChildProcessLaunch.
std::vector<std::string> ChildCommandLines();

// Script functions of a document.

// One call of a function installed in a context: the query functions take
// the request object, the cancel functions `id`.
struct ScriptCall {
  std::string request;
  bool persistent = false;
  std::function<void(const std::string& response)> on_success;
  std::function<void(int error_code, const std::string& message)> on_failure;
  std::int64_t id = 0;
};
using ScriptFunction = std::function<std::int64_t(ScriptCall call)>;

// On TID_RENDERER: what the renderer side installs into a context.
void SetContextFunction(CefRefPtr<CefV8Context> context,
                        const std::string& name, ScriptFunction function);
// From any thread: calls `name` in the current document of the frame on
// TID_RENDERER; `result` (on TID_RENDERER) gets the function's return
// value, or nothing when the document or the function does not exist.
void PageCallFunction(CefRefPtr<CefFrame> frame, const std::string& name,
                      ScriptCall call,
                      std::function<void(bool found, std::int64_t)> result);

}  // namespace platform_cef::engine

#endif  // PLATFORM_CEF_CEF_ENGINE_H_
