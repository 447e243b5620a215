// The Views layer's own interface, beside the runtime's public one: what
// the test driver needs to play the displays and the user, and to look at
// the windows. UI thread only, except SetDisplays and ResetDisplays before
// CefInitialize or after CefShutdown.
#ifndef PLATFORM_CEF_VIEWS_ENGINE_H_
#define PLATFORM_CEF_VIEWS_ENGINE_H_

#include <string>
#include <vector>

#include "platform/cef/cef_types.h"
#include "platform/cef/cef_window.h"

namespace platform_cef::views {

struct DisplayConfig {
  CefRect bounds;
  CefRect work_area;  // Empty: the whole display.
};
// The displays from now on, in the order GetAllDisplays gives them;
// `primary` indexes `displays` (ignored when it is empty). Windows keep
// their bounds.
void SetDisplays(std::vector<DisplayConfig> displays, int primary);
// One 1920 x 1080 display with a 40 pixel task bar at the bottom.
void ResetDisplays();

// Every top-level window not yet destroyed, in creation order.
std::vector<CefRefPtr<CefWindow>> TopLevelWindows();

// What the user does to a window through its frame. Each returns false,
// changing nothing, where the delegate or the window's state refuses it:
// minimizing needs CanMinimize, maximizing CanMaximize, moving a window in
// the normal state, resizing CanResize as well; a resize keeps within the
// delegate's minimum and maximum sizes. UserClose only asks for the close
// (the close protocol decides); false for a destroyed window.
bool UserClose(CefRefPtr<CefWindow> window);
bool UserMinimize(CefRefPtr<CefWindow> window);
bool UserMaximize(CefRefPtr<CefWindow> window);
bool UserRestore(CefRefPtr<CefWindow> window);
bool UserMove(CefRefPtr<CefWindow> window, int x, int y);
bool UserResize(CefRefPtr<CefWindow> window, int width, int height);

struct WindowState {
  bool exists = false;  // False once destroyed; nothing else is set then.
  CefWindowHandle handle = nullptr;
  // The maximized bounds while maximized; the normal ones otherwise.
  CefRect bounds;
  CefRect normal_bounds;
  std::string title;
  int big_icon = 0;  // Resource id of the icon in the window table; 0: none.
  int small_icon = 0;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool resizable = false;
  CefSize minimum_size;
  bool foreground = false;       // The window table's foreground window.
  bool browser_focused = false;  // The hosted browser view has the focus.
  int browser_id = 0;            // 0: hosts no live browser.
};
WindowState Inspect(CefRefPtr<CefWindow> window);

}  // namespace platform_cef::views

#endif  // PLATFORM_CEF_VIEWS_ENGINE_H_
