// CEF's reference counting: objects shared with the engine derive from
// CefBaseRefCounted and are held through CefRefPtr. Counts are atomic, so
// references may be taken and dropped on any thread; the object is deleted
// by the thread that drops the last one.
//
//   class Handler : public CefBaseRefCounted {
//     IMPLEMENT_REFCOUNTING(Handler);
//   };
//   CefRefPtr<Handler> handler = new Handler();
#ifndef PLATFORM_CEF_CEF_BASE_H_
#define PLATFORM_CEF_CEF_BASE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // True when this call released the last reference (the object is gone).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted() = default;
};

// The atomic count behind IMPLEMENT_REFCOUNTING; starts at 0.
class CefRefCount {
 public:
  CefRefCount() = default;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;

  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the count reached 0.
  bool Release() const {
    return count_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const {
    return count_.load(std::memory_order_acquire) >= 1;
  }

 private:
  mutable std::atomic<std::int32_t> count_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                             \
 public:                                                             \
  void AddRef() const override { ref_count_.AddRef(); }              \
  bool Release() const override {                                    \
    if (ref_count_.Release()) {                                      \
      delete static_cast<const ClassName*>(this);                    \
      return true;                                                   \
    }                                                                \
    return false;                                                    \
  }                                                                  \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); } \
  bool HasAtLeastOneRef() const override {                           \
    return ref_count_.HasAtLeastOneRef();                            \
  }                                                                  \
                                                                     \
 private:                                                            \
  CefRefCount ref_count_

// A counted reference to a T (anything with AddRef and Release).
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  CefRefPtr(CefRefPtr&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  template <class U>
  CefRefPtr(CefRefPtr<U>&& other) noexcept : ptr_(other.release()) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  CefRefPtr& operator=(CefRefPtr other) noexcept {
    swap(other);
    return *this;
  }
  CefRefPtr& operator=(T* p) { return *this = CefRefPtr(p); }
  CefRefPtr& operator=(std::nullptr_t) { return *this = CefRefPtr(); }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up the reference without releasing it.
  T* release() { return std::exchange(ptr_, nullptr); }
  void swap(CefRefPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  template <class U>
  bool operator==(const CefRefPtr<U>& other) const {
    return ptr_ == other.get();
  }
  bool operator==(const T* p) const { return ptr_ == p; }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

#endif  // PLATFORM_CEF_CEF_BASE_H_
