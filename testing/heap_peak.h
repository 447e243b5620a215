// The peak of live heap bytes over a stretch of a test, for tests that must
// show a piece of code never allocates what its input merely claims.
//
// Linking this library replaces the global operator new and delete of the
// whole test program with counting ones (over malloc, so AddressSanitizer
// still checks every block); the array and nothrow forms go through them.
// Counting uses malloc_usable_size, so the figures are the allocator's
// block sizes, slightly above what was asked for.
//
// The counters are process-wide: allocations of other threads count too, so
// measure while the program's other threads are quiet.
#ifndef TESTING_HEAP_PEAK_H_
#define TESTING_HEAP_PEAK_H_

#include <cstdint>

namespace orrendel::kestrune::testing {

// Live heap bytes allocated through operator new, now.
int64_t LiveHeapBytes();

// The highest live heap bytes reached since construction, less the level
// at construction. Only one HeapPeak may be in use at a time.
class HeapPeak {
 public:
  HeapPeak();
  int64_t Bytes() const;

 private:
  int64_t base_;
};

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_HEAP_PEAK_H_
