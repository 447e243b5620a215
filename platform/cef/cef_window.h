// A top-level window of the Views layer, and the delegate that decides its
// size and what happens when it is created, closed and destroyed. UI
// thread only.
//
// CreateTopLevelWindow calls the delegate's OnWindowCreated before it
// returns. Unless the delegate gives initial bounds, the window starts
// centred on the primary display's work area at the delegate's preferred
// size. The window's handle is a row of this process's window table
// (platform/win32/window.h) from creation until the window is destroyed.
//
// Closing never happens inside the call that asks for it (Close, the
// user's close, TryCloseBrowser on the hosted browser): later UI tasks ask
// the delegate's CanClose; when it answers false nothing more happens for
// now. A delegate that answers with TryCloseBrowser starts the browser's
// close (false), which goes on with DoClose and then asks CanClose again
// (true now). Then the hosted browser ends (OnBeforeClose) and the window
// is destroyed (OnWindowDestroyed). Each window is destroyed once.
// SIGTERM or SIGINT in CefRunMessageLoop closes every window this way.
//
// The sizes the delegate gives hold against everything that sizes the
// window; the permissions (CanResize, CanMinimize, CanMaximize, CanClose)
// hold against the user only.
#ifndef PLATFORM_CEF_CEF_WINDOW_H_
#define PLATFORM_CEF_CEF_WINDOW_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_types.h"
#include "platform/cef/cef_view.h"

enum cef_show_state_t {
  CEF_SHOW_STATE_NORMAL = 1,
  CEF_SHOW_STATE_MINIMIZED,
  CEF_SHOW_STATE_MAXIMIZED,
  CEF_SHOW_STATE_FULLSCREEN,
};

class CefWindowDelegate : public CefPanelDelegate {
 public:
  virtual void OnWindowCreated(CefRefPtr<CefWindow> window) {}
  virtual void OnWindowDestroyed(CefRefPtr<CefWindow> window) {}
  // Empty: the window is centred at its preferred size.
  virtual CefRect GetInitialBounds(CefRefPtr<CefWindow> window) {
    return CefRect();
  }
  virtual cef_show_state_t GetInitialShowState(CefRefPtr<CefWindow> window) {
    return CEF_SHOW_STATE_NORMAL;
  }
  virtual bool IsFrameless(CefRefPtr<CefWindow> window) { return false; }
  virtual bool CanResize(CefRefPtr<CefWindow> window) { return true; }
  virtual bool CanMaximize(CefRefPtr<CefWindow> window) { return true; }
  virtual bool CanMinimize(CefRefPtr<CefWindow> window) { return true; }
  virtual bool CanClose(CefRefPtr<CefWindow> window) { return true; }
};

class CefWindow : public CefPanel {
 public:
  // Null off the UI thread or before CefInitialize. A null delegate keeps
  // every default.
  static CefRefPtr<CefWindow> CreateTopLevelWindow(
      CefRefPtr<CefWindowDelegate> delegate);

  CefRefPtr<CefWindow> AsWindow() override { return this; }

  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() = 0;
  // Starts the close (see above).
  virtual void Close() = 0;
  virtual bool IsClosed() = 0;
  virtual void Activate() = 0;
  virtual bool IsActive() = 0;
  // Raises the window above the others and makes it the foreground.
  virtual void BringToTop() = 0;
  virtual void SetTitle(const CefString& title) = 0;
  virtual CefString GetTitle() = 0;
  // Sizes the window (within the delegate's minimum and maximum) and
  // centres it on the primary display's work area; a window larger than
  // the work area starts at its top left corner.
  virtual void CenterWindow(const CefSize& size) = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  // Back to the normal state and its bounds.
  virtual void Restore() = 0;
  virtual bool IsMaximized() = 0;
  virtual bool IsMinimized() = 0;
  // Null once the window is destroyed.
  virtual CefWindowHandle GetWindowHandle() = 0;
};

#endif  // PLATFORM_CEF_CEF_WINDOW_H_
