// WindowManager over CEF Views, through the CefWrapper seam. It has no icon,
// no native handle (null) and no process id (0); WindowsOsWindowManager
// adds them. UI thread only.
//
// A page asks for a URL in the window (a built-in page, say) or for the
// developer tools as often as it likes, so the lines that go with each ask,
// "WindowManager: Redirect to url in current window" and "Opening devtools
// window", are paced (base/log/log_pacer.h): up to 100 of each per 10 s of
// the steady clock, then counted ("Redirects to a url in the current window:
// N more since the last report", "Devtools window requests: …").
#ifndef CLIENT_WINDOW_MANAGER_BASE_H_
#define CLIENT_WINDOW_MANAGER_BASE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/log/log_pacer.h"
#include "client/cef_wrapper.h"
#include "client/window_manager.h"
#include "platform/cef/cef_browser_view.h"

namespace kestrune::desktop {

class WindowManagerBase : public WindowManager {
 public:
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  explicit WindowManagerBase(std::unique_ptr<CefWrapper> cef_wrapper);
  // For tests that step the clock past the report interval.
  WindowManagerBase(std::unique_ptr<CefWrapper> cef_wrapper, SteadyNow now);
  WindowManagerBase(const WindowManagerBase&) = delete;
  WindowManagerBase& operator=(const WindowManagerBase&) = delete;
  // Logs what is still counted.
  ~WindowManagerBase() override;

  void ShowWindow(const std::string& url, int mode,
                  CefRefPtr<CefClient> client) override;
  std::optional<std::string> GetCurrentUrl() override;
  void BringToFront() override;
  void ShowDevTools() override;
  void SetWindowIcon(CefRefPtr<CefBrowserHost> host) override {}
  int GetWindowVisibility() override;
  HWND GetWindowHandle() override { return nullptr; }
  DWORD GetProcessId() override { return 0; }
  void LogPendingReports() override;

 protected:
  // The window of the current view; null when there is none.
  CefRefPtr<CefWindow> CurrentWindow();

 private:
  CefRefPtr<CefBrowserView> browser_view_;
  std::unique_ptr<CefWrapper> cef_wrapper_;
  int mode_ = kMainWindowMode;
  const SteadyNow now_;
  klog::LogPacer redirects_;
  klog::LogPacer devtools_requests_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WINDOW_MANAGER_BASE_H_
