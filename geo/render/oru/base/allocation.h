// Allocators and allocator-remembering objects of the oru base layer.
//
// oru::base::Allocator hands out raw blocks; the process-wide
// AllocationManager owns one C-heap allocator under three lifetimes (0, 1,
// 2; the default is 1). oru::base::Allocatable objects remember the
// allocator they were allocated with and return their block to it when
// deleted:
//
//   SharedPtr<Allocator> allocator = AllocationManager::GetInstance()
//       ->LifetimeAllocator(2);
//   Thing* thing = new (allocator) Thing(...);  // Thing : Allocatable
//   delete thing;                                // back to `allocator`
//
// How it works: operator new records {block, block end, allocator} in a
// per-thread list; the Allocatable constructor takes the record whose block
// holds the object; the destructor records {block, allocator} for the
// operator delete that follows on the same thread. An Allocatable that was
// not made by operator new (on the stack, a member, an element placed by a
// container) takes the thread's construction allocator, null unless a
// ContainerAllocator is constructing it.
//
// Per-thread records need no lock; allocators are reference-counted and
// thread-safe. The per-thread records are released when their thread ends.
#ifndef GEO_RENDER_ORU_BASE_ALLOCATION_H_
#define GEO_RENDER_ORU_BASE_ALLOCATION_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "geo/render/oru/base/shareable.h"

namespace oru::base {

class Allocator;

// Told of every block an allocator hands out and takes back, when one is
// set on the allocator. Calls come from whichever thread allocates or frees.
class AllocationTracker : public Shareable {
 public:
  virtual void OnAllocate(Allocator* allocator, size_t size, void* block) = 0;
  virtual void OnDeallocate(Allocator* allocator, void* block) = 0;
};

class Allocator : public Shareable {
 public:
  // The AllocationManager's allocator for `lifetime` (0 to 2; any other
  // value gives the default lifetime's).
  virtual SharedPtr<Allocator>& LifetimeAllocator(int32_t lifetime);
  // A block of `size` bytes, or null.
  virtual void* Allocate(size_t size) = 0;
  virtual void Deallocate(void* block) = 0;

  // Allocate, then the tracker (told only of blocks actually handed out).
  void* AllocateBlock(size_t size);
  // The tracker, then Deallocate.
  void FreeBlock(void* block);

  // None in the shipped program; set before the allocator is shared.
  void set_tracker(SharedPtr<AllocationTracker> tracker) {
    tracker_ = std::move(tracker);
  }

 private:
  SharedPtr<AllocationTracker> tracker_;
};

class AllocationManager {
 public:
  class MallocAllocator : public Allocator {
   public:
    void* Allocate(size_t size) override;
    void Deallocate(void* block) override;
  };

  static constexpr int32_t kLifetimeCount = 3;

  // The process-wide manager, created on first use, deleted at exit (its
  // allocators live on while objects hold them).
  static AllocationManager* GetInstance();

  AllocationManager();
  AllocationManager(const AllocationManager&) = delete;
  AllocationManager& operator=(const AllocationManager&) = delete;

  // The allocator of `lifetime` (0 to 2; other values give the default's).
  SharedPtr<Allocator>& LifetimeAllocator(int32_t lifetime);
  SharedPtr<Allocator>& DefaultLifetimeAllocator() {
    return LifetimeAllocator(default_lifetime_);
  }
  SharedPtr<Allocator>& default_allocator() { return default_allocator_; }
  int32_t default_lifetime() const { return default_lifetime_; }

 private:
  int32_t default_lifetime_ = 1;
  SharedPtr<Allocator> lifetimes_[kLifetimeCount];
  SharedPtr<Allocator> default_allocator_;
};

class Allocatable {
 public:
  // One per thread: what operator new, the constructor, the destructor and
  // operator delete pass to each other.
  struct Helper {
    struct Allocation {
      const char* start;
      const char* end;
      Allocator* allocator;
    };
    struct Deallocation {
      void* block;
      SharedPtr<Allocator> allocator;
    };
    std::vector<Allocation> allocations;
    std::vector<Deallocation> deallocations;
    Allocator* construction_allocator = nullptr;
  };

  Allocatable();
  // A copy is a new object: it finds its own allocator.
  Allocatable(const Allocatable&);
  Allocatable& operator=(const Allocatable&) { return *this; }
  virtual ~Allocatable();

  // A block from `allocator` (empty: the default lifetime's allocator),
  // recorded for the constructor that follows. Null when the allocator has
  // no memory; nothing is recorded then, and (these being noexcept) the
  // new-expression yields null without running a constructor.
  static void* operator new(size_t size,
                            const SharedPtr<Allocator>& allocator) noexcept;
  static void* operator new(size_t size) noexcept;
  // Frees a block made by operator new through the allocator the object
  // recorded. Any other pointer is left alone (and logged as an error).
  static void operator delete(void* pointer);
  static void operator delete(void* pointer, const SharedPtr<Allocator>&);
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;

  // The allocator that Allocatables constructed on this thread outside an
  // operator new take (null: none). ContainerAllocator sets it.
  static void SetConstructionAllocator(Allocator* allocator);
  static Allocator* GetConstructionAllocator();

  // How many threads hold a helper now; a thread's goes when it ends. For
  // diagnostics and tests.
  static size_t ThreadHelperCount();

  // The allocator this object was made with, possibly empty.
  const SharedPtr<Allocator>& allocator() const { return allocator_; }
  // The allocator, else the default lifetime's.
  SharedPtr<Allocator> NonNullAllocator() const;
  // The start of the block the object lives in; null when it was not made by
  // operator new.
  void* memory() const { return memory_; }

 private:
  SharedPtr<Allocator> allocator_;
  void* memory_ = nullptr;
};

// An allocator for standard containers whose storage comes from an oru
// Allocator. Elements are constructed with that allocator as the thread's
// construction allocator, so Allocatable elements take it.
template <typename T>
class ContainerAllocator {
 public:
  using value_type = T;

  explicit ContainerAllocator(SharedPtr<Allocator> allocator)
      : allocator_(std::move(allocator)) {}
  template <typename U>
  ContainerAllocator(const ContainerAllocator<U>& other)
      : allocator_(other.allocator()) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = allocator_->AllocateBlock(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t) { allocator_->FreeBlock(p); }

  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    Allocator* previous = Allocatable::GetConstructionAllocator();
    Allocatable::SetConstructionAllocator(allocator_.get());
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    Allocatable::SetConstructionAllocator(previous);
  }

  const SharedPtr<Allocator>& allocator() const { return allocator_; }

  template <typename U>
  bool operator==(const ContainerAllocator<U>& other) const {
    return allocator_.get() == other.allocator().get();
  }
  template <typename U>
  bool operator!=(const ContainerAllocator<U>& other) const {
    return !(*this == other);
  }

 private:
  SharedPtr<Allocator> allocator_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_ALLOCATION_H_
