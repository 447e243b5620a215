#include "geo/render/oru/base/static_deleter.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/logging.h"
#include "geo/render/oru/base/setting.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

using ::testing::ElementsAre;

// At its destruction, logs through the oru logger which registered
// singletons are still waiting to be destroyed.
class Probe {
 public:
  explicit Probe(std::string name) : name_(std::move(name)) {}
  ~Probe() {
    ORU_LOG(INFO) << name_ << " sees "
                  << absl::StrJoin(
                         StaticDeleterDeleter::GetInstance()->GetNames(), ",");
  }

 private:
  std::string name_;
};

void AddProbe(const std::string& name) {
  StaticDeleterDeleter::GetInstance()->AddStaticDeleter(name, new Probe(name));
}

class Thing : public Allocatable {};

// The singletons register on first use, the writer always first; in a fresh
// process they are destroyed at exit from the last to the first, while the
// log writer still works.
void UseEverySingletonThenExit() {
  AddProbe("probe-a");
  delete new Thing;  // The manager, then the per-thread helpers.
  AddProbe("probe-b");
  SettingManager::GetInstance();
  AddProbe("probe-c");
  std::cerr << "registered "
            << absl::StrJoin(StaticDeleterDeleter::GetInstance()->GetNames(),
                             ",")
            << "\n";
  std::exit(0);
}

TEST(StaticDeleterDeathTest, SingletonsGoInReverseOrderWithTheWriterLast) {
  // A fresh process, so that no earlier test has registered anything yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(UseEverySingletonThenExit(), testing::ExitedWithCode(0),
              "registered port::LogEntryWriter\\*,probe-a,AllocationManager\\*,"
              "ThreadLocalObject<Helper>\\*,probe-b,SettingManager\\*,probe-c\n"
              "INFO \\[[^]]*\\] probe-c sees port::LogEntryWriter\\*,probe-a,"
              "AllocationManager\\*,ThreadLocalObject<Helper>\\*,probe-b,"
              "SettingManager\\*\n"
              "INFO \\[[^]]*\\] probe-b sees port::LogEntryWriter\\*,probe-a,"
              "AllocationManager\\*,ThreadLocalObject<Helper>\\*\n"
              "INFO \\[[^]]*\\] probe-a sees port::LogEntryWriter\\*\n$");
}

TEST(StaticDeleterDeleterTest, TheWriterIsAlwaysTheFirstEntry) {
  std::vector<std::string> names =
      StaticDeleterDeleter::GetInstance()->GetNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "port::LogEntryWriter*");
  EXPECT_EQ(StaticDeleterDeleter::GetInstance(),
            StaticDeleterDeleter::GetInstance());
}

TEST(GetOrCreateSingletonTest, MakesOneInstanceAndRegistersIt) {
  static std::atomic<int*> slot{nullptr};
  int made = 0;
  auto make = [&] {
    ++made;
    return new int(5);
  };
  int* first = GetOrCreateSingleton<int>(&slot, "int*", make);
  int* second = GetOrCreateSingleton<int>(&slot, "int*", make);
  EXPECT_EQ(first, second);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(StaticDeleterDeleter::GetInstance()->GetNames().back(), "int*");
}

TEST(StaticDeleterTest, ClearsItsSlotBeforeDeleting) {
  // A late user then makes a new instance rather than reading a freed one.
  std::atomic<int*> slot{new int(1)};
  { StaticDeleter<int> deleter("int*", slot.load(), &slot); }
  EXPECT_EQ(slot.load(), nullptr);
  // A slot that holds another instance by then is left alone.
  int other = 2;
  slot = &other;
  { StaticDeleter<int> deleter("int*", new int(3), &slot); }
  EXPECT_EQ(slot.load(), &other);
}

}  // namespace
}  // namespace oru::base
