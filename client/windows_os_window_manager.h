// The window manager on Windows: the base's behaviour plus the program's
// icon (resource id 1) on each new window, the window's native handle and
// the process id, through the Win32Api seam. UI thread only.
#ifndef CLIENT_WINDOWS_OS_WINDOW_MANAGER_H_
#define CLIENT_WINDOWS_OS_WINDOW_MANAGER_H_

#include <memory>

#include "client/common/system/win32_api.h"
#include "client/window_manager_base.h"

namespace kestrune::desktop {

class WindowsOsWindowManager : public WindowManagerBase {
 public:
  WindowsOsWindowManager(std::unique_ptr<CefWrapper> cef_wrapper,
                         std::unique_ptr<Win32Api> win32_api);

  // Sets the big icon only; a missing resource leaves the default icon.
  void SetWindowIcon(CefRefPtr<CefBrowserHost> host) override;
  HWND GetWindowHandle() override;
  DWORD GetProcessId() override;

 private:
  std::unique_ptr<Win32Api> win32_api_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WINDOWS_OS_WINDOW_MANAGER_H_
