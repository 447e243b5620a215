// An oru Allocator for tests: C-heap blocks it remembers, so that a test can
// see which allocator an object was made and freed with, and a budget after
// which it hands out no more memory.
#ifndef GEO_RENDER_ORU_BASE_TESTING_ALLOCATOR_H_
#define GEO_RENDER_ORU_BASE_TESTING_ALLOCATOR_H_

#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

#include "geo/render/oru/base/allocation.h"

namespace oru::base {

class TestingAllocator : public Allocator {
 public:
  // Blocks after the first `budget` allocations are refused (null).
  explicit TestingAllocator(int budget = std::numeric_limits<int>::max())
      : budget_(budget) {}

  void* Allocate(size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (allocations_ >= budget_) return nullptr;
    ++allocations_;
    void* block = std::malloc(size == 0 ? 1 : size);
    live_.insert(block);
    return block;
  }
  void Deallocate(void* block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A block that is not ours would be freed on the wrong heap.
    if (live_.erase(block) != 1) std::abort();
    ++deallocations_;
    std::free(block);
  }

  bool Owns(const void* block) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(const_cast<void*>(block)) != 0;
  }
  size_t live_blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }
  int allocations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocations_;
  }
  int deallocations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deallocations_;
  }

 private:
  mutable std::mutex mutex_;
  const int budget_;
  int allocations_ = 0;
  int deallocations_ = 0;
  std::set<void*> live_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_TESTING_ALLOCATOR_H_
