// The second engine behind the same runtime API: a real browser
// (/usr/bin/chromium) driven over its DevTools protocol, chosen when
// KS_CEF_ENGINE is "devtools". The process functions, the in-process
// engine's browser creation and the Views layer hand over to it at their
// entry points; everything else (browsers, frames, hosts) is its own
// objects behind the public interfaces.
//
// What a page does arrives as protocol events on one reader thread, which
// hands each to TID_UI (navigations, loads, the bridge, crashes, closes)
// or, for the resource handlers, on to TID_IO. The renderer-side C++ never
// runs: a script added to every new document defines the message routers'
// page functions and talks to the browser-side routers with their own
// messages.
//
// No traffic leaves the machine: every host resolves to nothing, except
// what a test-only hook maps to a local server.
#ifndef PLATFORM_CEF_DEVTOOLS_ENGINE_H_
#define PLATFORM_CEF_DEVTOOLS_ENGINE_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_types.h"

namespace platform_cef::devtools {

inline constexpr char kBrowserProgram[] = "/usr/bin/chromium";

// KS_CEF_ENGINE names this engine.
bool Requested();
// Started and not yet stopped.
bool Active();

// From CefInitialize, on TID_UI once the threads run: starts the browser
// with the switches the application added to `app_line` (beyond the
// process's own) and those the settings ask for. False, with a logged
// reason and nothing left running, when it cannot.
bool Start(const CefSettings& settings, CefRefPtr<CefApp> app,
           CefRefPtr<CefCommandLine> app_line);
// From CefShutdown, before the threads stop: closes every browser left
// (OnBeforeClose each) and stops the browser process.
void Stop();

// The command line the browser starts with (without the program), for
// the settings and switches given; the settings' paths may separate with
// `\`, as Windows paths do, and reach the browser with `/`. Exposed for
// tests.
std::vector<std::string> StartupSwitches(
    const CefSettings& settings, const std::vector<std::string>& app_switches,
    const std::vector<std::string>& extra_host_rules, bool headless);

// The in-process engine's entry points hand over here.
CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                    const CefString& url,
                                    CefRefPtr<CefDictionaryValue> extra_info,
                                    engine::HostWindow host);
bool Owns(const CefRefPtr<CefBrowser>& browser);
void DestroyBrowser(CefRefPtr<CefBrowser> browser);
// The program ends: what every page sent to the bridge and what it still
// sends is dropped unhandled (and counted), as from each one's close.
void DropPageMessages();
// The program's end took too long: the browser's processes are stopped and
// every browser left ends (OnBeforeClose each). The engine stays up
// without a browser until it stops.
void StopBrowserProcesses();
std::vector<CefRefPtr<CefBrowser>> AllBrowsers();

// The hosting window changed (Views): the real window follows.
enum class WindowShow { kNormal, kMinimized, kMaximized };
void SyncWindow(CefRefPtr<CefBrowser> browser, const CefRect& bounds,
                WindowShow show);
void BringToTop(CefRefPtr<CefBrowser> browser);

// A net::ERR_... text of the browser as a runtime error code (ERR_FAILED
// for what the table does not know).
cef_errorcode_t ErrorCodeFromText(std::string_view text);

// Looking at the real browser (tests and the run's screenshot). Each
// waits for the answer; never on the reader thread.
struct RealWindow {
  CefRect bounds;
  WindowShow show = WindowShow::kNormal;
};
std::optional<RealWindow> GetRealWindow(CefRefPtr<CefBrowser> browser);
// The page as PNG bytes; empty on failure.
std::string CaptureScreenshot(CefRefPtr<CefBrowser> browser);
// Evaluates `expression` in the main frame (awaiting a promise) and gives
// its value as JSON text; nothing on failure or a thrown exception.
std::optional<std::string> EvaluateInPage(CefRefPtr<CefBrowser> browser,
                                          const std::string& expression);
// The URL of every frame the real page has, the main frame first.
std::vector<std::string> FrameUrls(CefRefPtr<CefBrowser> browser);
// Makes the page's renderer crash.
bool CrashPage(CefRefPtr<CefBrowser> browser);
// The browser process, or -1 while none runs.
pid_t BrowserPid();
// On TID_UI: runs UI tasks until `done` or `timeout`; whether `done` held.
// Ends early (with what `done` says then) once the browser is gone, and at
// once, with one logged error, off TID_UI.
bool RunUiUntil(const std::function<bool()>& done, absl::Duration timeout);

}  // namespace platform_cef::devtools

#endif  // PLATFORM_CEF_DEVTOOLS_ENGINE_H_
