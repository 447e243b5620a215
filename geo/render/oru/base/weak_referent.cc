#include "geo/render/oru/base/weak_referent.h"

#include "geo/render/oru/base/logging.h"

namespace oru::base {

WeakReferent* WeakReferent::Proxy::AcquireReferent() {
  SpinLockHolder hold(&lock_);
  if (referent_ == nullptr) return nullptr;
  // A count already at 0 means the object is being destroyed.
  if (referent_->AddReference() == 0) {
    referent_->UndoAddReference();
    return nullptr;
  }
  return referent_;
}

void WeakReferent::Proxy::Detach() {
  SpinLockHolder hold(&lock_);
  referent_ = nullptr;
}

WeakReferent::~WeakReferent() {
  // Objects that end without their last reference going (members, objects
  // on the stack) must not leave the proxy pointing at them.
  DetachProxy();
}

void WeakReferent::OnLastReference() {
  DetachProxy();
  delete this;
}

void WeakReferent::DetachProxy() {
  Proxy* proxy = proxy_.exchange(nullptr);
  if (proxy == nullptr) return;
  proxy->Detach();
  proxy->RemoveReference();
}

WeakReferent::Proxy* WeakReferent::AcquireProxy() {
  Proxy* proxy = proxy_.load(std::memory_order_acquire);
  if (proxy == nullptr) {
    auto* fresh = new (NonNullAllocator()) Proxy(this);
    if (fresh == nullptr) return nullptr;
    fresh->AddReference();  // The referent's own.
    Proxy* expected = nullptr;
    if (proxy_.compare_exchange_strong(expected, fresh,
                                       std::memory_order_acq_rel)) {
      proxy = fresh;
    } else {
      fresh->RemoveReference();
      proxy = expected;
    }
  }
  proxy->AddReference();
  return proxy;
}

void WeakReferent::LogNotOwned() {
  ORU_LOG(ERROR)
      << "Input pointer was not owned by a ReferentPtr and will be deleted";
}

void WeakReferent::LogNoProxy() {
  ORU_LOG(ERROR) << "No memory for a weak-pointer proxy; the weak pointer is "
                    "empty";
}

}  // namespace oru::base
