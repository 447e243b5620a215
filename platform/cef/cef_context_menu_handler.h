// Context menus of a browser, on the UI thread. On a right click the
// runtime builds the default menu, calls OnBeforeContextMenu (which may
// change or empty it), and shows a non-empty menu unless RunContextMenu
// returns true (the client shows it itself).
#ifndef PLATFORM_CEF_CEF_CONTEXT_MENU_HANDLER_H_
#define PLATFORM_CEF_CEF_CONTEXT_MENU_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_menu_model.h"
#include "platform/cef/cef_types.h"

// Where the click happened.
class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
};

// Given to RunContextMenu. A handler that returns true and shows the menu itself reports the
// outcome through it.
class CefRunContextMenuCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int command_id, int event_flags) = 0;
  virtual void Cancel() = 0;
};

class CefRunQuickMenuCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int command_id, int event_flags) = 0;
  virtual void Cancel() = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  // The default leaves the model as built; per the header, a menu emptied here is not shown.
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params,
                                   CefRefPtr<CefMenuModel> model) {}
  // The default returns false, so the runtime shows the menu itself.
  virtual bool RunContextMenu(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params,
                              CefRefPtr<CefMenuModel> model,
                              CefRefPtr<CefRunContextMenuCallback> callback) {
    return false;
  }
  // The default handles no command and returns false.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params,
                                    int command_id, int event_flags) {
    return false;
  }
  virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame) {}
  // The default returns false and never uses the callback, as RunContextMenu does.
  virtual bool RunQuickMenu(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, const CefPoint& location,
                            const CefSize& size, int edit_state_flags,
                            CefRefPtr<CefRunQuickMenuCallback> callback) {
    return false;
  }
  // The default handles no command and returns false.
  virtual bool OnQuickMenuCommand(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame, int command_id,
                                  int event_flags) {
    return false;
  }
  virtual void OnQuickMenuDismissed(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame) {}
};

#endif  // PLATFORM_CEF_CEF_CONTEXT_MENU_HANDLER_H_
