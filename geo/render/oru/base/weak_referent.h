// Shared and weak ownership of oru objects.
//
// oru::base::Referent is an Allocatable, reference-counted object: the usual
// owner of a network object is a SharedPtr to it. oru::base::WeakReferent
// adds weak pointers: WeakReferentPtr<T> holds a shared proxy that points at
// the object until the object's last reference goes, and Acquire turns it
// into a SharedPtr while the object lives (an empty one afterwards).
//
// Thread-safe: a proxy's referent pointer is read and cleared under its
// SpinLock, the proxy is installed by compare-and-swap, and an object whose
// count has reached 0 is never handed out again.
#ifndef GEO_RENDER_ORU_BASE_WEAK_REFERENT_H_
#define GEO_RENDER_ORU_BASE_WEAK_REFERENT_H_

#include <atomic>
#include <type_traits>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/base/spin_lock.h"

namespace oru::base {

class Referent : public Allocatable, public Shareable {};

class WeakReferent : public Referent {
 public:
  class Proxy : public Allocatable, public Shareable {
   public:
    explicit Proxy(WeakReferent* referent) : referent_(referent) {}

    // A new reference to the referent, or null when it is gone or going.
    // The caller adopts the reference.
    WeakReferent* AcquireReferent();
    void Detach();

   private:
    SpinLock lock_;
    WeakReferent* referent_ ABSL_GUARDED_BY(lock_);
  };

  WeakReferent() = default;
  // A copy has no weak pointers of its own.
  WeakReferent(const WeakReferent& other) : Referent(other) {}
  WeakReferent& operator=(const WeakReferent&) { return *this; }
  ~WeakReferent() override;

  // Detaches the proxy, then deletes the object.
  void OnLastReference() override;

  // The proxy, made on first use; of two threads making it at once, both
  // end up with the one installed first. The caller adopts one reference.
  // Null only when the allocator has no memory for a new proxy.
  Proxy* AcquireProxy();

 protected:
  // Called with the object's count at 0 and an ERROR logged: used by
  // WeakReferentPtr when given an object that no SharedPtr owns.
  static void LogNotOwned();
  // Logs that no proxy could be allocated; the weak pointer stays empty.
  static void LogNoProxy();

 private:
  template <typename T>
  friend class WeakReferentPtr;

  void DetachProxy();

  std::atomic<Proxy*> proxy_{nullptr};
};

template <typename T>
class WeakReferentPtr {
  static_assert(std::is_base_of_v<WeakReferent, T>,
                "WeakReferentPtr needs a WeakReferent");

 public:
  WeakReferentPtr() = default;
  WeakReferentPtr(const SharedPtr<T>& strong) { Attach(strong.get()); }
  // An object that no SharedPtr owns is adopted: an ERROR is logged and the
  // object is deleted before this constructor returns.
  explicit WeakReferentPtr(T* object) { Attach(object); }

  // A SharedPtr to the object while it lives; empty afterwards.
  SharedPtr<T> Acquire() const {
    if (!proxy_) return SharedPtr<T>();
    WeakReferent* referent = proxy_->AcquireReferent();
    if (referent == nullptr) return SharedPtr<T>();
    SharedPtr<T> strong(static_cast<T*>(referent));
    referent->RemoveReference();  // The one AcquireReferent took.
    return strong;
  }

  explicit operator bool() const { return static_cast<bool>(proxy_); }
  // The shared proxy, for diagnostics and tests.
  const WeakReferent::Proxy* proxy() const { return proxy_.get(); }

 private:
  void Attach(T* object) {
    if (object == nullptr) return;
    SharedPtr<T> hold;
    if (object->reference_count() == 0) {
      WeakReferent::LogNotOwned();
      hold = SharedPtr<T>(object);
    }
    WeakReferent::Proxy* proxy = object->AcquireProxy();
    if (proxy == nullptr) {
      WeakReferent::LogNoProxy();
      return;
    }
    proxy_ = SharedPtr<WeakReferent::Proxy>(proxy);
    proxy->RemoveReference();  // The one AcquireProxy took.
  }

  SharedPtr<WeakReferent::Proxy> proxy_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_WEAK_REFERENT_H_
