#include "geo/render/oru/base/static_deleter.h"

#include "geo/render/oru/base/logging.h"

namespace oru::base {

namespace {
std::atomic<StaticDeleterDeleter*> registry{nullptr};
}  // namespace

StaticDeleterDeleter* StaticDeleterDeleter::GetInstance() {
  StaticDeleterDeleter* installed = registry.load(std::memory_order_acquire);
  if (installed != nullptr) return installed;
  auto* fresh = new StaticDeleterDeleter;
  // Making the writer registers it through this function, which installs a
  // registry first; the writer is therefore the first entry of whichever
  // registry wins.
  GetDefaultLogEntryWriter();
  StaticDeleterDeleter* expected = nullptr;
  if (registry.compare_exchange_strong(expected, fresh,
                                       std::memory_order_acq_rel)) {
    // The only owner; its destruction at exit runs the deleters.
    static SharedPtr<StaticDeleterDeleter> at_exit_owner(fresh);
    return fresh;
  }
  delete fresh;
  return expected;
}

void StaticDeleterDeleter::Add(std::unique_ptr<StaticDeleterBase> deleter) {
  std::lock_guard<std::mutex> lock(mutex_);
  deleters_.push_back(std::move(deleter));
}

std::vector<std::string> StaticDeleterDeleter::GetNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& deleter : deleters_) names.push_back(deleter->name());
  return names;
}

StaticDeleterDeleter::~StaticDeleterDeleter() {
  // A deleter may register another singleton while it runs (it finds this
  // registry still installed); the vector is re-read after each one.
  while (true) {
    std::unique_ptr<StaticDeleterBase> last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (deleters_.empty()) break;
      last = std::move(deleters_.back());
      deleters_.pop_back();
    }
    last.reset();
  }
  StaticDeleterDeleter* self = this;
  registry.compare_exchange_strong(self, nullptr);
}

}  // namespace oru::base
