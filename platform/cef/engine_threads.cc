#include "platform/cef/engine_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/win32/termination.h"

namespace platform_cef {
namespace {

using Clock = std::chrono::steady_clock;

// Bumped on every post and every finished task, so an idle check that reads
// it before and after looking at all queues knows nothing moved between.
std::atomic<std::uint64_t> g_activity{0};

class TaskQueue {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
  }

  bool Post(Task task, std::int64_t delay_ms) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return false;
      const Clock::time_point due =
          Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
      // Equal due times keep posting order: the multimap inserts after
      // equal keys.
      if (delay_ms > 0) {
        delayed_.emplace(due, std::move(task));
      } else {
        ready_.push_back(std::move(task));
      }
      g_activity.fetch_add(1);
    }
    cv_.notify_all();
    return true;
  }

  // Closes the queue and hands back what was queued.
  std::vector<Task> Close() {
    std::vector<Task> left;
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      stopping_ = true;
      for (auto& task : ready_) left.push_back(std::move(task));
      for (auto& [due, task] : delayed_) left.push_back(std::move(task));
      ready_.clear();
      delayed_.clear();
    }
    cv_.notify_all();
    return left;
  }

  void ResetStopping() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  // Takes the next due task, waiting until `deadline` (or stop) for one.
  bool Take(Task* task, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping_) return false;
      PromoteDue();
      if (!ready_.empty()) {
        *task = std::move(ready_.front());
        ready_.pop_front();
        running_ = true;
        return true;
      }
      Clock::time_point wake = deadline;
      if (!delayed_.empty() && delayed_.begin()->first < wake) {
        wake = delayed_.begin()->first;
      }
      if (Clock::now() >= deadline) return false;
      cv_.wait_until(lock, wake);
    }
  }

  void Finished() {
    {
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    g_activity.fetch_add(1);
  }

  bool Busy() {
    std::lock_guard lock(mutex_);
    PromoteDue();
    return running_ || !ready_.empty();
  }

  void Wake() { cv_.notify_all(); }

 private:
  void PromoteDue() {
    const Clock::time_point now = Clock::now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  bool stopping_ = false;
  bool running_ = false;
  std::deque<Task> ready_;
  std::multimap<Clock::time_point, Task> delayed_;
};

// Never destroyed: threads that outlive a context may still post.
std::array<TaskQueue, kCefThreadCount>& Queues() {
  static auto* queues = new std::array<TaskQueue, kCefThreadCount>();
  return *queues;
}

thread_local int t_thread_id = -1;
std::vector<std::thread>* g_threads = nullptr;  // TID_UI's own.
std::atomic<bool> g_quit{false};
std::atomic<bool> g_in_loop{false};

void RunOne(TaskQueue& queue, Task task) {
  {
    Task local = std::move(task);
    std::move(local)();
  }
  // The task (and what it holds) is gone before the queue reads as idle.
  queue.Finished();
}

void WorkerMain(CefThreadId id) {
  t_thread_id = id;
  TaskQueue& queue = Queues()[id];
  Task task;
  while (queue.Take(&task, Clock::time_point::max())) {
    RunOne(queue, std::move(task));
    task = nullptr;
  }
}

void DestroyUnrun(std::vector<Task> tasks) {
  // Destructors of what the tasks hold may post; the queues are closed.
  tasks.clear();
}

}  // namespace

void StartThreads() {
  t_thread_id = TID_UI;
  g_quit = false;
  for (TaskQueue& queue : Queues()) {
    queue.ResetStopping();
    queue.Open();
  }
  g_threads = new std::vector<std::thread>();
  for (int id = TID_UI + 1; id < kCefThreadCount; ++id) {
    g_threads->emplace_back(WorkerMain, static_cast<CefThreadId>(id));
  }
}

void StopThreads() {
  std::vector<std::vector<Task>> left;
  for (TaskQueue& queue : Queues()) left.push_back(queue.Close());
  if (g_threads != nullptr) {
    for (std::thread& thread : *g_threads) thread.join();
    delete g_threads;
    g_threads = nullptr;
  }
  for (auto& tasks : left) DestroyUnrun(std::move(tasks));
  t_thread_id = -1;
}

bool PostTask(CefThreadId thread_id, Task task, std::int64_t delay_ms) {
  if (thread_id < 0 || thread_id >= kCefThreadCount || !task) return false;
  return Queues()[thread_id].Post(std::move(task), delay_ms);
}

bool CurrentlyOn(CefThreadId thread_id) { return t_thread_id == thread_id; }

bool RunUntilIdle(absl::Duration timeout) {
  if (!CurrentlyOn(TID_UI)) {
    // A waiting loop may call this many times a millisecond: the misuse is
    // said once per process, and every call still fails.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      LOG(ERROR) << "RunUntilIdle called off the UI thread (said once)";
    }
    return false;
  }
  // On the steady clock: a wall clock set back must not stretch the wait.
  const Clock::time_point end =
      timeout >= absl::Hours(24)
          ? Clock::time_point::max()
          : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               absl::ToChronoNanoseconds(
                                   std::max(timeout, absl::ZeroDuration())));
  TaskQueue& ui = Queues()[TID_UI];
  for (;;) {
    const std::uint64_t before = g_activity.load();
    Task task;
    if (ui.Take(&task, Clock::now())) {
      RunOne(ui, std::move(task));
      // A queue that always has a task due (a page that floods) must not
      // hold the wait past its bound.
      if (Clock::now() >= end) return false;
      continue;
    }
    bool busy = false;
    for (TaskQueue& queue : Queues()) busy = busy || queue.Busy();
    if (!busy && g_activity.load() == before) return true;
    if (Clock::now() >= end) return false;
    // Wait briefly for UI work; other threads report through g_activity.
    if (ui.Take(&task, Clock::now() + std::chrono::milliseconds(1))) {
      RunOne(ui, std::move(task));
    }
  }
}

void RunMessageLoop(absl::AnyInvocable<void()> on_start,
                    absl::AnyInvocable<void()> on_signal) {
  if (!CurrentlyOn(TID_UI)) {
    LOG(ERROR) << "CefRunMessageLoop called off the UI thread";
    return;
  }
  // A program whose entry holds termination requests keeps the one that
  // came before the loop: it is the loop's first work. Otherwise they are
  // held for the loop only.
  const bool held_before = platform_win32::TerminationRequestsHeld();
  if (!held_before) platform_win32::HoldTerminationRequests();
  g_quit = false;
  g_in_loop = true;
  on_start();
  TaskQueue& ui = Queues()[TID_UI];
  while (!g_quit.load()) {
    if (platform_win32::TakeTerminationRequest()) {
      on_signal();
      if (g_quit.load()) break;
    }
    Task task;
    // A signal handler cannot wake a condition variable safely, so the
    // wait is bounded and the request polled.
    if (ui.Take(&task, Clock::now() + std::chrono::milliseconds(20))) {
      RunOne(ui, std::move(task));
    }
  }
  g_in_loop = false;
  if (!held_before) platform_win32::ReleaseTerminationRequests();
}

bool InMessageLoop() { return g_in_loop.load(); }

void QuitMessageLoop() {
  if (!CurrentlyOn(TID_UI)) {
    // From elsewhere the quit takes its place among the UI tasks, so a quit
    // posted before the loop starts still ends it.
    PostTask(TID_UI, [] { QuitMessageLoop(); });
    return;
  }
  if (!g_in_loop.load()) return;
  g_quit = true;
  Queues()[TID_UI].Wake();
}

}  // namespace platform_cef
