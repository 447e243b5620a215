#include "geo/render/oru/base/worker_pool.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "geo/render/oru/base/testing_allocator.h"
#include "gtest/gtest.h"
#include "testing/test_waits.h"

namespace oru::base {
namespace {

using std::chrono::milliseconds;

// Waits for `done`; false when it never comes.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() +
                        ::orrendel::kestrune::testing::kHangTimeoutChrono;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Takes one unit of its own count per DoWork, as the network manager takes
// one queued request; a call that finds none is counted as idle.
class CountingWorker : public WorkerPool::Worker {
 public:
  // Makes `units` units available and posts the pool once for each.
  void Add(WorkerPool* pool, int units) {
    pending_ += units;
    for (int i = 0; i < units; ++i) pool->work_semaphore().Post();
  }

  void DoWork() override {
    int pending = pending_.load();
    while (pending > 0) {
      if (pending_.compare_exchange_weak(pending, pending - 1)) {
        ++done;
        return;
      }
    }
    ++idle;
  }
  const char* GetName() override { return "counting worker"; }

  std::atomic<int> done{0};
  std::atomic<int> idle{0};

 private:
  std::atomic<int> pending_{0};
};

// Counts the threads that start and end the loop.
class TracingPool : public WorkerPool {
 public:
  using WorkerPool::WorkerPool;
  // The threads run this object's ThreadLoop: they must be gone before this
  // part of the object is.
  ~TracingPool() override { ResizeThreadPool(0); }

  std::atomic<int> started{0};
  std::atomic<int> ended{0};

 protected:
  void ThreadLoop() override {
    ++started;
    WorkerPool::ThreadLoop();
    ++ended;
  }
};

TEST(WorkerPoolTest, WorkPostedWhileSuspendedWaitsAndRunsOnceAfterResuming) {
  CountingWorker worker;
  {
    WorkerPool pool(&worker);
    ASSERT_TRUE(pool.ResizeThreadPool(4));
    worker.Add(&pool, 10);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(worker.done, 0);
    EXPECT_EQ(worker.idle, 0);
    pool.ResumeThreads();
    ASSERT_TRUE(WaitFor([&] { return worker.done == 10; }));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(worker.done, 10);
    EXPECT_EQ(worker.idle, 0);
    pool.ResumeThreads();  // A running pool: nothing changes.
    worker.Add(&pool, 5);
    ASSERT_TRUE(WaitFor([&] { return worker.done == 15; }));
  }
  // Stopping wakes each thread once; it may call DoWork on no work.
  EXPECT_LE(worker.idle, 4);
}

TEST(WorkerPoolTest, ShrinkingRestartsEveryThread) {
  CountingWorker worker;
  TracingPool pool(&worker);
  ASSERT_TRUE(pool.ResizeThreadPool(20));
  pool.ResumeThreads();
  ASSERT_TRUE(WaitFor([&] { return pool.started == 20; }));
  ASSERT_TRUE(pool.ResizeThreadPool(10));
  EXPECT_EQ(pool.ended, 20);  // Joined before the call returned.
  EXPECT_EQ(pool.thread_count(), 10u);
  ASSERT_TRUE(WaitFor([&] { return pool.started == 30; }));
  worker.Add(&pool, 50);
  ASSERT_TRUE(WaitFor([&] { return worker.done == 50; }));
  // Growing adds threads beside the running ones.
  ASSERT_TRUE(pool.ResizeThreadPool(12));
  EXPECT_EQ(pool.ended, 20);
  EXPECT_EQ(pool.thread_count(), 12u);
}

TEST(WorkerPoolTest, ZeroThreadsThenTwenty) {
  CountingWorker worker;
  TracingPool pool(&worker);
  ASSERT_TRUE(pool.ResizeThreadPool(20));
  pool.ResumeThreads();
  ASSERT_TRUE(pool.ResizeThreadPool(0));
  EXPECT_EQ(pool.thread_count(), 0u);
  EXPECT_EQ(pool.ended, 20);
  worker.Add(&pool, 30);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(worker.done, 0);  // No thread to do it.
  ASSERT_TRUE(pool.ResizeThreadPool(20));
  EXPECT_EQ(pool.thread_count(), 20u);
  ASSERT_TRUE(WaitFor([&] { return worker.done == 30; }));
}

// Once armed, holds every caller in DoWork until `width` of them are inside
// at once.
class GatheringWorker : public WorkerPool::Worker {
 public:
  explicit GatheringWorker(int width) : width_(width) {}
  void Arm() { armed_ = true; }
  void DoWork() override {
    if (!armed_.load()) return;  // Wake-ups while the pool is being set up.
    ++inside_;
    const auto deadline = std::chrono::steady_clock::now() +
                          ::orrendel::kestrune::testing::kHangTimeoutChrono;
    while (inside_.load() < width_ && !gathered_.load()) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::yield();
    }
    gathered_ = true;
  }
  const char* GetName() override { return "gathering worker"; }
  bool gathered() const { return gathered_.load(); }

 private:
  const int width_;
  std::atomic<bool> armed_{false};
  std::atomic<int> inside_{0};
  std::atomic<bool> gathered_{false};
};

// A running pool's gate holds one unit per thread, however the threads came.
TEST(WorkerPoolTest, EveryThreadOfARunningPoolMayWorkAtOnce) {
  struct Case {
    const char* name;
    void (*start)(WorkerPool*);
  } cases[] = {
      {"resized, then resumed",
       [](WorkerPool* pool) {
         pool->ResizeThreadPool(20);
         pool->ResumeThreads();
       }},
      {"resumed, emptied, then resized",
       [](WorkerPool* pool) {
         pool->ResizeThreadPool(3);
         pool->ResumeThreads();
         pool->ResizeThreadPool(0);
         pool->ResizeThreadPool(20);
       }},
  };
  for (const Case& c : cases) {
    GatheringWorker worker(20);
    WorkerPool pool(&worker);
    c.start(&pool);
    worker.Arm();
    for (int i = 0; i < 20; ++i) pool.work_semaphore().Post();
    EXPECT_TRUE(WaitFor([&] { return worker.gathered(); })) << c.name;
  }
}

TEST(WorkerPoolTest, AThreadThatCannotStartIsReportedAndTheOthersStay) {
  // The pool's allocator gives the pool itself and two blocks of thread
  // storage, so the third thread finds no room.
  auto* testing = new TestingAllocator(/*budget=*/3);
  SharedPtr<Allocator> allocator(testing);
  CountingWorker worker;
  WorkerPool* pool = new (allocator) WorkerPool(&worker);
  ASSERT_NE(pool, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pool->ResizeThreadPool(20));
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("ERROR ["), std::string::npos) << text;
  EXPECT_NE(text.find("Could not start thread 3 of 20 for counting worker"),
            std::string::npos)
      << text;
  EXPECT_EQ(pool->thread_count(), 2u);
  pool->ResumeThreads();
  worker.Add(pool, 8);
  EXPECT_TRUE(WaitFor([&] { return worker.done == 8; }));
  delete pool;
  EXPECT_EQ(testing->live_blocks(), 0u);
}

TEST(WorkerPoolTest, ASystemThatRefusesThreadsIsReported) {
  // Every new thread asks for a stack no machine has.
  pthread_attr_t saved;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  pthread_attr_t huge;
  pthread_attr_init(&huge);
  pthread_attr_setstacksize(&huge, size_t{1} << 46);
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  CountingWorker worker;
  bool resized;
  std::string text;
  {
    WorkerPool pool(&worker);
    testing::internal::CaptureStderr();
    resized = pool.ResizeThreadPool(2);
    text = testing::internal::GetCapturedStderr();
    pthread_setattr_default_np(&saved);
  }
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&saved);
  if (resized) GTEST_SKIP() << "this system started a thread anyway";
  EXPECT_NE(text.find("Could not start thread 1 of 2 for counting worker: "),
            std::string::npos)
      << text;
}

TEST(WorkerPoolThreadsTest, EveryUnitIsDoneOnceWhileThePoolIsResized) {
  CountingWorker worker;
  WorkerPool pool(&worker);
  ASSERT_TRUE(pool.ResizeThreadPool(8));
  pool.ResumeThreads();
  constexpr int kProducers = 3;
  constexpr int kUnits = 3000;
  std::atomic<int> producing{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < kUnits; ++i) worker.Add(&pool, 1);
      --producing;
    });
  }
  const size_t sizes[] = {4, 8, 0, 2, 8, 1, 0, 6};
  for (int round = 0; producing > 0 || round < 8; ++round) {
    ASSERT_TRUE(pool.ResizeThreadPool(sizes[round % 8]));
  }
  for (auto& producer : producers) producer.join();
  ASSERT_TRUE(pool.ResizeThreadPool(8));
  ASSERT_TRUE(WaitFor([&] { return worker.done == kProducers * kUnits; }));
  std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(worker.done, kProducers * kUnits);
}

TEST(WorkerPoolThreadsTest, DestroyingAPoolWithWorkInFlightReturns) {
  class SlowWorker : public CountingWorker {
   public:
    void DoWork() override {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      CountingWorker::DoWork();
    }
  };
  SlowWorker worker;
  {
    WorkerPool pool(&worker);
    ASSERT_TRUE(pool.ResizeThreadPool(6));
    pool.ResumeThreads();
    worker.Add(&pool, 500);
    std::this_thread::sleep_for(milliseconds(5));
  }
  // Units not taken by then stay undone; none is done twice.
  EXPECT_LE(worker.done, 500);
}

}  // namespace
}  // namespace oru::base
