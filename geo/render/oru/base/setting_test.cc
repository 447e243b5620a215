/*
 * Tests the settings layer through its public calls: parsing and printing of bool and double
 * values, keyed listeners, and registration with the process-wide SettingManager. Every setting
 * here registers when built and unregisters when its scope ends, so lookups after a block show the
 * registry's cleanup. The tests share one manager, so each uses its own path names to keep its
 * groups apart.
 */
#include "geo/render/oru/base/setting.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Leading white space is skipped and words after the first are ignored, but the word must match
// exactly: "TRUE", "1" and "truex" fail, leaving false and no notification.
TEST(SettingTest, BoolParsesOneExactWord) {
  struct Case {
    std::string text;
    bool parses;
    bool value;
  } cases[] = {
      {"  true  ", true, true},      {"false", true, false},
      {"true and more", true, true}, {"TRUE", false, false},
      {"1", false, false},           {"", false, false},
      {"   ", false, false},         {"truex", false, false},
  };
  // A fresh setting per case, so a failed parse is checked against the initial value and the
  // listener count starts at zero.
  for (const Case& c : cases) {
    Setting<bool> setting("/test/bool/parse", false);
    int notified = 0;
    setting.RegisterListener("count", [&](SettingBase*) { ++notified; });
    EXPECT_EQ(setting.FromString(c.text), c.parses) << c.text;
    EXPECT_EQ(setting.value(), c.value) << c.text;
    EXPECT_EQ(notified, c.parses ? 1 : 0) << c.text;
  }
}

// "1e999" overflows a double, so it is rejected like text with no number, and the value stays at
// the initial 7.0.
TEST(SettingTest, DoubleParsesALeadingNumber) {
  struct Case {
    std::string text;
    bool parses;
    double value;
  } cases[] = {
      {"0.25abc", true, 0.25}, {" 1e3", true, 1000.0}, {"-2", true, -2.0},
      {"abc", false, 7.0},     {"", false, 7.0},       {"1e999", false, 7.0},
  };
  for (const Case& c : cases) {
    Setting<double> setting("/test/double/parse", 7.0);
    int notified = 0;
    setting.RegisterListener("count", [&](SettingBase*) { ++notified; });
    EXPECT_EQ(setting.FromString(c.text), c.parses) << c.text;
    EXPECT_EQ(setting.value(), c.value) << c.text;
    EXPECT_EQ(notified, c.parses ? 1 : 0) << c.text;
  }
}

// Twelve significant digits: one third prints as twelve threes, and 1e20 switches to exponent form
// because its exponent, 20, reaches that precision.
TEST(SettingTest, ToStringAndTypes) {
  Setting<double> third("/test/third", 1.0 / 3.0, "a third");
  Setting<double> half("/test/half", 0.5);
  Setting<double> big("/test/big", 1e20);
  Setting<bool> flag("/test/flag", true);
  EXPECT_EQ(third.ToString(), "0.333333333333");
  EXPECT_EQ(half.ToString(), "0.5");
  EXPECT_EQ(big.ToString(), "1e+20");
  EXPECT_EQ(flag.ToString(), "true");
  EXPECT_EQ(flag.type(), "bool");
  EXPECT_EQ(third.type(), "");
  EXPECT_EQ(third.doc(), "a third");
  EXPECT_EQ(third.name(), "/test/third");
}

// Registering "b" twice keeps only the second callback, and calls follow key order a, b, c rather
// than registration order.
TEST(SettingTest, ListenersAreKeyedAndCalledInKeyOrder) {
  Setting<bool> setting("/test/listeners", false);
  std::vector<std::string> calls;
  setting.RegisterListener("b", [&](SettingBase*) { calls.push_back("b1"); });
  setting.RegisterListener("b", [&](SettingBase*) { calls.push_back("b2"); });
  setting.RegisterListener("a", [&](SettingBase* s) {
    EXPECT_EQ(s, &setting);
    calls.push_back("a");
  });
  // A listener that removes itself while the listeners are being called.
  setting.RegisterListener("c", [&](SettingBase* s) {
    calls.push_back("c");
    s->UnregisterListener("c");
  });
  ASSERT_TRUE(setting.FromString("false"));  // Notifies without a change.
  EXPECT_THAT(calls, ElementsAre("a", "b2", "c"));
  calls.clear();
  // With "a" removed here and "c" having removed itself, only "b2" remains; removing an unknown
  // key is allowed.
  setting.UnregisterListener("a");
  setting.UnregisterListener("missing");
  ASSERT_TRUE(setting.FromString("true"));
  EXPECT_THAT(calls, ElementsAre("b2"));
}

// The four-part name yields three groups: each leading run of its components, without the last.
TEST(SettingManagerTest, RegistersUnderNameAndGroups) {
  SettingManager* manager = SettingManager::GetInstance();
  {
    Setting<bool> setting("/oru/net/AbstractNetworkManager/log_requests",
                          false);
    EXPECT_EQ(manager->FindSetting(setting.name()), &setting);
    EXPECT_THAT(
        manager->GetSettingGroups(setting.name()),
        ElementsAre("oru", "oru/net", "oru/net/AbstractNetworkManager"));
    for (const char* group :
         {"oru", "oru/net", "oru/net/AbstractNetworkManager"}) {
      EXPECT_THAT(manager->GetGroupSettings(group), ElementsAre(&setting));
    }
    // This listener is what forwards a change to group listeners such as the one registered below.
    EXPECT_TRUE(setting.HasListener("SettingManager"));

    std::vector<std::string> heard;
    manager->RegisterGroupListener(
        "oru/net", "test", [&](SettingBase* s) { heard.push_back(s->name()); });
    ASSERT_TRUE(setting.FromString("true"));
    EXPECT_THAT(heard, ElementsAre(setting.name()));
  }
  // The setting's destructor has removed it from the name index and from every group.
  EXPECT_EQ(
      manager->FindSetting("/oru/net/AbstractNetworkManager/log_requests"),
      nullptr);
  EXPECT_THAT(manager->GetGroupSettings("oru/net"), IsEmpty());
}

// A name with no slash is its own group, an empty name has none, and empty components between
// slashes are dropped, so "//a//b//" is only in "a".
TEST(SettingManagerTest, GroupsOfShortAndEmptyNames) {
  SettingManager* manager = SettingManager::GetInstance();
  Setting<bool> single("single", false);
  Setting<bool> empty("", false);
  Setting<bool> slashes("//a//b//", false);
  EXPECT_THAT(manager->GetSettingGroups("single"), ElementsAre("single"));
  EXPECT_THAT(manager->GetSettingGroups(""), IsEmpty());
  EXPECT_EQ(manager->FindSetting(""), &empty);
  EXPECT_THAT(manager->GetSettingGroups("//a//b//"), ElementsAre("a"));
}

// While both live, the newer setting wins the shared name.
TEST(SettingManagerTest, ANewSettingTakesOverTheName) {
  SettingManager* manager = SettingManager::GetInstance();
  auto first = std::make_unique<Setting<double>>("/dup/value", 1.0);
  auto second = std::make_unique<Setting<double>>("/dup/value", 2.0);
  EXPECT_EQ(manager->FindSetting("/dup/value"), second.get());
  // The old setting goes: the name stays with the new one, and the group no
  // longer holds the old one.
  first.reset();
  EXPECT_EQ(manager->FindSetting("/dup/value"), second.get());
  EXPECT_THAT(manager->GetGroupSettings("dup"), ElementsAre(second.get()));
  EXPECT_TRUE(second->HasListener("SettingManager"));
  second.reset();
  EXPECT_EQ(manager->FindSetting("/dup/value"), nullptr);
  EXPECT_THAT(manager->GetGroupSettings("dup"), IsEmpty());
}

// Registering an already registered setting again keeps one name entry, one group member and the
// manager's listener.
TEST(SettingManagerTest, ReRegisteringASettingKeepsOneEntry) {
  SettingManager* manager = SettingManager::GetInstance();
  Setting<bool> setting("/again/flag", false);
  manager->RegisterSetting(&setting);
  EXPECT_EQ(manager->FindSetting("/again/flag"), &setting);
  EXPECT_THAT(manager->GetGroupSettings("again"), ElementsAre(&setting));
  EXPECT_TRUE(setting.HasListener("SettingManager"));
}

// Unregistering by hand drops the name entry and the manager's listener from the still-living
// setting.
TEST(SettingManagerTest, UnregisteringRemovesTheManagersListener) {
  Setting<bool> setting("/gone/flag", false);
  SettingManager::UnregisterSetting(&setting);
  EXPECT_FALSE(setting.HasListener("SettingManager"));
  EXPECT_EQ(SettingManager::GetInstance()->FindSetting("/gone/flag"), nullptr);
}

}  // namespace
}  // namespace oru::base
