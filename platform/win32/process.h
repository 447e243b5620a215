// Process and memory queries, answered from /proc.
//
// Process handles come from OpenProcess and are closed with CloseHandle.
// GetCurrentProcess returns the pseudo-handle (HANDLE)-1, usable wherever a
// process handle is. Memory counters map as: PageFaultCount = minor + major
// faults; WorkingSetSize = VmRSS; PeakWorkingSetSize = VmHWM; PrivateUsage
// = PagefileUsage = PeakPagefileUsage = RssAnon + VmSwap (no peak is kept);
// the pool counters are 0. A process that no longer exists (reaped) gives
// ERROR_INVALID_PARAMETER. Snapshots list processes by ascending id with
// their parent id and executable name. Thread-safe.
#ifndef PLATFORM_WIN32_PROCESS_H_
#define PLATFORM_WIN32_PROCESS_H_

#include "platform/win32/handle.h"
#include "platform/win32/win_types.h"

inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};
using PPROCESS_MEMORY_COUNTERS = PROCESS_MEMORY_COUNTERS*;

struct PROCESS_MEMORY_COUNTERS_EX {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
  SIZE_T PrivateUsage;
};

struct MEMORYSTATUSEX {
  DWORD dwLength;  // Set by the caller to sizeof(MEMORYSTATUSEX).
  DWORD dwMemoryLoad;
  DWORD64 ullTotalPhys;
  DWORD64 ullAvailPhys;
  DWORD64 ullTotalPageFile;
  DWORD64 ullAvailPageFile;
  DWORD64 ullTotalVirtual;
  DWORD64 ullAvailVirtual;
  DWORD64 ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

struct PROCESSENTRY32W {
  DWORD dwSize;  // Set by the caller to sizeof(PROCESSENTRY32W).
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();
// Null with ERROR_INVALID_PARAMETER when no process has that id.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD pid);
// `cb` must cover PROCESS_MEMORY_COUNTERS; with the _EX size, PrivateUsage
// is filled too.
BOOL K32GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters,
                             DWORD cb);
// Installed memory in KiB (MemTotal).
BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib);
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

// Only TH32CS_SNAPPROCESS; the process id argument is ignored, as Windows
// does for process snapshots. INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid);
// FALSE with ERROR_NO_MORE_FILES after the last process, ERROR_BAD_LENGTH
// when dwSize is wrong.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

#endif  // PLATFORM_WIN32_PROCESS_H_
