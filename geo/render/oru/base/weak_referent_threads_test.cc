#include <atomic>
#include <thread>
#include <vector>

#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/base/testing_allocator.h"
#include "geo/render/oru/base/weak_referent.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

class Node : public WeakReferent {
 public:
  explicit Node(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~Node() override {
    // Written after the last reference went: a reader that still saw the
    // object through a weak pointer would race with this (and ASan would
    // see the freed memory).
    value = -1;
    destroyed_->fetch_add(1);
  }
  int value = 42;

 private:
  std::atomic<int>* destroyed_;
};

// Spins until every party has arrived, so the racing calls start together.
class StartLine {
 public:
  explicit StartLine(int parties) : waiting_(parties) {}
  void Arrive() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

TEST(WeakReferentThreadsTest,
     TwoThreadsMakingTheFirstWeakPointerShareOneProxy) {
  auto* testing = new TestingAllocator;
  SharedPtr<Allocator> allocator(testing);
  std::atomic<int> destroyed{0};
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    SharedPtr<Node> strong(new (allocator) Node(&destroyed));
    WeakReferentPtr<Node> first;
    WeakReferentPtr<Node> second;
    StartLine start(2);
    std::thread a([&] {
      start.Arrive();
      first = WeakReferentPtr<Node>(strong);
    });
    std::thread b([&] {
      start.Arrive();
      second = WeakReferentPtr<Node>(strong);
    });
    a.join();
    b.join();
    ASSERT_NE(first.proxy(), nullptr);
    ASSERT_EQ(first.proxy(), second.proxy()) << "round " << round;
    // The object and one proxy; a losing proxy went back to the allocator.
    ASSERT_EQ(testing->live_blocks(), 2u);
    strong.reset();
    ASSERT_FALSE(first.Acquire());
    ASSERT_FALSE(second.Acquire());
  }
  EXPECT_EQ(destroyed.load(), kRounds);
}

TEST(WeakReferentThreadsTest,
     AcquireRacingTheLastReleaseNeverReturnsADeadObject) {
  std::atomic<int> destroyed{0};
  constexpr int kRounds = 300;
  int acquired_alive = 0;
  for (int round = 0; round < kRounds; ++round) {
    SharedPtr<Node> strong(new Node(&destroyed));
    WeakReferentPtr<Node> weak(strong);
    StartLine start(2);
    std::thread reader([&] {
      start.Arrive();
      for (int i = 0; i < 50; ++i) {
        SharedPtr<Node> got = weak.Acquire();
        if (!got) break;
        // Held: the object cannot be destroyed under us.
        ASSERT_EQ(got->value, 42);
        ++acquired_alive;
      }
    });
    start.Arrive();
    strong.reset();
    reader.join();
    ASSERT_EQ(destroyed.load(), round + 1);
    ASSERT_FALSE(weak.Acquire());
  }
  // Both outcomes happen; not asserted, as scheduling decides.
  RecordProperty("acquired_alive", acquired_alive);
}

TEST(WeakReferentThreadsTest, ManyThreadsShareAndDropReferences) {
  std::atomic<int> destroyed{0};
  SharedPtr<Node> strong(new Node(&destroyed));
  WeakReferentPtr<Node> weak(strong);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([weak] {
      for (int i = 0; i < 5000; ++i) {
        SharedPtr<Node> got = weak.Acquire();
        ASSERT_TRUE(got);
        SharedPtr<Node> copy = got;
        WeakReferentPtr<Node> again(copy);
        ASSERT_EQ(again.proxy(), weak.proxy());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(strong->reference_count(), 1);
  strong.reset();
  EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
}  // namespace oru::base
