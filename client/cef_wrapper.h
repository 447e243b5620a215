// The CEF factories the window code uses, behind a seam so that tests can
// watch or replace them. The standard implementation calls CEF directly.
// UI thread only, as the calls it wraps.
#ifndef CLIENT_CEF_WRAPPER_H_
#define CLIENT_CEF_WRAPPER_H_

#include <string>

#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_window.h"

namespace kestrune::desktop {

class CefWrapper {
 public:
  virtual ~CefWrapper() = default;

  // A view for `url` with no extra information, request context or view
  // delegate; its browser starts when the view joins a window.
  virtual CefRefPtr<CefBrowserView> CreateBrowserView(
      CefRefPtr<CefClient> client, const std::string& url,
      const CefBrowserSettings& settings);
  virtual CefRefPtr<CefWindow> CreateTopLevelWindow(
      CefRefPtr<CefWindowDelegate> delegate);
  // May be null (no process command line).
  virtual CefRefPtr<CefCommandLine> GetGlobalCommandLine();
  // Called first by every UI-thread operation of the window code; does
  // nothing here. A test may check the thread in it.
  virtual void RequireUiThread();
};

}  // namespace kestrune::desktop

#endif  // CLIENT_CEF_WRAPPER_H_
