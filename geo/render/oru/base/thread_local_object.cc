#include "geo/render/oru/base/thread_local_object.h"

#include <algorithm>
#include <utility>

#include "geo/render/oru/base/thread_local_storage.h"

namespace oru::base::internal {

namespace {

// Set when the calling thread's ThreadExitList is destroyed; trivially
// destructible, so it can still be read after that.
thread_local bool thread_exiting = false;

// The instances the calling thread made, released when the thread ends.
class ThreadExitList {
 public:
  ~ThreadExitList() {
    thread_exiting = true;
    for (auto& [core, instance] : entries_) {
      if (auto live = core.lock()) live->Release(instance);
    }
  }

  void Add(std::weak_ptr<ThreadLocalCore> core, void* instance) {
    if (!thread_exiting) entries_.emplace_back(std::move(core), instance);
  }

  // The instance of `core` recorded for this thread, or null.
  void* Find(const ThreadLocalCore* core) const {
    if (thread_exiting) return nullptr;
    for (const auto& [owner, instance] : entries_) {
      auto live = owner.lock();
      if (live.get() == core) return instance;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::weak_ptr<ThreadLocalCore>, void*>> entries_;
};

thread_local ThreadExitList exit_list;

}  // namespace

ThreadLocalCore::ThreadLocalCore(Create create, Destroy destroy)
    : create_(create), destroy_(destroy) {
  key_ = CreateThreadLocalStorageKey();
}

void* ThreadLocalCore::Get() {
  int32_t key;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    key = key_;
  }
  void* instance = GetThreadLocalStorage(key);
  if (instance != nullptr) return instance;
  if (key == kInvalidThreadLocalStorageKey) {
    // No key could be made: find the thread's instance the slow way rather
    // than making a new one on every call.
    instance = exit_list.Find(this);
    if (instance != nullptr) return instance;
  }
  instance = create_();
  SetThreadLocalStorage(key, instance);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.push_back(instance);
  }
  exit_list.Add(weak_from_this(), instance);
  return instance;
}

void ThreadLocalCore::Release(void* instance) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find(instances_.begin(), instances_.end(), instance);
    if (found == instances_.end()) return;
    instances_.erase(found);
    // Destructors that run later on this thread must not find it. Under the
    // mutex, so that the key cannot be deleted in between.
    SetThreadLocalStorage(key_, nullptr);
  }
  destroy_(instance);
}

void ThreadLocalCore::DestroyAll() {
  std::vector<void*> instances;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    instances.swap(instances_);
    DeleteThreadLocalStorageKey(key_);
    key_ = kInvalidThreadLocalStorageKey;
  }
  for (void* instance : instances) destroy_(instance);
}

size_t ThreadLocalCore::instance_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return instances_.size();
}

}  // namespace oru::base::internal
