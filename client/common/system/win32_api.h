// The Windows calls of the window manager and the system-health probe,
// behind one interface so that tests can stand in for the system.
//
// Fifteen pass-throughs, each taking and returning exactly what the
// Windows function of the same name does. DefaultWin32Api calls the
// functions themselves; a test gives a fake. Owned by the object it is
// given to.
#ifndef CLIENT_COMMON_SYSTEM_WIN32_API_H_
#define CLIENT_COMMON_SYSTEM_WIN32_API_H_

#include "platform/win32/windows.h"

namespace kestrune::desktop {

class Win32Api {
 public:
  virtual ~Win32Api() = default;

  virtual HMODULE GetModuleHandleW(LPCWSTR module_name) = 0;
  virtual int GetSystemMetrics(int index) = 0;
  virtual HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx,
                            int cy, UINT flags) = 0;
  virtual LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam,
                               LPARAM lparam) = 0;
  virtual DWORD GetLastError() = 0;
  virtual DWORD GetCurrentProcessId() = 0;
  virtual HANDLE GetCurrentProcess() = 0;
  virtual HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle,
                             DWORD process_id) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;
  virtual BOOL K32GetProcessMemoryInfo(HANDLE process,
                                       PPROCESS_MEMORY_COUNTERS counters,
                                       DWORD cb) = 0;
  virtual BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib) = 0;
  virtual BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) = 0;
  virtual HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) = 0;
  virtual BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) = 0;
  virtual BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) = 0;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_SYSTEM_WIN32_API_H_
