/*
 * Takes the lock by swapping its word from 0 to 1, and releases it by storing 0.
 */
#include "geo/render/oru/base/spin_lock.h"

#include "platform/win32/synch.h"

namespace oru::base {

namespace {
constexpr int kSpinsBeforeYielding = 1000;
}  // namespace

void SpinLock::Lock() {
  int failures = 0;
  int32_t expected = 0;
  while (
      !word_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
    // A failed exchange overwrote expected with 1; reset it before retrying.
    expected = 0;
    if (++failures > kSpinsBeforeYielding) SwitchToThread();
  }
}

void SpinLock::Unlock() { word_.store(0, std::memory_order_release); }

}  // namespace oru::base
