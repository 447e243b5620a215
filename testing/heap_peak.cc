/*
 * Replaces the global operator new and delete so each block's usable size adds to or subtracts
 * from a live total, with a process-wide high-water mark; HeapPeak resets that mark to the current
 * level and reports the growth above it.
 */
#include "testing/heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> live_heap_bytes{0};
std::atomic<int64_t> peak_heap_bytes{0};
}  // namespace

void* operator new(std::size_t size) {
  // A zero-size request asks malloc for 1 byte, so every new returns a distinct non-null block.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const auto usable = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t live = live_heap_bytes.fetch_add(usable) + usable;
  int64_t peak = peak_heap_bytes.load();
  // A failed exchange reloads peak, so racing threads leave the highest live value.
  while (live > peak && !peak_heap_bytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live_heap_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace orrendel::kestrune::testing {

int64_t LiveHeapBytes() { return live_heap_bytes.load(); }

HeapPeak::HeapPeak() : base_(live_heap_bytes.load()) {
  // Resets the shared peak, so an earlier HeapPeak reads from the new base.
  peak_heap_bytes = base_;
}

int64_t HeapPeak::Bytes() const { return peak_heap_bytes.load() - base_; }

}  // namespace orrendel::kestrune::testing
