// Windows of this process, their icons, and the foreground.
//
// There is no window system here: windows are rows of a table that the
// views stand-in (or a test) adds and removes. SetForegroundWindow is TRUE
// only for a live window of the table; AllowSetForegroundWindow is
// recorded. GetSystemMetrics knows the icon size (32). LoadImageW loads
// IMAGE_ICON resources from the icon table the executable links (the form a
// resource script takes here, see IconResource); SendMessageW handles
// WM_SETICON by recording the icon on the window and returning the
// previous one. Thread-safe.
#ifndef PLATFORM_WIN32_WINDOW_H_
#define PLATFORM_WIN32_WINDOW_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr DWORD ASFW_ANY = static_cast<DWORD>(-1);

#define MAKEINTRESOURCEW(id) \
  (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))

BOOL SetForegroundWindow(HWND window);
BOOL AllowSetForegroundWindow(DWORD process_id);
int GetSystemMetrics(int index);
// Null with ERROR_RESOURCE_TYPE_NOT_FOUND for a type other than IMAGE_ICON,
// ERROR_RESOURCE_NAME_NOT_FOUND for an id the table lacks. Names other
// than MAKEINTRESOURCEW ids are not supported. cx/cy 0 mean 32.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                  UINT flags);
// 0 for messages other than WM_SETICON and for windows not in the table.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

namespace platform_win32 {

// One icon resource linked into the executable. Define one at namespace
// scope in a file the executable links whole:
//   const platform_win32::IconResource kAppIcon(1, kIconBytes, sizeof(...));
class IconResource {
 public:
  IconResource(int id, const void* bytes, std::size_t size);
  IconResource(const IconResource&) = delete;
  IconResource& operator=(const IconResource&) = delete;
  ~IconResource();
};

struct IconInfo {
  int resource_id;
  int width;
  int height;
  std::string bytes;
};
std::optional<IconInfo> GetIconInfo(HICON icon);

struct WindowInfo {
  std::wstring title;
  HICON big_icon = nullptr;
  HICON small_icon = nullptr;
};

HWND AddWindow(std::wstring title);
void RemoveWindow(HWND window);
void SetWindowTitle(HWND window, std::wstring title);
std::optional<WindowInfo> GetWindowInfo(HWND window);
// The last window SetForegroundWindow succeeded for (null if none).
HWND GetForegroundWindowForTesting();
// Every process id AllowSetForegroundWindow was called with, in order.
std::vector<DWORD> GetAllowedForegroundProcessesForTesting();

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_WINDOW_H_
