/*
 * Checks CefRefPtr and IMPLEMENT_REFCOUNTING: copies, conversions, moves and self-assignment keep
 * the count right, and the object is deleted exactly once when the last reference goes, also when
 * references are dropped on several threads; the version macros and geometry types are checked
 * against fixed values.
 */
#include "platform/cef/cef_base.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/cef_types.h"
#include "platform/cef/cef_version.h"

namespace {

// The private destructor bumps a shared counter so the tests can see each deletion, and only
// Release can run it.
class Counted : public CefBaseRefCounted {
 public:
  explicit Counted(std::atomic<int>* deletions) : deletions_(deletions) {}

 private:
  ~Counted() override { deletions_->fetch_add(1); }
  std::atomic<int>* deletions_;

  IMPLEMENT_REFCOUNTING(Counted);
};

TEST(CefRefPtrTest, TheLastReferenceDeletesOnce) {
  std::atomic<int> deletions{0};
  CefRefPtr<Counted> first = new Counted(&deletions);
  EXPECT_TRUE(first->HasOneRef());
  {
    CefRefPtr<Counted> second = first;
    EXPECT_FALSE(first->HasOneRef());
    EXPECT_TRUE(first->HasAtLeastOneRef());
    // The converting copy adds a reference, so the count is 3 here and back to 1 after the block.
    CefRefPtr<CefBaseRefCounted> base = second;  // Converts to the base.
    EXPECT_EQ(base.get(), first.get());
  }
  EXPECT_TRUE(first->HasOneRef());
  // A move hands over the pointer without touching the count, which stays at 1.
  CefRefPtr<Counted> moved = std::move(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(moved->HasOneRef());
  EXPECT_EQ(deletions.load(), 0);
  moved = nullptr;
  EXPECT_EQ(deletions.load(), 1);
  // Self-assignment keeps the object.
  CefRefPtr<Counted> self = new Counted(&deletions);
  CefRefPtr<Counted>& alias = self;
  // operator= takes a copy (count 2), swaps it in and destroys the copy holding the old pointer,
  // leaving 1.
  self = alias;
  EXPECT_TRUE(self->HasOneRef());
  self = nullptr;
  EXPECT_EQ(deletions.load(), 2);
}

TEST(CefRefPtrStressTest, ReferencesDroppedOnManyThreadsDeleteExactlyOnce) {
  std::atomic<int> deletions{0};
  constexpr int kObjects = 200;
  constexpr int kThreads = 4;
  std::vector<CefRefPtr<Counted>> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(new Counted(&deletions));
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread holds its own references and churns copies of them.
    threads.emplace_back([objects, &go]() mutable {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 50; ++round) {
        for (auto& object : objects) {
          CefRefPtr<Counted> copy = object;
          EXPECT_TRUE(copy->HasAtLeastOneRef());
        }
      }
      objects.clear();
    });
  }
  // Main lets go first, so the last Release of every object happens on a worker thread.
  objects.clear();
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(deletions.load(), kObjects);
}

TEST(CefTypesTest, VersionAndGeometry) {
  EXPECT_STREQ(CEF_VERSION, "117.1.0+g0000000+engine-117.0.5938.62");
  EXPECT_STREQ(kCefShortVersion, "117.1.0");
  EXPECT_EQ(
      CEF_VERSION_MAJOR * 10000 + CEF_VERSION_MINOR * 100 + CEF_VERSION_PATCH,
      117'01'00);
  CefRect rect(10, 20, 300, 200);
  EXPECT_TRUE(rect.Contains(10, 20));
  EXPECT_FALSE(rect.Contains(310, 20));
  EXPECT_FALSE(rect.IsEmpty());
  EXPECT_TRUE(CefSize(0, 5).IsEmpty());
  EXPECT_EQ(CefPoint(1, 2), CefPoint(1, 2));
}

}  // namespace
