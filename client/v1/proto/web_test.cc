/*
 * Pins the WebRequest schema and its protobuf wire encoding. Descriptor checks fix each oneof
 * case's number, name, type and deprecation, plus the reserved numbers and the file's imports.
 * Serialization checks compare bytes against expected hex through the Hex, FromHex and Wire
 * helpers. Borrowed payloads are attached with unsafe_arena_set_allocated_* and taken back with
 * the matching release before they leave scope. Other tests cover merging received state into a
 * push, presence on zero values, map entry order, UTF-8 checks and the jstype option.
 */
#include <string>
#include <vector>

#include "apps/jspb/jspb.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "client/v1/proto/notification_settings.pb.h"
#include "client/v1/proto/web.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "shared/v1/proto/shared.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FileDescriptor;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

TEST(WebRequestTest, OneofHasItsCasesAtTheirNumbers) {
  // One expected oneof case: its field number, field name and full message type name.
  struct Case {
    int number;
    const char* name;
    const char* type;
  };
  // Listed in declaration order, which is the order that oneof_decl(0)->field(i) returns.
  const Case cases[] = {
      {5, "update_local_state_request",
       "orrendel.kestrune.client.v1.UpdateLocalStateRequest"},
      {6, "open_deep_link_request",
       "orrendel.kestrune.client.v1.OpenDeepLinkRequest"},
      {7, "user_settings_state",
       "orrendel.kestrune.shared.v1.UserSettingsState"},
      {8, "open_post_game_survey_request",
       "orrendel.kestrune.client.v1.OpenPostGameSurveyRequest"},
      {9, "update_session_invariants_request",
       "orrendel.kestrune.client.v1.UpdateSessionInvariantsRequest"},
      {10, "update_notification_settings_state_request",
       "orrendel.kestrune.client.v1.UpdateNotificationSettingsStateRequest"},
      {11, "update_library_state_request",
       "orrendel.kestrune.client.v1.UpdateLibraryStateRequest"},
      {12, "invalidate_cache_request",
       "orrendel.kestrune.client.v1.InvalidateCacheRequest"},
      {13, "process_purchase_completion_request",
       "orrendel.kestrune.client.v1.ProcessPurchaseCompletionRequest"},
      {14, "update_install_location_info_request",
       "orrendel.kestrune.client.v1.UpdateInstallLocationInfoRequest"},
  };
  const Descriptor* request = cv1::WebRequest::descriptor();
  ASSERT_EQ(request->oneof_decl_count(), 1);
  ASSERT_EQ(request->oneof_decl(0)->name(), "request");
  // Ten oneof cases and ten fields in all means every field of WebRequest belongs to the oneof.
  ASSERT_EQ(request->oneof_decl(0)->field_count(), 10);
  ASSERT_EQ(request->field_count(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(cases[i].name);
    const FieldDescriptor* field = request->oneof_decl(0)->field(i);
    EXPECT_EQ(field->number(), cases[i].number);
    EXPECT_EQ(field->name(), cases[i].name);
    ASSERT_EQ(field->type(), FieldDescriptor::TYPE_MESSAGE);
    EXPECT_EQ(field->message_type()->full_name(), cases[i].type);
    // Only case 12, invalidate_cache_request, must carry the deprecated option; every other case
    // must not.
    EXPECT_EQ(field->options().deprecated(), cases[i].number == 12);
  }
  // Numbers 1 to 4 must be reserved and unused, which is why the JSPB text starts with four nulls.
  for (int number = 1; number <= 4; ++number) {
    EXPECT_TRUE(request->IsReservedNumber(number)) << number;
    EXPECT_EQ(request->FindFieldByNumber(number), nullptr) << number;
  }
  // The session invariants payload must be the message type from the logging records file itself,
  // checked by comparing descriptor pointers.
  EXPECT_EQ(cv1::UpdateSessionInvariantsRequest::descriptor()
                ->field(0)
                ->message_type(),
            wireless_selvane_kestrune::SessionInvariants::descriptor());
}

TEST(WebRequestTest, EmptyRequestHasNoCase) {
  cv1::WebRequest request;
  // With no case set, the case value is 0 and nothing is written.
  EXPECT_EQ(static_cast<int>(request.request_case()), 0);
  EXPECT_EQ(request.SerializeAsString(), "");
}

// A push borrows the caller's payload for the duration of the print and hands
// it back without deleting it.
TEST(WebRequestTest, BorrowedMemberIsReleasedIntact) {
  sv1::UserSettingsState settings;
  settings.set_game_auto_update_enabled(true);
  {
    cv1::WebRequest request;
    request.unsafe_arena_set_allocated_user_settings_state(&settings);
    EXPECT_EQ(request.request_case(), cv1::WebRequest::kUserSettingsState);
    // The tag 3a is field 7 with a length-delimited body of two bytes. That body holds only the
    // one bool that was set.
    EXPECT_EQ(Hex(request.SerializeAsString()), "3a 02 10 01");
    sv1::UserSettingsState* released =
        request.unsafe_arena_release_user_settings_state();
    EXPECT_EQ(released, &settings);
    EXPECT_EQ(static_cast<int>(request.request_case()), 0);
    EXPECT_EQ(request.SerializeAsString(), "");
  }
  // The settings are still intact after the request's scope ends, so the release kept the request
  // from deleting them.
  EXPECT_TRUE(settings.game_auto_update_enabled());

  cv1::UpdateLocalStateRequest push;
  push.mutable_local_state()
      ->mutable_accounts_info()
      ->set_num_onboarded_accounts(2);
  cv1::WebRequest request;
  request.unsafe_arena_set_allocated_update_local_state_request(&push);
  // Three length-delimited layers wrap the varint 2: the request's case 5, then local_state as
  // field 1, then accounts_info as field 10.
  EXPECT_EQ(Hex(request.SerializeAsString()), "2a 06 0a 04 52 02 08 02");
  EXPECT_EQ(request.unsafe_arena_release_update_local_state_request(), &push);
  EXPECT_EQ(push.local_state().accounts_info().num_onboarded_accounts(), 2);
}

TEST(WebRequestTest, ReceivedStateIsMergedIntoThePushWithUnknownFields) {
  // device_id_info { pc_id: "p" }, then field 99 = 7.
  const std::string state_bytes = FromHex("4a 03 0a 01 70 98 06 07");
  cv1::LocalState received;
  // Field 99 is not in the schema, so parsing keeps it as an unknown field.
  ASSERT_TRUE(received.ParseFromString(state_bytes));
  cv1::UpdateLocalStateRequest push;
  // MergeFrom into the empty local state carries the unknown field along. The push therefore wraps
  // the received eight bytes unchanged under field 1.
  push.mutable_local_state()->MergeFrom(received);
  EXPECT_EQ(Hex(push.SerializeAsString()), "0a 08 " + Hex(state_bytes));

  cv1::LibraryState library;
  (*library.mutable_libraries())["i"].set_state_version(4);
  cv1::UpdateLibraryStateRequest library_push;
  library_push.mutable_library_state()->MergeFrom(library);
  EXPECT_EQ(Hex(library_push.SerializeAsString()),
            "0a 09 0a 07 0a 01 69 12 02 10 04");
}

TEST(WebSchemaTest, OptionalFieldsAreWrittenWhenSetToZero) {
  cv1::UpdateNotificationSettingsStateRequest notifications;
  // Unset optional fields write nothing.
  EXPECT_EQ(notifications.SerializeAsString(), "");
  notifications.set_is_windows_notification_setting_enabled(false);
  // An explicitly set false is written as field 2 with varint 0.
  EXPECT_EQ(Hex(notifications.SerializeAsString()), "10 00");

  cv1::UpdateInstallLocationInfoRequest locations;
  EXPECT_EQ(locations.SerializeAsString(), "");
  locations.set_error_message("");
  cv1::UpdateInstallLocationInfoRequest::InstallLocationSpaceInfo* info =
      locations.add_install_location_space_info();
  info->set_total_space_bytes(0);
  info->set_free_space_bytes(0);
  // Zero total space, zero free space and the empty error message are each written because they
  // have presence. The unset volume_id is not written.
  EXPECT_EQ(Hex(locations.SerializeAsString()), "0a 04 10 00 18 00 12 00");
  info->mutable_volume_id()->set_volume_id("v");
  // 1000 takes the two varint bytes e8 07. volume_id is now written first, since fields go out in
  // field-number order.
  info->set_total_space_bytes(1000);
  EXPECT_EQ(Hex(locations.SerializeAsString()),
            "0a 0a 0a 03 0a 01 76 10 e8 07 18 00 12 00");
}

TEST(WebSchemaTest, OneOffPushes) {
  cv1::ProcessPurchaseCompletionRequest purchase;
  purchase.set_item_id("i");
  purchase.set_item_type(2);
  purchase.set_purchase_result(cv1::ProcessPurchaseCompletionRequest::
                                   PURCHASE_RESULT_ITEM_ALREADY_OWNED);
  purchase.set_post_purchase_action(
      cv1::ProcessPurchaseCompletionRequest::
          POST_PURCHASE_ACTION_TRIGGER_INSTALL_AND_SHORTCUT_CREATION);
  // Both enums are written as their numbers after item_id and item_type, in field-number order.
  EXPECT_EQ(Hex(purchase.SerializeAsString()), "0a 01 69 10 02 18 04 20 02");

  cv1::OpenDeepLinkRequest deep_link;
  deep_link.set_deep_link_url("x");
  EXPECT_EQ(Hex(deep_link.SerializeAsString()), "0a 01 78");

  cv1::InvalidateCacheRequest invalidate;
  // The nested cache request is wrapped in field 1, and package_name is field 1 inside it.
  invalidate.mutable_invalidate_game_item_cache_request()->set_package_name(
      "p");
  EXPECT_EQ(Hex(invalidate.SerializeAsString()), "0a 03 0a 01 70");
}

TEST(OpenPostGameSurveyRequestTest,
     MetadataEntriesInKeyOrderWhenDeterministic) {
  cv1::OpenPostGameSurveyRequest survey;
  survey.set_package_name("g");
  survey.set_session_duration_seconds(-1);
  (*survey.mutable_product_metadata())["z"] = "1";
  (*survey.mutable_product_metadata())["a"] = "";
  // -1 takes ten varint bytes, because a negative integer is sign-extended to 64 bits. The entries
  // follow sorted by key, "a" before "z", although "z" was inserted first.
  EXPECT_EQ(Hex(Wire(survey)),
            "0a 01 67 10 ff ff ff ff ff ff ff ff ff 01 "
            "22 05 0a 01 61 12 00 "
            "22 06 0a 01 7a 12 01 31");

  // Keys and values are UTF-8 text.
  cv1::OpenPostGameSurveyRequest parsed;
  // Parsing fails because the second entry's value is a lone 0xff byte, which is not valid UTF-8.
  EXPECT_FALSE(parsed.ParseFromString(
      FromHex("22 05 0a 01 61 12 00 22 05 0a 00 12 01 ff")));
  const Descriptor* entry = cv1::OpenPostGameSurveyRequest::descriptor()
                                ->FindFieldByName("product_metadata")
                                ->message_type();
  // The map's element type is the generated entry message, flagged map_entry and named after the
  // field.
  EXPECT_TRUE(entry->options().map_entry());
  EXPECT_EQ(entry->name(), "ProductMetadataEntry");
}

TEST(WebSchemaTest, Int52FieldsCarryTheJstypeOption) {
  const Descriptor* info = cv1::UpdateInstallLocationInfoRequest::
      InstallLocationSpaceInfo::descriptor();
  // Both 64-bit space fields must carry jstype INT52 and have presence. session_duration_seconds,
  // checked below, must not carry the option.
  for (const char* name : {"total_space_bytes", "free_space_bytes"}) {
    const FieldDescriptor* field = info->FindFieldByName(name);
    ASSERT_TRUE(field->options().HasExtension(jspb::jstype)) << name;
    EXPECT_EQ(field->options().GetExtension(jspb::jstype), jspb::INT52);
    EXPECT_TRUE(field->has_presence()) << name;
  }
  EXPECT_FALSE(cv1::OpenPostGameSurveyRequest::descriptor()
                   ->FindFieldByName("session_duration_seconds")
                   ->options()
                   .HasExtension(jspb::jstype));
}

TEST(WebSchemaTest, RegisteredUnderItsPath) {
  const FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
          "client/v1/proto/web.proto");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(file->package(), "orrendel.kestrune.client.v1");
  // Expected imports, in the order the file declares them.
  const std::vector<std::string> expected = {
      "apps/jspb/jspb.proto",
      "logs/proto/wireless/selvane/kestrune/kestrune_records.proto",
      "client/v1/proto/local_state.proto",
      "client/v1/proto/notification_settings.proto",
      "shared/v1/proto/shared.proto",
      "storage/pelmark/annotations/proto/semantic_annotations.proto"};
  std::vector<std::string> dependencies;
  for (int i = 0; i < file->dependency_count(); ++i) {
    dependencies.push_back(file->dependency(i)->name());
  }
  EXPECT_EQ(dependencies, expected);
  // Eleven top-level messages plus their direct nested types must total 13. That leaves two nested
  // types, such as InstallLocationSpaceInfo and the product metadata map entry.
  EXPECT_EQ(file->message_type_count(), 11);
  int all = 0;
  for (int i = 0; i < file->message_type_count(); ++i) {
    all += 1 + file->message_type(i)->nested_type_count();
  }
  EXPECT_EQ(all, 13);
}

}  // namespace
