// The Views layer's windows and browser views, shared by its files
// (views_window.cc, views_browser_view.cc, views_user.cc). Nothing outside
// the layer includes it. Everything here is on TID_UI.
#ifndef PLATFORM_CEF_VIEWS_INTERNAL_H_
#define PLATFORM_CEF_VIEWS_INTERNAL_H_

#include <utility>
#include <vector>

#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/views_engine.h"

namespace platform_cef::views {

class WindowImpl;

class BrowserViewImpl : public CefBrowserView {
 public:
  BrowserViewImpl(CefRefPtr<CefClient> client, CefString url,
                  CefBrowserSettings settings,
                  CefRefPtr<CefDictionaryValue> extra_info)
      : client_(std::move(client)),
        url_(std::move(url)),
        settings_(settings),
        extra_info_(std::move(extra_info)) {}

  // CefView
  CefRefPtr<CefWindow> GetWindow() override;
  void RequestFocus() override;
  CefRect GetBounds() override;
  void SetBounds(const CefRect& bounds) override {}
  // CefBrowserView
  CefRefPtr<CefBrowser> GetBrowser() override;

  // Added to `window`: the browser is created now. False (with a logged
  // reason) when the view was added before.
  bool AttachTo(WindowImpl* window);
  // The window is destroyed.
  void Detach() {
    window_ = nullptr;
    browser_ = nullptr;
  }
  CefRefPtr<CefBrowser> live_browser() { return GetBrowser(); }
  // Added to a window, whose browser was never made (the engine refused
  // it, or gave it up for a termination request).
  bool browser_never_made() const { return attached_ && !browser_made_; }

 private:
  CefRefPtr<CefClient> client_;
  const CefString url_;
  const CefBrowserSettings settings_;
  CefRefPtr<CefDictionaryValue> extra_info_;
  // Not owned: the window owns its views and detaches them when it goes.
  WindowImpl* window_ = nullptr;
  bool attached_ = false;
  bool browser_made_ = false;
  CefRefPtr<CefBrowser> browser_;

  IMPLEMENT_REFCOUNTING(BrowserViewImpl);
};

enum class ShowState { kNormal, kMinimized, kMaximized };

class WindowImpl : public CefWindow {
 public:
  WindowImpl(int id, CefRefPtr<CefWindowDelegate> delegate);

  // CefView
  CefRefPtr<CefWindow> GetWindow() override;
  void RequestFocus() override { Activate(); }
  CefRect GetBounds() override;
  void SetBounds(const CefRect& bounds) override;
  // CefPanel
  void AddChildView(CefRefPtr<CefView> view) override;
  size_t GetChildViewCount() override;
  // CefWindow
  void Show() override;
  void Hide() override;
  bool IsVisible() override;
  void Close() override;
  bool IsClosed() override;
  void Activate() override;
  bool IsActive() override;
  void BringToTop() override;
  void SetTitle(const CefString& title) override;
  CefString GetTitle() override;
  void CenterWindow(const CefSize& size) override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  bool IsMaximized() override;
  bool IsMinimized() override;
  CefWindowHandle GetWindowHandle() override;

  // Sets up the window table row and the bounds, then OnWindowCreated.
  void Create();
  // A later UI task asks CanClose and, when it agrees, destroys the window.
  void PostCloseAttempt();
  // Ends the hosted browser and destroys the window now, whatever the
  // delegate says (shutdown).
  void Destroy();

  // The delegate's answers, with the runtime's defaults without one.
  bool CanResize();
  bool CanMinimize();
  bool CanMaximize();
  CefSize MinimumSize();
  // `size` within the delegate's minimum and maximum sizes.
  CefSize Constrain(CefSize size);
  // The work area of the display the window is mostly on (the primary
  // one when it is on none); empty without displays.
  CefRect WorkArea();
  void SetNormalBounds(const CefRect& bounds);
  // A real browser's window (the second engine) follows the model's
  // bounds and show state.
  void SyncRealWindow();

  int id() const { return id_; }
  bool alive() const { return alive_; }
  ShowState show_state() const { return show_state_; }
  const CefRect& normal_bounds() const { return normal_bounds_; }
  void set_focused_view(CefView* view) { focused_view_ = view; }
  BrowserViewImpl* browser_view();
  bool browser_focused();

 private:
  void AttemptClose();

  const int id_;
  CefRefPtr<CefWindowDelegate> delegate_;  // Dropped once destroyed.
  std::vector<CefRefPtr<CefView>> children_;
  CefWindowHandle handle_ = nullptr;
  bool alive_ = true;
  bool destroying_ = false;
  bool visible_ = false;
  bool shown_once_ = false;
  ShowState show_state_ = ShowState::kNormal;
  CefRect normal_bounds_;
  CefRect maximized_bounds_;
  CefView* focused_view_ = nullptr;  // One of children_, or null.
  CefString title_;

  IMPLEMENT_REFCOUNTING(WindowImpl);
};

// The displays (views_display.cc): the work area of the display that holds
// the centre of `bounds`, else of the primary display; empty without any.
CefRect WorkAreaFor(const CefRect& bounds);
CefRect PrimaryWorkArea();

// The live window with this id, or null.
CefRefPtr<WindowImpl> FindWindow(int id);
WindowImpl* Impl(const CefRefPtr<CefWindow>& window);

}  // namespace platform_cef::views

#endif  // PLATFORM_CEF_VIEWS_INTERNAL_H_
