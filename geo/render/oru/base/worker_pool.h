// oru::base::WorkerPool: a fixed set of threads that each take one unit of
// work at a time and hand it to a Worker.
//
// The owner posts work_semaphore() once per unit of work it makes
// available; there is no queue in the pool. A thread takes one unit, then
// waits at a gate for permission to run, calls Worker::DoWork, and gives the
// permission back. A new pool is suspended: its gate is shut, so units
// posted before ResumeThreads wait; resuming opens the gate for every
// thread. DoWork may also be called when no unit is left for it (after the
// threads were stopped and restarted), and must then return at once.
//
// Threads: ResizeThreadPool, ResumeThreads and destruction serialize on the
// pool's mutex and may be called from any thread but a pool thread. DoWork
// runs on up to all pool threads at once; the worker guards its own data.
// The mutex is held while threads are joined, never while DoWork runs
// otherwise.
#ifndef GEO_RENDER_ORU_BASE_WORKER_POOL_H_
#define GEO_RENDER_ORU_BASE_WORKER_POOL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/semaphore.h"

namespace oru::base {

class WorkerPool : public Allocatable {
 public:
  class Worker {
   public:
    // Does at most one unit of work.
    virtual void DoWork() = 0;
    virtual const char* GetName() = 0;
    virtual ~Worker() = default;
  };

  // `worker` is not owned and must outlive the pool; null is a fatal error.
  explicit WorkerPool(Worker* worker);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins every thread.
  ~WorkerPool() override;

  // Sets the number of threads. Shrinking stops every thread and starts
  // `count` new ones; growing adds threads beside the running ones. False,
  // with an ERROR logged, when a thread could not be started; the threads
  // started before it stay.
  bool ResizeThreadPool(size_t count);
  // Lets a suspended pool run; does nothing on a running pool.
  void ResumeThreads();

  // Test seam: while set, every thread start fails as when the system has no
  // thread to give, in every pool of the process.
  static void SetThreadStartsRefusedForTesting(bool refused);

  // Posted once per unit of work by the owner.
  Semaphore& work_semaphore() { return work_; }
  size_t thread_count() const;

 protected:
  // The body of every pool thread.
  virtual void ThreadLoop();

 private:
  // Stops and joins every thread; the caller holds the mutex.
  void KillThreads() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  Worker* worker_;
  std::vector<std::thread, ContainerAllocator<std::thread>> threads_
      ABSL_GUARDED_BY(mutex_);
  Semaphore work_;
  Semaphore gate_;
  std::atomic<bool> suspended_{true};
  std::atomic<bool> exit_{false};
  std::atomic<bool> stopping_{false};
  std::function<void()> thread_entry_;
  mutable std::mutex mutex_;
};

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_WORKER_POOL_H_
