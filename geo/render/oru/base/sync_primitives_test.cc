/*
 * Checks the semaphore, spin lock and thread-local storage keys against call counters of the
 * platform layer. Uncontended semaphore use must leave the counters alone, and one blocked wait
 * costs exactly one counted wait and one counted release. The storage functions must skip the
 * system for the invalid key and write system failures to standard error in a fixed format.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "geo/render/oru/base/semaphore.h"
#include "geo/render/oru/base/spin_lock.h"
#include "geo/render/oru/base/thread_local_storage.h"
#include "gtest/gtest.h"
#include "platform/win32/synch.h"
#include "platform/win32/tls.h"

namespace oru::base {
namespace {

// Sums both counted semaphore calls, so a change in either one shows up here.
int64_t KernelCalls() {
  SemaphoreCallCounts counts = GetSemaphoreCallCounts();
  return counts.release_semaphore + counts.wait_for_single_object;
}

TEST(SemaphoreTest, UncontendedUnitsNeverReachTheKernel) {
  // Starting at 2, two takes empty the semaphore, and the third TryWait fails instead of blocking.
  Semaphore semaphore(2);
  int64_t before = KernelCalls();
  EXPECT_EQ(semaphore.count(), 2);
  EXPECT_TRUE(semaphore.Wait());
  EXPECT_TRUE(semaphore.TryWait());
  EXPECT_FALSE(semaphore.TryWait());
  EXPECT_EQ(semaphore.count(), 0);
  EXPECT_TRUE(semaphore.Post());
  EXPECT_EQ(semaphore.count(), 1);
  EXPECT_TRUE(semaphore.Wait());
  EXPECT_EQ(semaphore.count(), 0);
  EXPECT_EQ(KernelCalls(), before);
}

TEST(SemaphoreTest, ABlockedWaiterIsReleasedByOnePost) {
  Semaphore semaphore;
  SemaphoreCallCounts before = GetSemaphoreCallCounts();
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_TRUE(semaphore.Wait());
    woke = true;
  });
  while (semaphore.count() != -1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(woke);
  EXPECT_TRUE(semaphore.Post());
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(semaphore.count(), 0);
  SemaphoreCallCounts after = GetSemaphoreCallCounts();
  // Exactly one release and one wait occur: the post hands its unit to the blocked waiter.
  EXPECT_EQ(after.release_semaphore - before.release_semaphore, 1);
  EXPECT_EQ(after.wait_for_single_object - before.wait_for_single_object, 1);
}

// Held through its calls or through a holder's scope, the lock keeps a
// second thread out until it is released, lets it in then, and is free again
// once that thread is done.
TEST(SpinLockTest, AHeldLockKeepsAnotherThreadOutUntilReleased) {
  // Runs once with explicit Lock and Unlock, and once with a SpinLockHolder whose scope ends at
  // the closing brace below.
  for (const bool by_holder : {false, true}) {
    SCOPED_TRACE(by_holder ? "SpinLockHolder" : "Lock and Unlock");
    SpinLock lock;
    std::atomic<bool> entered{false};
    std::thread other;
    {
      std::optional<SpinLockHolder> holder;
      if (by_holder) {
        holder.emplace(&lock);
      } else {
        lock.Lock();
      }
      other = std::thread([&] {
        SpinLockHolder hold(&lock);
        entered = true;
      });
      // Far past its spins: the other thread is yielding by now.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(entered);
      if (!by_holder) lock.Unlock();
    }
    other.join();
    EXPECT_TRUE(entered);
    // Lock would not return here if the other thread had left the lock held.
    lock.Lock();
    lock.Unlock();
  }
}

TEST(ThreadLocalStorageTest, TheInvalidKeyNeverReachesTheSystem) {
  int value = 0;
  int64_t before = GetTlsCallCount();
  // The call counter must not move, so all three calls return before any system call.
  EXPECT_FALSE(SetThreadLocalStorage(kInvalidThreadLocalStorageKey, &value));
  EXPECT_EQ(GetThreadLocalStorage(kInvalidThreadLocalStorageKey), nullptr);
  EXPECT_FALSE(DeleteThreadLocalStorageKey(kInvalidThreadLocalStorageKey));
  EXPECT_EQ(GetTlsCallCount(), before);
}

TEST(ThreadLocalStorageTest, KeysHoldOnePointerPerThread) {
  int32_t key = CreateThreadLocalStorageKey();
  ASSERT_NE(key, kInvalidThreadLocalStorageKey);
  int mine = 0;
  EXPECT_EQ(GetThreadLocalStorage(key), nullptr);
  EXPECT_TRUE(SetThreadLocalStorage(key, &mine));
  // A value set on this thread is invisible on a new thread, which sees null.
  std::thread([&] { EXPECT_EQ(GetThreadLocalStorage(key), nullptr); }).join();
  EXPECT_EQ(GetThreadLocalStorage(key), &mine);
  EXPECT_TRUE(DeleteThreadLocalStorageKey(key));
}

TEST(ThreadLocalStorageTest, SystemFailuresAreWrittenToStandardError) {
  // The key is deleted first, so the calls below use a freed key. They are expected to fail in the
  // system and write one line each.
  int32_t key = CreateThreadLocalStorageKey();
  ASSERT_TRUE(DeleteThreadLocalStorageKey(key));
  int value = 0;
  struct Case {
    std::function<bool()> call;
    const char* text;
  } cases[] = {
      {[&] { return SetThreadLocalStorage(key, &value); },
       "***ORU error: Unable to set thread-local storage pointer: 87\n"},
      {[&] { return DeleteThreadLocalStorageKey(key); },
       "***ORU error: Unable to delete thread-local storage key: 87\n"},
  };
  for (const Case& c : cases) {
    // Capture starts per case, so each text holds only that call's output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.call());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
  }
}

TEST(ThreadLocalStorageTest, RunningOutOfKeysIsWrittenToStandardError) {
  std::vector<int32_t> keys;
  testing::internal::CaptureStderr();
  int32_t key = 0;
  // The process has a fixed number of keys; take them all.
  while (keys.size() < 100000 && (key = CreateThreadLocalStorageKey()) !=
                                     kInvalidThreadLocalStorageKey) {
    keys.push_back(key);
  }
  std::string text = testing::internal::GetCapturedStderr();
  // Keys are freed after the capture ends, so their deletion cannot add to the checked text. They
  // are freed before the checks, so a failed expectation leaks no keys.
  for (int32_t taken : keys) EXPECT_TRUE(DeleteThreadLocalStorageKey(taken));
  EXPECT_EQ(key, kInvalidThreadLocalStorageKey);
  EXPECT_EQ(text,
            "***ORU error: Unable to create thread-local storage key: 259\n");
}

}  // namespace
}  // namespace oru::base
