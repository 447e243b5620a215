/*
 * Forwards each call to the matching CEF static function, so callers reach CEF through this one
 * object.
 */
#include "client/cef_wrapper.h"

namespace kestrune::desktop {

CefRefPtr<CefBrowserView> CefWrapper::CreateBrowserView(
    CefRefPtr<CefClient> client, const std::string& url,
    const CefBrowserSettings& settings) {
  // The three nulls are the extra info, the request context and the view delegate.
  return CefBrowserView::Create(client, CefString(url), settings, nullptr,
                                nullptr, nullptr);
}

CefRefPtr<CefWindow> CefWrapper::CreateTopLevelWindow(
    CefRefPtr<CefWindowDelegate> delegate) {
  return CefWindow::CreateTopLevelWindow(delegate);
}

CefRefPtr<CefCommandLine> CefWrapper::GetGlobalCommandLine() {
  return CefCommandLine::GetGlobalCommandLine();
}

// Does nothing and checks nothing here.
void CefWrapper::RequireUiThread() {}

}  // namespace kestrune::desktop
