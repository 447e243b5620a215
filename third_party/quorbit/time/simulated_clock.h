// A steady clock for tests whose time moves only when told to. Wall time and
// steady time advance together.
//
// Sleeps block until another thread advances the time past their end; waits
// return as soon as their condition holds, or once the simulated time reaches
// their deadline. Thread-safe.
#ifndef THIRD_PARTY_QUORBIT_TIME_SIMULATED_CLOCK_H_
#define THIRD_PARTY_QUORBIT_TIME_SIMULATED_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "third_party/quorbit/time/steady_clock.h"

namespace tuvalo {

class SimulatedClock final : public SteadyClock {
 public:
  explicit SimulatedClock(absl::Time start = absl::UnixEpoch(),
                          SteadyTime steady_start = 0);
  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;
  ~SimulatedClock() override;

  // Moves both times forward by `d` (which must not be negative) and wakes
  // the sleepers and waiters whose time has come.
  void AdvanceTime(absl::Duration d);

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
  // Waits with `mu` held until `cond` holds or steady time reaches
  // `deadline`.
  bool AwaitUntil(absl::Mutex* mu, const absl::Condition& cond,
                  SteadyTime deadline);
  SteadyTime ToSteady(absl::Time t);

  const absl::Time wall_start_;
  const SteadyTime steady_start_;
  // Nanoseconds since the start. Atomic so that waits on a caller's mutex
  // can read it inside their condition.
  std::atomic<int64_t> elapsed_{0};
  absl::Mutex mu_;  // Sleepers wait on it; AdvanceTime releases it.
};

}  // namespace tuvalo

#endif  // THIRD_PARTY_QUORBIT_TIME_SIMULATED_CLOCK_H_
