/*
 * Tests the allocation layer: the manager's shared heap allocator, how an Allocatable finds its
 * allocator on each construction path, the tracker hooks, ContainerAllocator, per-thread helper
 * cleanup, ThreadLocalObject, and SharedPtr reference counting. Most tests use TestingAllocator,
 * whose block and reference counts let them check that each block goes back to the allocator it
 * came from. Thing is the minimal Allocatable. Composite puts its Thing base away from the block
 * start and adds a Thing member, so both the containment lookup and the erasure of a claimed
 * record are exercised.
 */
#include "geo/render/oru/base/allocation.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/base/testing_allocator.h"
#include "geo/render/oru/base/thread_local_object.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

class Thing : public Allocatable {
 public:
  explicit Thing(int value = 0) : value(value) {}
  int value;
};

// A class whose Allocatable part does not start its block.
struct Padding {
  // The virtual destructor and the bytes make Padding non-empty, so as Composite's first base it
  // keeps the Thing base off the block's first address.
  virtual ~Padding() = default;
  char bytes[40] = {};
};
class Composite : public Padding, public Thing {
 public:
  Thing member;  // Built inside the block, after the base took the record.
};

SharedPtr<Allocator> DefaultAllocator() {
  return AllocationManager::GetInstance()->DefaultLifetimeAllocator();
}

TEST(AllocationManagerTest, EveryLifetimeSharesOneHeapAllocator) {
  AllocationManager* manager = AllocationManager::GetInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, AllocationManager::GetInstance());
  EXPECT_EQ(manager->default_lifetime(), 1);
  Allocator* heap = manager->LifetimeAllocator(0).get();
  ASSERT_NE(heap, nullptr);
  // -1 and 3 are out of range and fall back to the default lifetime, which still maps to the one
  // heap allocator.
  for (int32_t lifetime : {0, 1, 2, -1, 3}) {
    EXPECT_EQ(manager->LifetimeAllocator(lifetime).get(), heap) << lifetime;
    // Allocator::LifetimeAllocator forwards to the manager, so asking the heap allocator itself
    // gives the same answers.
    EXPECT_EQ(heap->LifetimeAllocator(lifetime).get(), heap) << lifetime;
  }
  EXPECT_EQ(manager->default_allocator().get(), heap);
  // A round trip through AllocateBlock and FreeBlock checks that the malloc path hands out usable
  // memory.
  void* block = heap->AllocateBlock(16);
  ASSERT_NE(block, nullptr);
  heap->FreeBlock(block);
}

TEST(AllocatableTest, AnObjectOutsideOperatorNewTakesTheConstructionAllocator) {
  SharedPtr<Allocator> chosen(new TestingAllocator);
  struct Case {
    const char* name;
    Allocator* construction;
  } cases[] = {{"none", nullptr}, {"set", chosen.get()}};
  for (const Case& c : cases) {
    Allocatable::SetConstructionAllocator(c.construction);
    Thing on_stack;
    // Reset right after construction so each case depends only on its own setting and the final
    // check can expect null.
    Allocatable::SetConstructionAllocator(nullptr);
    EXPECT_EQ(on_stack.memory(), nullptr) << c.name;
    EXPECT_EQ(on_stack.allocator().get(), c.construction) << c.name;
    Allocator* expected_non_null =
        c.construction != nullptr ? c.construction : DefaultAllocator().get();
    // Only the none case falls back to the default lifetime's allocator.
    EXPECT_EQ(on_stack.NonNullAllocator().get(), expected_non_null) << c.name;
  }
  EXPECT_EQ(Allocatable::GetConstructionAllocator(), nullptr);
}

TEST(AllocatableTest, AnObjectIsFreedThroughTheAllocatorItWasMadeWith) {
  auto* testing = new TestingAllocator;
  SharedPtr<Allocator> allocator(testing);
  struct Case {
    const char* name;
    Allocatable* (*make)(const SharedPtr<Allocator>&);
    // Where the Allocatable part sits in its block.
    bool at_block_start;
  } cases[] = {
      {"plain",
       [](const SharedPtr<Allocator>& a) -> Allocatable* {
         return new (a) Thing(7);
       },
       true},
      {"base part inside a larger block",
       [](const SharedPtr<Allocator>& a) -> Allocatable* {
         // The cast moves to the Thing base, which lies inside the block past Padding, so memory()
         // differs from the object pointer.
         return static_cast<Thing*>(new (a) Composite);
       },
       false},
  };
  for (const Case& c : cases) {
    Allocatable* object = c.make(allocator);
    ASSERT_NE(object, nullptr) << c.name;
    EXPECT_EQ(testing->live_blocks(), 1u) << c.name;
    EXPECT_TRUE(testing->Owns(object->memory())) << c.name;
    // memory() is the block start; it equals the object's address only when the Allocatable part
    // comes first.
    EXPECT_EQ(object->memory() == object, c.at_block_start) << c.name;
    EXPECT_EQ(object->allocator().get(), testing) << c.name;
    // The allocator lives while the object holds it.
    EXPECT_EQ(testing->reference_count(), 2) << c.name;
    delete object;
    EXPECT_EQ(testing->live_blocks(), 0u) << c.name;
    EXPECT_EQ(testing->reference_count(), 1) << c.name;
  }
  // One block freed per case, two cases.
  EXPECT_EQ(testing->deallocations(), 2);
}

TEST(AllocatableTest, AMemberOfAnAllocatedObjectIsNotTheBlocksOwner) {
  SharedPtr<Allocator> allocator(new TestingAllocator);
  auto* composite = new (allocator) Composite;
  // The base claimed and erased the record first, so the member, though inside the block, takes
  // the construction allocator, which is null here.
  EXPECT_EQ(composite->member.memory(), nullptr);
  EXPECT_EQ(composite->member.allocator().get(), nullptr);
  EXPECT_EQ(static_cast<Thing*>(composite)->allocator().get(), allocator.get());
  delete composite;
}

TEST(AllocatableTest, PlainNewUsesTheDefaultLifetimeAllocator) {
  auto* thing = new Thing;
  EXPECT_EQ(thing->allocator().get(), DefaultAllocator().get());
  // Thing's Allocatable part starts its block, so memory() equals the object.
  EXPECT_EQ(thing->memory(), thing);
  delete thing;
  // An explicitly empty SharedPtr takes the same default path as plain new.
  auto* explicit_empty = new (SharedPtr<Allocator>()) Thing;
  EXPECT_EQ(explicit_empty->allocator().get(), DefaultAllocator().get());
  delete explicit_empty;
}

TEST(AllocatableTest, AnAllocatorWithoutMemoryLeavesNoRecord) {
  // With a zero budget the allocator refuses this request, and the noexcept operator new makes the
  // new-expression yield null without constructing.
  SharedPtr<Allocator> empty(new TestingAllocator(/*budget=*/0));
  Thing* thing = new (empty) Thing;
  EXPECT_EQ(thing, nullptr);
  // Had a record been left, an object built at a reused address could take
  // it; a stack object must still find none.
  Thing on_stack;
  EXPECT_EQ(on_stack.memory(), nullptr);
  EXPECT_EQ(on_stack.allocator().get(), nullptr);
}

TEST(AllocatableTest, AConstructorThatThrowsReturnsTheBlock) {
  struct Throws : Allocatable {
    explicit Throws(bool after_base) {
      // Throwing from the body means the Allocatable base was already built and is destroyed while
      // unwinding, so the placement delete finds a deallocation record instead of an allocation
      // record.
      if (after_base) throw 1;
    }
  };
  auto* testing = new TestingAllocator;
  SharedPtr<Allocator> allocator(testing);
  // The matching placement operator delete runs during unwinding and returns the block to the
  // allocator.
  EXPECT_THROW(new (allocator) Throws(true), int);
  EXPECT_EQ(testing->live_blocks(), 0u);
  // Exactly one block was handed out, and it is already back.
  EXPECT_EQ(testing->allocations(), 1);
  // The next object on this thread is not confused by the failed one.
  auto* thing = new (allocator) Thing;
  EXPECT_EQ(thing->allocator().get(), testing);
  delete thing;
  EXPECT_EQ(testing->live_blocks(), 0u);
}

class RecordingTracker : public AllocationTracker {
 public:
  void OnAllocate(Allocator* allocator, size_t size, void* block) override {
    // The size is recorded so the test can compare it with sizeof(Thing).
    events.push_back("allocate " + std::to_string(size));
    last_block = block;
  }
  void OnDeallocate(Allocator* allocator, void* block) override {
    // "free last" confirms that the freed block is the one most recently handed out.
    events.push_back(block == last_block ? "free last" : "free other");
  }
  std::vector<std::string> events;
  void* last_block = nullptr;
};

TEST(AllocatorTest, ATrackerHearsOfEveryBlock) {
  auto* tracker = new RecordingTracker;
  SharedPtr<AllocationTracker> hold(tracker);
  // A budget of 1 admits the single Thing; the second request below is refused.
  auto* testing = new TestingAllocator(/*budget=*/1);
  SharedPtr<Allocator> allocator(testing);
  allocator->set_tracker(hold);
  auto* thing = new (allocator) Thing;
  ASSERT_NE(thing, nullptr);
  delete thing;
  EXPECT_EQ(new (allocator) Thing, nullptr);  // Refused: nothing to track.
  EXPECT_EQ(tracker->events,
            (std::vector<std::string>{
                "allocate " + std::to_string(sizeof(Thing)), "free last"}));
}

TEST(ContainerAllocatorTest, ElementsTakeTheContainersAllocator) {
  auto* testing = new TestingAllocator;
  SharedPtr<Allocator> allocator(testing);
  // A construction allocator set before the container, so the test can see construct put it back
  // afterwards.
  Allocator* outer = new TestingAllocator;
  SharedPtr<Allocator> outer_hold(outer);
  Allocatable::SetConstructionAllocator(outer);
  {
    std::vector<Thing, ContainerAllocator<Thing>> things{
        ContainerAllocator<Thing>(allocator)};
    // emplace_back builds each Thing through ContainerAllocator::construct, and reallocation
    // constructs the moved elements through it too, so every element takes the container's
    // allocator.
    for (int i = 0; i < 5; ++i) things.emplace_back(i);
    EXPECT_TRUE(testing->Owns(things.data()));
    for (const Thing& thing : things) {
      EXPECT_EQ(thing.allocator().get(), testing);
      // Elements were not made by Allocatable::operator new, so none owns a block.
      EXPECT_EQ(thing.memory(), nullptr);
    }
    // Constructing restores the construction allocator it found.
    EXPECT_EQ(Allocatable::GetConstructionAllocator(), outer);
  }
  Allocatable::SetConstructionAllocator(nullptr);
  // Leaving the scope returned the vector's storage to testing.
  EXPECT_EQ(testing->live_blocks(), 0u);
}

TEST(ContainerAllocatorTest, RefusedStorageThrowsInsideTheContainer) {
  SharedPtr<Allocator> empty(new TestingAllocator(/*budget=*/0));
  std::vector<int, ContainerAllocator<int>> values{
      ContainerAllocator<int>(empty)};
  // ContainerAllocator::allocate turns the refused block into std::bad_alloc, which push_back lets
  // through.
  EXPECT_THROW(values.push_back(1), std::bad_alloc);
}

// Threads that allocate leave no helper behind when they end (the network
// manager's 20 pool threads come and go with it).
TEST(AllocatableTest, AThreadsHelperGoesWhenTheThreadEnds) {
  // Creates this thread's helper first, so before already counts it and the comparisons below see
  // only the 20 new threads.
  delete new Thing;  // This thread's helper exists from here.
  const size_t before = Allocatable::ThreadHelperCount();
  std::atomic<int> ready{0};
  std::atomic<bool> finish{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    // Each thread keeps running until finish is set, so all 20 helpers exist together when they
    // are counted.
    threads.emplace_back([&] {
      delete new Thing;
      ++ready;
      while (!finish) std::this_thread::yield();
    });
  }
  while (ready < 20) std::this_thread::yield();
  EXPECT_EQ(Allocatable::ThreadHelperCount(), before + 20);
  finish = true;
  for (auto& thread : threads) thread.join();
  // join waits for every thread to end, and by then their helpers are gone.
  EXPECT_EQ(Allocatable::ThreadHelperCount(), before);
}

// alive counts live instances so the tests can watch ThreadLocalObject create and destroy them.
struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  int value = 0;
  static std::atomic<int> alive;
};
std::atomic<int> Counted::alive{0};

TEST(ThreadLocalObjectTest, OneZeroedInstancePerThread) {
  ThreadLocalObject<Counted> object;
  Counted* mine = object.Get();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->value, 0);
  mine->value = 5;
  EXPECT_EQ(object.Get(), mine);
  Counted* theirs = nullptr;
  std::thread([&] {
    theirs = object.Get();
    EXPECT_EQ(theirs->value, 0);
    // While the other thread runs two instances exist; after it ends only the main thread's
    // remains.
    EXPECT_EQ(object.instance_count(), 2u);
  }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(object.instance_count(), 1u);
  EXPECT_EQ(Counted::alive, 1);
}

TEST(ThreadLocalObjectTest, DestroyingTheObjectFirstDeletesEveryInstance) {
  auto* object = new ThreadLocalObject<Counted>;
  std::atomic<bool> made{false};
  std::atomic<bool> go_on{false};
  std::thread thread([&] {
    object->Get();
    made = true;
    while (!go_on) std::this_thread::yield();
    // The thread ends after the object is gone: nothing is freed twice.
  });
  while (!made) std::this_thread::yield();
  object->Get();
  EXPECT_EQ(Counted::alive, 2);
  // Deleting the object destroys both threads' instances, including the one of a thread that is
  // still running.
  delete object;
  EXPECT_EQ(Counted::alive, 0);
  go_on = true;
  thread.join();
  // The thread ends after the object is gone and the count stays at 0, so its instance was not
  // destroyed a second time.
  EXPECT_EQ(Counted::alive, 0);
}

class Tracked : public Shareable {
 public:
  explicit Tracked(std::vector<std::string>* log) : log_(log) {}
  ~Tracked() override { log_->push_back("deleted"); }

 private:
  std::vector<std::string>* log_;
};

class KeptAlive : public Tracked {
 public:
  using Tracked::Tracked;
  void OnLastReference() override { last_reference_calls++; }
  int last_reference_calls = 0;
};

TEST(SharedPtrTest, CountsReferencesAndDeletesOnTheLast) {
  std::vector<std::string> log;
  auto* object = new Tracked(&log);
  // A new Shareable starts with no references; the first SharedPtr brings it to 1.
  EXPECT_EQ(object->reference_count(), 0);
  {
    SharedPtr<Tracked> first(object);
    SharedPtr<Tracked> second = first;
    EXPECT_EQ(object->reference_count(), 2);
    // Assigning the pointer already held leaves the count unchanged.
    second = object;  // The object already held: nothing changes.
    EXPECT_EQ(object->reference_count(), 2);
    second = first;
    EXPECT_EQ(object->reference_count(), 2);
    // A SharedPtr to a base class shares the same count.
    SharedPtr<Shareable> base(first);
    EXPECT_EQ(object->reference_count(), 3);
    // Moving transfers the reference: the count stays at 3 and second becomes empty.
    SharedPtr<Tracked> moved(std::move(second));
    EXPECT_FALSE(second);
    EXPECT_EQ(object->reference_count(), 3);
    second = nullptr;
    // reset drops first's reference, leaving moved and base, so 2.
    first.reset();
    EXPECT_EQ(object->reference_count(), 2);
    EXPECT_TRUE(log.empty());
  }
  // Leaving the scope drops the last two references, and the last one deletes the object.
  EXPECT_EQ(log, std::vector<std::string>{"deleted"});
}

TEST(SharedPtrTest, OnLastReferenceDecidesWhatHappens) {
  std::vector<std::string> log;
  KeptAlive object(&log);
  { SharedPtr<KeptAlive> hold(&object); }
  EXPECT_EQ(object.last_reference_calls, 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(object.reference_count(), 0);
}

}  // namespace
}  // namespace oru::base
