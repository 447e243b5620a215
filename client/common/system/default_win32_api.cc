/*
 * Forwards each Win32Api method, with its arguments unchanged, to the system function of the same
 * name. This gives production code the real system while tests swap in a subclass. Each call is
 * written with the global "::" qualifier.
 */
#include "client/common/system/default_win32_api.h"

namespace kestrune::desktop {

// Without "::", the name would resolve to this member and call itself forever.
HMODULE DefaultWin32Api::GetModuleHandleW(LPCWSTR module_name) {
  return ::GetModuleHandleW(module_name);
}

int DefaultWin32Api::GetSystemMetrics(int index) {
  return ::GetSystemMetrics(index);
}

HANDLE DefaultWin32Api::LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type,
                                   int cx, int cy, UINT flags) {
  return ::LoadImageW(instance, name, type, cx, cy, flags);
}

LRESULT DefaultWin32Api::SendMessageW(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) {
  return ::SendMessageW(window, message, wparam, lparam);
}

// Reads the calling thread's last error. Callers therefore have to read it right after the failing
// call on the same thread, as SnapshotMemory does.
DWORD DefaultWin32Api::GetLastError() { return ::GetLastError(); }

DWORD DefaultWin32Api::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

// Returns the system's pseudo-handle for the current process.
HANDLE DefaultWin32Api::GetCurrentProcess() { return ::GetCurrentProcess(); }

HANDLE DefaultWin32Api::OpenProcess(DWORD desired_access, BOOL inherit_handle,
                                    DWORD process_id) {
  return ::OpenProcess(desired_access, inherit_handle, process_id);
}

BOOL DefaultWin32Api::CloseHandle(HANDLE handle) {
  return ::CloseHandle(handle);
}

// cb carries the buffer size, so a caller can pass the larger EX struct through the base pointer
// type.
BOOL DefaultWin32Api::K32GetProcessMemoryInfo(HANDLE process,
                                              PPROCESS_MEMORY_COUNTERS counters,
                                              DWORD cb) {
  return ::K32GetProcessMemoryInfo(process, counters, cb);
}

// The result is in KiB, and SystemHealthWin multiplies it by 1024.
BOOL DefaultWin32Api::GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib) {
  return ::GetPhysicallyInstalledSystemMemory(total_kib);
}

BOOL DefaultWin32Api::GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  return ::GlobalMemoryStatusEx(status);
}

HANDLE DefaultWin32Api::CreateToolhelp32Snapshot(DWORD flags,
                                                 DWORD process_id) {
  return ::CreateToolhelp32Snapshot(flags, process_id);
}

// The entry's dwSize must be set before this call, and SystemHealthWin sets it.
BOOL DefaultWin32Api::Process32FirstW(HANDLE snapshot,
                                      LPPROCESSENTRY32W entry) {
  return ::Process32FirstW(snapshot, entry);
}

BOOL DefaultWin32Api::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return ::Process32NextW(snapshot, entry);
}

}  // namespace kestrune::desktop
