// The client's one browser window: shows URLs in the main window (mode 0)
// or, when the command line has "allow_dialog_mode", in a fixed-size dialog
// window (mode 1); brings it to the front; opens the developer tools; and
// tells the current URL, the visibility, the native handle and the process
// id. Every operation runs on CEF's UI thread; only the reference count is
// atomic.
#ifndef CLIENT_WINDOW_MANAGER_H_
#define CLIENT_WINDOW_MANAGER_H_

#include <optional>
#include <string>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/win32/win_types.h"

namespace kestrune::desktop {

inline constexpr int kMainWindowMode = 0;
inline constexpr int kDialogWindowMode = 1;

// WindowState.Visibility values.
inline constexpr int kVisibilityUnknown = 0;
inline constexpr int kVisibilityMinimized = 2;
inline constexpr int kVisibilityNormal = 3;

class WindowManager : public CefBaseRefCounted {
 public:
  ~WindowManager() override = default;

  // Loads `url` into the current window when its mode is the effective
  // one; otherwise opens a new window (and closes the old one) with
  // `client` as the new browser's client.
  virtual void ShowWindow(const std::string& url, int mode,
                          CefRefPtr<CefClient> client) = 0;
  // The main frame's URL; empty before the first window and after the
  // window closed.
  virtual std::optional<std::string> GetCurrentUrl() = 0;
  virtual void BringToFront() = 0;
  virtual void ShowDevTools() = 0;
  virtual void SetWindowIcon(CefRefPtr<CefBrowserHost> host) = 0;
  virtual int GetWindowVisibility() = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual DWORD GetProcessId() = 0;
  // Logs the counts of paced lines not yet reported; the client calls it at
  // shutdown, while the log file is open.
  virtual void LogPendingReports() {}

  IMPLEMENT_REFCOUNTING(WindowManager);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WINDOW_MANAGER_H_
