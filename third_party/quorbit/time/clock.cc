/*
 * Supplies the real-time Clock: one RealClock that forwards every call to absl's clock, sleep and
 * mutex wait.
 */
#include "third_party/quorbit/time/clock.h"

#include "absl/time/clock.h"

namespace tuvalo {
namespace {

class RealClock final : public Clock {
 public:
  absl::Time Now() override { return absl::Now(); }
  void Sleep(absl::Duration d) override { absl::SleepFor(d); }
  void SleepUntil(absl::Time wakeup_time) override {
    // A wakeup time already past returns at once instead of sleeping.
    const absl::Duration left = wakeup_time - absl::Now();
    if (left > absl::ZeroDuration()) absl::SleepFor(left);
  }
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return mu->AwaitWithDeadline(cond, deadline);
  }
};

}  // namespace

Clock::~Clock() = default;

// Every call returns the same instance, created on first use.
Clock* Clock::GetRealClock() {
  // Leaked on purpose: clocks are used by threads that may outlive statics.
  static Clock* const clock = new RealClock;
  return clock;
}

}  // namespace tuvalo
