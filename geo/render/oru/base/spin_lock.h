// oru::base::SpinLock: a one-word lock for sections of a few instructions,
// such as reading the referent pointer of a weak-pointer proxy. A waiting
// thread spins 1000 times, then yields the processor before every further
// attempt. Not reentrant; the thread that locked it unlocks it.
#ifndef GEO_RENDER_ORU_BASE_SPIN_LOCK_H_
#define GEO_RENDER_ORU_BASE_SPIN_LOCK_H_

#include <atomic>
#include <cstdint>

#include "absl/base/thread_annotations.h"

namespace oru::base {

class ABSL_LOCKABLE SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Lock() ABSL_EXCLUSIVE_LOCK_FUNCTION();
  void Unlock() ABSL_UNLOCK_FUNCTION();

 private:
  std::atomic<int32_t> word_{0};  // 0 free, 1 held.
};

// Holds a SpinLock for its scope.
class ABSL_SCOPED_LOCKABLE SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock* lock) ABSL_EXCLUSIVE_LOCK_FUNCTION(lock)
      : lock_(lock) {
    lock_->Lock();
  }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;
  ~SpinLockHolder() ABSL_UNLOCK_FUNCTION() { lock_->Unlock(); }

 private:
  SpinLock* lock_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_SPIN_LOCK_H_
