/*
 * Implements SnapshotMemory over the owned Win32Api. It reads installed memory, takes a process
 * snapshot and walks it, keeping the client and its direct children. It opens each kept process
 * with limited query access and copies its extended memory counters into the response. Failures
 * are recorded on the affected entry as the last error code. Each handle opened is closed before
 * return, and the error return taken when the snapshot fails opens none.
 */
#include "client/common/system/system_health_win.h"

#include <memory>
#include <utility>

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;

// Copies the ten fields one for one, with no change of units.
void CopyCounters(const PROCESS_MEMORY_COUNTERS_EX& record,
                  client::ProcessSnapshot::ProcessMemoryCountersEx* counters) {
  counters->set_page_fault_count(record.PageFaultCount);
  counters->set_peak_working_set_size(record.PeakWorkingSetSize);
  counters->set_working_set_size(record.WorkingSetSize);
  counters->set_quota_peak_paged_pool_usage(record.QuotaPeakPagedPoolUsage);
  counters->set_quota_paged_pool_usage(record.QuotaPagedPoolUsage);
  counters->set_quota_peak_non_paged_pool_usage(
      record.QuotaPeakNonPagedPoolUsage);
  counters->set_quota_non_paged_pool_usage(record.QuotaNonPagedPoolUsage);
  counters->set_pagefile_usage(record.PagefileUsage);
  counters->set_peak_pagefile_usage(record.PeakPagefileUsage);
  counters->set_private_usage(record.PrivateUsage);
}

}  // namespace

SystemHealthWin::SystemHealthWin(std::unique_ptr<Win32Api> win32_api)
    : win32_api_(std::move(win32_api)) {}

client::SnapshotMemoryResponse SystemHealthWin::SnapshotMemory() {
  client::SnapshotMemoryResponse response;
  // This id picks out the client and its children, and names the single error entry when the
  // listing fails.
  const DWORD self = win32_api_->GetCurrentProcessId();

  // Converts KiB to bytes: 16777216 KiB installed gives 17179869184 bytes. On failure the field
  // stays unset rather than zero.
  ULONGLONG installed_kib = 0;
  if (win32_api_->GetPhysicallyInstalledSystemMemory(&installed_kib)) {
    response.set_total_system_memory_bytes(installed_kib * 1024);
  }

  // With TH32CS_SNAPPROCESS the snapshot covers every process, and the id argument is ignored.
  HANDLE snapshot =
      win32_api_->CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, self);
  // Returns before the loop, so CloseHandle is never called on the invalid handle. The error is
  // read straight after the failing call.
  if (snapshot == INVALID_HANDLE_VALUE) {
    client::ProcessSnapshot* entry = response.add_process_snapshot();
    entry->set_process_id(self);
    entry->set_error_code(win32_api_->GetLastError());
    return response;
  }

  PROCESSENTRY32W process = {};
  // Process32FirstW requires dwSize to be set, and the test fake checks it.
  process.dwSize = sizeof(process);
  // The walk stops when First or Next returns FALSE. The error at the end of the list is not
  // recorded.
  for (BOOL more = win32_api_->Process32FirstW(snapshot, &process); more;
       more = win32_api_->Process32NextW(snapshot, &process)) {
    // Keeps the client itself and any entry whose parent is the client. A grandchild's parent is a
    // child, so it is skipped.
    if (process.th32ProcessID != self && process.th32ParentProcessID != self) {
      continue;
    }
    // The entry is added before the open, so a process that cannot be opened or read still appears
    // with its error.
    client::ProcessSnapshot* entry = response.add_process_snapshot();
    entry->set_process_id(process.th32ProcessID);
    HANDLE handle = win32_api_->OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION,
                                            FALSE, process.th32ProcessID);
    if (handle == nullptr) {
      entry->set_error_code(win32_api_->GetLastError());
      continue;
    }
    PROCESS_MEMORY_COUNTERS_EX record = {};
    // The EX struct is passed with its full size, so the system also fills PrivateUsage.
    if (win32_api_->K32GetProcessMemoryInfo(
            handle, reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&record),
            sizeof(record))) {
      CopyCounters(record, entry->mutable_process_memory_counters_ex());
    } else {
      entry->set_error_code(win32_api_->GetLastError());
    }
    // Closed whether or not the counters could be read.
    win32_api_->CloseHandle(handle);
  }
  // Reached only with a valid snapshot handle.
  win32_api_->CloseHandle(snapshot);
  return response;
}

}  // namespace kestrune::desktop
