// WindowManager over CEF Views, through the CefWrapper seam. It has no icon,
// no native handle (null) and no process id (0); WindowsOsWindowManager
// adds them. UI thread only.
#ifndef CLIENT_WINDOW_MANAGER_BASE_H_
#define CLIENT_WINDOW_MANAGER_BASE_H_

#include <memory>
#include <optional>
#include <string>

#include "client/cef_wrapper.h"
#include "client/window_manager.h"
#include "platform/cef/cef_browser_view.h"

namespace kestrune::desktop {

class WindowManagerBase : public WindowManager {
 public:
  explicit WindowManagerBase(std::unique_ptr<CefWrapper> cef_wrapper);
  WindowManagerBase(const WindowManagerBase&) = delete;
  WindowManagerBase& operator=(const WindowManagerBase&) = delete;

  void ShowWindow(const std::string& url, int mode,
                  CefRefPtr<CefClient> client) override;
  std::optional<std::string> GetCurrentUrl() override;
  void BringToFront() override;
  void ShowDevTools() override;
  void SetWindowIcon(CefRefPtr<CefBrowserHost> host) override {}
  int GetWindowVisibility() override;
  HWND GetWindowHandle() override { return nullptr; }
  DWORD GetProcessId() override { return 0; }

 protected:
  // The window of the current view; null when there is none.
  CefRefPtr<CefWindow> CurrentWindow();

 private:
  CefRefPtr<CefBrowserView> browser_view_;
  std::unique_ptr<CefWrapper> cef_wrapper_;
  int mode_ = kMainWindowMode;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WINDOW_MANAGER_BASE_H_
