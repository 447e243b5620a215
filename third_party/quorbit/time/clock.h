// The abstract wall clock: current time, sleeping and condition waits with a
// deadline. Code that needs time takes a Clock* so tests can pass a simulated
// one; production code passes Clock::GetRealClock().
//
// (Debian's abseil has no abstract clock of its own; this is ours.)
#ifndef THIRD_PARTY_QUORBIT_TIME_CLOCK_H_
#define THIRD_PARTY_QUORBIT_TIME_CLOCK_H_

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace tuvalo {

// Implementations must be thread-safe.
class Clock {
 public:
  // The process-wide clock over the system's real time. Never destroyed;
  // callers do not own it.
  static Clock* GetRealClock();

  virtual ~Clock();

  virtual absl::Time Now() = 0;
  virtual void Sleep(absl::Duration d) = 0;
  virtual void SleepUntil(absl::Time wakeup_time) = 0;
  // With `mu` held, waits until `cond` holds or `deadline` passes. Returns
  // whether `cond` holds; `mu` is held on return in every case.
  virtual bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                 absl::Time deadline) = 0;
};

}  // namespace tuvalo

#endif  // THIRD_PARTY_QUORBIT_TIME_CLOCK_H_
