/*
 * Stresses the spin lock and semaphore with many threads. The lock must keep a plain counter
 * exact, and every posted semaphore unit must be taken exactly once.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "geo/render/oru/base/semaphore.h"
#include "geo/render/oru/base/spin_lock.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

TEST(SpinLockThreadsTest, ExcludesUnderContention) {
  SpinLock lock;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  // Plain (non-atomic) data: only the lock orders the accesses.
  int64_t counter = 0;
  // inside counts the threads in the critical section; any value other than 1 after entry records
  // an overlap.
  int inside = 0;
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        SpinLockHolder hold(&lock);
        if (++inside != 1) overlap = true;
        ++counter;
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
}

TEST(SemaphoreThreadsTest, EveryPostedUnitIsTakenOnce) {
  Semaphore semaphore;
  constexpr int kConsumers = 6;
  constexpr int kProducers = 3;
  constexpr int kUnitsPerProducer = 20000;
  constexpr int kTotal = kProducers * kUnitsPerProducer;
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      while (true) {
        ASSERT_TRUE(semaphore.Wait());
        // Units past kTotal are stop units, one per consumer, and each consumer returns after
        // taking one.
        if (taken.fetch_add(1) + 1 > kTotal) return;  // A stop unit.
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&] {
      for (int i = 0; i < kUnitsPerProducer; ++i) {
        ASSERT_TRUE(semaphore.Post());
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) threads[kConsumers + p].join();
  while (taken.load() < kTotal) std::this_thread::yield();
  for (int c = 0; c < kConsumers; ++c) semaphore.Post();
  for (int c = 0; c < kConsumers; ++c) threads[c].join();
  EXPECT_EQ(taken.load(), kTotal + kConsumers);
  // Zero shows that no unit was left over or taken twice.
  EXPECT_EQ(semaphore.count(), 0);
}

}  // namespace
}  // namespace oru::base
