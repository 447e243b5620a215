/*
 * Runs the main window's life through the injected DisplayUtils and WindowStorageUtils. On
 * creation it restores the saved bounds if one display still holds them, and otherwise centres the
 * window at the default size. It then adds, shows, raises and focuses the browser view. Each close
 * request first saves the current bounds, unless the window is maximized or minimized, and then
 * lets the browser decide whether the close goes ahead.
 */
#include "client/common/ui/delegates/main_window_delegate.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "base/log/log.h"
#include "platform/cef/cef_logging.h"

namespace kestrune::desktop {

MainWindowDelegate::MainWindowDelegate(
    std::unique_ptr<DisplayUtils> display_utils,
    std::unique_ptr<WindowStorageUtils> window_storage_utils,
    CefRefPtr<CefBrowserView> browser_view)
    : display_utils_(std::move(display_utils)),
      window_storage_utils_(std::move(window_storage_utils)),
      browser_view_(std::move(browser_view)) {}

CefSize MainWindowDelegate::GetPreferredSize(CefRefPtr<CefView> view) {
  return display_utils_->GetDefaultWindowSize();
}

CefSize MainWindowDelegate::GetMinimumSize(CefRefPtr<CefView> view) {
  return CefSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight);
}

void MainWindowDelegate::OnWindowCreated(CefRefPtr<CefWindow> window) {
  LOG(INFO) << "Main window created";
  // Before the first Show, so the window never flashes at another place.
  RestoreWindowBounds(window);
  if (browser_view_) window->AddChildView(browser_view_);
  window->Show();
  window->BringToTop();
  if (browser_view_) browser_view_->RequestFocus();
}

void MainWindowDelegate::OnWindowDestroyed(CefRefPtr<CefWindow> window) {
  LOG(INFO) << "Main window destroyed";
  browser_view_ = nullptr;
}

bool MainWindowDelegate::CanClose(CefRefPtr<CefWindow> window) {
  CefRefPtr<CefBrowser> browser =
      browser_view_ ? browser_view_->GetBrowser() : nullptr;
  // Saved on every request, also when the close then does not happen.
  SaveWindowBounds(window);
  // With no browser nothing holds the window; otherwise TryCloseBrowser may return false, and the
  // window stays open even though its bounds were already saved.
  if (!browser) return true;
  return browser->GetHost()->TryCloseBrowser();
}

void MainWindowDelegate::RestoreWindowBounds(CefRefPtr<CefWindow> window) {
  absl::StatusOr<CefRect> bounds = window_storage_utils_->RestoreWindowStatus();
  // Bounds that were read but now lie on no display take the same default path as a read error.
  if (bounds.ok() && display_utils_->IsWithinDisplayBounds(*bounds)) {
    if (LOG_IS_ON(INFO)) {
      LOG(INFO) << "Restoring previous window bounds: pos(" << bounds->x << ", "
                << bounds->y << "), size(" << bounds->width << ", "
                << bounds->height << ")";
    }
    window->SetBounds(*bounds);
    return;
  }
  if (LOG_IS_ON(INFO)) {
    // OK when the bounds were read but fit on no display.
    const absl::Status status = bounds.status();
    LOG(INFO) << "Unable to restore previous window bounds (status="
              << status.ToString() << "), setting default size";
  }
  // GetPreferredSize ignores its argument, so this centres the display-based default, for example
  // 1440 x 810 on a 1920 x 1080 primary display.
  window->CenterWindow(GetPreferredSize(window));
}

void MainWindowDelegate::SaveWindowBounds(CefRefPtr<CefWindow> window) {
  // A maximized or minimized window is not saved, so the last stored bounds stay in place for the
  // next restore.
  if (window->IsMaximized() || window->IsMinimized()) {
    if (LOG_IS_ON(INFO)) LOG(INFO) << "Not saving unsupported window state";
    return;
  }
  const CefRect bounds = window->GetBounds();
  // A failed save is only logged; the close request goes on either way.
  const absl::Status status = window_storage_utils_->SaveWindowStatus(bounds);
  if (status.ok()) {
    if (LOG_IS_ON(INFO)) {
      LOG(INFO) << "Saved window state: pos(" << bounds.x << ", " << bounds.y
                << "), size(" << bounds.width << ", " << bounds.height << ")";
    }
  } else if (LOG_IS_ON(WARNING)) {
    LOG(WARNING) << "Failed to save window state: " << status.ToString();
  }
}

}  // namespace kestrune::desktop
