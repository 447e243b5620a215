// The base of the Views layer: a view (a rectangle inside a top-level
// window) and a panel (a view that holds child views), with the delegates
// that let the client size them. Views are created and used on the UI
// thread only; a call made elsewhere is logged and does nothing.
//
// A delegate's answers are asked for when they are needed (a size when the
// window is sized, a permission when the user acts), so a delegate may
// change its mind between two questions. The defaults are the runtime's:
// no preferred, minimum or maximum size.
#ifndef PLATFORM_CEF_CEF_VIEW_H_
#define PLATFORM_CEF_CEF_VIEW_H_

#include <cstddef>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_types.h"

class CefBrowserView;
class CefPanel;
class CefView;
class CefWindow;

class CefViewDelegate : public virtual CefBaseRefCounted {
 public:
  // An empty size means "none".
  virtual CefSize GetPreferredSize(CefRefPtr<CefView> view) {
    return CefSize();
  }
  virtual CefSize GetMinimumSize(CefRefPtr<CefView> view) { return CefSize(); }
  virtual CefSize GetMaximumSize(CefRefPtr<CefView> view) { return CefSize(); }
};

class CefPanelDelegate : public CefViewDelegate {};

class CefView : public virtual CefBaseRefCounted {
 public:
  // Null unless the view is one.
  virtual CefRefPtr<CefBrowserView> AsBrowserView();
  virtual CefRefPtr<CefPanel> AsPanel();
  // The top-level window the view is in (itself for a window); null while
  // it is in none.
  virtual CefRefPtr<CefWindow> GetWindow() = 0;
  // Gives the view the keyboard focus within its window.
  virtual void RequestFocus() = 0;
  // In screen coordinates for a window; in its window's for a child view.
  virtual CefRect GetBounds() = 0;
  virtual void SetBounds(const CefRect& bounds) = 0;
};

class CefPanel : public CefView {
 public:
  CefRefPtr<CefPanel> AsPanel() override { return this; }
  virtual CefRefPtr<CefWindow> AsWindow();
  // A view belongs to one panel; adding it to a second one is refused.
  virtual void AddChildView(CefRefPtr<CefView> view) = 0;
  virtual size_t GetChildViewCount() = 0;
};

#endif  // PLATFORM_CEF_CEF_VIEW_H_
