// Browser views: the browser is created when the view joins a window and
// reports that window's handle; its close goes through the window.
#include <utility>

#include "base/log/log.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/engine_threads.h"
#include "platform/cef/views_internal.h"

CefRefPtr<CefBrowserView> CefView::AsBrowserView() { return nullptr; }

CefRefPtr<CefPanel> CefView::AsPanel() { return nullptr; }

CefRefPtr<CefWindow> CefPanel::AsWindow() { return nullptr; }

namespace platform_cef::views {

CefRefPtr<CefWindow> BrowserViewImpl::GetWindow() { return window_; }

void BrowserViewImpl::RequestFocus() {
  if (window_ != nullptr) window_->set_focused_view(this);
}

CefRect BrowserViewImpl::GetBounds() {
  if (window_ == nullptr) return CefRect();
  const CefRect window = window_->GetBounds();
  return CefRect(0, 0, window.width, window.height);
}

CefRefPtr<CefBrowser> BrowserViewImpl::GetBrowser() {
  if (browser_ && !browser_->IsValid()) browser_ = nullptr;
  return browser_;
}

bool BrowserViewImpl::AttachTo(WindowImpl* window) {
  if (attached_) {
    LOG(ERROR) << "A browser view joins one window only";
    return false;
  }
  attached_ = true;
  window_ = window;
  engine::HostWindow host;
  host.handle = window->GetWindowHandle();
  // By id, not by reference: the browser outlives nothing of the window.
  host.close_window = [id = window->id()] {
    if (CefRefPtr<WindowImpl> live = FindWindow(id)) live->PostCloseAttempt();
  };
  browser_ = engine::CreateBrowser(client_, url_, settings_, extra_info_,
                                   std::move(host));
  browser_made_ = browser_ != nullptr;
  window->SyncRealWindow();
  // The browser holds what it needs from here on.
  client_ = nullptr;
  extra_info_ = nullptr;
  return true;
}

}  // namespace platform_cef::views

CefRefPtr<CefBrowserView> CefBrowserView::CreateBrowserView(
    CefRefPtr<CefClient> client, const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> request_context,
    CefRefPtr<CefBrowserViewDelegate> delegate) {
  if (!platform_cef::CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "Browser views are created on the UI thread";
    return nullptr;
  }
  return new platform_cef::views::BrowserViewImpl(
      std::move(client), url, settings, std::move(extra_info));
}
