// The delegate of a dialog window (mode 1): a fixed 856 x 610 that the user
// cannot resize, and nothing remembered between runs. UI thread only.
#ifndef CLIENT_COMMON_UI_DELEGATES_DIALOG_WINDOW_DELEGATE_H_
#define CLIENT_COMMON_UI_DELEGATES_DIALOG_WINDOW_DELEGATE_H_

#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"

namespace kestrune::desktop {

inline constexpr int kDialogWindowWidth = 856;
inline constexpr int kDialogWindowHeight = 610;

class DialogWindowDelegate : public CefWindowDelegate {
 public:
  explicit DialogWindowDelegate(CefRefPtr<CefBrowserView> browser_view);
  DialogWindowDelegate(const DialogWindowDelegate&) = delete;
  DialogWindowDelegate& operator=(const DialogWindowDelegate&) = delete;

  CefSize GetPreferredSize(CefRefPtr<CefView> view) override;
  void OnWindowCreated(CefRefPtr<CefWindow> window) override;
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override;
  bool CanResize(CefRefPtr<CefWindow> window) override;
  bool CanClose(CefRefPtr<CefWindow> window) override;

 private:
  CefRefPtr<CefBrowserView> browser_view_;

  IMPLEMENT_REFCOUNTING(DialogWindowDelegate);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_DIALOG_WINDOW_DELEGATE_H_
