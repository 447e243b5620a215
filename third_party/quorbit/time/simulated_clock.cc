/*
 * Implements a test clock whose wall and steady readings both come from one atomic count of
 * elapsed nanoseconds added to fixed start points, so the two always move in step. AdvanceTime
 * bumps the count while holding mu_, and sleepers block in mu_.Await, whose condition is
 * re-evaluated when AdvanceTime releases mu_. Waits on a caller's mutex cannot be woken that way,
 * so they all go through AwaitUntil, which polls both the condition and the simulated deadline
 * once per real millisecond. Wall-time deadlines become steady points through ToSteady, and
 * relative timeouts are anchored with After.
 */
#include "third_party/quorbit/time/simulated_clock.h"

#include <limits>

#include "base/log/log.h"

namespace tuvalo {
namespace {

// A steady point `d` after `from`, saturating instead of overflowing.
SteadyClock::SteadyTime After(SteadyClock::SteadyTime from, absl::Duration d) {
  // The bound is tested as max - nanos rather than by adding first, because the sum itself would
  // overflow; for example, from = max - 5 with 10 ns returns max.
  const int64_t nanos = absl::ToInt64Nanoseconds(d);
  if (nanos > 0 && from > std::numeric_limits<int64_t>::max() - nanos) {
    return std::numeric_limits<int64_t>::max();
  }
  // min - nanos cannot overflow here, because nanos is negative.
  if (nanos < 0 && from < std::numeric_limits<int64_t>::min() - nanos) {
    return std::numeric_limits<int64_t>::min();
  }
  return from + nanos;
}

}  // namespace

SimulatedClock::SimulatedClock(absl::Time start, SteadyTime steady_start)
    : wall_start_(start), steady_start_(steady_start) {}

SimulatedClock::~SimulatedClock() = default;

void SimulatedClock::AdvanceTime(absl::Duration d) {
  // Negative steps are refused outright, which keeps elapsed_ from moving backwards under any
  // sleeper or waiter.
  CHECK(d >= absl::ZeroDuration()) << "time cannot go back";
  // The add happens under mu_ so that releasing mu_ makes mu_.Await re-check each sleeper's
  // condition against the new time; waits on other mutexes see the change only through
  // AwaitUntil's polling.
  absl::MutexLock lock(&mu_);
  elapsed_.fetch_add(absl::ToInt64Nanoseconds(d));
}

absl::Time SimulatedClock::Now() {
  return wall_start_ + absl::Nanoseconds(elapsed_.load());
}

SteadyClock::SteadyTime SimulatedClock::SteadyNow() {
  return steady_start_ + elapsed_.load();
}

SteadyClock::SteadyTime SimulatedClock::ToSteady(absl::Time t) {
  // Both clocks move together, so the mapping is fixed. Reading them apart
  // instead would let an AdvanceTime between the two readings move the point
  // (a sleeper then waited for a time the test never reached).
  return After(steady_start_, t - wall_start_);
}

void SimulatedClock::Sleep(absl::Duration d) {
  // A relative sleep is anchored at the current simulated time, so a zero or negative `d` gives a
  // point that is not after now, and the wait returns at once.
  SleepUntilSteady(After(SteadyNow(), d));
}

void SimulatedClock::SleepUntil(absl::Time wakeup_time) {
  SleepUntilSteady(ToSteady(wakeup_time));
}

void SimulatedClock::SleepUntilSteady(SteadyTime wakeup) {
  absl::MutexLock lock(&mu_);
  // This condition reads elapsed_ under mu_. It can only turn true after an AdvanceTime, whose
  // unlock of mu_ triggers the re-check.
  auto due = [this, wakeup] { return SteadyNow() >= wakeup; };
  mu_.Await(absl::Condition(&due));
}

bool SimulatedClock::AwaitUntil(absl::Mutex* mu, const absl::Condition& cond,
                                SteadyTime deadline) {
  // Stops waiting as soon as either the caller's condition holds or the simulated deadline is
  // reached; which of the two ended the wait is decided afterwards by re-reading the condition.
  auto ready = [this, &cond, deadline] {
    return cond.Eval() || SteadyNow() >= deadline;
  };
  // AdvanceTime does not touch `mu`, so nothing would re-evaluate the
  // condition when time moves: look again every real millisecond.
  while (
      !mu->AwaitWithTimeout(absl::Condition(&ready), absl::Milliseconds(1))) {
  }
  // Reports the condition rather than whether the deadline passed, so a condition that turned true
  // right at the deadline still counts as success; mu is held here in both cases.
  return cond.Eval();
}

bool SimulatedClock::AwaitWithDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       absl::Time deadline) {
  return AwaitUntil(mu, cond, ToSteady(deadline));
}

bool SimulatedClock::AwaitWithTimeout(absl::Mutex* mu,
                                      const absl::Condition& cond,
                                      absl::Duration timeout) {
  // The timeout is anchored now, before waiting, and saturates so that a huge timeout clamps to
  // the largest steady point instead of wrapping.
  return AwaitUntil(mu, cond, After(SteadyNow(), timeout));
}

bool SimulatedClock::AwaitWithSteadyDeadline(absl::Mutex* mu,
                                             const absl::Condition& cond,
                                             SteadyTime deadline) {
  return AwaitUntil(mu, cond, deadline);
}

bool SimulatedClock::LockWhenWithTimeout(absl::Mutex* mu,
                                         const absl::Condition& cond,
                                         absl::Duration timeout) {
  // The deadline is fixed before blocking on Lock, so simulated time advanced while this thread
  // waits for the mutex still counts against the timeout.
  const SteadyTime deadline = After(SteadyNow(), timeout);
  mu->Lock();
  return AwaitUntil(mu, cond, deadline);
}

bool SimulatedClock::LockWhenWithDeadline(absl::Mutex* mu,
                                          const absl::Condition& cond,
                                          absl::Time deadline) {
  // ToSteady uses only the fixed start points, so mapping before or after Lock gives the same
  // point.
  const SteadyTime steady_deadline = ToSteady(deadline);
  mu->Lock();
  return AwaitUntil(mu, cond, steady_deadline);
}

bool SimulatedClock::LockWhenWithSteadyDeadline(absl::Mutex* mu,
                                                const absl::Condition& cond,
                                                SteadyTime deadline) {
  // Locking first meets AwaitUntil's precondition; Await releases mu while blocked, so the call
  // returns with mu held once cond holds or the time is up.
  mu->Lock();
  return AwaitUntil(mu, cond, deadline);
}

}  // namespace tuvalo
