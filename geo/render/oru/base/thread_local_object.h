// oru::base::ThreadLocalObject<T>: one value-initialized T per thread,
// created on the thread's first Get and found again through a thread-local
// storage key.
//
// Each instance is deleted when its thread ends, or with the
// ThreadLocalObject if that goes first (which deletes every instance left
// and the key). Get after the thread's own end-of-thread clean-up has run
// (from another destructor of that thread) makes an instance that lives
// until the ThreadLocalObject is destroyed.
//
// Get is thread-safe and returns the calling thread's instance, which only
// that thread should use. Destroying the ThreadLocalObject while other
// threads still use their instances is the caller's error.
#ifndef GEO_RENDER_ORU_BASE_THREAD_LOCAL_OBJECT_H_
#define GEO_RENDER_ORU_BASE_THREAD_LOCAL_OBJECT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "absl/base/thread_annotations.h"

namespace oru::base {

namespace internal {

// The type-independent part, shared with the end-of-thread clean-up so that
// it can outlive the ThreadLocalObject.
class ThreadLocalCore : public std::enable_shared_from_this<ThreadLocalCore> {
 public:
  using Create = void* (*)();
  using Destroy = void (*)(void*);

  ThreadLocalCore(Create create, Destroy destroy);
  ThreadLocalCore(const ThreadLocalCore&) = delete;
  ThreadLocalCore& operator=(const ThreadLocalCore&) = delete;

  void* Get();
  // Deletes every instance and the key.
  void DestroyAll();
  // Deletes `instance` if it is still one of this object's; called as its
  // thread ends.
  void Release(void* instance);

  size_t instance_count() const;

 private:
  const Create create_;
  const Destroy destroy_;
  mutable std::mutex mutex_;
  int32_t key_ ABSL_GUARDED_BY(mutex_);
  std::vector<void*> instances_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace internal

template <typename T>
class ThreadLocalObject {
 public:
  ThreadLocalObject()
      : core_(std::make_shared<internal::ThreadLocalCore>(&Create, &Destroy)) {}
  ThreadLocalObject(const ThreadLocalObject&) = delete;
  ThreadLocalObject& operator=(const ThreadLocalObject&) = delete;
  ~ThreadLocalObject() { core_->DestroyAll(); }

  T* Get() { return static_cast<T*>(core_->Get()); }

  // How many threads' instances exist.
  size_t instance_count() const { return core_->instance_count(); }

 private:
  static void* Create() { return new T(); }
  static void Destroy(void* instance) { delete static_cast<T*>(instance); }

  std::shared_ptr<internal::ThreadLocalCore> core_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_THREAD_LOCAL_OBJECT_H_
