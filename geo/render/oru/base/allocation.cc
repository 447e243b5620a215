/*
 * Implements the allocator plumbing: a process-wide manager whose lifetime slots all share one
 * malloc-backed allocator, block helpers that tell an optional tracker, and the Allocatable
 * hand-off. Allocatable::operator new takes a block and pushes an allocation record into the
 * calling thread's Helper. The Allocatable constructor then claims the record whose byte range
 * contains it. The destructor pushes a deallocation record that operator delete consumes to free
 * through the same allocator. These steps must run on one thread in that order, since the records
 * live in per-thread lists reached through ThreadHelper.
 */
#include "geo/render/oru/base/allocation.h"

#include <atomic>
#include <cstdlib>

#include "geo/render/oru/base/logging.h"
#include "geo/render/oru/base/static_deleter.h"
#include "geo/render/oru/base/thread_local_object.h"

namespace oru::base {

namespace {

// Null until GetOrCreateSingleton fills it on first use; the instance is made by the lambda passed
// at each call site.
std::atomic<AllocationManager*> manager{nullptr};
// Read with acquire order in ThreadHelper and ThreadHelperCount, so the GetOrCreateSingleton call
// can be skipped once the object is set.
std::atomic<ThreadLocalObject<Allocatable::Helper>*> helpers{nullptr};

// Returns the calling thread's Helper, creating the shared ThreadLocalObject on the first call
// from any thread.
Allocatable::Helper* ThreadHelper() {
  ThreadLocalObject<Allocatable::Helper>* object =
      helpers.load(std::memory_order_acquire);
  if (object == nullptr) {
    // The manager registers first, so that at exit the helpers (which may
    // hold its allocators) go before it.
    AllocationManager::GetInstance();
    object = GetOrCreateSingleton<ThreadLocalObject<Allocatable::Helper>>(
        &helpers, "ThreadLocalObject<Helper>*",
        [] { return new ThreadLocalObject<Allocatable::Helper>; });
  }
  return object->Get();
}

}  // namespace

SharedPtr<Allocator>& Allocator::LifetimeAllocator(int32_t lifetime) {
  return AllocationManager::GetInstance()->LifetimeAllocator(lifetime);
}

void* Allocator::AllocateBlock(size_t size) {
  void* block = Allocate(size);
  if (block != nullptr && tracker_) tracker_->OnAllocate(this, size, block);
  return block;
}

void Allocator::FreeBlock(void* block) {
  if (tracker_) tracker_->OnDeallocate(this, block);
  Deallocate(block);
}

void* AllocationManager::MallocAllocator::Allocate(size_t size) {
  return std::malloc(size);
}

void AllocationManager::MallocAllocator::Deallocate(void* block) {
  std::free(block);
}

AllocationManager* AllocationManager::GetInstance() {
  return GetOrCreateSingleton<AllocationManager>(
      &manager, "AllocationManager*", [] { return new AllocationManager; });
}

// Every lifetime slot and default_allocator_ point at the same MallocAllocator, so any lifetime
// asked of the manager yields that one allocator.
AllocationManager::AllocationManager() {
  SharedPtr<Allocator> heap(new MallocAllocator);
  for (SharedPtr<Allocator>& lifetime : lifetimes_) lifetime = heap;
  default_allocator_ = heap;
}

SharedPtr<Allocator>& AllocationManager::LifetimeAllocator(int32_t lifetime) {
  // Out-of-range values fall back to the default: with default_lifetime_ at 1, both
  // LifetimeAllocator(-1) and LifetimeAllocator(3) return lifetimes_[1].
  if (lifetime < 0 || lifetime >= kLifetimeCount) lifetime = default_lifetime_;
  return lifetimes_[lifetime];
}

Allocatable::Allocatable() {
  Helper* helper = ThreadHelper();
  const char* self = reinterpret_cast<const char*>(this);
  auto& records = helper->allocations;
  // Linear search for the record whose [start, end) contains this object; a base part that sits
  // deeper in the block, after another base, still matches because only containment is tested.
  for (auto record = records.begin(); record != records.end(); ++record) {
    if (record->start <= self && self < record->end) {
      // The record holds a raw pointer; wrapping it in a SharedPtr takes the reference that keeps
      // the allocator alive for this object's life.
      allocator_ = SharedPtr<Allocator>(record->allocator);
      memory_ = const_cast<char*>(record->start);
      // Erasing the record means a member Allocatable built later inside the same block finds none
      // and takes the construction allocator instead.
      records.erase(record);
      return;
    }
  }
  // Reached for stack objects, members and container elements: memory_ stays null and allocator_
  // is the thread's construction allocator, which may be null.
  allocator_ = SharedPtr<Allocator>(helper->construction_allocator);
}

// Delegating makes the copy look up its own record or construction allocator rather than taking
// the source's allocator and block.
Allocatable::Allocatable(const Allocatable&) : Allocatable() {}

Allocatable::~Allocatable() {
  if (memory_ != nullptr) {
    // Only objects that own a block leave a record; the SharedPtr copy keeps the allocator alive
    // after allocator_ is reset, until operator delete frees the block.
    ThreadHelper()->deallocations.push_back({memory_, allocator_});
  }
  allocator_.reset();
}

void* Allocatable::operator new(
    size_t size, const SharedPtr<Allocator>& allocator) noexcept {
  // An empty argument picks whatever allocator the default lifetime maps to at the time of the
  // call.
  SharedPtr<Allocator> chosen =
      allocator ? allocator
                : AllocationManager::GetInstance()->DefaultLifetimeAllocator();
  void* block = chosen->AllocateBlock(size);
  if (block == nullptr) return nullptr;
  const char* start = static_cast<const char*>(block);
  try {
    // The end is start + size, so the constructor's containment test covers every byte of the
    // requested object, including base parts not at the start.
    ThreadHelper()->allocations.push_back({start, start + size, chosen.get()});
  } catch (const std::bad_alloc&) {
    // Without its record the object could not find its allocator.
    chosen->FreeBlock(block);
    return nullptr;
  }
  return block;
}

// Forwards an empty SharedPtr, which selects the default lifetime's allocator.
void* Allocatable::operator new(size_t size) noexcept {
  return operator new(size, SharedPtr<Allocator>());
}

void Allocatable::operator delete(void* pointer) {
  if (pointer == nullptr) return;
  // Searches the calling thread's deallocation records, so the destructor and operator delete must
  // run on the same thread.
  auto& records = ThreadHelper()->deallocations;
  for (auto record = records.begin(); record != records.end(); ++record) {
    if (record->block == pointer) {
      SharedPtr<Allocator> allocator = std::move(record->allocator);
      records.erase(record);
      if (allocator) {
        allocator->FreeBlock(pointer);
      } else {
        AllocationManager::GetInstance()->DefaultLifetimeAllocator()->FreeBlock(
            pointer);
      }
      return;
    }
  }
  // Freeing with a guessed allocator could corrupt another heap; the block
  // is leaked instead.
  ORU_LOG(ERROR) << "Deleting an object that was not allocated by "
                    "Allocatable::operator new; its memory is not freed";
}

void Allocatable::operator delete(void* pointer, const SharedPtr<Allocator>&) {
  // Only reached when a constructor fails after operator new. Before the
  // Allocatable part was built the allocation record is still there; after,
  // its destructor left a deallocation record.
  if (pointer == nullptr) return;
  auto& records = ThreadHelper()->allocations;
  for (auto record = records.begin(); record != records.end(); ++record) {
    // Equality rather than containment: the record was made for exactly this block start.
    if (record->start == pointer) {
      Allocator* allocator = record->allocator;
      records.erase(record);
      allocator->FreeBlock(pointer);
      return;
    }
  }
  // No allocation record means the Allocatable part was built and destroyed, so its deallocation
  // record is consumed through the ordinary path.
  operator delete(pointer);
}

void Allocatable::SetConstructionAllocator(Allocator* allocator) {
  // Affects only the calling thread, so ContainerAllocator's save-and-restore around construction
  // does not disturb other threads.
  ThreadHelper()->construction_allocator = allocator;
}

Allocator* Allocatable::GetConstructionAllocator() {
  return ThreadHelper()->construction_allocator;
}

size_t Allocatable::ThreadHelperCount() {
  ThreadLocalObject<Helper>* object = helpers.load(std::memory_order_acquire);
  // Zero before any thread has asked for a helper; otherwise the count of live per-thread
  // instances.
  return object == nullptr ? 0 : object->instance_count();
}

SharedPtr<Allocator> Allocatable::NonNullAllocator() const {
  if (allocator_) return allocator_;
  return AllocationManager::GetInstance()->DefaultLifetimeAllocator();
}

}  // namespace oru::base
