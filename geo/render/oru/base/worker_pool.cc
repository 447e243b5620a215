/*
 * Each pool thread waits for one posted unit, takes a gate permit, calls the Worker and returns
 * the permit. The gate holds one permit per thread while running and none while suspended;
 * KillThreads wakes, joins and drains everything under the mutex.
 */
#include "geo/render/oru/base/worker_pool.h"

#include <atomic>
#include <exception>
#include <system_error>

#include "geo/render/oru/base/logging.h"
#include "platform/win32/synch.h"

namespace oru::base {

namespace {

std::atomic<bool> thread_starts_refused{false};

}  // namespace

void WorkerPool::SetThreadStartsRefusedForTesting(bool refused) {
  thread_starts_refused.store(refused);
}

WorkerPool::WorkerPool(Worker* worker)
    : worker_(ORU_CHECK_NOTNULL("'worker' Must be non NULL", worker)),
      threads_(ContainerAllocator<std::thread>(NonNullAllocator())),
      work_(0),
      gate_(0),
      thread_entry_([this] { ThreadLoop(); }) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    KillThreads();
  }
  thread_entry_ = nullptr;
}

void WorkerPool::ThreadLoop() {
  while (true) {
    if (stopping_.load()) {
      if (exit_.load()) return;
      SwitchToThread();
      continue;
    }
    // A failed wait is not looked at: DoWork copes with having no work.
    work_.Wait();
    gate_.Wait();
    worker_->DoWork();
    gate_.Post();
  }
}

bool WorkerPool::ResizeThreadPool(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shrinking stops every thread; the loop then starts `count` new ones.
  if (count < threads_.size()) KillThreads();
  while (threads_.size() < count) {
    try {
      if (thread_starts_refused.load()) {
        throw std::system_error(
            std::make_error_code(std::errc::resource_unavailable_try_again),
            "thread constructor failed");
      }
      threads_.emplace_back(thread_entry_);
    } catch (const std::exception& error) {
      // Names the failing thread: after two started, it reads "thread 3 of 20".
      ORU_LOG(ERROR) << "Could not start thread " << threads_.size() + 1
                     << " of " << count << " for " << worker_->GetName() << ": "
                     << error.what();
      return false;
    }
    if (!suspended_.load()) gate_.Post();
  }
  return true;
}

void WorkerPool::ResumeThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (suspended_.exchange(false)) {
    for (size_t i = 0; i < threads_.size(); ++i) gate_.Post();
  }
}

size_t WorkerPool::thread_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void WorkerPool::KillThreads() {
  exit_.exchange(true);
  stopping_.exchange(true);
  for (size_t i = 0; i < threads_.size(); ++i) {
    // Each post frees one blocked thread, which may call DoWork once with no unit before seeing
    // the flags.
    work_.Post();
    gate_.Post();
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopping_.exchange(false);
  exit_.exchange(false);
  // Drains the returned permits so restarted threads start from an empty gate.
  while (gate_.TryWait()) {
  }
}

}  // namespace oru::base
