// oru::base::Semaphore: a counting semaphore that keeps its count in an
// atomic word and reaches the Windows semaphore only when a thread has to
// block or a blocked thread has to be woken, so uncontended Post and Wait
// cost one atomic operation each.
//
// A positive count is the number of units available; a negative count is the
// number of threads blocked (or about to block) in Wait, negated.
//
// Thread-safe; any thread may Post, TryWait or Wait. Destroying a semaphore
// on which a thread still waits is the caller's error.
#ifndef GEO_RENDER_ORU_BASE_SEMAPHORE_H_
#define GEO_RENDER_ORU_BASE_SEMAPHORE_H_

#include <atomic>
#include <cstdint>

#include "platform/win32/win_types.h"

namespace oru::base {

class Semaphore {
 public:
  explicit Semaphore(int32_t initial_count = 0);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Adds one unit, waking one blocked thread if there is one. False only when
  // a blocked thread could not be woken.
  bool Post();
  // Takes one unit when one is available; never blocks.
  bool TryWait();
  // Takes one unit, blocking until one is posted. False when the blocking
  // wait itself failed (no unit was taken).
  bool Wait();

  // The current count, for diagnostics and tests.
  int32_t count() const { return count_.load(); }

 private:
  HANDLE handle_;
  std::atomic<int32_t> count_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_SEMAPHORE_H_
