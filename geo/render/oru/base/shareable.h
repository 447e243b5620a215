// Reference counting of the oru base layer.
//
// oru::base::Shareable is an object with an atomic reference count, 0 when
// built. oru::base::SharedPtr<T> holds one reference: taking it increments
// the count, dropping it decrements it and, when that brings the count to 0,
// calls Shareable::OnLastReference on the dropping thread (by default the
// object deletes itself).
//
// A SharedPtr keeps two pointers, the object as T and its Shareable part, so
// that it can point at an interface that is not itself Shareable (a
// SharedPtr<Interface> converted from a SharedPtr<Impl>).
//
// Counts change only with atomic operations: any thread may copy or drop
// SharedPtrs to one object. A single SharedPtr object is not synchronized.
#ifndef GEO_RENDER_ORU_BASE_SHAREABLE_H_
#define GEO_RENDER_ORU_BASE_SHAREABLE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace oru::base {

class Shareable {
 public:
  Shareable() = default;
  // A copy is a new object with no references of its own.
  Shareable(const Shareable&) {}
  Shareable& operator=(const Shareable&) { return *this; }
  virtual ~Shareable() = default;

  // Called when the last reference is dropped. Deletes the object.
  virtual void OnLastReference() { delete this; }

  // Takes one reference; returns the count before.
  int32_t AddReference() const { return count_.fetch_add(1); }
  // Drops one reference, calling OnLastReference when it was the last.
  void RemoveReference() const {
    if (count_.fetch_sub(1) == 1)
      const_cast<Shareable*>(this)->OnLastReference();
  }
  int32_t reference_count() const { return count_.load(); }

 protected:
  // Drops one reference without ever calling OnLastReference; for undoing a
  // probing AddReference.
  void UndoAddReference() const { count_.fetch_sub(1); }

 private:
  mutable std::atomic<int32_t> count_{0};
};

template <typename T>
class SharedPtr {
 public:
  SharedPtr() = default;
  SharedPtr(std::nullptr_t) {}
  // Takes a reference to `object` (which may be null).
  explicit SharedPtr(T* object)
      : object_(object), shareable_(ShareablePart(object)) {
    if (shareable_ != nullptr) shareable_->AddReference();
  }
  SharedPtr(const SharedPtr& other)
      : object_(other.object_), shareable_(other.shareable_) {
    if (shareable_ != nullptr) shareable_->AddReference();
  }
  SharedPtr(SharedPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        shareable_(std::exchange(other.shareable_, nullptr)) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedPtr(const SharedPtr<U>& other)
      : object_(other.object_), shareable_(other.shareable_) {
    if (shareable_ != nullptr) shareable_->AddReference();
  }
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedPtr(SharedPtr<U>&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        shareable_(std::exchange(other.shareable_, nullptr)) {}
  ~SharedPtr() { reset(); }

  SharedPtr& operator=(const SharedPtr& other) {
    // Holding the same object already changes nothing.
    if (other.shareable_ == shareable_) {
      object_ = other.object_;
      return *this;
    }
    SharedPtr copy(other);
    swap(copy);
    return *this;
  }
  SharedPtr& operator=(SharedPtr&& other) noexcept {
    SharedPtr moved(std::move(other));
    swap(moved);
    return *this;
  }
  // Takes a reference to `object`; assigning the object already held changes
  // nothing.
  SharedPtr& operator=(T* object) {
    if (object == object_) return *this;
    SharedPtr taken(object);
    swap(taken);
    return *this;
  }

  void reset() {
    const Shareable* shareable = std::exchange(shareable_, nullptr);
    object_ = nullptr;
    if (shareable != nullptr) shareable->RemoveReference();
  }
  void swap(SharedPtr& other) noexcept {
    std::swap(object_, other.object_);
    std::swap(shareable_, other.shareable_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  const Shareable* shareable() const { return shareable_; }

  friend bool operator==(const SharedPtr& a, const SharedPtr& b) {
    return a.object_ == b.object_;
  }
  friend bool operator!=(const SharedPtr& a, const SharedPtr& b) {
    return a.object_ != b.object_;
  }
  friend bool operator==(const SharedPtr& a, std::nullptr_t) {
    return a.object_ == nullptr;
  }
  friend bool operator!=(const SharedPtr& a, std::nullptr_t) {
    return a.object_ != nullptr;
  }

 private:
  template <typename U>
  friend class SharedPtr;

  static const Shareable* ShareablePart(T* object) {
    if (object == nullptr) return nullptr;
    return static_cast<const Shareable*>(object);
  }

  T* object_ = nullptr;
  const Shareable* shareable_ = nullptr;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_SHAREABLE_H_
