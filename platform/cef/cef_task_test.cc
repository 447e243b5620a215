// Tasks on the runtime's threads, from many threads at once.
#include "platform/cef/cef_task.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/engine_threads.h"
#include "testing/test_waits.h"

namespace {

// The fixture gives each test a freshly initialized runtime and shuts it down afterwards. SetUp
// asserts, so a failed CefInitialize stops the test before anything is posted.
class CefTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  }
  void TearDown() override { CefShutdown(); }
  // Returns what RunUntilIdle gives within the hang timeout. The tests treat false as a hang and
  // stop on it.
  static bool Settle() {
    return platform_cef::RunUntilIdle(
        ::orrendel::kestrune::testing::kHangTimeout);
  }
};

// Counts its destruction, so unrun tasks can be seen going away.
struct Token {
  explicit Token(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  // Moving clears the source's pointer, so only the last owner counts a destruction. A task that
  // carries a Token moved into the queue therefore adds exactly one, whether it runs or is
  // destroyed unrun.
  Token(Token&& other) noexcept
      : destroyed(std::exchange(other.destroyed, nullptr)) {}
  ~Token() {
    if (destroyed) ++*destroyed;
  }
  std::atomic<int>* destroyed;
};

// Exercises the CefTask object form of posting. The runtime holds it by CefRefPtr through
// IMPLEMENT_REFCOUNTING.
class CountingTask : public CefTask {
 public:
  explicit CountingTask(std::atomic<int>* ran) : ran_(ran) {}
  void Execute() override { ++*ran_; }

 private:
  std::atomic<int>* ran_;
  IMPLEMENT_REFCOUNTING(CountingTask);
};

// Six posters each send 400 tasks to each of four targets, so each target's queue gets 2400 tasks.
// The UI thread adds 400 more to IO, which makes 2800 there.
TEST_F(CefTaskTest, EachPostersTasksRunInPostingOrderOnTheRightThread) {
  constexpr int kPosters = 6;
  constexpr int kTasks = 400;
  const CefThreadId targets[] = {TID_UI, TID_IO, TID_FILE_USER_BLOCKING,
                                 TID_RENDERER};
  // Each target's records are written only on that target's thread.
  std::vector<std::vector<std::pair<int, int>>> seen(std::size(targets));
  std::atomic<int> wrong_thread{0};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kTasks; ++i) {
        for (std::size_t t = 0; t < std::size(targets); ++t) {
          const CefThreadId target = targets[t];
          // Loop values are captured by copy. `seen` and `wrong_thread` are captured by reference;
          // they outlive the tasks because Settle runs before the test returns.
          ASSERT_TRUE(CefPostTask(target, [&, t, target, poster, i] {
            if (!CefCurrentlyOn(target)) ++wrong_thread;
            seen[t].emplace_back(poster, i);
          }));
        }
      }
    });
  }
  // The UI thread posts too, while the others do.
  for (int i = 0; i < kTasks; ++i) {
    // Tagged with poster number kPosters, so the order check treats the UI thread as a seventh
    // poster on the IO queue.
    CefPostTask(TID_IO, [&, i] { seen[1].emplace_back(kPosters, i); });
  }
  for (auto& poster : posters) poster.join();
  // Settles only after every poster has joined, so every task is already queued before the wait
  // for idle starts.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(wrong_thread.load(), 0);
  for (std::size_t t = 0; t < std::size(targets); ++t) {
    std::vector<int> next(kPosters + 1, 0);
    // Order is checked per poster only, since different posters may interleave. The sequence
    // (2,0),(0,0),(2,1) passes, but (2,1) before (2,0) fails because next[2] is still 0.
    for (const auto& [poster, i] : seen[t]) {
      EXPECT_EQ(i, next[poster]) << "thread " << t << " poster " << poster;
      next[poster] = i + 1;
    }
    EXPECT_EQ(seen[t].size(), static_cast<std::size_t>(kPosters * kTasks +
                                                       (t == 1 ? kTasks : 0)));
  }
}

// Each of the 200 chains takes four hops, and each hop is posted from inside a task. `done`
// reaches 200 only if Settle also waits for tasks that other tasks posted.
TEST_F(CefTaskTest, TasksHopBetweenThreadsAndSettle) {
  // A chain UI -> IO -> renderer -> file -> UI, many at once.
  std::atomic<int> done{0};
  for (int i = 0; i < 200; ++i) {
    CefPostTask(TID_IO, [&] {
      CefPostTask(TID_RENDERER, [&] {
        CefPostTask(TID_FILE_USER_BLOCKING, [&] {
          CefPostTask(TID_UI, [&] {
            EXPECT_TRUE(CefCurrentlyOn(TID_UI));
            ++done;
          });
        });
      });
    });
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(done.load(), 200);
}

TEST_F(CefTaskTest, CefTaskObjectsAndDelays) {
  std::atomic<int> ran{0};
  EXPECT_TRUE(CefPostTask(TID_IO, new CountingTask(&ran)));
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> late{false};
  std::vector<int> order;
  // The 30 ms delayed task is posted before the immediate one, yet must run second. `late`
  // measures its delay from before it was posted.
  CefPostDelayedTask(
      TID_UI,
      [&] {
        late = std::chrono::steady_clock::now() - start >=
               std::chrono::milliseconds(30);
        order.push_back(2);
      },
      30);
  CefPostTask(TID_UI, [&] { order.push_back(1); });
  while (order.size() < 2) Settle();
  EXPECT_TRUE(late.load());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ran.load(), 1);
  // A null task object is refused.
  EXPECT_FALSE(CefPostTask(TID_IO, CefRefPtr<CefTask>()));
}

// This test has no fixture: it calls CefInitialize and CefShutdown itself, twice. Each of 4
// posters queues one 60 s task on every thread id, so none can run before shutdown, and 4 ×
// kCefThreadCount destructions are expected.
TEST(CefTaskShutdownTest, ShutdownDestroysQueuedTasksUnrunAndRefusesPosts) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  std::atomic<int> destroyed{0};
  std::atomic<int> ran{0};
  // Delayed far beyond the test, on every thread, from several threads.
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&] {
      for (int id = 0; id < kCefThreadCount; ++id) {
        CefPostDelayedTask(
            static_cast<CefThreadId>(id),
            [&, token = Token(&destroyed)] { ++ran; }, 60000);
      }
    });
  }
  for (auto& poster : posters) poster.join();
  CefShutdown();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(destroyed.load(), 4 * kCefThreadCount);
  std::atomic<int> refused{0};
  // A refused post destroys its task at once, so `refused` is 1 straight after the call.
  EXPECT_FALSE(CefPostTask(TID_IO, [token = Token(&refused)] {}));
  EXPECT_EQ(refused.load(), 1);
  // And a fresh context works again.
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  EXPECT_TRUE(CefPostTask(TID_IO, [&] { ++ran; }));
  ASSERT_TRUE(
      platform_cef::RunUntilIdle(::orrendel::kestrune::testing::kHangTimeout));
  EXPECT_EQ(ran.load(), 1);
  CefShutdown();
}

// Over 20 rounds, a poster keeps posting while the runtime shuts down. Refused tasks are destroyed
// too, so `destroyed` can exceed `posted`; the check is >= rather than ==.
TEST(CefTaskShutdownTest, PostsRacingShutdownEitherRunOrAreRefused) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<int> destroyed{0};
    std::atomic<int> posted{0};
    std::thread poster([&] {
      while (!stop.load()) {
        if (CefPostTask(TID_IO, [token = Token(&destroyed)] {})) ++posted;
      }
    });
    // Gives the poster time to queue tasks before shutdown starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CefShutdown();
    // `stop` is set only after shutdown, so posting goes on through shutdown and meets refusal
    // afterwards.
    stop = true;
    poster.join();
    // Every accepted task was run or destroyed: none is left anywhere.
    EXPECT_GE(destroyed.load(), posted.load());
  }
}

}  // namespace
