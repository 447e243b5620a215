#ifndef TESTING_TEST_WAITS_H_
#define TESTING_TEST_WAITS_H_

// How long a test waits for something that is meant to happen before it
// calls it a hang.
//
// Such a wait ends as soon as what it waits for happens, so its bound costs
// nothing when the code works; it only turns a hang into a failure. The bound
// is sized for the slowest way the tests run, ThreadSanitizer on two cores
// that other builds keep busy: the heaviest wait (a 64 MiB frame through the
// pipe channel, 11 s of processor time under ThreadSanitizer) takes about
// 60 s on an 8-core machine whose other builds keep 40 threads ready. It
// stays below half of CTest's limit of 600 s a test case, so a hang still
// fails with the test's own message.
//
// Waits that are meant to end without the event (nothing more arrives, no
// upload before shutdown) keep their own short bounds: they cost their whole
// length on every run.
//
// No test asserts that something is quick with a wall-time limit of a few
// times what it takes: a busy machine stretches any time. "Quickly" (a
// refusal before the work, a parse that does not go quadratic) is shown by
// the work done (items visited, heap taken: heap_peak.h, calls made), by a
// comparison with a reference run of the same size beside it, or by a bound
// far above what it takes on a loaded machine. A time the product promises
// (a close, a shutdown deadline) is asserted with room for sanitizers on
// cores taken three times over; a test that needs something to happen (a
// line held back, a read on another thread) makes it happen or waits for it
// until kHangTimeout, rather than for a fixed period.

#include <chrono>
#include <functional>
#include <thread>

#include "absl/time/time.h"

namespace orrendel::kestrune::testing {

inline constexpr absl::Duration kHangTimeout = absl::Seconds(240);
// The same bound for code that waits with std::chrono.
inline constexpr std::chrono::seconds kHangTimeoutChrono{240};

// Calls `done`, `every` apart, until it returns true or kHangTimeout has
// passed; whether it returned true. For what no event tells of: a file
// another program writes, a state another thread reaches.
inline bool WaitUntil(
    const std::function<bool()>& done,
    std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto give_up = std::chrono::steady_clock::now() + kHangTimeoutChrono;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_TEST_WAITS_H_
