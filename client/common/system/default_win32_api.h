// Win32Api over the system's own functions. Stateless; thread-safe where
// the functions are.
#ifndef CLIENT_COMMON_SYSTEM_DEFAULT_WIN32_API_H_
#define CLIENT_COMMON_SYSTEM_DEFAULT_WIN32_API_H_

#include "client/common/system/win32_api.h"

namespace kestrune::desktop {

// The real-system implementation. A test can subclass it, override only the calls it fakes and
// keep the real behaviour for the rest, as FakeWin32Api does.
class DefaultWin32Api : public Win32Api {
 public:
  HMODULE GetModuleHandleW(LPCWSTR module_name) override;
  int GetSystemMetrics(int index) override;
  HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                    UINT flags) override;
  LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam,
                       LPARAM lparam) override;
  // Only meaningful straight after a failed call on the same thread.
  DWORD GetLastError() override;
  DWORD GetCurrentProcessId() override;
  HANDLE GetCurrentProcess() override;
  // Returns null on failure rather than INVALID_HANDLE_VALUE.
  HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle,
                     DWORD process_id) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL K32GetProcessMemoryInfo(HANDLE process,
                               PPROCESS_MEMORY_COUNTERS counters,
                               DWORD cb) override;
  // Reports KiB, not bytes.
  BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib) override;
  BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) override;
  // Returns INVALID_HANDLE_VALUE on failure.
  HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) override;
  BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
  BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_SYSTEM_DEFAULT_WIN32_API_H_
