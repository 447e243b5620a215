/*
 * Tests WeakReferentPtr, which reaches a WeakReferent through a shared proxy: Acquire returns a
 * SharedPtr while the object lives and an empty one after it is destroyed. Cases cover copies
 * sharing one proxy, empty and unowned inputs, proxies taken from the referent's allocator, proxy
 * allocation failure, and objects destroyed without their last release.
 */
#include "geo/render/oru/base/weak_referent.h"

#include <string>

#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/base/testing_allocator.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

// Counts its own destruction into the given int, so tests see exactly when it is deleted; with
// null nothing is counted.
class Node : public WeakReferent {
 public:
  explicit Node(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Node() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

 private:
  int* destroyed_;
};

TEST(WeakReferentPtrTest, AcquireKeepsTheObjectAliveAndFailsAfterwards) {
  int destroyed = 0;
  SharedPtr<Node> strong(new Node(&destroyed));
  WeakReferentPtr<Node> weak(strong);
  WeakReferentPtr<Node> copy = weak;
  EXPECT_EQ(copy.proxy(), weak.proxy());
  {
    SharedPtr<Node> acquired = weak.Acquire();
    EXPECT_EQ(acquired.get(), strong.get());
    // Two: `strong` and `acquired`, so Acquire adds a reference of its own.
    EXPECT_EQ(strong->reference_count(), 2);
    strong.reset();
    // The acquired pointer now keeps the object alive on its own.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(copy.Acquire().get(), acquired.get());
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(weak.Acquire());
  EXPECT_FALSE(copy.Acquire());
  EXPECT_TRUE(weak);  // The proxy outlives the object.
}

TEST(WeakReferentPtrTest, EmptyInputsGiveEmptyWeakPointers) {
  WeakReferentPtr<Node> none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.Acquire());
  WeakReferentPtr<Node> from_empty{SharedPtr<Node>()};
  EXPECT_FALSE(from_empty);
  EXPECT_FALSE(from_empty.Acquire());
}

TEST(WeakReferentPtrTest, AnUnownedObjectIsAdoptedAndDeleted) {
  int destroyed = 0;
  auto* loose = new Node(&destroyed);
  testing::internal::CaptureStderr();
  // Given a raw pointer nobody owns, the constructor adopts it, deletes it at once and logs an
  // error, so the weak pointer acquires nothing.
  WeakReferentPtr<Node> weak(loose);
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(weak.Acquire());
  EXPECT_NE(text.find("ERROR ["), std::string::npos) << text;
  EXPECT_NE(text.find("] Input pointer was not owned by a ReferentPtr and "
                      "will be deleted\n"),
            std::string::npos)
      << text;
}

TEST(WeakReferentPtrTest, TheProxyComesFromTheReferentsAllocator) {
  auto* testing = new TestingAllocator;
  SharedPtr<Allocator> allocator(testing);
  SharedPtr<Node> strong(new (allocator) Node);
  EXPECT_EQ(testing->live_blocks(), 1u);
  WeakReferentPtr<Node> weak(strong);
  // The second block is the proxy, taken from the object's own allocator.
  EXPECT_EQ(testing->live_blocks(), 2u);
  EXPECT_TRUE(testing->Owns(weak.proxy()));
  strong.reset();
  EXPECT_EQ(testing->live_blocks(), 1u);  // The proxy stays for `weak`.
  weak = WeakReferentPtr<Node>();
  EXPECT_EQ(testing->live_blocks(), 0u);
}

TEST(WeakReferentPtrTest, NoMemoryForAProxyGivesAnEmptyWeakPointer) {
  // The Node uses up the one-block budget, so the proxy allocation fails.
  auto* testing = new TestingAllocator(/*budget=*/1);
  SharedPtr<Allocator> allocator(testing);
  SharedPtr<Node> strong(new (allocator) Node);
  ASSERT_TRUE(strong);
  testing::internal::CaptureStderr();
  WeakReferentPtr<Node> weak(strong);
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(weak);
  EXPECT_FALSE(weak.Acquire());
  EXPECT_NE(text.find("ERROR"), std::string::npos);
  // The failed attempt leaves no extra reference behind.
  EXPECT_EQ(strong->reference_count(), 1);
}

TEST(WeakReferentPtrTest, AnObjectThatEndsWithoutItsLastReferenceDetaches) {
  // A member or stack object is destroyed without OnLastReference; weak
  // pointers made while a SharedPtr held it must not reach it afterwards.
  WeakReferentPtr<Node> weak;
  {
    Node on_stack;
    // The added reference stops the temporary SharedPtr's release from deleting a stack object.
    on_stack.AddReference();  // As if a SharedPtr held it.
    weak = WeakReferentPtr<Node>(SharedPtr<Node>(&on_stack));
    EXPECT_TRUE(weak);
  }
  EXPECT_FALSE(weak.Acquire());
}

}  // namespace
}  // namespace oru::base
