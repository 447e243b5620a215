/*
 * Tests SystemHealthWin against a fake system and against the real one. FakeWin32Api derives from
 * DefaultWin32Api and overrides the calls the snapshot makes. It holds a process table, switches
 * and maps that make calls fail, a last-error value, and a count of open handles that shows
 * whether every handle got closed. SystemHealthWin takes ownership of its Win32Api, so Snapshot
 * hands it a forwarder and the test keeps the fake to inspect afterwards. The last test starts a
 * real child process and checks that the snapshot lists both it and this process.
 */
#include "client/common/system/system_health_win.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "client/common/system/default_win32_api.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Lets posix_spawn pass the current environment to the child.
extern char** environ;

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;

// A system of a few processes, and the calls that fail in it.
class FakeWin32Api : public DefaultWin32Api {
 public:
  // One row of the fake process table.
  struct Process {
    DWORD id;
    DWORD parent;
  };
  // The tables use 100 as the parent id of the client's children.
  DWORD self = 100;
  std::vector<Process> processes;
  bool memory_fails = false;
  bool snapshot_fails = false;
  std::map<DWORD, DWORD> open_fails;     // Process id to error.
  std::map<DWORD, DWORD> counters_fail;  // Process id to error.
  // A successful snapshot or OpenProcess adds one, and CloseHandle takes one away, so a count of 0
  // at the end means every handle was closed.
  int open_handles = 0;

  // Failing calls set last_error_, the way a thread's last error is set.
  DWORD GetLastError() override { return last_error_; }
  DWORD GetCurrentProcessId() override { return self; }
  BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib) override {
    // 16*1024*1024 KiB is 16 GiB, which the tests expect as 16ull<<30 bytes.
    if (memory_fails) return Fail(ERROR_INVALID_PARAMETER);
    *total_kib = 16 * 1024 * 1024;
    return TRUE;
  }
  // Only the flags are checked. The cursor is reset so each snapshot starts from the top.
  HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) override {
    EXPECT_EQ(flags, TH32CS_SNAPPROCESS);
    if (snapshot_fails) {
      last_error_ = ERROR_NOT_ENOUGH_MEMORY;
      return INVALID_HANDLE_VALUE;
    }
    ++open_handles;
    next_ = 0;
    return kSnapshot;
  }
  // Restarts at the first row and checks that the caller set dwSize.
  BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) override {
    EXPECT_EQ(entry->dwSize, sizeof(PROCESSENTRY32W));
    next_ = 0;
    return Process32NextW(snapshot, entry);
  }
  BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) override {
    EXPECT_EQ(snapshot, kSnapshot);
    // The end of the table fails with ERROR_NO_MORE_FILES.
    if (next_ >= processes.size()) return Fail(ERROR_NO_MORE_FILES);
    entry->th32ProcessID = processes[next_].id;
    entry->th32ParentProcessID = processes[next_].parent;
    ++next_;
    return TRUE;
  }
  HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD id) override {
    EXPECT_EQ(access, PROCESS_QUERY_LIMITED_INFORMATION);
    EXPECT_FALSE(inherit);
    auto it = open_fails.find(id);
    if (it != open_fails.end()) {
      last_error_ = it->second;
      return nullptr;
    }
    ++open_handles;
    // The handle encodes the id as 0x1000+id so the counters call can recover it: id 140 gives
    // 0x108C.
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + id));
  }
  BOOL K32GetProcessMemoryInfo(HANDLE process,
                               PPROCESS_MEMORY_COUNTERS counters,
                               DWORD cb) override {
    // Makes sure the caller asks for the full EX size.
    EXPECT_EQ(cb, sizeof(PROCESS_MEMORY_COUNTERS_EX));
    const DWORD id =
        static_cast<DWORD>(reinterpret_cast<uintptr_t>(process)) - 0x1000;
    auto it = counters_fail.find(id);
    if (it != counters_fail.end()) return Fail(it->second);
    auto* ex = reinterpret_cast<PROCESS_MEMORY_COUNTERS_EX*>(counters);
    // Each counter is a multiple of the id so a test can tell which process it came from. For the
    // client, 100, the counters run 100, 200, and so on up to 1000.
    ex->PageFaultCount = id;
    ex->PeakWorkingSetSize = id * 2;
    ex->WorkingSetSize = id * 3;
    ex->QuotaPeakPagedPoolUsage = id * 4;
    ex->QuotaPagedPoolUsage = id * 5;
    ex->QuotaPeakNonPagedPoolUsage = id * 6;
    ex->QuotaNonPagedPoolUsage = id * 7;
    ex->PagefileUsage = id * 8;
    ex->PeakPagefileUsage = id * 9;
    ex->PrivateUsage = id * 10;
    return TRUE;
  }
  // Any handle counts, with no check of which one it is.
  BOOL CloseHandle(HANDLE) override {
    --open_handles;
    return TRUE;
  }

 private:
  BOOL Fail(DWORD error) {
    last_error_ = error;
    return FALSE;
  }
  // Process32NextW checks that this handle is the one passed back.
  HANDLE const kSnapshot = reinterpret_cast<HANDLE>(uintptr_t{0x5000});
  DWORD last_error_ = 0;
  size_t next_ = 0;
};

// Runs a snapshot over a fake the test set up; the fake outlives it.
client::SnapshotMemoryResponse Snapshot(FakeWin32Api* fake) {
  // The probe owns its Win32Api; this forwarder lets the test keep the fake.
  class Forward : public Win32Api {
   public:
    // to_ is not owned, so the fake has to outlive the probe.
    explicit Forward(Win32Api* to) : to_(to) {}
    HMODULE GetModuleHandleW(LPCWSTR n) override {
      return to_->GetModuleHandleW(n);
    }
    int GetSystemMetrics(int i) override { return to_->GetSystemMetrics(i); }
    HANDLE LoadImageW(HINSTANCE a, LPCWSTR b, UINT c, int d, int e,
                      UINT f) override {
      return to_->LoadImageW(a, b, c, d, e, f);
    }
    LRESULT SendMessageW(HWND a, UINT b, WPARAM c, LPARAM d) override {
      return to_->SendMessageW(a, b, c, d);
    }
    DWORD GetLastError() override { return to_->GetLastError(); }
    DWORD GetCurrentProcessId() override { return to_->GetCurrentProcessId(); }
    HANDLE GetCurrentProcess() override { return to_->GetCurrentProcess(); }
    HANDLE OpenProcess(DWORD a, BOOL b, DWORD c) override {
      return to_->OpenProcess(a, b, c);
    }
    BOOL CloseHandle(HANDLE h) override { return to_->CloseHandle(h); }
    BOOL K32GetProcessMemoryInfo(HANDLE a, PPROCESS_MEMORY_COUNTERS b,
                                 DWORD c) override {
      return to_->K32GetProcessMemoryInfo(a, b, c);
    }
    BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG a) override {
      return to_->GetPhysicallyInstalledSystemMemory(a);
    }
    BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX a) override {
      return to_->GlobalMemoryStatusEx(a);
    }
    HANDLE CreateToolhelp32Snapshot(DWORD a, DWORD b) override {
      return to_->CreateToolhelp32Snapshot(a, b);
    }
    BOOL Process32FirstW(HANDLE a, LPPROCESSENTRY32W b) override {
      return to_->Process32FirstW(a, b);
    }
    BOOL Process32NextW(HANDLE a, LPPROCESSENTRY32W b) override {
      return to_->Process32NextW(a, b);
    }

   private:
    Win32Api* to_;
  };
  // The probe is reference-counted, and the CefRefPtr releases it when Snapshot returns.
  CefRefPtr<SystemHealth> probe =
      new SystemHealthWin(std::make_unique<Forward>(fake));
  return probe->SnapshotMemory();
}

// Ids lists the process ids in response order, so tests can check order as well as membership.
std::vector<uint32_t> Ids(const client::SnapshotMemoryResponse& response) {
  std::vector<uint32_t> ids;
  for (const auto& entry : response.process_snapshot()) {
    ids.push_back(entry.process_id());
  }
  return ids;
}

// Trace: 7 is a child listed before the client and is kept. 50 is a stranger and is skipped. 100
// is the client, 120 is a child, 130 is a grandchild of the client and is skipped, and 140 is a
// child. Entry 1 is therefore the client, with counters 100 to 1000.
TEST(SystemHealthWinTest, ListsSelfAndDirectChildrenInEnumerationOrder) {
  FakeWin32Api fake;
  // Children before and after the client; a grandchild and a stranger.
  fake.processes = {{7, 100},   {50, 1},    {100, 1},
                    {120, 100}, {130, 120}, {140, 100}};
  const auto response = Snapshot(&fake);
  EXPECT_THAT(Ids(response), ::testing::ElementsAre(7, 100, 120, 140));
  ASSERT_TRUE(response.has_total_system_memory_bytes());
  EXPECT_EQ(response.total_system_memory_bytes(), 16ull << 30);
  const auto& counters =
      response.process_snapshot(1).process_memory_counters_ex();
  EXPECT_EQ(counters.page_fault_count(), 100u);
  EXPECT_EQ(counters.peak_working_set_size(), 200u);
  EXPECT_EQ(counters.working_set_size(), 300u);
  EXPECT_EQ(counters.quota_peak_paged_pool_usage(), 400u);
  EXPECT_EQ(counters.quota_paged_pool_usage(), 500u);
  EXPECT_EQ(counters.quota_peak_non_paged_pool_usage(), 600u);
  EXPECT_EQ(counters.quota_non_paged_pool_usage(), 700u);
  EXPECT_EQ(counters.pagefile_usage(), 800u);
  EXPECT_EQ(counters.peak_pagefile_usage(), 900u);
  EXPECT_EQ(counters.private_usage(), 1000u);
  for (const auto& entry : response.process_snapshot()) {
    // An unset error_code reads as 0.
    EXPECT_EQ(entry.error_code(), 0u);
  }
  EXPECT_EQ(fake.open_handles, 0);  // Every handle closed.
}

// 120 fails to open and gets only its error. 140 opens but its counters fail, so its handle is
// still closed, which the final count of 0 confirms.
TEST(SystemHealthWinTest, ProcessGoneBeforeOpenGetsErrorWithoutCounters) {
  FakeWin32Api fake;
  fake.processes = {{100, 1}, {120, 100}, {140, 100}};
  fake.open_fails[120] = ERROR_INVALID_PARAMETER;
  fake.counters_fail[140] = ERROR_ACCESS_DENIED;
  const auto response = Snapshot(&fake);
  ASSERT_THAT(Ids(response), ::testing::ElementsAre(100, 120, 140));
  EXPECT_TRUE(response.process_snapshot(0).has_process_memory_counters_ex());
  EXPECT_EQ(response.process_snapshot(1).error_code(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(response.process_snapshot(1).has_process_memory_counters_ex());
  EXPECT_EQ(response.process_snapshot(2).error_code(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(response.process_snapshot(2).has_process_memory_counters_ex());
  EXPECT_EQ(fake.open_handles, 0);
}

// A failed memory read does not stop the process listing.
TEST(SystemHealthWinTest, FailedMemoryCallLeavesTotalAbsent) {
  FakeWin32Api fake;
  fake.processes = {{100, 1}};
  fake.memory_fails = true;
  const auto response = Snapshot(&fake);
  EXPECT_FALSE(response.has_total_system_memory_bytes());
  EXPECT_THAT(Ids(response), ::testing::ElementsAre(100));
}

// Installed memory is read before the snapshot, so the total is still set when the listing fails.
TEST(SystemHealthWinTest, FailedProcessListGivesOneEntryForSelf) {
  FakeWin32Api fake;
  fake.snapshot_fails = true;
  const auto response = Snapshot(&fake);
  ASSERT_EQ(response.process_snapshot_size(), 1);
  EXPECT_EQ(response.process_snapshot(0).process_id(), 100u);
  EXPECT_EQ(response.process_snapshot(0).error_code(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(response.has_total_system_memory_bytes());
}

// The table is empty, so Process32FirstW fails at once. No entries are made and only the snapshot
// handle is closed.
TEST(SystemHealthWinTest, EmptyProcessListExaminesNothing) {
  FakeWin32Api fake;
  const auto response = Snapshot(&fake);
  EXPECT_EQ(response.process_snapshot_size(), 0);
  EXPECT_EQ(fake.open_handles, 0);
}

// A ten-second sleep keeps a child alive while the snapshot runs. The child is killed and reaped
// afterwards.
TEST(SystemHealthWinTest, RealSystemListsThisProcessAndAChildItStarted) {
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "10";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ),
            0);
  CefRefPtr<SystemHealth> probe =
      new SystemHealthWin(std::make_unique<DefaultWin32Api>());
  const auto response = probe->SnapshotMemory();
  // waitpid reaps the killed child so that no zombie is left behind.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  EXPECT_TRUE(response.has_total_system_memory_bytes());
  EXPECT_GT(response.total_system_memory_bytes(), 0u);
  std::set<uint32_t> ids;
  // Other processes may show up too, so only this process and the child are checked.
  for (const auto& entry : response.process_snapshot()) {
    ids.insert(entry.process_id());
    if (entry.process_id() == static_cast<uint32_t>(getpid()) ||
        entry.process_id() == static_cast<uint32_t>(child)) {
      EXPECT_EQ(entry.error_code(), 0u) << entry.ShortDebugString();
      EXPECT_TRUE(entry.has_process_memory_counters_ex());
      EXPECT_GT(entry.process_memory_counters_ex().working_set_size(), 0u);
    }
  }
  EXPECT_TRUE(ids.count(getpid()));
  EXPECT_TRUE(ids.count(child));
}

}  // namespace
}  // namespace kestrune::desktop
