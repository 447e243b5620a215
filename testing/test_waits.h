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

#include <chrono>

#include "absl/time/time.h"

namespace orrendel::kestrune::testing {

inline constexpr absl::Duration kHangTimeout = absl::Seconds(240);
// The same bound for code that waits with std::chrono.
inline constexpr std::chrono::seconds kHangTimeoutChrono{240};

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_TEST_WAITS_H_
