/*
 * Builds a fixed-size, non-resizable dialog window around one browser view. On creation the window
 * is raised, then the view is added, shown and focused. On a close request the browser gets to
 * decide first, and the view reference is dropped once the window is destroyed.
 */
#include "client/common/ui/delegates/dialog_window_delegate.h"

#include <utility>

#include "base/log/log.h"

namespace kestrune::desktop {

DialogWindowDelegate::DialogWindowDelegate(
    CefRefPtr<CefBrowserView> browser_view)
    : browser_view_(std::move(browser_view)) {}

CefSize DialogWindowDelegate::GetPreferredSize(CefRefPtr<CefView> view) {
  return CefSize(kDialogWindowWidth, kDialogWindowHeight);
}

void DialogWindowDelegate::OnWindowCreated(CefRefPtr<CefWindow> window) {
  LOG(INFO) << "Dialog window created";
  // Raised before it is shown, so it opens above the main window.
  window->BringToTop();
  if (browser_view_) window->AddChildView(browser_view_);
  window->Show();
  if (browser_view_) browser_view_->RequestFocus();
}

void DialogWindowDelegate::OnWindowDestroyed(CefRefPtr<CefWindow> window) {
  LOG(INFO) << "Dialog window destroyed";
  browser_view_ = nullptr;
}

bool DialogWindowDelegate::CanResize(CefRefPtr<CefWindow> window) {
  return false;
}

bool DialogWindowDelegate::CanClose(CefRefPtr<CefWindow> window) {
  CefRefPtr<CefBrowser> browser =
      browser_view_ ? browser_view_->GetBrowser() : nullptr;
  // With no view or no browser, nothing holds the window open; otherwise TryCloseBrowser decides,
  // and a false result keeps the window for now.
  if (!browser) return true;
  return browser->GetHost()->TryCloseBrowser();
}

}  // namespace kestrune::desktop
