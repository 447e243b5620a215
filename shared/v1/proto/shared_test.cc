/*
 * Pins the wire format and schema shape of the shared messages. Tests serialize and parse
 * KestruneFeatures, ChangeUserSettingsRequest, GameSetting and its VolumeSetting, checking
 * packing, presence, merging and UTF-8 rules against hex strings from Hex and FromHex. Descriptor
 * tests compare the change request's oneof with UserSettingsState number by number and read
 * pelmark annotations from field options. A last test walks each registered schema file with
 * CountMessages and CountEnums and compares the totals with a FileShape table.
 */
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/shared.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FileDescriptor;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;

TEST(KestruneFeaturesTest, FeaturesArePacked) {
  sv1::KestruneFeatures features;
  features.add_features(sv1::KestruneFeatures::HOUDINI);
  features.add_features(sv1::KestruneFeatures::MULTI_ACCOUNT);
  // Proto3 packs repeated enums: 0a is field 1 length-delimited, 02 is the run length, then come
  // values 1 and 2.
  EXPECT_EQ(Hex(features.SerializeAsString()), "0a 02 01 02");
}

TEST(KestruneFeaturesTest, ReadsUnpackedAndKeepsUnknownValues) {
  sv1::KestruneFeatures features;
  // The unpacked form, with one 08 tag per value, must still parse.
  ASSERT_TRUE(features.ParseFromString(FromHex("08 01 08 07")));
  ASSERT_EQ(features.features_size(), 2);
  EXPECT_EQ(features.features(0), sv1::KestruneFeatures::HOUDINI);
  // Proto3 enums are open, so value 7 stays in the repeated field as a raw number instead of being
  // dropped.
  EXPECT_EQ(static_cast<int>(features.features(1)), 7);
}

TEST(ChangeUserSettingsRequestTest, SetCasesAreWrittenEvenWhenZero) {
  sv1::ChangeUserSettingsRequest request;
  request.add_user_settings()->set_game_auto_update_enabled(false);
  request.add_user_settings()->set_cursor_type(sv1::CURSOR_TYPE_DEFAULT);
  const std::string bytes = request.SerializeAsString();
  // Each UserSetting is its own two-byte entry of field 1. A false bool (10 00) and enum value 1
  // (30 01) are still written because each is the selected oneof member.
  EXPECT_EQ(Hex(bytes), "0a 02 10 00 0a 02 30 01");

  sv1::ChangeUserSettingsRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  ASSERT_EQ(parsed.user_settings_size(), 2);
  EXPECT_EQ(
      parsed.user_settings(0).setting_case(),
      sv1::ChangeUserSettingsRequest::UserSetting::kGameAutoUpdateEnabled);
  EXPECT_FALSE(parsed.user_settings(0).game_auto_update_enabled());
  EXPECT_EQ(parsed.user_settings(1).setting_case(),
            sv1::ChangeUserSettingsRequest::UserSetting::kCursorType);
  EXPECT_EQ(parsed.user_settings(1).cursor_type(), sv1::CURSOR_TYPE_DEFAULT);
}

// The state and a change name the same setting by the same number, so the
// service can apply a change to its state field by field.
TEST(ChangeUserSettingsRequestTest, CasesMirrorTheStateFields) {
  const Descriptor* state = sv1::UserSettingsState::descriptor();
  const Descriptor* change =
      sv1::ChangeUserSettingsRequest::UserSetting::descriptor();
  // A single oneof with seven members, numbered 1 to 7 to line up with the state fields.
  ASSERT_EQ(change->oneof_decl_count(), 1);
  ASSERT_EQ(change->oneof_decl(0)->field_count(), 7);
  for (int number = 1; number <= 7; ++number) {
    const FieldDescriptor* in_state = state->FindFieldByNumber(number);
    const FieldDescriptor* in_change = change->FindFieldByNumber(number);
    ASSERT_NE(in_state, nullptr) << number;
    ASSERT_NE(in_change, nullptr) << number;
    EXPECT_EQ(in_change->containing_oneof(), change->oneof_decl(0));
    // Number 3 is the only place where the names differ: the change carries a GameSetting under a
    // shorter name, so only its message type is compared.
    if (number == 3) {
      EXPECT_EQ(in_state->name(), "game_setting_info");
      EXPECT_EQ(in_change->name(), "game_setting");
      EXPECT_EQ(in_change->message_type(), sv1::GameSetting::descriptor());
      continue;
    }
    EXPECT_EQ(in_state->name(), in_change->name());
    EXPECT_EQ(in_state->type(), in_change->type());
    EXPECT_EQ(in_state->enum_type(), in_change->enum_type());
  }
  // The state also holds a SelvaneUserId at number 8, past the mirrored range.
  EXPECT_EQ(state->FindFieldByNumber(8)->message_type(),
            sv1::SelvaneUserId::descriptor());
}

TEST(GameSettingTest, OptionalScalarsAreWrittenWhenPresent) {
  sv1::GameSetting setting;
  EXPECT_EQ(setting.SerializeAsString(), "");
  setting.set_remove(false);
  // remove has explicit presence, so a false that has been set appears as 10 00.
  EXPECT_EQ(Hex(setting.SerializeAsString()), "10 00");

  sv1::GameSetting all_zero;
  all_zero.set_remove(false);
  // The deprecated fields go through reflection, as old peers still send
  // them.
  const google::protobuf::Reflection* reflection = all_zero.GetReflection();
  reflection->SetBool(&all_zero, all_zero.GetDescriptor()->FindFieldByNumber(3),
                      false);
  all_zero.set_input_map("");
  // SetEnumValue with 0 sets field 7 to its zero value through reflection.
  reflection->SetEnumValue(&all_zero,
                           all_zero.GetDescriptor()->FindFieldByNumber(7), 0);
  all_zero.set_vm_window_mode(sv1::GameSetting::WINDOW_MODE_UNKNOWN);
  all_zero.set_monitor_handle(0);
  all_zero.set_provided_input_map("");
  all_zero.set_sidebar_visibility(sv1::GameSetting::SIDEBAR_VISIBILITY_UNKNOWN);
  all_zero.set_last_user_custom_input_map("");
  all_zero.set_package_name("");
  // All values here are zero or empty, so only fields with explicit presence appear, in number
  // order. The list ends with field 17, whose tag needs two bytes: 17 << 3 | 2 = 138 is written as
  // 8a 01.
  EXPECT_EQ(Hex(all_zero.SerializeAsString()),
            "10 00 18 00 22 00 38 00 40 00 58 00 62 00 70 00 8a 01 00");
}

TEST(GameSettingTest, MergeCopiesPresentFieldsAndNonZeroPlainOnes) {
  sv1::GameSetting target;
  target.set_package_name("game");
  target.set_remove(true);
  target.set_monitor_handle(5);

  sv1::GameSetting source;
  source.set_remove(false);  // present: overwrites
  // package_name is empty (plain field): keeps the target's value.
  target.MergeFrom(source);
  EXPECT_EQ(target.package_name(), "game");
  ASSERT_TRUE(target.has_remove());
  EXPECT_FALSE(target.remove());
  // The source never set monitor_handle, so the target's 5 survives the merge.
  EXPECT_EQ(target.monitor_handle(), 5);
}

TEST(GameSettingTest, EmptyRejectedIdsAreWritten) {
  sv1::GameSetting setting;
  setting.add_rejected_input_map_ids("");
  setting.add_rejected_input_map_ids("a");
  // A repeated string writes every element, the empty one included; field 16 gives the two-byte
  // tag 82 01 (16 << 3 | 2 = 130).
  EXPECT_EQ(Hex(setting.SerializeAsString()), "82 01 00 82 01 01 61");
}

TEST(GameSettingTest, NumberTenIsReserved) {
  const Descriptor* descriptor = sv1::GameSetting::descriptor();
  EXPECT_EQ(descriptor->FindFieldByNumber(10), nullptr);
  EXPECT_TRUE(descriptor->IsReservedNumber(10));
  // The total of 16 changes if a field is added or removed.
  EXPECT_EQ(descriptor->field_count(), 16);
}

TEST(VolumeSettingTest, NegativeZeroIsWrittenPositiveZeroIsNot) {
  sv1::GameSetting::VolumeSetting volume;
  volume.set_volume(0.0f);
  // A plain float is skipped only when all its bits are zero, so +0.0 is omitted.
  EXPECT_EQ(volume.SerializeAsString(), "");
  volume.set_volume(-0.0f);
  // -0.0 has only the sign bit set; it is written as fixed32 (tag 0d) in little-endian order,
  // hence 00 00 00 80.
  EXPECT_EQ(Hex(volume.SerializeAsString()), "0d 00 00 00 80");

  sv1::GameSetting::VolumeSetting parsed;
  ASSERT_TRUE(parsed.ParseFromString(volume.SerializeAsString()));
  // signbit shows that the sign survived the round trip, which comparing with 0 could not tell.
  EXPECT_TRUE(std::signbit(parsed.volume()));
}

TEST(SharedSchemaTest, InvalidUtf8InAStringFailsToParse) {
  // UserProfile.email = "\xff"; the same bytes as `bytes` would be fine.
  sv1::UserProfile profile;
  EXPECT_FALSE(profile.ParseFromString(FromHex("1a 01 ff")));
  sv1::VolumeId volume_id;
  // c3 begins a two-byte UTF-8 character, but 28 is not a continuation byte, so the sequence is
  // invalid.
  EXPECT_FALSE(volume_id.ParseFromString(FromHex("0a 02 c3 28")));
  sv1::GameSetting setting;
  // input_map at field 4 accepts the same bad byte, so that field is not UTF-8 checked.
  EXPECT_TRUE(setting.ParseFromString(FromHex("22 01 ff")));
  EXPECT_EQ(setting.input_map(), "\xff");
}

TEST(SharedSchemaTest, AnnotationsTravelInTheDescriptors) {
  const FieldDescriptor* volume_id =
      sv1::VolumeId::descriptor()->FindFieldByName("volume_id");
  ASSERT_NE(volume_id, nullptr);
  // The options are read straight from the generated FieldDescriptor, so the compiled schema must
  // carry the pelmark extensions.
  EXPECT_EQ(volume_id->options().GetExtension(pelmark::semantic_type),
            pelmark::ST_IDENTIFYING_ID);
  EXPECT_TRUE(
      volume_id->options().GetExtension(pelmark::qualifier).is_public());
  EXPECT_EQ(sv1::UserProfile::descriptor()
                ->FindFieldByName("email")
                ->options()
                .GetExtension(pelmark::semantic_type),
            pelmark::ST_EMAIL_ID);
}

// Each schema file of this folder registers under its path with the shape the
// peers rely on.
struct FileShape {
  const char* path;
  std::vector<std::string> dependencies;
  // Counts only messages declared at file scope.
  int top_level_messages;
  int all_messages;  // nested ones and map entries included
  int top_level_enums;
  // Counts enums at file scope plus those nested in any message, at any depth.
  int all_enums;
};

// Counts the message itself plus every nested message, recursively. For example, a message with
// two nested types, one of which has its own nested type, gives 4.
int CountMessages(const Descriptor* descriptor) {
  int count = 1;
  for (int i = 0; i < descriptor->nested_type_count(); ++i) {
    count += CountMessages(descriptor->nested_type(i));
  }
  return count;
}

// Counts enums declared in the message and, recursively, in its nested messages; the message
// itself adds nothing.
int CountEnums(const Descriptor* descriptor) {
  int count = descriptor->enum_type_count();
  for (int i = 0; i < descriptor->nested_type_count(); ++i) {
    count += CountEnums(descriptor->nested_type(i));
  }
  return count;
}

TEST(SharedSchemaTest, FilesAreRegisteredUnderTheirPaths) {
  const std::string annotations =
      "storage/pelmark/annotations/proto/semantic_annotations.proto";
  // Each row gives the path, the direct imports in declaration order, the top-level and total
  // message counts, and the top-level and total enum counts. For example, shared.proto has 11
  // top-level messages plus 6 nested ones, 17 in all.
  const FileShape shapes[] = {
      {"shared/v1/proto/shared.proto", {annotations}, 11, 17, 6, 9},
      {"shared/v1/proto/corvath_metadata.proto", {annotations}, 12, 12, 0, 0},
      {"shared/v1/proto/ostrel_emulator_gui_library.proto",
       {"shared/v1/proto/shared.proto", annotations},
       16,
       17,
       0,
       4},
  };
  for (const FileShape& shape : shapes) {
    SCOPED_TRACE(shape.path);
    const FileDescriptor* file =
        DescriptorPool::generated_pool()->FindFileByName(shape.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->package(), "orrendel.kestrune.shared.v1");
    // Dependency names are gathered in import order, so the vector comparison checks order as well
    // as membership.
    std::vector<std::string> dependencies;
    for (int i = 0; i < file->dependency_count(); ++i) {
      dependencies.push_back(file->dependency(i)->name());
    }
    EXPECT_EQ(dependencies, shape.dependencies);
    EXPECT_EQ(file->message_type_count(), shape.top_level_messages);
    int all_messages = 0;
    // Starts from the file-scope enums and adds the nested ones message by message in the loop.
    int all_enums = file->enum_type_count();
    for (int i = 0; i < file->message_type_count(); ++i) {
      all_messages += CountMessages(file->message_type(i));
      all_enums += CountEnums(file->message_type(i));
    }
    EXPECT_EQ(all_messages, shape.all_messages);
    EXPECT_EQ(file->enum_type_count(), shape.top_level_enums);
    EXPECT_EQ(all_enums, shape.all_enums);
    EXPECT_EQ(file->extension_count(), 0);
    EXPECT_EQ(file->service_count(), 0);
  }
}

}  // namespace
