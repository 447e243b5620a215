/*
 * Implements the window manager over CEF Views, going through the CefWrapper for the command line,
 * browser views and top-level windows. One browser view and the effective mode it was shown in are
 * the only window state; ShowWindow either loads the URL into that view's main frame or builds a
 * new view and window, closes the old browser and then records the new pair. The other methods
 * reach the window and browser through that view and do nothing when any part is missing. Two log
 * pacers, driven by an injected clock, limit the lines logged for repeated redirects and
 * developer-tools requests, and the destructor flushes whatever they still hold.
 */
#include "client/window_manager_base.h"

#include <cstdint>
#include <utility>

#include "base/log/log.h"
#include "client/common/ui/delegates/window_delegate_factory.h"
#include "client/i18n/i18n.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_window.h"

namespace kestrune::desktop {
namespace {

constexpr char kAllowDialogModeSwitch[] = "allow_dialog_mode";
// The product name in the active catalog.
constexpr int kProductNameMessageId = 17987;
// Each line goes with a page's ask: its lines stay while a page asks at an
// ordinary pace.
constexpr int kLinesPerInterval = 100;

}  // namespace

// Production code uses the real steady clock; tests pass their own clock through the second
// constructor.
WindowManagerBase::WindowManagerBase(std::unique_ptr<CefWrapper> cef_wrapper)
    : WindowManagerBase(std::move(cef_wrapper),
                        [] { return std::chrono::steady_clock::now(); }) {}

WindowManagerBase::WindowManagerBase(std::unique_ptr<CefWrapper> cef_wrapper,
                                     SteadyNow now)
    : cef_wrapper_(std::move(cef_wrapper)),
      now_(std::move(now)),
      redirects_(kLinesPerInterval,
                 klog::CountLine(absl::LogSeverity::kInfo,
                                 "Redirects to a url in the current window")),
      devtools_requests_(kLinesPerInterval,
                         klog::CountLine(absl::LogSeverity::kInfo,
                                         "Devtools window requests")) {}

// Anything already flushed by an explicit LogPendingReports call is not logged again here.
WindowManagerBase::~WindowManagerBase() { LogPendingReports(); }

void WindowManagerBase::LogPendingReports() {
  redirects_.LogPending();
  devtools_requests_.LogPending();
}

void WindowManagerBase::ShowWindow(const std::string& url, int mode,
                                   CefRefPtr<CefClient> client) {
  cef_wrapper_->RequireUiThread();
  // Without the switch (or without a command line) every window is the
  // main window.
  CefRefPtr<CefCommandLine> command_line = cef_wrapper_->GetGlobalCommandLine();
  // For example, mode 1 with the command line "client.exe" becomes mode 0, so the current main
  // window is reused.
  const int effective_mode =
      command_line && command_line->HasSwitch(kAllowDialogModeSwitch)
          ? mode
          : kMainWindowMode;

  // The old browser is captured before browser_view_ changes, so it can still be closed once the
  // replacement view exists.
  CefRefPtr<CefBrowser> stale_browser =
      browser_view_ ? browser_view_->GetBrowser() : nullptr;
  // A view whose browser or main frame is gone, as after the user closed the window, falls through
  // and gets a new window without any close call.
  if (browser_view_ && effective_mode == mode_ && stale_browser) {
    if (CefRefPtr<CefFrame> frame = stale_browser->GetMainFrame()) {
      // Pass decides only whether the line is logged; the URL below is loaded on every call, paced
      // or not.
      if (const std::int64_t count = redirects_.Pass(now_())) {
        LOG(INFO) << "WindowManager: Redirect to url in current window"
                  << klog::MoreSince(count);
      }
      frame->LoadURL(url);
      return;
    }
  }

  CefRefPtr<CefBrowserView> view =
      cef_wrapper_->CreateBrowserView(client, url, CefBrowserSettings());
  if (stale_browser) {
    if (CefRefPtr<CefBrowserHost> host = stale_browser->GetHost()) {
      LOG(INFO) << "WindowManager: Call to close stale window - mode " << mode_;
      host->TryCloseBrowser();
    }
  }
  CefRefPtr<CefWindow> window = cef_wrapper_->CreateTopLevelWindow(
      CreateWindowDelegate(effective_mode, view));
  if (!window) {
    // The runtime said why (the program ends, say).
    LOG(WARNING) << "WindowManager: no window shown - mode " << effective_mode;
    return;
  }
  window->SetTitle(i18n::GetMessage(kProductNameMessageId));
  if (view) {
    if (CefRefPtr<CefBrowser> browser = view->GetBrowser()) {
      SetWindowIcon(browser->GetHost());
    }
  }
  LOG(INFO) << "WindowManager: new window shown - mode " << effective_mode;
  // The view and the mode are recorded only after a window exists, so a failed creation leaves the
  // previous state in place.
  browser_view_ = view;
  mode_ = effective_mode;
}

// Each missing link in the chain of view, browser and main frame yields nullopt, never an empty
// string.
std::optional<std::string> WindowManagerBase::GetCurrentUrl() {
  cef_wrapper_->RequireUiThread();
  if (!browser_view_) return std::nullopt;
  CefRefPtr<CefBrowser> browser = browser_view_->GetBrowser();
  if (!browser) return std::nullopt;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame) return std::nullopt;
  return frame->GetURL().ToString();
}

void WindowManagerBase::BringToFront() {
  cef_wrapper_->RequireUiThread();
  CefRefPtr<CefWindow> window = CurrentWindow();
  if (!window) return;
  // A minimized window is restored first so that raising it actually shows it.
  if (window->IsMinimized()) window->Restore();
  window->BringToTop();
}

void WindowManagerBase::ShowDevTools() {
  cef_wrapper_->RequireUiThread();
  if (!browser_view_) return;
  // The ask is counted only when a view exists, even if that view has no browser.
  if (const std::int64_t count = devtools_requests_.Pass(now_())) {
    LOG(INFO) << "Opening devtools window" << klog::MoreSince(count);
  }
  if (CefRefPtr<CefBrowser> browser = browser_view_->GetBrowser()) {
    browser->GetHost()->ShowDevTools(CefWindowInfo(), nullptr,
                                     CefBrowserSettings(), CefPoint(0, 0));
  }
}

int WindowManagerBase::GetWindowVisibility() {
  CefRefPtr<CefWindow> window = CurrentWindow();
  if (!window) return kVisibilityUnknown;
  return window->IsMinimized() ? kVisibilityMinimized : kVisibilityNormal;
}

CefRefPtr<CefWindow> WindowManagerBase::CurrentWindow() {
  if (!browser_view_) return nullptr;
  CefRefPtr<CefWindow> window = browser_view_->GetWindow();
  // A closed window is treated like no window, so visibility then reports unknown and BringToFront
  // does nothing.
  if (!window || window->IsClosed()) return nullptr;
  return window;
}

}  // namespace kestrune::desktop
