// Top-level windows: creation, bounds and show state, the window table row,
// and the close protocol with the hosted browser.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/engine_threads.h"
#include "platform/cef/views_internal.h"
#include "platform/win32/window.h"

namespace platform_cef::views {
namespace {

// Registry of the live top-level windows. Ids start at 1 and are never reused, because next_id
// only grows. Holding a CefRefPtr keeps each window alive until Destroy erases it.
struct Windows {
  std::vector<CefRefPtr<WindowImpl>> live;  // Creation order.
  int next_id = 1;
};

Windows& GetWindows() {
  // Never freed, so the registry stays usable during shutdown whatever order static destructors
  // run in.
  static auto* windows = new Windows();
  return *windows;
}

// Narrows a 64-bit coordinate to int by saturating; for example, 3000000000 becomes 2147483647.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(
      value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Works on a copy of the list, and returns whether any window was asked to close.
bool CloseAllWindows() {
  std::vector<CefRefPtr<WindowImpl>> windows = GetWindows().live;
  for (auto& window : windows) window->PostCloseAttempt();
  return !windows.empty();
}

// Destroy erases each window from live, so looping over live itself would skip entries. The copy
// also holds a reference to each window while it is destroyed.
void DestroyAllWindows() {
  std::vector<CefRefPtr<WindowImpl>> windows = GetWindows().live;
  for (auto& window : windows) window->Destroy();
}

}  // namespace

// Returns null once Destroy has removed the window, which is how a posted close attempt notices
// that its window is gone.
CefRefPtr<WindowImpl> FindWindow(int id) {
  for (auto& window : GetWindows().live) {
    if (window->id() == id) return window;
  }
  return nullptr;
}

// Assumes the CefWindow is a WindowImpl; no type check is made.
WindowImpl* Impl(const CefRefPtr<CefWindow>& window) {
  return static_cast<WindowImpl*>(window.get());
}

WindowImpl::WindowImpl(int id, CefRefPtr<CefWindowDelegate> delegate)
    : id_(id), delegate_(std::move(delegate)) {}

// Non-empty initial bounds from the delegate win; otherwise the window is centred at its preferred
// size. OnWindowCreated comes last, so a delegate that adds its view and shows the window there
// finds the bounds already set.
void WindowImpl::Create() {
  handle_ = platform_win32::AddWindow(L"");
  CefRect initial;
  if (delegate_) initial = delegate_->GetInitialBounds(this);
  if (!initial.IsEmpty()) {
    SetBounds(initial);
  } else {
    CenterWindow(delegate_ ? delegate_->GetPreferredSize(this) : CefSize());
  }
  if (delegate_) delegate_->OnWindowCreated(this);
}

CefRefPtr<CefWindow> WindowImpl::GetWindow() { return this; }

// While maximized the window reports the work-area bounds, and normal_bounds_ holds what Restore
// returns to. A minimized window reports its normal bounds.
CefRect WindowImpl::GetBounds() {
  return show_state_ == ShowState::kMaximized ? maximized_bounds_
                                              : normal_bounds_;
}

// Setting bounds leaves the maximized state, because the new bounds are normal ones. A minimized
// window stays minimized with the new normal bounds.
void WindowImpl::SetBounds(const CefRect& bounds) {
  if (!alive_) return;
  if (show_state_ == ShowState::kMaximized) show_state_ = ShowState::kNormal;
  SetNormalBounds(bounds);
}

// Unlike SetBounds, this keeps the show state and has no alive check. Only the size is
// constrained; the position is kept as given.
void WindowImpl::SetNormalBounds(const CefRect& bounds) {
  const CefSize size = Constrain(CefSize(bounds.width, bounds.height));
  normal_bounds_ = CefRect(bounds.x, bounds.y, size.width, size.height);
  SyncRealWindow();
}

// Mirrors the bounds and show state onto the browser's real window only when the devtools engine
// owns that browser. Otherwise the change is bookkeeping alone.
void WindowImpl::SyncRealWindow() {
  BrowserViewImpl* view = alive_ ? browser_view() : nullptr;
  CefRefPtr<CefBrowser> browser = view ? view->live_browser() : nullptr;
  if (!browser || !devtools::Owns(browser)) return;
  devtools::SyncWindow(
      browser, normal_bounds_,
      show_state_ == ShowState::kMinimized   ? devtools::WindowShow::kMinimized
      : show_state_ == ShowState::kMaximized ? devtools::WindowShow::kMaximized
                                             : devtools::WindowShow::kNormal);
}

CefSize WindowImpl::MinimumSize() {
  return delegate_ ? delegate_->GetMinimumSize(this) : CefSize();
}

// A maximum of 0 or less means no limit on that axis. Example: size 900x50 with maximum 800x0 and
// minimum 0x100 gives 800x100. Negative sizes end at 0.
CefSize WindowImpl::Constrain(CefSize size) {
  const CefSize maximum =
      delegate_ ? delegate_->GetMaximumSize(this) : CefSize();
  const CefSize minimum = MinimumSize();
  if (maximum.width > 0) size.width = std::min(size.width, maximum.width);
  if (maximum.height > 0) size.height = std::min(size.height, maximum.height);
  // The minimum wins over a maximum below it.
  size.width = std::max({size.width, minimum.width, 0});
  size.height = std::max({size.height, minimum.height, 0});
  return size;
}

CefRect WindowImpl::WorkArea() { return WorkAreaFor(GetBounds()); }

bool WindowImpl::CanResize() {
  return !delegate_ || delegate_->CanResize(this);
}
bool WindowImpl::CanMinimize() {
  return !delegate_ || delegate_->CanMinimize(this);
}
bool WindowImpl::CanMaximize() {
  return !delegate_ || delegate_->CanMaximize(this);
}

// The view is pushed before AttachTo, so browser_view() already finds it while it attaches. It is
// popped again if attaching fails.
void WindowImpl::AddChildView(CefRefPtr<CefView> view) {
  if (!CurrentlyOn(TID_UI) || !alive_ || !view) {
    LOG(ERROR) << "AddChildView needs a view, a live window and the UI thread";
    return;
  }
  CefRefPtr<CefBrowserView> browser_view = view->AsBrowserView();
  if (!browser_view) {
    LOG(ERROR) << "Only browser views can be added to a window";
    return;
  }
  children_.push_back(view);
  if (!static_cast<BrowserViewImpl*>(browser_view.get())->AttachTo(this)) {
    children_.pop_back();
  }
}

size_t WindowImpl::GetChildViewCount() { return children_.size(); }

// AddChildView admits only browser views, and the first child found is the one used.
BrowserViewImpl* WindowImpl::browser_view() {
  for (auto& child : children_) {
    if (CefRefPtr<CefBrowserView> view = child->AsBrowserView()) {
      return static_cast<BrowserViewImpl*>(view.get());
    }
  }
  return nullptr;
}

bool WindowImpl::browser_focused() {
  BrowserViewImpl* view = browser_view();
  return view != nullptr && focused_view_ == view;
}

// The delegate's initial show state applies only on the first Show, and fullscreen is treated as
// maximized. A minimized start returns early, so the window is not activated.
void WindowImpl::Show() {
  if (!alive_) return;
  visible_ = true;
  if (!shown_once_) {
    shown_once_ = true;
    switch (delegate_ ? delegate_->GetInitialShowState(this)
                      : CEF_SHOW_STATE_NORMAL) {
      case CEF_SHOW_STATE_MINIMIZED:
        Minimize();
        return;
      case CEF_SHOW_STATE_MAXIMIZED:
      case CEF_SHOW_STATE_FULLSCREEN:
        Maximize();
        break;
      case CEF_SHOW_STATE_NORMAL:
        break;
    }
  }
  if (show_state_ != ShowState::kMinimized) Activate();
}

void WindowImpl::Hide() { visible_ = false; }

bool WindowImpl::IsVisible() { return alive_ && visible_; }

// Close is asynchronous: CanClose runs in a later UI task, so IsClosed is still false right after
// this call.
void WindowImpl::Close() {
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "CefWindow::Close belongs on the UI thread";
    return;
  }
  PostCloseAttempt();
}

bool WindowImpl::IsClosed() { return !alive_; }

void WindowImpl::Activate() {
  if (alive_ && visible_) SetForegroundWindow(handle_);
}

bool WindowImpl::IsActive() {
  return alive_ && platform_win32::GetForegroundWindowForTesting() == handle_;
}

// Raises the platform window and, for a browser the devtools engine owns, that browser's real
// window as well.
void WindowImpl::BringToTop() {
  if (alive_) SetForegroundWindow(handle_);
  BrowserViewImpl* view = alive_ ? browser_view() : nullptr;
  CefRefPtr<CefBrowser> browser = view ? view->live_browser() : nullptr;
  if (browser && devtools::Owns(browser)) devtools::BringToTop(browser);
}

void WindowImpl::SetTitle(const CefString& title) {
  if (!alive_) return;
  title_ = title;
  platform_win32::SetWindowTitle(handle_, title.ToWString());
}

CefString WindowImpl::GetTitle() { return title_; }

// Centres the constrained size in the primary work area. The offset is floored at 0, so a window
// larger than the area sits at its top-left. Example: area 0,0 1920x1080 and size 800x600 give
// 560,240. 64-bit math keeps area.x plus the offset from overflowing before ClampToInt.
void WindowImpl::CenterWindow(const CefSize& wanted) {
  if (!alive_) return;
  const CefSize size = Constrain(wanted);
  const CefRect area = PrimaryWorkArea();
  std::int64_t x = 0;
  std::int64_t y = 0;
  if (!area.IsEmpty()) {
    x = std::int64_t{area.x} +
        std::max<std::int64_t>(0, (std::int64_t{area.width} - size.width) / 2);
    y = std::int64_t{area.y} +
        std::max<std::int64_t>(0,
                               (std::int64_t{area.height} - size.height) / 2);
  }
  if (show_state_ == ShowState::kMaximized) show_state_ = ShowState::kNormal;
  normal_bounds_ =
      CefRect(ClampToInt(x), ClampToInt(y), size.width, size.height);
  SyncRealWindow();
}

// The maximized bounds are the work area around the normal bounds, or the normal bounds themselves
// if no work area is known. normal_bounds_ is kept for Restore.
void WindowImpl::Maximize() {
  if (!alive_) return;
  const CefRect area = WorkAreaFor(normal_bounds_);
  maximized_bounds_ = area.IsEmpty() ? normal_bounds_ : area;
  show_state_ = ShowState::kMaximized;
  SyncRealWindow();
}

void WindowImpl::Minimize() {
  if (alive_) show_state_ = ShowState::kMinimized;
  SyncRealWindow();
}

void WindowImpl::Restore() {
  if (alive_) show_state_ = ShowState::kNormal;
  SyncRealWindow();
}

bool WindowImpl::IsMaximized() {
  return alive_ && show_state_ == ShowState::kMaximized;
}

bool WindowImpl::IsMinimized() {
  return alive_ && show_state_ == ShowState::kMinimized;
}

CefWindowHandle WindowImpl::GetWindowHandle() { return handle_; }

// The attempt is posted by id rather than by pointer, so if the window is destroyed in between,
// the task finds nothing and does nothing.
void WindowImpl::PostCloseAttempt() {
  if (!alive_) return;
  PostTask(TID_UI, [id = id_] {
    if (CefRefPtr<WindowImpl> window = FindWindow(id)) window->AttemptClose();
  });
}

void WindowImpl::AttemptClose() {
  // destroying_ keeps a late attempt from asking the delegate again once destruction has begun.
  if (!alive_ || destroying_) return;
  const bool can_close = !delegate_ || delegate_->CanClose(this);
  // The delegate decides again on the next attempt; a refusal leaves
  // nothing pending here (a browser close it started comes back through
  // the host's close_window).
  if (can_close) Destroy();
}

// Order matters here. The browser is destroyed before the platform window goes, and the window
// leaves live before OnWindowDestroyed runs. Children are detached only after that callback. self
// keeps this object alive while its reference in live is erased.
void WindowImpl::Destroy() {
  if (destroying_) return;
  destroying_ = true;
  CefRefPtr<WindowImpl> self = this;
  // Read before anything is torn down, while the view is still a child.
  const bool browserless =
      browser_view() != nullptr && browser_view()->browser_never_made();
  if (BrowserViewImpl* view = browser_view()) {
    if (CefRefPtr<CefBrowser> browser = view->live_browser()) {
      engine::DestroyBrowser(browser);
    }
  }
  platform_win32::RemoveWindow(handle_);
  handle_ = nullptr;
  alive_ = false;
  visible_ = false;
  std::erase_if(GetWindows().live, [this](const CefRefPtr<WindowImpl>& w) {
    return w.get() == this;
  });
  if (delegate_) delegate_->OnWindowDestroyed(this);
  for (auto& child : children_) {
    if (CefRefPtr<CefBrowserView> view = child->AsBrowserView()) {
      static_cast<BrowserViewImpl*>(view.get())->Detach();
    }
  }
  children_.clear();
  focused_view_ = nullptr;
  delegate_ = nullptr;
  // The last browser's close ends the message loop, through its client.
  // A window whose browser never came has no close to report: were it the
  // last thing left, the loop would run on with nothing to show and no
  // way to end. Its end stands for that close.
  if (browserless && GetWindows().live.empty() &&
      engine::AllBrowsers().empty()) {
    LOG(INFO) << "The last window closed without a browser: the message "
                 "loop ends";
    QuitMessageLoop();
  }
  engine::EndLoopIfNothingLeft();
}

// A snapshot in creation order that includes hidden windows.
std::vector<CefRefPtr<CefWindow>> TopLevelWindows() {
  std::vector<CefRefPtr<CefWindow>> all;
  for (auto& window : GetWindows().live) all.push_back(window.get());
  return all;
}

}  // namespace platform_cef::views

// Refuses off the UI thread or while the engine is ending, returning null. The window joins live
// before Create, so FindWindow and the live count see it during the delegate's callbacks.
CefRefPtr<CefWindow> CefWindow::CreateTopLevelWindow(
    CefRefPtr<CefWindowDelegate> delegate) {
  using platform_cef::views::WindowImpl;
  if (!platform_cef::CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "Windows are created on the UI thread";
    return nullptr;
  }
  if (platform_cef::engine::Ending()) {
    platform_cef::engine::RefuseWhileEnding(
        platform_cef::engine::Refused::kWindow);
    return nullptr;
  }
  auto& windows = platform_cef::views::GetWindows();
  CefRefPtr<WindowImpl> window =
      new WindowImpl(windows.next_id++, std::move(delegate));
  windows.live.push_back(window);
  // The engine drops both handlers whenever a context stops.
  platform_cef::engine::SetCloseAllWindowsHandler(
      platform_cef::views::CloseAllWindows);
  platform_cef::engine::SetDestroyAllWindowsHandler(
      platform_cef::views::DestroyAllWindows);
  // Counts the live list, hidden windows included.
  platform_cef::engine::SetLiveWindowCountHandler(
      [] { return platform_cef::views::GetWindows().live.size(); });
  window->Create();
  // The end began while the window was made (in a wait of its browser's
  // creation): it closes like every other.
  if (platform_cef::engine::Ending()) window->PostCloseAttempt();
  return window;
}
