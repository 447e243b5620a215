/*
 * Keeps one process-wide table of windows, icon resources and loaded icons behind a single mutex,
 * so that Windows window and icon calls have something to act on without a window system.
 * IconResource objects register icon bytes by id. LoadImageW copies a registered resource into a
 * new HICON entry. SendMessageW with WM_SETICON records such a handle on a window row that
 * AddWindow created. Window and icon handles come from one counter that grows by 4, so the two
 * kinds do not share values. Every function holds the mutex for its whole body.
 */
#include "platform/win32/window.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32/last_error.h"

namespace platform_win32 {
namespace {

// Reported by GetSystemMetrics for SM_CXICON and SM_CYICON, and used by LoadImageW when cx or cy
// is 0 or negative.
constexpr int kIconSize = 32;

struct State {
  std::mutex mutex;
  // Handles start above this value: the first one handed out is 0x10004.
  std::uintptr_t next_handle = 0x10000;
  // Keyed by resource id; a second IconResource with the same id replaces the earlier bytes.
  std::map<int, std::string> icon_resources;
  // Each successful LoadImageW adds an entry here, and nothing in this file removes one.
  std::map<HICON, IconInfo> icons;
  std::map<HWND, WindowInfo> windows;
  // Null when no live window has been made foreground; RemoveWindow clears it for the window it
  // removes.
  HWND foreground = nullptr;
  // Appended on every AllowSetForegroundWindow call, duplicates included.
  std::vector<DWORD> allowed;
};

// A function-local static is built on first use, so IconResource objects defined at namespace
// scope in other files can register before this file's statics exist. It is never deleted, so no
// destruction order can leave it dangling.
State& GetState() {
  static State* state = new State;
  return *state;
}

template <typename T>
T NextHandle(State& state) {
  // The step happens before use, so handles are multiples of 4 and none of them is ever 0x10000
  // itself.
  state.next_handle += 4;
  return reinterpret_cast<T>(state.next_handle);
}

}  // namespace

IconResource::IconResource(int id, const void* bytes, std::size_t size) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // std::string::assign copies the bytes, so the caller's buffer is not referenced afterwards.
  state.icon_resources[id].assign(static_cast<const char*>(bytes), size);
}

IconResource::~IconResource() = default;

std::optional<IconInfo> GetIconInfo(HICON icon) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.icons.find(icon);
  if (it == state.icons.end()) return std::nullopt;
  return it->second;
}

HWND AddWindow(std::wstring title) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  HWND window = NextHandle<HWND>(state);
  // operator[] creates the row with both icon slots null.
  state.windows[window].title = std::move(title);
  return window;
}

void RemoveWindow(HWND window) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.windows.erase(window);
  // Keeps GetForegroundWindowForTesting from returning a handle that no longer exists.
  if (state.foreground == window) state.foreground = nullptr;
}

void SetWindowTitle(HWND window, std::wstring title) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.windows.find(window);
  if (it != state.windows.end()) it->second.title = std::move(title);
}

std::optional<WindowInfo> GetWindowInfo(HWND window) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end()) return std::nullopt;
  return it->second;
}

HWND GetForegroundWindowForTesting() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.foreground;
}

std::vector<DWORD> GetAllowedForegroundProcessesForTesting() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.allowed;
}

}  // namespace platform_win32

BOOL SetForegroundWindow(HWND window) {
  auto& state = platform_win32::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Null and removed handles are not in the table, so both get FALSE.
  if (!state.windows.contains(window)) return FALSE;
  state.foreground = window;
  return TRUE;
}

BOOL AllowSetForegroundWindow(DWORD process_id) {
  auto& state = platform_win32::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // ASFW_ANY is recorded like any other id; no id is checked.
  state.allowed.push_back(process_id);
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return platform_win32::kIconSize;
    default:
      // Every index other than the two icon sizes gives 0.
      return 0;
  }
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                  UINT flags) {
  if (type != IMAGE_ICON) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // MAKEINTRESOURCEW carries the id in the pointer value itself. instance and flags are not used.
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  auto& state = platform_win32::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.icon_resources.find(static_cast<int>(value));
  // A value above 0xFFFF is a real string pointer rather than an id, so it is rejected even if its
  // truncated value matches an id.
  if (value > 0xFFFF || it == state.icon_resources.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HICON icon = platform_win32::NextHandle<HICON>(state);
  // Example: cx 0 stores width 32, while cx 48 stores 48. The resource bytes are copied into the
  // icon entry.
  state.icons[icon] = platform_win32::IconInfo{
      static_cast<int>(value), cx > 0 ? cx : platform_win32::kIconSize,
      cy > 0 ? cy : platform_win32::kIconSize, it->second};
  return icon;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_SETICON) return 0;
  auto& state = platform_win32::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.windows.find(window);
  if (it == state.windows.end()) return 0;
  // Any wparam other than ICON_BIG selects the small slot.
  HICON& slot =
      wparam == ICON_BIG ? it->second.big_icon : it->second.small_icon;
  HICON previous = slot;
  slot = reinterpret_cast<HICON>(lparam);
  // The first WM_SETICON for a slot returns 0, because the slot starts out null.
  return reinterpret_cast<LRESULT>(previous);
}
