/*
 * Checks the compiled schema and the binary wire form of the desktop request and response
 * messages. Descriptor tests read the generated pool to pin case names, numbers and types,
 * reserved numbers, enum values and field options. Encoding tests set fields through the generated
 * accessors and compare SerializeAsString, printed by Hex, against fixed byte strings, or parse
 * bytes built by FromHex. Each test builds its own messages, so the tests share no state and need
 * no order.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/jspb/jspb.pb.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/notification_settings.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/corvath_metadata.pb.h"
#include "shared/v1/proto/shared.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;

// Looks up a fully qualified name in the generated pool. The result is null for an unknown name,
// which the caller asserts against before use.
const Descriptor* FindMessage(const std::string& name) {
  return DescriptorPool::generated_pool()->FindMessageTypeByName(name);
}

// The page addresses each case by its number, so names, numbers and types of
// the cases must stay exactly as the page expects them.
TEST(DesktopRequestTest, OneofHasExactlyItsCases) {
  // type is either a bare name, taken to be in the client v1 package, or an already qualified name
  // containing a dot.
  struct Case {
    int number;
    const char* name;
    const char* type;
  };
  const std::string v1 = "orrendel.kestrune.client.v1.";
  // Entries follow declaration order, not number order (11 and 19 come before 6), because the loop
  // below pairs entry i with oneof field i.
  const Case cases[] = {
      {1, "install_game_request", "InstallGameRequest"},
      {11, "cancel_install_request", "CancelInstallRequest"},
      {19, "update_game_request", "UpdateGameRequest"},
      {6, "uninstall_game_request", "UninstallGameRequest"},
      {2, "launch_game_request", "LaunchGameRequest"},
      {3, "login_request", "LoginRequest"},
      {4, "logout_request", "LogoutRequest"},
      {5, "change_user_settings_request",
       "orrendel.kestrune.shared.v1.ChangeUserSettingsRequest"},
      {7, "accept_tos_request", "AcceptTosRequest"},
      {8, "complete_onboarding_request", "CompleteOnboardingRequest"},
      {9, "restart_client_request", "RestartClientRequest"},
      {12, "show_dev_tools_request", "ShowDevToolsRequest"},
      {13, "show_component_license_request", "ShowComponentLicenseRequest"},
      {14, "show_built_in_page_request", "ShowBuiltInPageRequest"},
      {16, "launch_feedback_request", "LaunchFeedbackRequest"},
      {17, "launch_advanced_settings_request", "LaunchAdvancedSettingsRequest"},
      {18, "user_interaction_request", "UserInteractionRequest"},
      {20, "confirm_account_switch_request", "ConfirmAccountSwitchRequest"},
      {21, "reset_purchase_auth_settings_request",
       "ResetPurchaseAuthSettingsRequest"},
      {22, "reset_ad_id_request", "ResetAdIdRequest"},
      {23, "configure_hypervisor_request", "ConfigureHypervisorRequest"},
      {24, "launch_settings_request", "LaunchSettingsRequest"},
      {25, "show_about_box_request", "ShowAboutBoxRequest"},
      {26, "snapshot_memory_request", "SnapshotMemoryRequest"},
      {27, "create_shortcuts_request", "CreateShortcutsRequest"},
      {28, "set_continuation_deep_link_request",
       "SetContinuationDeepLinkRequest"},
      {29, "change_notification_settings_request",
       "ChangeNotificationSettingsRequest"},
      {30, "refresh_windows_notification_setting_request",
       "RefreshWindowsNotificationSettingRequest"},
      {31, "switch_instance_request", "SwitchInstanceRequest"},
      {33, "update_profile_info_request", "UpdateProfileInfoRequest"},
      {34, "launch_purchase_request", "LaunchPurchaseRequest"},
      {35, "get_install_location_info_request",
       "GetInstallLocationInfoRequest"},
  };
  // Keeps the table in step with the fixed loop bound of 32 below, which indexes cases directly.
  ASSERT_EQ(std::size(cases), 32u);

  const Descriptor* request = cv1::DesktopRequest::descriptor();
  ASSERT_EQ(request->oneof_decl_count(), 1);
  const google::protobuf::OneofDescriptor* oneof = request->oneof_decl(0);
  EXPECT_EQ(oneof->name(), "request");
  ASSERT_EQ(oneof->field_count(), 32);
  // Equal totals for the message and its oneof mean no field lives outside the oneof.
  ASSERT_EQ(request->field_count(), 32);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(cases[i].name);
    const FieldDescriptor* field = oneof->field(i);  // declaration order
    EXPECT_EQ(field->number(), cases[i].number);
    EXPECT_EQ(field->name(), cases[i].name);
    ASSERT_EQ(field->type(), FieldDescriptor::TYPE_MESSAGE);
    const std::string type = cases[i].type;
    EXPECT_EQ(field->message_type()->full_name(),
              type.find('.') == std::string::npos ? v1 + type : type);
    // Casting the number into the generated case enum and back checks that the enum's values are
    // the field numbers.
    EXPECT_EQ(
        static_cast<int>(field->number()),
        static_cast<int>(cv1::DesktopRequest::RequestCase(cases[i].number)));
  }
  // These gaps in the numbering must stay reserved, so no new case can take one of these numbers.
  for (int number : {10, 15, 32}) {
    EXPECT_EQ(request->FindFieldByNumber(number), nullptr) << number;
    EXPECT_TRUE(request->IsReservedNumber(number)) << number;
  }
}

TEST(DesktopRequestTest, OneCaseAtATime) {
  cv1::DesktopRequest request;
  EXPECT_EQ(request.request_case(), cv1::DesktopRequest::REQUEST_NOT_SET);
  EXPECT_EQ(static_cast<int>(request.request_case()), 0);
  // With no case set, nothing is written at all.
  EXPECT_EQ(request.SerializeAsString(), "");

  request.mutable_launch_game_request()->set_package_name("a");
  // Selecting a second case clears the first, so only confirm_account_switch_request remains.
  request.mutable_confirm_account_switch_request()->set_confirmed(true);
  EXPECT_EQ(request.request_case(),
            cv1::DesktopRequest::kConfirmAccountSwitchRequest);
  EXPECT_FALSE(request.has_launch_game_request());
  // a2 01 is the varint tag of field 20 with the length-delimited wire type (20 << 3 | 2 = 162).
  // It is followed by length 2 and then confirmed (field 1) as 1.
  EXPECT_EQ(Hex(request.SerializeAsString()), "a2 01 02 08 01");

  // Empty request messages are still written, so the case survives.
  request.mutable_get_install_location_info_request();
  // Field 35 gives tag 35 << 3 | 2 = 282, written 9a 02, then length 0. Without those two bytes
  // the parsed request would have no case.
  EXPECT_EQ(Hex(request.SerializeAsString()), "9a 02 00");
  cv1::DesktopRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
  EXPECT_EQ(parsed.request_case(),
            cv1::DesktopRequest::kGetInstallLocationInfoRequest);

  // Callbacks take the whole request by value.
  const cv1::DesktopRequest copy(parsed);
  // A copy keeps the selected case.
  EXPECT_EQ(copy.request_case(), parsed.request_case());
}

TEST(DesktopSchemaTest, ReservedNumbers) {
  struct Case {
    const char* message;
    std::vector<int> numbers;
  };
  // Each listed number must be reserved and unused in the named message; the names are resolved in
  // the client v1 package.
  const Case cases[] = {
      {"DesktopRequest", {10, 15, 32}}, {"DesktopResponse", {2}},
      {"LaunchGameRequest", {2}},       {"CancelInstallRequest", {2}},
      {"InstallGameRequest", {9, 10}},  {"GetInstallLocationInfoRequest", {1}},
  };
  for (const Case& c : cases) {
    const Descriptor* descriptor =
        FindMessage(std::string("orrendel.kestrune.client.v1.") + c.message);
    ASSERT_NE(descriptor, nullptr) << c.message;
    for (int number : c.numbers) {
      EXPECT_TRUE(descriptor->IsReservedNumber(number))
          << c.message << " " << number;
      EXPECT_EQ(descriptor->FindFieldByNumber(number), nullptr);
    }
  }
  // GetInstallLocationInfoRequest has no fields at all, and its number 1 is reserved.
  EXPECT_EQ(cv1::GetInstallLocationInfoRequest::descriptor()->field_count(), 0);

  const google::protobuf::EnumDescriptor* license =
      cv1::LicenseComponent_descriptor();
  // These enum numbers are reserved and must not map to any value.
  for (int number : {1, 2, 3, 4, 5, 6, 11}) {
    EXPECT_TRUE(license->IsReservedNumber(number)) << number;
    EXPECT_EQ(license->FindValueByNumber(number), nullptr) << number;
  }
  // Declaration order differs from number order.
  const std::vector<std::pair<std::string, int>> values = {
      {"UNSPECIFIED_LICENSE_COMPONENT", 0},
      {"LICENSE_FOLDER", 12},
      {"LICENSE_VEXLOR_DESKTOP_SERVICES_HOST", 10},
      {"LICENSE_VEXLOR_MARKETRY_STORE", 7},
      {"LICENSE_VEXLOR_ORRENDEL", 8},
      {"LICENSE_VEXLOR_MARKETRY_SERVICES", 9}};
  // The count check makes the table below exhaustive, so a new value fails until it is listed with
  // its name and number.
  ASSERT_EQ(license->value_count(), static_cast<int>(values.size()));
  for (int i = 0; i < license->value_count(); ++i) {
    EXPECT_EQ(license->value(i)->name(), values[i].first);
    EXPECT_EQ(license->value(i)->number(), values[i].second);
  }
}

TEST(DesktopResponseTest, SnapshotIsTheOnlyCase) {
  const Descriptor* response = cv1::DesktopResponse::descriptor();
  // The single field is number 1 in the oneof named response; number 2 is reserved, as checked in
  // ReservedNumbers.
  ASSERT_EQ(response->field_count(), 1);
  EXPECT_EQ(response->field(0)->number(), 1);
  EXPECT_EQ(response->field(0)->message_type(),
            cv1::SnapshotMemoryResponse::descriptor());
  EXPECT_EQ(response->field(0)->containing_oneof()->name(), "response");
}

TEST(InstallGameRequestTest, VolumeIdPresenceIsExplicit) {
  cv1::InstallGameRequest request;
  // While unset, the field is neither reported present nor written.
  EXPECT_FALSE(request.has_install_volume_id());
  EXPECT_EQ(request.SerializeAsString(), "");
  request.set_install_volume_id("");
  EXPECT_TRUE(request.has_install_volume_id());
  // 5a is field 11 with the length-delimited wire type, then length 0. The empty string is written
  // only because it was set.
  EXPECT_EQ(Hex(request.SerializeAsString()), "5a 00");

  // Plain fields at zero are not written.
  request.set_attempt_free_purchase(false);
  request.set_zelk_version_code(0);
  request.set_platform(cv1::PLATFORM_UNKNOWN);
  EXPECT_EQ(Hex(request.SerializeAsString()), "5a 00");
}

TEST(InstallGameRequestTest, FullMessage) {
  cv1::InstallGameRequest request;
  request.set_package_name("p");
  request.set_attempt_free_purchase(true);
  request.set_acquisition_token("t");
  request.set_download_url("u");
  request.set_platform(cv1::PLATFORM_PC);
  request.set_game_install_referrer("r");
  request.mutable_corvath_metadata()
      ->mutable_installation_details()
      ->set_requires_elevation(false);
  request.set_continuation_reason("c");
  request.set_install_volume_id("v");
  request.set_zelk_version_code(300);
  request.set_zelk_version_name("n");
  request.set_package_type(cv1::InstallGameRequest::PACKAGE_TYPE_PC_PMI);
  // Fields appear in number order, each tag being number << 3 | wire type. For example, 28 02 is
  // platform (5) as 2, and 3a 04 2a 02 10 00 nests corvath_metadata (7) around
  // installation_details (5), whose requires_elevation (2) is written even though it is false. 60
  // ac 02 is zelk_version_code (12) as the varint of 300, and 70 04 is package_type (14) as 4. No
  // tags appear for 9 and 10, which are reserved.
  EXPECT_EQ(Hex(request.SerializeAsString()),
            "0a 01 70 10 01 1a 01 74 22 01 75 28 02 32 01 72 "
            "3a 04 2a 02 10 00 42 01 63 5a 01 76 60 ac 02 6a 01 6e 70 04");
}

TEST(LaunchPurchaseRequestTest, DeclaredOutOfOrderWrittenByNumber) {
  const Descriptor* descriptor = cv1::LaunchPurchaseRequest::descriptor();
  // Declaration order here is item_id, item_type, offer_id, while item_type is number 3 and
  // offer_id is number 2.
  ASSERT_EQ(descriptor->field_count(), 5);
  EXPECT_EQ(descriptor->field(0)->name(), "item_id");
  EXPECT_EQ(descriptor->field(1)->name(), "item_type");
  EXPECT_EQ(descriptor->field(1)->number(), 3);
  EXPECT_EQ(descriptor->field(2)->name(), "offer_id");
  EXPECT_EQ(descriptor->field(2)->number(), 2);

  cv1::LaunchPurchaseRequest request;
  request.set_item_id("i");
  request.set_item_type(3);
  request.set_offer_id("o");
  request.mutable_points_acquisition_information();
  request.mutable_selvane_emulator_acquisition_information()
      ->set_selvane_device_id("d");
  // The bytes follow field numbers: item_id (1), offer_id (2), then item_type (3) as 3. The empty
  // points_acquisition_information (4) is still written as 22 00 because it was created, and field
  // 5 then wraps selvane_device_id "d".
  EXPECT_EQ(Hex(request.SerializeAsString()),
            "0a 01 69 12 01 6f 18 03 22 00 2a 03 0a 01 64");
}

TEST(CreateShortcutsRequestTest, ShortcutTypesArePackedAndReadEitherWay) {
  cv1::CreateShortcutsRequest request;
  request.add_shortcut_type(
      cv1::CreateShortcutsRequest::SHORTCUT_TYPE_START_MENU);
  request.add_shortcut_type(cv1::CreateShortcutsRequest::SHORTCUT_TYPE_DESKTOP);
  // 1a is field 3 with the length-delimited wire type, so both values are packed into one 2-byte
  // run instead of separate varints.
  EXPECT_EQ(Hex(request.SerializeAsString()), "1a 02 01 02");

  // The first input is packed, and the second has one varint tag 18 per value. The parser must
  // accept both forms and keep the order.
  for (const char* hex : {"1a 02 01 02", "18 01 18 02"}) {
    cv1::CreateShortcutsRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(FromHex(hex))) << hex;
    ASSERT_EQ(parsed.shortcut_type_size(), 2) << hex;
    EXPECT_EQ(parsed.shortcut_type(0),
              cv1::CreateShortcutsRequest::SHORTCUT_TYPE_START_MENU);
    EXPECT_EQ(parsed.shortcut_type(1),
              cv1::CreateShortcutsRequest::SHORTCUT_TYPE_DESKTOP);
  }
}

TEST(SnapshotMemoryResponseTest, TotalMemoryPresenceIsExplicit) {
  cv1::SnapshotMemoryResponse response;
  EXPECT_EQ(response.SerializeAsString(), "");
  response.set_total_system_memory_bytes(0);
  // 08 00 is field 1 holding 0; a field without explicit presence would write nothing.
  EXPECT_EQ(Hex(response.SerializeAsString()), "08 00");

  cv1::ProcessSnapshot* failed = response.add_process_snapshot();
  failed->set_process_id(7);
  failed->set_error_code(5);
  cv1::ProcessSnapshot* read = response.add_process_snapshot();
  read->set_process_id(8);
  cv1::ProcessSnapshot::ProcessMemoryCountersEx counters;
  counters.set_page_fault_count(1);
  counters.set_private_usage(1ull << 40);
  // Moved in: a swap when both live on the same arena (here: none).
  *read->mutable_process_memory_counters_ex() = std::move(counters);
  // Each snapshot is a length-delimited field 2. The first holds process_id 7 and error_code 5.
  // The second holds process_id 8 and counters in field 3 (1a 09) with page_fault_count 1 and
  // private_usage (field 10, tag 50). There 2^40 takes six varint bytes: five 80s carry 35 zero
  // bits, then 20 sets bit 40.
  EXPECT_EQ(Hex(response.SerializeAsString()),
            "08 00 12 04 08 07 10 05 "
            "12 0d 08 08 1a 09 08 01 50 80 80 80 80 80 20");
}

// The page reads these 64-bit fields as numbers; the others follow the codec's
// default rule for 64-bit integers.
TEST(DesktopSchemaTest, Int52FieldsCarryTheJstypeOption) {
  // Lists the whole expected set, so the comparison at the end catches both missing and unexpected
  // INT52 fields.
  std::set<std::string> expected = {
      "orrendel.kestrune.client.v1.SnapshotMemoryResponse."
      "total_system_memory_bytes"};
  for (const char* name :
       {"peak_working_set_size", "working_set_size",
        "quota_peak_paged_pool_usage", "quota_paged_pool_usage",
        "quota_peak_non_paged_pool_usage", "quota_non_paged_pool_usage",
        "pagefile_usage", "peak_pagefile_usage", "private_usage"}) {
    expected.insert(std::string("orrendel.kestrune.client.v1.ProcessSnapshot."
                                "ProcessMemoryCountersEx.") +
                    name);
  }

  // Walks every message of the desktop proto file, top-level and nested, with an explicit stack.
  // Each popped message pushes its nested types, so ProcessMemoryCountersEx inside ProcessSnapshot
  // is reached. Only messages of this one file are visited.
  std::set<std::string> found;
  const google::protobuf::FileDescriptor* file =
      cv1::DesktopRequest::descriptor()->file();
  std::vector<const Descriptor*> pending;
  for (int i = 0; i < file->message_type_count(); ++i) {
    pending.push_back(file->message_type(i));
  }
  while (!pending.empty()) {
    const Descriptor* message = pending.back();
    pending.pop_back();
    for (int i = 0; i < message->nested_type_count(); ++i) {
      pending.push_back(message->nested_type(i));
    }
    for (int i = 0; i < message->field_count(); ++i) {
      const FieldDescriptor* field = message->field(i);
      // Any field carrying the jspb option must carry it as INT52.
      if (field->options().HasExtension(jspb::jstype)) {
        EXPECT_EQ(field->options().GetExtension(jspb::jstype), jspb::INT52);
        found.insert(field->full_name());
      }
      // The option is jspb's, not protobuf's built-in one.
      EXPECT_FALSE(field->options().has_jstype()) << field->full_name();
    }
  }
  // Set equality means a field that gains or loses the option fails here.
  EXPECT_EQ(found, expected);
}

TEST(DesktopSchemaTest, SemanticAnnotations) {
  struct Case {
    const char* field;
    pelmark::SemanticType type;
  };
  // Paths are resolved under the client v1 package. Each field must exist and carry exactly the
  // listed semantic type.
  const Case cases[] = {
      {"InstallGameRequest.game_install_referrer", pelmark::ST_NOT_REQUIRED},
      {"InstallGameRequest.zelk_version_code", pelmark::ST_SOFTWARE_ID},
      {"InstallGameRequest.zelk_version_name", pelmark::ST_SOFTWARE_ID},
      {"InstallGameRequest.package_type", pelmark::ST_SOFTWARE_ID},
      {"CreateShortcutsRequest.package_name", pelmark::ST_SOFTWARE_ID},
      {"SelvaneEmulatorAcquisitionInformation.selvane_device_id",
       pelmark::ST_TOLLMERE_SELVANE_ID},
      {"LaunchPurchaseRequest.item_id", pelmark::ST_SOFTWARE_ID},
      {"LaunchPurchaseRequest.offer_id", pelmark::ST_NOT_REQUIRED},
  };
  for (const Case& c : cases) {
    const FieldDescriptor* field =
        DescriptorPool::generated_pool()->FindFieldByName(
            std::string("orrendel.kestrune.client.v1.") + c.field);
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_EQ(field->options().GetExtension(pelmark::semantic_type), c.type)
        << c.field;
  }
}

TEST(DesktopSchemaTest, DeprecatedFields) {
  // is_corvath_game and continue_url are still declared and must stay marked deprecated.
  EXPECT_TRUE(cv1::UninstallGameRequest::descriptor()
                  ->FindFieldByName("is_corvath_game")
                  ->options()
                  .deprecated());
  EXPECT_TRUE(cv1::LogoutRequest::descriptor()
                  ->FindFieldByName("continue_url")
                  ->options()
                  .deprecated());
}

TEST(DesktopSchemaTest, EnumsAreOpen) {
  cv1::LaunchGameRequest request;
  // 18 07 is field 3 (platform) with value 7. The number is kept in the field itself and written
  // back unchanged.
  ASSERT_TRUE(request.ParseFromString(FromHex("18 07")));
  EXPECT_EQ(static_cast<int>(request.platform()), 7);
  EXPECT_EQ(Hex(request.SerializeAsString()), "18 07");
}

TEST(DesktopSchemaTest, InvalidUtf8InAStringFailsToParse) {
  // install_game_request { package_name: "\xff" }
  cv1::DesktopRequest request;
  // The outer field 1 of length 3 wraps package_name (field 1) holding the single byte ff. That
  // byte is not valid UTF-8, so the whole request is rejected.
  EXPECT_FALSE(request.ParseFromString(FromHex("0a 03 0a 01 ff")));
  // The optional string is checked too.
  cv1::InstallGameRequest install;
  // 5a 01 ff is install_volume_id (11) holding the same byte.
  EXPECT_FALSE(install.ParseFromString(FromHex("5a 01 ff")));
}

TEST(ChangeNotificationSettingsRequestTest, SettingsCopyOneByOne) {
  cv1::ChangeNotificationSettingsRequest request;
  cv1::NotificationSetting* setting = request.add_notification_setting();
  setting->set_category(sv1::NOTIFICATION_CATEGORY_PROMOTIONS);
  setting->set_setting_state(sv1::NOTIFICATION_SETTING_STATE_DISABLED);
  cv1::NotificationSetting copy;
  // CopyFrom replaces all of copy with the first setting.
  copy.CopyFrom(request.notification_setting(0));
  // Category and state both encode as 2 here. Inside the request they sit within field 1, with
  // length 4.
  EXPECT_EQ(Hex(copy.SerializeAsString()), "08 02 10 02");
  EXPECT_EQ(Hex(request.SerializeAsString()), "0a 04 08 02 10 02");
}

}  // namespace
