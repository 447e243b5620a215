// Plain types and constants of the embedded browser runtime: thread ids,
// transition, resource, return-value and termination kinds, network error
// codes, and the settings and arguments given to the process functions and
// to browser creation. Values are the runtime's own.
#ifndef PLATFORM_CEF_CEF_ENGINE_TYPES_H_
#define PLATFORM_CEF_CEF_ENGINE_TYPES_H_

#include <cstdint>

#include "platform/cef/cef_string.h"
#include "platform/win32/win_types.h"

using CefWindowHandle = HWND;
using cef_color_t = std::uint32_t;

enum CefThreadId {
  TID_UI,
  TID_FILE_BACKGROUND,
  TID_FILE_USER_VISIBLE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_IO,
  TID_RENDERER,
};
inline constexpr int kCefThreadCount = 7;

enum CefProcessId {
  PID_BROWSER,
  PID_RENDERER,
};

// Transition types: the source in the low 8 bits, qualifiers above.
enum TransitionType : std::uint32_t {
  TT_LINK = 0,
  TT_EXPLICIT = 1,
  TT_AUTO_BOOKMARK = 2,
  TT_AUTO_SUBFRAME = 3,
  TT_MANUAL_SUBFRAME = 4,
  TT_GENERATED = 5,
  TT_AUTO_TOPLEVEL = 6,
  TT_FORM_SUBMIT = 7,
  TT_RELOAD = 8,
  TT_KEYWORD = 9,
  TT_KEYWORD_GENERATED = 10,
  TT_SOURCE_MASK = 0xFF,
  TT_BLOCKED_FLAG = 0x00800000,
  TT_FORWARD_BACK_FLAG = 0x01000000,
  TT_DIRECT_LOAD_FLAG = 0x02000000,
  TT_HOME_PAGE_FLAG = 0x04000000,
  TT_FROM_API_FLAG = 0x08000000,
  TT_CHAIN_START_FLAG = 0x10000000,
  TT_CHAIN_END_FLAG = 0x20000000,
  TT_CLIENT_REDIRECT_FLAG = 0x40000000,
  TT_SERVER_REDIRECT_FLAG = 0x80000000,
  TT_IS_REDIRECT_MASK = 0xC0000000,
  TT_QUALIFIER_MASK = 0xFFFFFF00,
};

enum ResourceType {
  RT_MAIN_FRAME = 0,
  RT_SUB_FRAME,
  RT_STYLESHEET,
  RT_SCRIPT,
  RT_IMAGE,
  RT_FONT_RESOURCE,
  RT_SUB_RESOURCE,
  RT_OBJECT,
  RT_MEDIA,
  RT_WORKER,
  RT_SHARED_WORKER,
  RT_PREFETCH,
  RT_FAVICON,
  RT_XHR,
  RT_PING,
  RT_SERVICE_WORKER,
  RT_CSP_REPORT,
  RT_PLUGIN_RESOURCE,
  RT_NAVIGATION_PRELOAD_MAIN_FRAME = 19,
  RT_NAVIGATION_PRELOAD_SUB_FRAME,
};

enum cef_return_value_t {
  RV_CANCEL = 0,
  RV_CONTINUE,
  RV_CONTINUE_ASYNC,
};

enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
  TS_PROCESS_OOM,
};

enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_NETWORK_CHANGED = -21,
  ERR_CONNECTION_REFUSED = -102,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_TOO_MANY_REDIRECTS = -310,
  ERR_NETWORK_IO_SUSPENDED = -331,
};

enum cef_window_open_disposition_t {
  WOD_UNKNOWN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION,
  WOD_SWITCH_TO_TAB,
  WOD_NEW_PICTURE_IN_PICTURE,
};

enum cef_preferences_type_t {
  CEF_PREFERENCES_TYPE_GLOBAL,
  CEF_PREFERENCES_TYPE_REQUEST_CONTEXT,
};

// The process's instance; the command line comes from GetCommandLineW.
class CefMainArgs {
 public:
  CefMainArgs() = default;
  explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
  HINSTANCE instance = nullptr;
};

// What CefInitialize is given; every field starts at the runtime's zero
// default. root_cache_path is locked for the life of the context: a second
// live process with the same path fails to initialize. An empty path keeps
// everything in memory and takes no lock.
struct CefSettings {
  bool no_sandbox = false;
  bool command_line_args_disabled = false;
  CefString javascript_flags;
  cef_color_t background_color = 0;
  CefString log_file;
  CefString root_cache_path;
  CefString cache_path;
  CefString locale;
  CefString accept_language_list;
};

struct CefBrowserSettings {
  cef_color_t background_color = 0;
};

// Where a browser lives. A browser created through CefBrowserHost is
// windowless here: it has no window handle and is closed only through
// CefBrowserHost::TryCloseBrowser.
struct CefWindowInfo {
  CefWindowHandle parent_window = nullptr;
  bool windowless_rendering_enabled = false;
  void SetAsWindowless(CefWindowHandle parent) {
    parent_window = parent;
    windowless_rendering_enabled = true;
  }
};

struct CefPopupFeatures {
  int x = 0;
  bool xSet = false;
  int y = 0;
  bool ySet = false;
  int width = 0;
  bool widthSet = false;
  int height = 0;
  bool heightSet = false;
  bool isPopup = false;
};

// The sandbox information argument; unused here.
using CefSandboxInfo = void*;

// The error text the runtime reports with a code in OnLoadError: the
// error's short name, for example "ERR_ABORTED"; "ERR_FAILED" for codes it
// does not know.
const char* CefErrorCodeName(cef_errorcode_t code);

#endif  // PLATFORM_CEF_CEF_ENGINE_TYPES_H_
