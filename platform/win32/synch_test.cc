/*
 * Checks the semaphore calls end to end: argument checks on creation, counting up to the maximum,
 * zero and finite time-outs, a waiter woken from another thread, refusal of closed, foreign and
 * null handles, and the process-wide call counters. Each error check first clears or sets the last
 * error, so a stale value cannot make it pass.
 */
#include "platform/win32/synch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"

namespace {

TEST(SemaphoreTest, CreationChecksItsArguments) {
  struct Case {
    LONG initial;
    LONG maximum;
    const WCHAR* name;
    DWORD error;
  } cases[] = {
      {0, 0, nullptr, 87},
      {-1, 5, nullptr, 87},
      {6, 5, nullptr, 87},
      {0, 5, L"named", 50},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreW(nullptr, c.initial, c.maximum, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(SemaphoreTest, CountsUnitsUpToTheMaximum) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 3, nullptr);
  ASSERT_NE(semaphore, nullptr);
  LONG previous = -1;
  // 1 unit plus 2 released reaches the maximum of 3, and previous reports the count before the
  // release, 1.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 1);
  SetLastError(0);
  // At 3 of 3, one more unit would pass the maximum, so it fails with 298.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), 298u);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  // Three units are held, so each zero time-out wait succeeds at once; the next one finds none and
  // times out without blocking, and the 20 ms wait times out because nothing releases.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  }
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseSemaphoreHandle(semaphore));
}

TEST(SemaphoreTest, AWaiterIsReleasedByAnotherThread) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
  ASSERT_NE(semaphore, nullptr);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_EQ(WaitForSingleObject(semaphore, INFINITE), WAIT_OBJECT_0);
    woke = true;
  });
  // Gives the waiter time to block; woke still false shows its wait did not return without a unit.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_TRUE(CloseSemaphoreHandle(semaphore));
}

TEST(SemaphoreTest, ForeignAndClosedHandlesAreRefused) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  // Closed at once, so the first handle in the loop is a stale one.
  ASSERT_TRUE(CloseSemaphoreHandle(semaphore));
  int not_a_handle = 0;
  for (HANDLE handle : {semaphore, static_cast<HANDLE>(&not_a_handle),
                        static_cast<HANDLE>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(ReleaseSemaphore(handle, 1, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), 6u);
    // 77 must survive: a refused close leaves the last error alone.
    SetLastError(77);
    EXPECT_FALSE(CloseSemaphoreHandle(handle));
    EXPECT_EQ(GetLastError(), 77u);
  }
}

TEST(SemaphoreTest, CallsAreCounted) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 5, nullptr);
  // The counters are process-wide, so only differences are checked; the zero time-out wait on an
  // empty semaphore counts too, making two waits.
  SemaphoreCallCounts before = GetSemaphoreCallCounts();
  ReleaseSemaphore(semaphore, 1, nullptr);
  WaitForSingleObject(semaphore, INFINITE);
  WaitForSingleObject(semaphore, 0);
  SemaphoreCallCounts after = GetSemaphoreCallCounts();
  EXPECT_EQ(after.release_semaphore - before.release_semaphore, 1);
  EXPECT_EQ(after.wait_for_single_object - before.wait_for_single_object, 2);
  CloseSemaphoreHandle(semaphore);
  EXPECT_TRUE(SwitchToThread());
}

}  // namespace
