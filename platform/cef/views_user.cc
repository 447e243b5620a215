// What the user does to a window through its frame, and what the test
// driver sees of a window.
#include <optional>

#include "platform/cef/views_engine.h"
#include "platform/cef/views_internal.h"
#include "platform/win32/window.h"

namespace platform_cef::views {
namespace {

// The user reaches only windows that are on the screen.
WindowImpl* Reachable(const CefRefPtr<CefWindow>& window) {
  // A null window yields null. A hidden or destroyed window is unreachable too, because IsVisible
  // is false once the window is no longer alive.
  WindowImpl* impl = window ? Impl(window) : nullptr;
  return impl != nullptr && impl->IsVisible() ? impl : nullptr;
}

// Returns the resource id recorded for an icon handle. A null handle, or one GetIconInfo knows
// nothing of, gives 0.
int IconId(HICON icon) {
  if (icon == nullptr) return 0;
  std::optional<platform_win32::IconInfo> info =
      platform_win32::GetIconInfo(icon);
  return info ? info->resource_id : 0;
}

}  // namespace

// Goes through the same posted attempt as CefWindow::Close, so the delegate's CanClose decides
// later on the UI thread. true only means the attempt was posted.
bool UserClose(CefRefPtr<CefWindow> window) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr) return false;
  impl->PostCloseAttempt();
  return true;
}

// Refused when the delegate's CanMinimize says no, and the show state is left as it was.
bool UserMinimize(CefRefPtr<CefWindow> window) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr || !impl->CanMinimize()) return false;
  impl->Minimize();
  return true;
}

bool UserMaximize(CefRefPtr<CefWindow> window) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr || !impl->CanMaximize()) return false;
  impl->Maximize();
  return true;
}

bool UserRestore(CefRefPtr<CefWindow> window) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr) return false;
  impl->Restore();
  return true;
}

// Only a window in the normal show state moves. Its size is kept, though SetNormalBounds runs it
// through Constrain again.
bool UserMove(CefRefPtr<CefWindow> window, int x, int y) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr || impl->show_state() != ShowState::kNormal) {
    return false;
  }
  const CefRect& bounds = impl->normal_bounds();
  impl->SetNormalBounds(CefRect(x, y, bounds.width, bounds.height));
  return true;
}

// Keeps the position and constrains the new size. For example, a 50x50 request with a 200x100
// minimum gives 200x100.
bool UserResize(CefRefPtr<CefWindow> window, int width, int height) {
  WindowImpl* impl = Reachable(window);
  if (impl == nullptr || impl->show_state() != ShowState::kNormal ||
      !impl->CanResize()) {
    return false;
  }
  const CefRect& bounds = impl->normal_bounds();
  impl->SetNormalBounds(CefRect(bounds.x, bounds.y, width, height));
  return true;
}

// Unlike the user actions, this needs only alive(), so hidden windows are reported too. A null or
// destroyed window gives the default-constructed state with exists left unset.
WindowState Inspect(CefRefPtr<CefWindow> window) {
  WindowState state;
  WindowImpl* impl = window ? Impl(window) : nullptr;
  if (impl == nullptr || !impl->alive()) return state;
  state.exists = true;
  state.handle = impl->GetWindowHandle();
  state.bounds = impl->GetBounds();
  state.normal_bounds = impl->normal_bounds();
  state.title = impl->GetTitle().ToString();
  // The icons come from the platform window record; without one, the icon fields keep their
  // defaults.
  if (std::optional<platform_win32::WindowInfo> info =
          platform_win32::GetWindowInfo(state.handle)) {
    state.big_icon = IconId(info->big_icon);
    state.small_icon = IconId(info->small_icon);
  }
  state.visible = impl->IsVisible();
  state.minimized = impl->IsMinimized();
  state.maximized = impl->IsMaximized();
  state.resizable = impl->CanResize();
  state.minimum_size = impl->MinimumSize();
  state.foreground = impl->IsActive();
  state.browser_focused = impl->browser_focused();
  // browser_id is set only while the hosted view still has a live browser.
  if (BrowserViewImpl* view = impl->browser_view()) {
    if (CefRefPtr<CefBrowser> browser = view->live_browser()) {
      state.browser_id = browser->GetIdentifier();
    }
  }
  return state;
}

}  // namespace platform_cef::views
