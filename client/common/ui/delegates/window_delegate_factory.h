// The window delegate for a window mode: 0 the main window, 1 a dialog.
// Any other mode is a programming error and stops the process.
#ifndef CLIENT_COMMON_UI_DELEGATES_WINDOW_DELEGATE_FACTORY_H_
#define CLIENT_COMMON_UI_DELEGATES_WINDOW_DELEGATE_FACTORY_H_

#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"

namespace kestrune::desktop {

CefRefPtr<CefWindowDelegate> CreateWindowDelegate(
    int mode, CefRefPtr<CefBrowserView> browser_view);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_WINDOW_DELEGATE_FACTORY_H_
