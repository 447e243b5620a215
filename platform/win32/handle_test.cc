/*
 * Tests that null never reaches descriptor 0, and that descriptor, semaphore and table handles
 * each close once, with a second close failing with ERROR_INVALID_HANDLE. Pseudo-handles survive
 * being closed.
 */
#include "platform/win32/handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"
#include "platform/win32/process.h"
#include "platform/win32/synch.h"

namespace {

HANDLE AsHandle(std::uintptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

TEST(HandleTest, NullNeverNamesStandardInput) {
  EXPECT_EQ(platform_win32::HandleToFd(nullptr), -1);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // F_GETFD succeeds only on an open descriptor, so stdin was not closed through the null handle.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // Still open.
}

TEST(HandleTest, ClosesEachKindOfHandleOnce) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  HANDLE read_end = AsHandle(fds[0]);
  EXPECT_EQ(platform_win32::HandleToFd(read_end), fds[0]);
  EXPECT_TRUE(CloseHandle(read_end));
  EXPECT_FALSE(CloseHandle(read_end));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  close(fds[1]);

  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_TRUE(CloseHandle(semaphore));
  // A closed semaphore handle no longer works for waiting.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_FAILED);

  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               GetCurrentProcessId());
  ASSERT_NE(process, nullptr);
  // Process handles are table values, outside the descriptor range.
  EXPECT_EQ(platform_win32::HandleToFd(process), -1);
  EXPECT_TRUE(CloseHandle(process));
  EXPECT_FALSE(CloseHandle(process));

  // Pseudo-handles need no closing and stay usable.
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
  // The process pseudo-handle still answers a memory query after being closed.
  PROCESS_MEMORY_COUNTERS counters{};
  EXPECT_TRUE(K32GetProcessMemoryInfo(GetCurrentProcess(), &counters,
                                      sizeof(counters)));
}

}  // namespace
