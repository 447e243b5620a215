/*
 * Exercises the /proc-backed process calls against live processes. A forked child waiting in
 * pause() lets a snapshot be checked for ascending ids, parent ids and this binary's name. A child
 * that has exited and been reaped gives an id that OpenProcess must refuse. Other tests check the
 * snapshot dwSize and closed-handle errors, this process's memory counters through a real handle
 * and the pseudo-handle, and that the two system memory calls agree on the total.
 */
#include "platform/win32/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"

namespace {

struct Listed {
  DWORD pid;
  DWORD parent;
  std::wstring name;
};

// Walks a whole snapshot; the final check on ERROR_NO_MORE_FILES tells a listing that ran to its
// end from one cut short by an error.
std::vector<Listed> ListProcesses() {
  std::vector<Listed> listed;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok;
       ok = Process32NextW(snapshot, &entry)) {
    listed.push_back(
        {entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(CloseHandle(snapshot));
  return listed;
}

TEST(ProcessTest, SnapshotListsThisProcessAndItsChildInOrder) {
  // The child sleeps in pause() so it is alive while the snapshot is taken; it is killed and
  // reaped only after listing, so no zombie outlives the test.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const std::vector<Listed> listed = ListProcesses();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  bool saw_self = false, saw_child = false;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(listed[i - 1].pid, listed[i].pid);
    }
    if (listed[i].pid == GetCurrentProcessId()) {
      saw_self = true;
      EXPECT_EQ(listed[i].name, L"process_test");
      EXPECT_EQ(listed[i].parent, static_cast<DWORD>(getppid()));
    }
    if (listed[i].pid == static_cast<DWORD>(child)) {
      saw_child = true;
      EXPECT_EQ(listed[i].parent, GetCurrentProcessId());
    }
  }
  EXPECT_TRUE(saw_self);
  EXPECT_TRUE(saw_child);
}

TEST(ProcessTest, SnapshotEntriesNeedTheirSize) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry) - 1;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  // Once the handle is closed, a second close and any further use of it must both fail with
  // ERROR_INVALID_HANDLE.
  CloseHandle(snapshot);
  EXPECT_FALSE(CloseHandle(snapshot));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  entry.dwSize = sizeof(entry);
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ProcessTest, OpenProcessOfAReapedChildFails) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child is reaped before OpenProcess runs, so its id no longer names a process; clearing the
  // last error first shows that OpenProcess itself set it.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, MemoryCountersOfThisProcess) {
  // Touch memory so the counters have something to show.
  std::vector<char> block(8 << 20, 1);
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                            GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  PROCESS_MEMORY_COUNTERS_EX counters{};
  ASSERT_TRUE(K32GetProcessMemoryInfo(
      self, reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters),
      sizeof(counters)));
  EXPECT_EQ(counters.cb, sizeof(counters));
  EXPECT_GT(counters.PageFaultCount, 0u);
  // block holds 8 << 20 = 8388608 bytes, each written with 1, so its pages are resident and
  // anonymous: both WorkingSetSize and PrivateUsage must reach at least that much.
  EXPECT_GE(counters.WorkingSetSize, block.size());
  EXPECT_GE(counters.PeakWorkingSetSize, counters.WorkingSetSize);
  EXPECT_GE(counters.PrivateUsage, block.size());
  EXPECT_EQ(counters.PagefileUsage, counters.PrivateUsage);
  EXPECT_EQ(counters.QuotaPagedPoolUsage, 0u);
  EXPECT_TRUE(CloseHandle(self));

  // The pseudo-handle works too; a short record is refused.
  PROCESS_MEMORY_COUNTERS basic{};
  EXPECT_TRUE(
      K32GetProcessMemoryInfo(GetCurrentProcess(), &basic, sizeof(basic)));
  // A cb of 8 covers only cb and PageFaultCount, less than PROCESS_MEMORY_COUNTERS.
  EXPECT_FALSE(K32GetProcessMemoryInfo(GetCurrentProcess(), &basic, 8));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(ProcessTest, SystemMemory) {
  ULONGLONG kib = 0;
  ASSERT_TRUE(GetPhysicallyInstalledSystemMemory(&kib));
  EXPECT_GT(kib, 0u);
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  // The test requires the byte total to be exactly the KiB total times 1024, so both must come
  // from the same figure.
  EXPECT_EQ(status.ullTotalPhys, kib * 1024);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  // A zero dwLength, as from a caller that never set it, is refused.
  status.dwLength = 0;
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
}

}  // namespace
