/*
 * Tests the simulated clock from the outside. It checks that both readings move only on
 * AdvanceTime and by the same amount, and that sleeps end only once another thread advances time
 * past their point. It also checks that points already reached do not block, and that waits on a
 * caller's mutex end either at the simulated deadline or when the condition turns true.
 */
#include "third_party/quorbit/time/simulated_clock.h"

#include <atomic>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace tuvalo {
namespace {

TEST(SimulatedClockTest, TimeMovesOnlyWhenAdvanced) {
  const absl::Time start = absl::FromUnixSeconds(1'700'000'000);
  SimulatedClock clock(start, 42);
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(clock.SteadyNow(), 42);
  clock.AdvanceTime(absl::Milliseconds(1500));
  EXPECT_EQ(clock.Now(), start + absl::Milliseconds(1500));
  // 1500 ms is 1'500'000'000 ns, added to the steady start of 42.
  EXPECT_EQ(clock.SteadyNow(), 42 + 1'500'000'000);
}

TEST(SimulatedClockTest, SleepEndsWhenTimeIsAdvancedPastIt) {
  SimulatedClock clock;
  std::atomic<bool> woke{false};
  // An absolute point: the thread may start after the time has moved.
  const absl::Time wakeup = clock.Now() + absl::Seconds(10);
  std::thread sleeper([&] {
    clock.SleepUntil(wakeup);
    woke = true;
  });
  // Halfway: 5 s of the 10 s sleep. The real 20 ms pause gives the sleeper time to wake if it
  // wrongly would.
  clock.AdvanceTime(absl::Seconds(5));
  absl::SleepFor(absl::Milliseconds(20));
  EXPECT_FALSE(woke);
  // This reaches exactly the wakeup point, which is enough because the sleep ends at SteadyNow()
  // >= wakeup.
  clock.AdvanceTime(absl::Seconds(5));
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(SimulatedClockTest, RelativeSleepCountsFromTheCall) {
  SimulatedClock clock;
  clock.AdvanceTime(absl::Seconds(1));
  std::atomic<bool> woke{false};
  std::thread advancer([&] {
    while (!woke) {
      clock.AdvanceTime(absl::Milliseconds(100));
      absl::SleepFor(absl::Milliseconds(1));
    }
  });
  // start is read before Sleep takes its own anchor, so the advancer's 100 ms steps can only make
  // the measured gap larger than 500 ms, never smaller.
  const SteadyClock::SteadyTime start = clock.SteadyNow();
  clock.Sleep(absl::Milliseconds(500));
  woke = true;
  EXPECT_GE(clock.SteadyNow() - start, 500'000'000);
  advancer.join();
}

TEST(SimulatedClockTest, PastPointsDoNotBlock) {
  SimulatedClock clock;
  clock.AdvanceTime(absl::Seconds(1));
  clock.SleepUntilSteady(clock.SteadyNow());
  clock.SleepUntil(clock.Now() - absl::Seconds(1));
  clock.Sleep(absl::ZeroDuration());
  absl::Mutex mu;
  bool flag = false;
  mu.Lock();
  // The deadline equals now, so the wait returns at once and reports the false flag; this thread
  // holds mu throughout.
  EXPECT_FALSE(clock.AwaitWithSteadyDeadline(&mu, absl::Condition(&flag),
                                             clock.SteadyNow()));
  flag = true;
  EXPECT_TRUE(clock.AwaitWithTimeout(&mu, absl::Condition(&flag),
                                     absl::ZeroDuration()));
  mu.Unlock();
}

TEST(SimulatedClockTest, WaitTimesOutOnSimulatedTime) {
  SimulatedClock clock;
  absl::Mutex mu;
  bool flag = false;
  absl::Notification done;
  bool result = true;
  // 3600'000'000'000 ns is one hour, matching the AdvanceTime below.
  const SteadyClock::SteadyTime deadline = clock.SteadyNow() + 3600'000'000'000;
  std::thread waiter([&] {
    result =
        clock.LockWhenWithSteadyDeadline(&mu, absl::Condition(&flag), deadline);
    mu.AssertHeld();
    mu.Unlock();
    done.Notify();
  });
  // Without any advance, the wait must still be blocked after 20 real ms.
  EXPECT_FALSE(done.WaitForNotificationWithTimeout(absl::Milliseconds(20)));
  clock.AdvanceTime(absl::Hours(1));
  waiter.join();
  // The wait timed out because the flag never changed; mu was still held on return, and the waiter
  // released it.
  EXPECT_FALSE(result);
}

TEST(SimulatedClockTest, WaitEndsWhenConditionTurnsTrue) {
  SimulatedClock clock;
  absl::Mutex mu;
  bool flag = false;
  std::thread setter([&] {
    absl::SleepFor(absl::Milliseconds(10));
    absl::MutexLock lock(&mu);
    flag = true;
  });
  mu.Lock();
  // The clock is never advanced here, so only the setter's flag can end this wait. AwaitUntil's
  // polling sees the flag while it has mu released.
  EXPECT_TRUE(clock.AwaitWithDeadline(&mu, absl::Condition(&flag),
                                      clock.Now() + absl::Hours(1)));
  mu.Unlock();
  setter.join();
}

}  // namespace
}  // namespace tuvalo
