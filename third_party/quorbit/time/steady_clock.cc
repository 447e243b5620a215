/*
 * Implements the process-wide real clock. Wall-time calls are forwarded to the real Clock, and
 * steady time is read from std::chrono::steady_clock in nanoseconds. Every steady-deadline wait is
 * turned into a relative timeout with Until before it is handed to absl::Mutex. The single
 * instance is created on the first call and is never deleted.
 */
#include "third_party/quorbit/time/steady_clock.h"

#include <chrono>

#include "absl/time/clock.h"
#include "base/log/log.h"

namespace tuvalo {

RealTimeSteadyClock* RealTimeSteadyClock::Instance() {
  // A function-local static is initialized once even when threads race on the first call. The
  // object is heap-allocated and never freed, so no static destructor runs for it.
  static RealTimeSteadyClock* const clock =
      new RealTimeSteadyClock(Clock::GetRealClock());
  return clock;
}

RealTimeSteadyClock::~RealTimeSteadyClock() {
  // Reaching this means the instance was deleted; LOG(FATAL) stops the process.
  LOG(FATAL) << "The process-wide steady clock must never be destroyed";
}

absl::Time RealTimeSteadyClock::Now() { return real_clock_->Now(); }

void RealTimeSteadyClock::Sleep(absl::Duration d) { absl::SleepFor(d); }

void RealTimeSteadyClock::SleepUntil(absl::Time wakeup_time) {
  real_clock_->SleepUntil(wakeup_time);
}

bool RealTimeSteadyClock::AwaitWithDeadline(absl::Mutex* mu,
                                            const absl::Condition& cond,
                                            absl::Time deadline) {
  return real_clock_->AwaitWithDeadline(mu, cond, deadline);
}

SteadyClock::SteadyTime RealTimeSteadyClock::SteadyNow() {
  // Nanoseconds since the standard steady clock's own epoch; only differences between readings
  // carry meaning.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RealTimeSteadyClock::SleepUntilSteady(SteadyTime wakeup) {
  // Until stays exact even for far-past points such as the int64 minimum, where a plain
  // subtraction would overflow. A non-positive result skips the sleep.
  const absl::Duration left = Until(wakeup, SteadyNow());
  if (left > absl::ZeroDuration()) absl::SleepFor(left);
}

bool RealTimeSteadyClock::AwaitWithTimeout(absl::Mutex* mu,
                                           const absl::Condition& cond,
                                           absl::Duration timeout) {
  return mu->AwaitWithTimeout(cond, timeout);
}

bool RealTimeSteadyClock::AwaitWithSteadyDeadline(absl::Mutex* mu,
                                                  const absl::Condition& cond,
                                                  SteadyTime deadline) {
  // The time left is computed once, before waiting. A past deadline yields a non-positive timeout,
  // so the condition is checked just once.
  return mu->AwaitWithTimeout(cond, Until(deadline, SteadyNow()));
}

bool RealTimeSteadyClock::LockWhenWithTimeout(absl::Mutex* mu,
                                              const absl::Condition& cond,
                                              absl::Duration timeout) {
  return mu->LockWhenWithTimeout(cond, timeout);
}

bool RealTimeSteadyClock::LockWhenWithDeadline(absl::Mutex* mu,
                                               const absl::Condition& cond,
                                               absl::Time deadline) {
  return mu->LockWhenWithDeadline(cond, deadline);
}

bool RealTimeSteadyClock::LockWhenWithSteadyDeadline(
    absl::Mutex* mu, const absl::Condition& cond, SteadyTime deadline) {
  // Same conversion as above, but the call acquires mu once cond holds or the converted timeout
  // runs out.
  return mu->LockWhenWithTimeout(cond, Until(deadline, SteadyNow()));
}

}  // namespace tuvalo
