// At-exit destruction of the oru layer's process-wide singletons.
//
// Each singleton registers a StaticDeleter for its instance with the
// process-wide StaticDeleterDeleter when it installs itself. At process exit
// the registry deletes them in reverse order of registration. The default
// log-entry writer (logging.h) is always registered first, so it is
// destroyed last and logging works while the other singletons go.
//
// A singleton's slot (the atomic pointer through which it is found) is
// cleared before its instance is deleted, so that a use after its
// destruction makes a new instance instead of touching a deleted one.
//
// Thread-safe: registration and destruction serialize on the registry's
// mutex; GetOrCreateSingleton installs by compare-and-swap.
#ifndef GEO_RENDER_ORU_BASE_STATIC_DELETER_H_
#define GEO_RENDER_ORU_BASE_STATIC_DELETER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/base/shareable.h"

namespace oru::base {

class StaticDeleterBase {
 public:
  explicit StaticDeleterBase(std::string name) : name_(std::move(name)) {}
  virtual ~StaticDeleterBase() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

template <typename T>
class StaticDeleter : public StaticDeleterBase {
 public:
  StaticDeleter(std::string name, T* instance, std::atomic<T*>* slot)
      : StaticDeleterBase(std::move(name)), instance_(instance), slot_(slot) {}
  ~StaticDeleter() override {
    if (slot_ != nullptr) {
      T* expected = instance_;
      slot_->compare_exchange_strong(expected, nullptr);
    }
    delete instance_;
  }

 private:
  T* instance_;
  std::atomic<T*>* slot_;
};

class StaticDeleterDeleter : public Shareable {
 public:
  // The registry, created on first use (with the default log-entry writer as
  // its first entry) and destroyed at process exit.
  static StaticDeleterDeleter* GetInstance();

  // Registers `instance` to be deleted at exit under `name`; `slot`, when
  // given, is cleared just before.
  template <typename T>
  void AddStaticDeleter(const std::string& name, T* instance,
                        std::atomic<T*>* slot = nullptr) {
    Add(std::make_unique<StaticDeleter<T>>(name, instance, slot));
  }

  // The registered names, in registration order.
  std::vector<std::string> GetNames() const;

  // Deletes the registered deleters from the last to the first.
  ~StaticDeleterDeleter() override;

 private:
  StaticDeleterDeleter() = default;
  void Add(std::unique_ptr<StaticDeleterBase> deleter);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<StaticDeleterBase>> deleters_
      ABSL_GUARDED_BY(mutex_);
};

// The instance in `slot`, made with `make()` and registered under `name` when
// there is none yet. Of threads racing to make it, one installs its instance
// and the others delete theirs.
template <typename T, typename Make>
T* GetOrCreateSingleton(std::atomic<T*>* slot, const char* name, Make make) {
  T* instance = slot->load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  T* fresh = make();
  T* expected = nullptr;
  if (slot->compare_exchange_strong(expected, fresh,
                                    std::memory_order_acq_rel)) {
    StaticDeleterDeleter::GetInstance()->AddStaticDeleter(name, fresh, slot);
    return fresh;
  }
  delete fresh;
  return expected;
}

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_STATIC_DELETER_H_
