/*
 * Checks the wire and merge behaviour of the notification-settings messages. A helper builds one
 * setting from a category and a state. Each test then serializes, parses or merges through the
 * generated code and compares the result with hex strings from the testing Hex and FromHex
 * helpers.
 */
#include <string>

#include "client/v1/proto/notification_settings.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/shared.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;

// Sets both fields explicitly, so the expected bytes in the tests below include both of them.
cv1::NotificationSetting Setting(sv1::NotificationCategory category,
                                 sv1::NotificationSettingState state) {
  cv1::NotificationSetting setting;
  setting.set_category(category);
  setting.set_setting_state(state);
  return setting;
}

TEST(NotificationSettingsStateTest, MergeAppendsAndNeverReplaces) {
  cv1::NotificationSettingsState target;
  *target.add_notification_setting() =
      Setting(sv1::NOTIFICATION_CATEGORY_PROMOTIONS,
              sv1::NOTIFICATION_SETTING_STATE_ENABLED);
  cv1::NotificationSettingsState source;
  *source.add_notification_setting() =
      Setting(sv1::NOTIFICATION_CATEGORY_PROMOTIONS,
              sv1::NOTIFICATION_SETTING_STATE_DISABLED);
  *source.add_notification_setting() =
      Setting(sv1::NOTIFICATION_CATEGORY_REQUIRED,
              sv1::NOTIFICATION_SETTING_STATE_ENABLED);
  // MergeFrom concatenates repeated fields, so source's PROMOTIONS entry does not overwrite
  // target's. Target's own entry stays at index 0, and source's two entries follow in their own
  // order.
  target.MergeFrom(source);
  ASSERT_EQ(target.notification_setting_size(), 3);
  EXPECT_EQ(target.notification_setting(0).setting_state(),
            sv1::NOTIFICATION_SETTING_STATE_ENABLED);
  EXPECT_EQ(target.notification_setting(1).setting_state(),
            sv1::NOTIFICATION_SETTING_STATE_DISABLED);
  EXPECT_EQ(target.notification_setting(2).category(),
            sv1::NOTIFICATION_CATEGORY_REQUIRED);
}

TEST(NotificationSettingTest, PresenceIsExplicit) {
  cv1::NotificationSetting setting;
  setting.set_category(sv1::NOTIFICATION_CATEGORY_UNKNOWN);
  // The category is the zero enum value yet is still written, because the field tracks presence.
  // Without presence a zero would serialize to nothing.
  EXPECT_EQ(Hex(setting.SerializeAsString()), "08 00");
  EXPECT_FALSE(setting.has_setting_state());

  cv1::NotificationSetting parsed;
  // Parsing the same bytes back sets has_category, while the absent setting_state stays unset.
  ASSERT_TRUE(parsed.ParseFromString(FromHex("08 00")));
  EXPECT_TRUE(parsed.has_category());
  EXPECT_FALSE(parsed.has_setting_state());
}

TEST(NotificationSettingTest, EnumsAreOpen) {
  cv1::NotificationSetting setting;
  // Values 9 and 42 are kept on the fields as parsed rather than moved to unknown fields, and
  // reserializing gives identical bytes.
  ASSERT_TRUE(setting.ParseFromString(FromHex("08 09 10 2a")));
  EXPECT_EQ(static_cast<int>(setting.category()), 9);
  EXPECT_EQ(static_cast<int>(setting.setting_state()), 42);
  EXPECT_EQ(Hex(setting.SerializeAsString()), "08 09 10 2a");
}

TEST(NotificationSettingsStateTest, EmptyIsZeroBytes) {
  // A state with no settings writes no bytes at all. One setting is written as a single
  // length-delimited nested message.
  EXPECT_EQ(cv1::NotificationSettingsState().SerializeAsString(), "");
  cv1::NotificationSettingsState state;
  *state.add_notification_setting() =
      Setting(sv1::NOTIFICATION_CATEGORY_THIRD_PARTY_GAME,
              sv1::NOTIFICATION_SETTING_STATE_DISABLED);
  EXPECT_EQ(Hex(state.SerializeAsString()), "0a 04 08 05 10 02");
}

}  // namespace
