// The delegate of the main window (mode 0): it opens at the bounds it had
// when it was last asked to close, when they still fit on one display, and
// otherwise centred at the default size; it is at least 1024 x 600; every
// close request saves its bounds unless it is maximized or minimized.
// UI thread only, as every Views delegate.
#ifndef CLIENT_COMMON_UI_DELEGATES_MAIN_WINDOW_DELEGATE_H_
#define CLIENT_COMMON_UI_DELEGATES_MAIN_WINDOW_DELEGATE_H_

#include <memory>

#include "client/common/ui/delegates/display_utils.h"
#include "client/common/ui/delegates/window_storage_utils_win.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"

namespace kestrune::desktop {

inline constexpr int kMainWindowMinimumWidth = 1024;
inline constexpr int kMainWindowMinimumHeight = 600;

class MainWindowDelegate : public CefWindowDelegate {
 public:
  MainWindowDelegate(std::unique_ptr<DisplayUtils> display_utils,
                     std::unique_ptr<WindowStorageUtils> window_storage_utils,
                     CefRefPtr<CefBrowserView> browser_view);
  MainWindowDelegate(const MainWindowDelegate&) = delete;
  MainWindowDelegate& operator=(const MainWindowDelegate&) = delete;

  CefSize GetPreferredSize(CefRefPtr<CefView> view) override;
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override;
  void OnWindowCreated(CefRefPtr<CefWindow> window) override;
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override;
  bool CanClose(CefRefPtr<CefWindow> window) override;

 private:
  void RestoreWindowBounds(CefRefPtr<CefWindow> window);
  void SaveWindowBounds(CefRefPtr<CefWindow> window);

  std::unique_ptr<DisplayUtils> display_utils_;
  std::unique_ptr<WindowStorageUtils> window_storage_utils_;
  CefRefPtr<CefBrowserView> browser_view_;

  IMPLEMENT_REFCOUNTING(MainWindowDelegate);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_MAIN_WINDOW_DELEGATE_H_
