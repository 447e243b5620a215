/*
 * Tests the real clock and Until. Instance must return one object even when two threads reach it
 * first, and sleeps and steady readings must agree with real elapsed time. Past and extremely
 * far-past points must return within half a second, and Until must stay exact beyond the 64-bit
 * nanosecond range. Every wait must report its condition with the mutex held.
 */
#include "third_party/quorbit/time/steady_clock.h"

#include <limits>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace tuvalo {
namespace {

TEST(RealTimeSteadyClockTest, OneInstanceAlsoAcrossThreads) {
  RealTimeSteadyClock* seen[2] = {nullptr, nullptr};
  // Either thread may be the first caller, which exercises the one-time initialization of the
  // static.
  std::thread a([&] { seen[0] = RealTimeSteadyClock::Instance(); });
  std::thread b([&] { seen[1] = RealTimeSteadyClock::Instance(); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  // A later call from the main thread must still yield the same pointer.
  EXPECT_EQ(seen[0], RealTimeSteadyClock::Instance());
}

TEST(RealTimeSteadyClockTest, TimesMove) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  const absl::Time wall = clock->Now();
  // Only a loose 5 s bound is used, because the two wall readings are taken at slightly different
  // moments.
  EXPECT_LT(absl::AbsDuration(wall - absl::Now()), absl::Seconds(5));
  const SteadyClock::SteadyTime before = clock->SteadyNow();
  clock->Sleep(absl::Milliseconds(20));
  // 20'000'000 ns is the 20 ms slept.
  EXPECT_GE(clock->SteadyNow() - before, 20'000'000);
  // Wall time is checked against 19 ms, one below the sleep, which leaves a millisecond of slack.
  EXPECT_GE(clock->Now() - wall, absl::Milliseconds(19));
}

TEST(RealTimeSteadyClockTest, SleepUntilSteadyInThePastReturnsAtOnce) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  const absl::Time start = absl::Now();
  clock->SleepUntilSteady(clock->SteadyNow());
  // Subtracting 1'000'000'000 ns puts the point one second in the past.
  clock->SleepUntilSteady(clock->SteadyNow() - 1'000'000'000);
  clock->SleepUntil(absl::Now() - absl::Seconds(1));
  // Returning at once keeps all three calls well inside 500 ms, while honouring the one-second-old
  // point as a sleep would not.
  EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));
}

TEST(RealTimeSteadyClockTest, SleepUntilSteadySleeps) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  // 30'000'000 ns is 30 ms ahead.
  const SteadyClock::SteadyTime wakeup = clock->SteadyNow() + 30'000'000;
  clock->SleepUntilSteady(wakeup);
  // The sleep must not end before the requested point.
  EXPECT_GE(clock->SteadyNow(), wakeup);
}

TEST(RealTimeSteadyClockTest, UntilIsExact) {
  EXPECT_EQ(SteadyClock::Until(1'500'000'001, 0),
            absl::Seconds(1) + absl::Nanoseconds(500'000'001));
  EXPECT_EQ(SteadyClock::Until(0, 1'500'000'001),
            -(absl::Seconds(1) + absl::Nanoseconds(500'000'001)));
  // Points far apart: the difference does not fit in 64 bits of nanoseconds
  // but is still exact.
  constexpr SteadyClock::SteadyTime kMin =
      std::numeric_limits<SteadyClock::SteadyTime>::min();
  constexpr SteadyClock::SteadyTime kMax =
      std::numeric_limits<SteadyClock::SteadyTime>::max();
  // kMin - 1000 ns lies below the int64 range, so only an absl::Duration can hold the exact
  // result.
  EXPECT_EQ(SteadyClock::Until(kMin, 1'000),
            absl::Nanoseconds(kMin) - absl::Nanoseconds(1'000));
  // Likewise, kMax + 1000 ns lies above that range.
  EXPECT_EQ(SteadyClock::Until(kMax, -1'000),
            absl::Nanoseconds(kMax) + absl::Nanoseconds(1'000));
  // The gap from kMax back to kMin is -(2^64 - 1) ns; only its sign is checked.
  EXPECT_LT(SteadyClock::Until(kMin, kMax), absl::ZeroDuration());
}

TEST(RealTimeSteadyClockTest, FarPastSteadyPointsReturnAtOnce) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  constexpr SteadyClock::SteadyTime kMin =
      std::numeric_limits<SteadyClock::SteadyTime>::min();
  absl::Mutex mu;
  bool flag = false;
  const absl::Time start = absl::Now();
  // kMin is the earliest representable steady point, so no wait against it may sleep.
  clock->SleepUntilSteady(kMin);
  EXPECT_FALSE(
      clock->LockWhenWithSteadyDeadline(&mu, absl::Condition(&flag), kMin));
  EXPECT_FALSE(
      clock->AwaitWithSteadyDeadline(&mu, absl::Condition(&flag), kMin));
  mu.Unlock();
  EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));
}

// Every wait returns the condition's value with the mutex held.
TEST(RealTimeSteadyClockTest, WaitsWithPastDeadlinesCheckOnce) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  absl::Mutex mu;
  bool flag = false;
  const absl::Condition cond(&flag);
  // Runs every wait once with the flag false and once with it true, so the return value is shown
  // to be the condition itself, not whether time ran out.
  for (bool value : {false, true}) {
    flag = value;
    const absl::Time start = absl::Now();
    // 1000 ns in the past.
    const SteadyClock::SteadyTime past = clock->SteadyNow() - 1000;
    mu.Lock();
    EXPECT_EQ(clock->AwaitWithSteadyDeadline(&mu, cond, past), value);
    mu.AssertHeld();
    EXPECT_EQ(clock->AwaitWithTimeout(&mu, cond, absl::ZeroDuration()), value);
    // InfinitePast goes straight to the real clock's own AwaitWithDeadline.
    EXPECT_EQ(clock->AwaitWithDeadline(&mu, cond, absl::InfinitePast()), value);
    mu.Unlock();
    // The LockWhen calls acquire mu whatever the result, so each one is followed by an Unlock.
    EXPECT_EQ(clock->LockWhenWithSteadyDeadline(&mu, cond, past), value);
    mu.AssertHeld();
    mu.Unlock();
    // A negative timeout counts as a deadline already past.
    EXPECT_EQ(clock->LockWhenWithTimeout(&mu, cond, -absl::Seconds(1)), value);
    mu.Unlock();
    EXPECT_EQ(clock->LockWhenWithDeadline(&mu, cond, absl::InfinitePast()),
              value);
    mu.Unlock();
    // All six past-deadline waits together must return promptly.
    EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));
  }
}

TEST(RealTimeSteadyClockTest, WaitEndsWhenConditionTurnsTrue) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  absl::Mutex mu;
  bool flag = false;
  std::thread setter([&] {
    absl::SleepFor(absl::Milliseconds(20));
    absl::MutexLock lock(&mu);
    flag = true;
  });
  mu.Lock();
  EXPECT_TRUE(clock->AwaitWithSteadyDeadline(
      &mu, absl::Condition(&flag), clock->SteadyNow() + 60'000'000'000));
  mu.Unlock();
  setter.join();
}

TEST(RealTimeSteadyClockTest, WaitTimesOut) {
  SteadyClock* clock = RealTimeSteadyClock::Instance();
  absl::Mutex mu;
  bool flag = false;
  const SteadyClock::SteadyTime start = clock->SteadyNow();
  // 20'000'000 ns is 20 ms. The flag never changes, so the wait ends by timeout and returns false
  // with mu held.
  EXPECT_FALSE(clock->LockWhenWithSteadyDeadline(&mu, absl::Condition(&flag),
                                                 start + 20'000'000));
  mu.AssertHeld();
  mu.Unlock();
  // The timeout must not end early.
  EXPECT_GE(clock->SteadyNow() - start, 20'000'000);
}

}  // namespace
}  // namespace tuvalo
