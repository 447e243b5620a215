// A clock with a monotonic ("steady") time base besides wall time, and the
// process-wide real one.
//
// A steady time point is a signed 64-bit count of nanoseconds of the system's
// monotonic clock; only differences between points mean anything. Waits
// against a steady point use the time left until it as a timeout, so a point
// in the past means one immediate check of the condition.
#ifndef THIRD_PARTY_QUORBIT_TIME_STEADY_CLOCK_H_
#define THIRD_PARTY_QUORBIT_TIME_STEADY_CLOCK_H_

#include <cstdint>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "third_party/quorbit/time/clock.h"

namespace tuvalo {

// Implementations must be thread-safe. Every wait returns whether its
// condition holds, with the mutex held on return in every case.
class SteadyClock : public Clock {
 public:
  using SteadyTime = int64_t;  // nanoseconds of the monotonic clock

  virtual SteadyTime SteadyNow() = 0;
  // Returns at once when `wakeup` is not after SteadyNow().
  virtual void SleepUntilSteady(SteadyTime wakeup) = 0;
  // These three are called with `mu` held.
  virtual bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                                absl::Duration timeout) = 0;
  virtual bool AwaitWithSteadyDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       SteadyTime deadline) = 0;
  // These three acquire `mu` once `cond` holds or the time is up.
  virtual bool LockWhenWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                                   absl::Duration timeout) = 0;
  virtual bool LockWhenWithDeadline(absl::Mutex* mu,
                                    const absl::Condition& cond,
                                    absl::Time deadline) = 0;
  virtual bool LockWhenWithSteadyDeadline(absl::Mutex* mu,
                                          const absl::Condition& cond,
                                          SteadyTime deadline) = 0;

  // The time left from `now` until `point`, exactly (negative when past).
  // Subtracted as durations: the difference of two far-apart points does
  // not fit in 64 bits of nanoseconds.
  static absl::Duration Until(SteadyTime point, SteadyTime now) {
    return absl::Nanoseconds(point) - absl::Nanoseconds(now);
  }
};

// The process-wide clock of the system: wall time from the real clock
// (Clock::GetRealClock()), steady time from the standard monotonic clock. It
// holds no mutable state; use it from any thread.
class RealTimeSteadyClock final : public SteadyClock {
 public:
  // The one clock of the process, created on first use and never destroyed.
  static RealTimeSteadyClock* Instance();

  RealTimeSteadyClock(const RealTimeSteadyClock&) = delete;
  RealTimeSteadyClock& operator=(const RealTimeSteadyClock&) = delete;
  // Never runs: destroying the process-wide clock is a programming error and
  // stops the process.
  ~RealTimeSteadyClock() override;

  absl::Time Now() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  SteadyTime SteadyNow() override;
  void SleepUntilSteady(SteadyTime wakeup) override;
  bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                        absl::Duration timeout) override;
  bool AwaitWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                               SteadyTime deadline) override;
  bool LockWhenWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                           absl::Duration timeout) override;
  bool LockWhenWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                            absl::Time deadline) override;
  bool LockWhenWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                  SteadyTime deadline) override;

 private:
  explicit RealTimeSteadyClock(Clock* real_clock) : real_clock_(real_clock) {}

  Clock* const real_clock_;  // not owned; never destroyed
};

}  // namespace tuvalo

#endif  // THIRD_PARTY_QUORBIT_TIME_STEADY_CLOCK_H_
