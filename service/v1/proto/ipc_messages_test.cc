// Wire behaviour of the pipe messages: which values are written, in which
// form, and what a parser keeps. The bytes are written out by hand so that a
// change of number, type or presence in the schema shows up here.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"
#include "shared/v1/proto/shared.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::service::v1;
namespace shared = ::orrendel::kestrune::shared::v1;
using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::util::MessageDifferencer;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

// Fills in a freshly built message of type T before it is serialized.
template <typename T>
using Builder = std::function<void(T&)>;

// One golden row: a label for SCOPED_TRACE, a factory that builds the message, and the exact bytes
// expected in spaced lowercase hex.
struct GoldenCase {
  const char* name;
  // Returns a new message on each call, so parsing and comparison never share state with another
  // row.
  std::function<std::unique_ptr<Message>()> build;
  // An empty string means the built message must serialize to zero bytes.
  const char* hex;
};

// Wraps a Builder so that each call yields a new T, filled in, behind the generic Message
// interface.
template <typename T>
std::function<std::unique_ptr<Message>()> Make(Builder<T> fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    // A Builder written as {} is an empty std::function, and calling it would throw
    // bad_function_call. An empty one therefore yields a default-constructed message.
    if (fill) fill(*message);
    return message;
  };
}

// Deprecated fields stay on the wire, and the cases below write them on
// purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Zero values of implicit-presence fields are not written; set `optional`
// fields, set sub-messages and set oneof members are, even when zero or
// empty; negative int32 values take ten bytes; repeated scalars are packed;
// fields go out in number order whatever their declaration order.
TEST(IpcMessagesGoldenTest, SerializesAndParsesExactBytes) {
  const GoldenCase cases[] = {
      // Games.
      {"launch_game_package_name_only",
       Make<sv1::LaunchGameRequest>([](auto& m) {
         m.set_package_name("g");
         // PLATFORM_UNKNOWN is zero on an implicit-presence field, so only field 1 with "g" (0a 01
         // 67) is written.
         m.set_platform(sv1::PLATFORM_UNKNOWN);
       }),
       "0a 01 67"},
      {"launch_game_negative_architecture",
       Make<sv1::LaunchGameRequest>([](auto& m) { m.set_architecture(-1); }),
       "80 01 ff ff ff ff ff ff ff ff ff 01"},
      {"launch_game_deprecated_guest_display_id",
       Make<sv1::LaunchGameRequest>([](auto& m) { m.set_guest_display_id(5); }),
       "d0 01 05"},
      {"launch_game_intent_extras_in_order",
       Make<sv1::LaunchGameRequest>([](auto& m) {
         // Tag 9a 01 is varint 154, which is field 19 with wire type 2. The first entry carries
         // only name (0a 01 61) and the second only value (12 01 62), and they stay in insertion
         // order.
         m.add_intent_extra()->set_name("a");
         m.add_intent_extra()->set_value("b");
       }),
       "9a 01 03 0a 01 61 9a 01 03 12 01 62"},
      // State sync and accounts.
      {"remove_account_request_as_sent", Make<sv1::RemoveAccountRequest>({}),
       ""},
      {"user_state_update_defaults", Make<sv1::UserStateUpdate>([](auto& m) {
         // An empty string and false are the defaults of implicit-presence fields, so the message
         // serializes to nothing.
         m.set_access_token("");
         m.set_onboarding_required(false);
       }),
       ""},
      {"user_state_update", Make<sv1::UserStateUpdate>([](auto& m) {
         m.set_access_token("t");
         m.set_onboarding_required(true);
       }),
       "0a 01 74 10 01"},
      // Guest users and device controls.
      {"create_user_result_in_number_order",
       Make<sv1::CreateSelvaneUserResult>([](auto& m) {
         // The setters run in the order 1, 4, 2, 3 by field number, yet the output is sorted by
         // number. user_serial_number 10 is field 4 (20 0a) and lands last. user_id writes 0a 02
         // 08 01.
         m.mutable_user_id()->set_id(1);
         m.set_user_serial_number(10);
         m.set_user_creation_id(2);
         m.set_result(sv1::CreateSelvaneUserResult::RESULT_SUCCEEDED);
       }),
       "0a 02 08 01 10 02 18 02 20 0a"},
      {"selvane_user_in_number_order",
       Make<sv1::SelvaneUsers::SelvaneUser>([](auto& m) {
         // user_id is set but empty (0a 00). running_state RUNNING goes out as field 2 (10 02)
         // ahead of serial number 5 in field 3 (18 05), although it was set afterwards.
         m.mutable_user_id();
         m.set_user_serial_number(5);
         m.set_running_state(sv1::SelvaneUsers::SelvaneUser::RUNNING);
       }),
       "0a 00 10 02 18 05"},
      {"volume_level_negative_zero",
       Make<sv1::ChangeVolumeControlRequest>(
           [](auto& m) { m.set_volume_level(-0.0f); }),
       "0d 00 00 00 80"},
      {"volume_level_positive_zero",
       Make<sv1::ChangeVolumeControlRequest>(
           [](auto& m) { m.set_volume_level(0.0f); }),
       ""},
      // Guest user state.
      {"readiness_fixed64_device_id_and_packed_reasons",
       Make<sv1::MarrowfinReadinessState>([](auto& m) {
         // Both reasons are packed into field 1 (0a 02 01 02). device_id is fixed64 field 3 (tag
         // 19), written as eight little-endian bytes, so 0x0102030405060708 appears reversed as 08
         // 07 ... 01.
         m.add_blocking_reasons(sv1::MarrowfinReadinessState::NO_DEVICE_ID);
         m.add_blocking_reasons(
             sv1::MarrowfinReadinessState::MISSING_CONSISTENCY_TOKEN);
         m.set_device_id(0x0102030405060708ull);
       }),
       "0a 02 01 02 19 08 07 06 05 04 03 02 01"},
      {"aspect_ratio_negative_zero_min",
       Make<sv1::App::AspectRatioLimit>([](auto& m) {
         // Negative zero has bit pattern 0x80000000, which differs from the default, so min is
         // written as fixed32 field 1 (0d 00 00 00 80). Positive zero max equals the default and
         // is dropped.
         m.set_min(-0.0f);
         m.set_max(0.0f);
       }),
       "0d 00 00 00 80"},
      {"packed_fps_caps", Make<sv1::SelvaneDisplaySettings>([](auto& m) {
         // Field 6 packed gives tag 32, length 2, then 30 (1e) and 60 (3c).
         m.add_available_fps_caps(30);
         m.add_available_fps_caps(60);
       }),
       "32 02 1e 3c"},
      {"settings_change_failure_all_zero",
       Make<sv1::UserSettingsChangeFailure>([](auto& m) {
         // Nothing is written, which means ENABLE_AUTO_UPDATE is the zero member and every field
         // of this message holds its default.
         m.set_setting(sv1::UserSettingsChangeFailure::ENABLE_AUTO_UPDATE);
       }),
       ""},
      {"empty_list_message_set_in_parent",
       Make<sv1::SelvaneUserState>([](auto& m) { m.mutable_apps(); }), "1a 00"},
      // Virtual machine and displays.
      {"display_state_zero_window_handle_is_written",
       Make<sv1::OstrelVmDisplayState>([](auto& m) {
         // host_display_id and hmonitor at zero are dropped. window_handle is written as field 9
         // (48 00), so it tracks presence and keeps a set zero.
         m.set_host_display_id(0);
         m.set_hmonitor(0);
         m.set_window_handle(0);
       }),
       "48 00"},
      {"remove_display_response_false", Make<sv1::Datagram>([](auto& m) {
         // Tag ca 08 is varint 1098, which is field 137 with wire type 2. The oneof member is
         // written even though success=false leaves its body empty.
         m.mutable_remove_guest_display_response()->set_success(false);
       }),
       "ca 08 00"},
      {"hide_window_negative_audio_card",
       Make<sv1::HideWindowRequest>(
           [](auto& m) { m.set_audio_card_index(-1); }),
       "20 ff ff ff ff ff ff ff ff ff 01"},
      {"vm_state_deprecated_fields_still_written",
       Make<sv1::OstrelVmState>([](auto& m) {
         // Deprecated fields still serialize: display_ratio is field 2 with value 1, and the empty
         // input_state is field 3.
         m.set_display_ratio(sv1::OstrelVmState::LANDSCAPE_16_9);
         m.mutable_input_state();
       }),
       "10 01 1a 00"},
      // Navigation.
      {"navigate_to_empty_deep_link",
       Make<sv1::ClientNavigateRequest>([](auto& m) { m.mutable_deep_link(); }),
       "22 00"},
      {"guest_navigate_url_outside_the_oneof",
       Make<sv1::GuestNavigateRequest>([](auto& m) {
         // url (field 3, 1a 01 75) sits outside the oneof, so setting it does not clear the email
         // member (field 4, 22 00). Number order puts url first.
         m.mutable_email();
         m.set_url("u");
       }),
       "1a 01 75 22 00"},
      // Windows and input.
      {"window_state_visibility_only", Make<sv1::WindowState>([](auto& m) {
         // NORMAL goes out as 3 in field 2. The other fields stay at defaults and are not written.
         m.set_visibility(sv1::WindowState::NORMAL);
       }),
       "10 03"},
      {"window_state_zero_handle_is_written",
       Make<sv1::WindowState>([](auto& m) { m.set_window_handle(0); }),
       "20 00"},
      {"window_state_negative_deprecated_hwnd",
       Make<sv1::WindowState>([](auto& m) { m.set_hwnd(-2); }),
       "08 fe ff ff ff ff ff ff ff ff 01"},
      {"empty_clipboard_data",
       Make<sv1::UpdateWindowsClipboardRequest>([](auto& m) {
         // The empty clipboard_data is dropped as a default, and only mime_type TEXT (field 1,
         // value 1) is written.
         m.set_clipboard_data("");
         m.set_mime_type(sv1::MIME_TYPE_TEXT);
       }),
       "08 01"},
      // Health reports.
      {"negative_connectivity_result",
       Make<sv1::ConnectivityCheck>(
           [](auto& m) { m.set_result(sv1::ConnectivityCheck::FAILED); }),
       "10 9c ff ff ff ff ff ff ff ff 01"},
      {"verdict_keeps_set_false",
       Make<sv1::MarketryProtectUnsafeAppVerdict>(
           [](auto& m) { m.set_installed(false); }),
       "08 00"},
      {"metrics_keep_set_zero", Make<sv1::GpuPerformanceMetrics>([](auto& m) {
         // frames_per_second tracks presence, so a set 0.0 is written as fixed32 field 1 with four
         // zero bytes.
         m.set_frames_per_second(0.0f);
       }),
       "0d 00 00 00 00"},
      {"packed_durations", Make<sv1::GpuPerformanceMetricsRequest>([](auto& m) {
         // Packed field 2 gives 12 03, then 5, 30 (1e) and 60 (3c).
         m.add_durations_sec(5);
         m.add_durations_sec(30);
         m.add_durations_sec(60);
       }),
       "12 03 05 1e 3c"},
      {"metrics_map_sorted_with_key_and_value_always_written",
       Make<sv1::GpuPerformanceMetricsReport>([](auto& m) {
         (*m.mutable_metrics())[2];
         (*m.mutable_metrics())[-1];
         (*m.mutable_metrics())[0];
       }),
       "12 0d 08 ff ff ff ff ff ff ff ff ff 01 12 00 "
       "12 04 08 00 12 00 12 04 08 02 12 00"},
      // Settings, notifications, shortcuts.
      {"confirm_account_switch_false",
       Make<sv1::ConfirmAccountSwitchRequest>(
           [](auto& m) { m.set_confirmed(false); }),
       ""},
      {"packed_shortcut_types", Make<sv1::CreateShortcutsRequest>([](auto& m) {
         // Duplicates and order are kept in the packed field 3: START_MENU (1), DESKTOP (2),
         // START_MENU (1).
         m.add_shortcut_type(
             sv1::CreateShortcutsRequest::SHORTCUT_TYPE_START_MENU);
         m.add_shortcut_type(
             sv1::CreateShortcutsRequest::SHORTCUT_TYPE_DESKTOP);
         m.add_shortcut_type(
             sv1::CreateShortcutsRequest::SHORTCUT_TYPE_START_MENU);
       }),
       "1a 03 01 02 01"},
      {"notification_settings_set_false_and_empty_state",
       Make<sv1::UpdateNotificationSettingsRequest>([](auto& m) {
         // The empty sub-message (field 1, 0a 00) and the set false (field 2, 10 00) are both
         // written, so the bool tracks presence.
         m.mutable_notification_settings_state();
         m.set_is_windows_notification_setting_enabled(false);
       }),
       "0a 00 10 00"},
      {"reset_purchase_auth_skips_reserved_2",
       Make<sv1::ResetPurchaseAuthSettingsRequest>([](auto& m) {
         // attempts is field 3 and user_id is field 4. Number 2 is skipped here, while
         // ResetAdIdRequest below uses 2 and 3 for the same two fields.
         m.set_attempts(1);
         m.mutable_user_id();
       }),
       "18 01 22 00"},
      {"reset_ad_id_numbers_without_gap",
       Make<sv1::ResetAdIdRequest>([](auto& m) {
         m.set_attempts(1);
         m.mutable_user_id();
       }),
       "10 01 1a 00"},
      {"product_metadata_sorted_with_empty_key_and_value",
       Make<sv1::OpenPostGameSurveyRequest>([](auto& m) {
         (*m.mutable_product_metadata())["b"] = "2";
         (*m.mutable_product_metadata())["a"] = "";
         (*m.mutable_product_metadata())[""] = "";
       }),
       "22 04 0a 00 12 00 22 05 0a 01 61 12 00 22 06 0a 01 62 12 01 32"},
      // Machine control and diagnostics.
      {"bug_report_empty_completed",
       Make<sv1::MiniBugReportResult>([](auto& m) { m.mutable_completed(); }),
       "1a 00"},
      {"secure_env_config_keeps_set_empty_values",
       Make<sv1::SetSecureEnvConfigRequest>([](auto& m) {
         // Both fields track presence, so the empty key (0a 00) and false (10 00) are written.
         m.set_encryption_key("");
         m.set_enable_secure_env_key(false);
       }),
       "0a 00 10 00"},
      {"secure_env_state_keeps_set_zero",
       Make<sv1::SecureEnvState>([](auto& m) { m.set_win_km_error_code(0); }),
       "08 00"},
      {"serialized_invariants_are_opaque_bytes",
       Make<sv1::SessionInvariantsRequest>([](auto& m) {
         // The length argument keeps the embedded NUL. Built from a plain char pointer, the string
         // would end before 00 and only ff would be written.
         m.set_serialized_session_invariants(std::string("\xff\x00", 2));
       }),
       "0a 02 ff 00"},
      // Overlay, purchases, install locations.
      {"launch_purchase_as_the_client_builds_it",
       Make<sv1::LaunchPurchaseRequest>([](auto& m) {
         // Worked bytes: item_type 2 is 18 02, and the empty points_acquisition_information is 22
         // 00. In purchase_window_options (2a 05), pid 1234 is varint d2 09, since 1234 - 9*128 =
         // 82 = 0x52, which takes the continuation bit to give d2. A set zero handle is 10 00. The
         // emulator information is field 6 (32 03 0a 01 64).
         m.set_item_id("i");
         m.set_offer_id("o");
         m.set_item_type(2);
         m.mutable_points_acquisition_information();
         m.mutable_purchase_window_options()->set_source_pid(1234);
         m.mutable_purchase_window_options()->set_source_window_handle(0);
         m.mutable_selvane_emulator_acquisition_information()
             ->set_selvane_device_id("d");
       }),
       "0a 01 69 12 01 6f 18 02 22 00 2a 05 08 d2 09 10 00 32 03 0a 01 64"},
      {"purchase_window_without_handle",
       Make<sv1::PurchaseWindowOptions>([](auto& m) { m.set_source_pid(7); }),
       "08 07"},
      {"install_location_keeps_set_zero_and_empty_message",
       Make<sv1::UpdateInstallLocationInfoRequest>([](auto& m) {
         // The repeated entry is field 1 with body 18 00, a set zero free_space_bytes. The empty
         // error_message is still written as field 2 (12 00).
         m.add_install_location_space_info()->set_free_space_bytes(0);
         m.set_error_message("");
       }),
       "0a 02 18 00 12 00"},
      {"sidebar_update_zero_enum_member_is_written",
       Make<sv1::SidebarStateUpdate>([](auto& m) {
         // sidebar_visibility is a oneof member (field 4), so the zero member UNKNOWN is written
         // once it is set.
         m.set_sidebar_visibility(
             sv1::SidebarState::SIDEBAR_VISIBILITY_UNKNOWN);
       }),
       "20 00"},
      {"overlay_optional_zero_enum_is_written",
       Make<sv1::SetOverlayStateRequest>([](auto& m) {
         // is_visible=false is dropped as an implicit default, while the optional enum in field 7
         // keeps its set zero (38 00).
         m.set_is_visible(false);
         m.set_sidebar_visibility(
             sv1::SidebarState::SIDEBAR_VISIBILITY_UNKNOWN);
       }),
       "38 00"},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Serialization must match the golden bytes exactly, including field order and the bytes of
    // zero values.
    const std::unique_ptr<Message> built = c.build();
    EXPECT_EQ(Hex(Wire(*built)), c.hex);

    // New() gives an empty message of the same concrete type, so the golden bytes parse with that
    // row's schema.
    std::unique_ptr<Message> parsed(built->New());
    // ASSERT stops the whole loop on a parse failure, so later rows go unchecked until this one
    // passes.
    ASSERT_TRUE(parsed->ParseFromString(FromHex(c.hex)));
    // The differencer compares set fields, so a set-but-zero field that did not come back set
    // after parsing would fail here as well.
    EXPECT_TRUE(MessageDifferencer::Equals(*parsed, *built));
  }
}

#pragma GCC diagnostic pop

// Factory for a default T, used as the starting message for parse-only rows.
template <typename T>
std::function<std::unique_ptr<Message>()> Empty() {
  return [] { return std::make_unique<T>(); };
}

// A parse row: the bytes to parse (in) and the bytes expected when that message is serialized
// again (out).
struct ParseCase {
  const char* name;
  std::function<std::unique_ptr<Message>()> make;
  const char* in;
  const char* out;
};

// Parses in, serializes again and compares with out. An ASSERT failure here leaves only this
// helper, so the caller's loop goes on to the next row.
void ExpectReserialized(const ParseCase& c) {
  SCOPED_TRACE(c.name);
  std::unique_ptr<Message> message = c.make();
  ASSERT_TRUE(message->ParseFromString(FromHex(c.in)));
  EXPECT_EQ(Hex(Wire(*message)), c.out);
}

// Enumerations of the proto3 file are open: an undefined number, reserved
// ones included, is stored in the field itself and written back.
TEST(IpcMessagesParseTest, UndefinedEnumNumbersAreKeptInTheField) {
  const ParseCase cases[] = {
      {"platform", Empty<sv1::LaunchGameRequest>(), "a8 01 63", "a8 01 63"},
      {"launch_source_reserved_2", Empty<sv1::LaunchGameRequest>(), "c0 01 02",
       "c0 01 02"},
      {"package_type", Empty<sv1::InstallGameRequest>(), "88 01 09",
       "88 01 09"},
      {"running_state_reserved_1", Empty<sv1::SelvaneUsers::SelvaneUser>(),
       "10 01", "10 01"},
      {"install_result_reserved_2",
       Empty<sv1::SelvaneInstallSession::Finished>(), "10 02", "10 02"},
      {"connection_state_reserved_2", Empty<sv1::AudioSessionState>(), "10 02",
       "10 02"},
      {"negative_connectivity_result", Empty<sv1::ConnectivityCheck>(),
       "10 fb ff ff ff ff ff ff ff ff 01", "10 fb ff ff ff ff ff ff ff ff 01"},
      {"packed_shortcut_type", Empty<sv1::CreateShortcutsRequest>(),
       "1a 02 07 01", "1a 02 07 01"},
      {"purchase_result", Empty<sv1::ProcessPurchaseCompletionRequest>(),
       "18 06 20 03", "18 06 20 03"},
      {"cursor_type_of_shared_enum", Empty<sv1::ChangeCursorRequest>(), "08 63",
       "08 63"},
  };
  // in and out are the same in every row, so nothing moves into unknown fields and then gets
  // reordered.
  for (const ParseCase& c : cases) ExpectReserialized(c);

  sv1::ProcessPurchaseCompletionRequest purchase;
  ASSERT_TRUE(purchase.ParseFromString(FromHex("18 06 20 03")));
  // The undefined numbers 6 and 3 are readable straight from the fields, and the unknown set stays
  // empty.
  EXPECT_EQ(purchase.purchase_result(), 6);
  EXPECT_EQ(purchase.post_purchase_action(), 3);
  EXPECT_EQ(purchase.GetReflection()->GetUnknownFields(purchase).field_count(),
            0);
}

// Reserved and undeclared numbers are kept as unknown fields, never read as a
// declared field, and written back after the declared ones.
TEST(IpcMessagesParseTest, ReservedNumbersAreKeptAsUnknownFields) {
  const ParseCase cases[] = {
      {"account_info_2", Empty<sv1::AccountInfo>(), "12 01 78 0a 01 61",
       "0a 01 61 12 01 78"},
      {"mcs_state_1_and_24", Empty<sv1::MarketryClientServiceState>(),
       "08 01 c0 01 05", "08 01 c0 01 05"},
      {"allow_foreground_1", Empty<sv1::AllowForegroundWindowRequest>(),
       "08 05 11 01 00 00 00 00 00 00 00", "11 01 00 00 00 00 00 00 00 08 05"},
      {"window_settings_2", Empty<sv1::WindowSettingsState>(), "10 01",
       "10 01"},
      {"reset_purchase_auth_2", Empty<sv1::ResetPurchaseAuthSettingsRequest>(),
       "10 09", "10 09"},
      {"set_display_1_2_4", Empty<sv1::SetSelvaneDisplayRequest>(),
       "08 01 12 00 20 03", "08 01 12 00 20 03"},
      {"change_resolution_3", Empty<sv1::ChangeSelvaneResolutionRequest>(),
       "18 01", "18 01"},
      {"sidebar_state_1", Empty<sv1::SidebarState>(), "08 01", "08 01"},
      {"sidebar_update_1", Empty<sv1::SidebarStateUpdate>(), "08 01", "08 01"},
      {"overlay_2_3", Empty<sv1::SetOverlayStateRequest>(), "10 01 18 01",
       "10 01 18 01"},
      {"zero_field_message", Empty<sv1::CompleteOnboardingRequest>(),
       "08 01 12 01 61", "08 01 12 01 61"},
  };
  // When in already has the declared fields before the unknown ones, or has only unknown ones, out
  // equals in, and the unknown fields keep their arrival order.
  for (const ParseCase& c : cases) ExpectReserialized(c);

  // The unknown field 2 is not read into any declared string, so both accessors still return
  // empty.
  sv1::AccountInfo account;
  ASSERT_TRUE(account.ParseFromString(FromHex("12 01 78")));
  EXPECT_EQ(account.kestrune_consistency_token(), "");
  EXPECT_EQ(account.auth_status(), "");
}

// Readers accept packed repeated scalars written unpacked, keep their order
// and write them packed.
TEST(IpcMessagesParseTest, UnpackedRepeatedScalarsAreAccepted) {
  const ParseCase cases[] = {
      {"shortcut_types", Empty<sv1::CreateShortcutsRequest>(),
       "18 01 18 02 18 01", "1a 03 01 02 01"},
      {"durations", Empty<sv1::GpuPerformanceMetricsRequest>(),
       "10 05 10 1e 10 3c", "12 03 05 1e 3c"},
      {"pids", Empty<sv1::SelvaneTask>(), "18 07 18 03", "1a 02 07 03"},
      {"fps_caps", Empty<sv1::SelvaneDisplaySettings>(), "30 3c 30 1e",
       "32 02 3c 1e"},
      {"blocking_reasons", Empty<sv1::MarrowfinReadinessState>(), "08 02 08 01",
       "0a 02 02 01"},
      {"mixed_packed_and_unpacked", Empty<sv1::CreateShortcutsRequest>(),
       "1a 01 02 18 01", "1a 02 02 01"},
  };
  for (const ParseCase& c : cases) ExpectReserialized(c);
}

TEST(IpcMessagesParseTest, RepeatedMapKeyLastEntryWins) {
  sv1::OpenPostGameSurveyRequest survey;
  // Two map entries (field 4) share key "a". The later value "2" replaces "1", leaving one entry.
  ASSERT_TRUE(survey.ParseFromString(
      FromHex("22 06 0a 01 61 12 01 31 22 06 0a 01 61 12 01 32")));
  ASSERT_EQ(survey.product_metadata().size(), 1u);
  EXPECT_EQ(survey.product_metadata().at("a"), "2");

  sv1::GpuPerformanceMetricsReport report;
  // Key 5 twice: first with frames_per_second set, then with an empty value.
  ASSERT_TRUE(report.ParseFromString(
      FromHex("12 09 08 05 12 05 0d 00 00 80 3f 12 04 08 05 12 00")));
  ASSERT_EQ(report.metrics().size(), 1u);
  EXPECT_FALSE(report.metrics().at(5).has_frames_per_second());
}

TEST(IpcMessagesOneofTest, LastMemberSetOrReadWins) {
  sv1::SelvaneInstallSession session;
  EXPECT_EQ(session.status_case(), sv1::SelvaneInstallSession::STATUS_NOT_SET);
  session.mutable_pending();
  // Setting downloading clears the earlier pending member, so only one member of the oneof is ever
  // present.
  session.mutable_downloading()->set_progress_percentage(5);
  EXPECT_EQ(session.status_case(), sv1::SelvaneInstallSession::kDownloading);
  EXPECT_FALSE(session.has_pending());

  sv1::MiniBugReportResult result;
  result.mutable_completed();
  result.mutable_failure();
  EXPECT_EQ(result.status_case(), sv1::MiniBugReportResult::kFailure);
  // failure (4), then completed (3) on the wire.
  ASSERT_TRUE(result.ParseFromString(FromHex("22 00 1a 00")));
  EXPECT_EQ(result.status_case(), sv1::MiniBugReportResult::kCompleted);

  sv1::ClientNavigateRequest navigate;
  // sign_in (1), then home_page (3).
  ASSERT_TRUE(navigate.ParseFromString(FromHex("0a 00 1a 00")));
  EXPECT_EQ(navigate.destination_case(), sv1::ClientNavigateRequest::kHomePage);
  // Only home_page is kept, so the reserialized bytes drop sign_in.
  EXPECT_EQ(Hex(Wire(navigate)), "1a 00");

  sv1::SidebarStateUpdate update;
  update.mutable_volume_setting()->set_volume(0.5f);
  // Setting the enum member clears volume_setting, which was set first.
  update.set_sidebar_visibility(sv1::SidebarState::SIDEBAR_VISIBILITY_VISIBLE);
  EXPECT_FALSE(update.has_volume_setting());
  EXPECT_EQ(update.update_case(), sv1::SidebarStateUpdate::kSidebarVisibility);

  sv1::ShowOverlaySubpageRequest subpage;
  subpage.mutable_exit_game();
  subpage.mutable_edit_game_controls();
  EXPECT_EQ(subpage.subpage_case(),
            sv1::ShowOverlaySubpageRequest::kEditGameControls);
}

TEST(IpcMessagesPresenceTest, AbsentFieldsReadAsDefaults) {
  sv1::LaunchPurchaseRequest purchase;
  EXPECT_FALSE(purchase.has_selvane_emulator_acquisition_information());
  // An absent sub-message reads as its default instance, and reading through it neither sets
  // presence nor creates it.
  EXPECT_EQ(
      purchase.selvane_emulator_acquisition_information().selvane_device_id(),
      "");
  EXPECT_FALSE(purchase.has_purchase_window_options());
  EXPECT_FALSE(purchase.purchase_window_options().has_source_window_handle());

  sv1::UpdateNotificationSettingsRequest notification;
  EXPECT_FALSE(notification.has_notification_settings_state());
  EXPECT_FALSE(notification.has_is_windows_notification_setting_enabled());
  // Tag 10 is field 2, and a false on the wire still marks the field present.
  ASSERT_TRUE(notification.ParseFromString(FromHex("10 00")));
  EXPECT_TRUE(notification.has_is_windows_notification_setting_enabled());

  sv1::UpdateInstallLocationInfoRequest::InstallLocationSpaceInfo location;
  // Only field 3 (18 00) is on the wire, so only free_space_bytes becomes present, even though its
  // value is zero.
  ASSERT_TRUE(location.ParseFromString(FromHex("18 00")));
  EXPECT_TRUE(location.has_free_space_bytes());
  EXPECT_FALSE(location.has_total_space_bytes());
  EXPECT_FALSE(location.has_volume_id());

  sv1::SyncLocalStateRequest sync;
  EXPECT_FALSE(sync.has_local_state());
  // The default local_state is empty and takes zero bytes, and reading it leaves has_local_state
  // false.
  EXPECT_EQ(sync.local_state().ByteSizeLong(), 0u);
}

// Messages with identical fields are distinct types; the pipe's own
// DisplaySize is not the shared one.
TEST(IpcMessagesSchemaTest, TwinMessagesAreDistinctTypes) {
  // The nested IntentExtra and the top-level one have separate descriptors. Each request is tied
  // to one of them, so the two messages cannot be assigned to each other.
  EXPECT_NE(sv1::LaunchGameRequest::IntentExtra::descriptor(),
            sv1::IntentExtra::descriptor());
  EXPECT_EQ(sv1::LaunchGameMcsRequest::descriptor()
                ->FindFieldByName("intent_extra")
                ->message_type(),
            sv1::IntentExtra::descriptor());
  EXPECT_EQ(sv1::LaunchGameRequest::descriptor()
                ->FindFieldByName("intent_extra")
                ->message_type(),
            sv1::LaunchGameRequest::IntentExtra::descriptor());
  EXPECT_NE(sv1::VsyncState::descriptor(),
            sv1::SetGuestVsyncRequest::descriptor());
  EXPECT_NE(sv1::UpdateWindowsClipboardRequest::descriptor(),
            sv1::UpdateSelvaneClipboardRequest::descriptor());
  EXPECT_NE(sv1::ResetPurchaseAuthSettingsResult::descriptor(),
            sv1::ResetAdIdResult::descriptor());
  // Resolution changes use the shared DisplaySize, while display settings use the pipe's own type,
  // and the last check shows these are different types.
  EXPECT_EQ(sv1::ChangeSelvaneResolutionRequest::descriptor()
                ->FindFieldByName("display_size")
                ->message_type(),
            shared::DisplaySize::descriptor());
  EXPECT_EQ(sv1::SelvaneDisplaySettings::descriptor()
                ->FindFieldByName("display_size")
                ->message_type(),
            sv1::DisplaySize::descriptor());
  EXPECT_NE(sv1::DisplaySize::descriptor(), shared::DisplaySize::descriptor());
}

// Collects field numbers in declaration order, the order reflection uses, not sorted by number.
std::vector<int> DeclaredNumbers(const Descriptor* message) {
  std::vector<int> numbers;
  for (int i = 0; i < message->field_count(); ++i) {
    numbers.push_back(message->field(i)->number());
  }
  return numbers;
}

// Where declaration order differs from number order it is part of the schema
// (reflection and the page's twins follow it).
TEST(IpcMessagesSchemaTest, DeclarationOrder) {
  // Declaration order 1, 4, 2, 3 matches the setter order in the golden case, while the wire still
  // uses 1, 2, 3, 4.
  EXPECT_THAT(DeclaredNumbers(sv1::CreateSelvaneUserResult::descriptor()),
              testing::ElementsAre(1, 4, 2, 3));
  EXPECT_THAT(DeclaredNumbers(sv1::SelvaneUsers::SelvaneUser::descriptor()),
              testing::ElementsAre(1, 3, 2));
  EXPECT_THAT(DeclaredNumbers(sv1::GuestNavigateRequest::descriptor()),
              testing::ElementsAre(1, 2, 4, 3, 5));
  EXPECT_THAT(DeclaredNumbers(sv1::LaunchPurchaseRequest::descriptor()),
              testing::ElementsAre(1, 3, 2, 4, 5, 6));

  // Enum values are also listed in declaration order: 2 is absent, and 25 is declared between 20
  // and 21.
  const google::protobuf::EnumDescriptor* result =
      sv1::SelvaneInstallSession::Finished::Result_descriptor();
  std::vector<int> values;
  for (int i = 0; i < result->value_count(); ++i) {
    values.push_back(result->value(i)->number());
  }
  EXPECT_THAT(values, testing::ElementsAre(0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           25, 21, 22, 23, 24));
}

// The data-policy annotations live in the descriptors only.
TEST(IpcMessagesSchemaTest, DataPolicyAnnotations) {
  // One expected annotation: the message, the field name within it, and the semantic type and data
  // format read from that field's options.
  struct Case {
    const Descriptor* message;
    const char* field;
    pelmark::SemanticType semantic_type;
    pelmark::DataFormat data_format;
  };
  const Case cases[] = {
      {sv1::LaunchGameRequest::descriptor(), "deep_link_url",
       pelmark::ST_NOT_REQUIRED, pelmark::DF_URL},
      {sv1::InstallGameRequest::descriptor(), "account_email",
       pelmark::ST_EMAIL_ID, pelmark::DF_NONE},
      {sv1::UserStateUpdate::descriptor(), "access_token",
       pelmark::ST_ACCOUNT_CREDENTIAL, pelmark::DF_NONE},
      {sv1::ShowWindowRequest::descriptor(), "app_session_id",
       pelmark::ST_SESSION_ID, pelmark::DF_NONE},
      {sv1::SetSecureEnvConfigRequest::descriptor(), "encryption_key",
       pelmark::ST_SECURITY_KEY, pelmark::DF_NONE},
      {sv1::UpdateInstallLocationInfoRequest::descriptor(), "error_message",
       pelmark::ST_DEBUG_INFO, pelmark::DF_NONE},
      {sv1::SelvaneEmulatorAcquisitionInformation::descriptor(),
       "selvane_device_id", pelmark::ST_TOLLMERE_SELVANE_ID, pelmark::DF_NONE},
      {sv1::LaunchGameRequest::descriptor(), "package_name",
       pelmark::ST_NOT_SPECIFIED, pelmark::DF_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // FindFieldByName returns null for a name the message lacks, and the ASSERT stops before that
    // null is dereferenced.
    const FieldDescriptor* field = c.message->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // The annotations are extensions on the field options, so they are read from the descriptor
    // and never appear on the wire.
    EXPECT_EQ(field->options().GetExtension(pelmark::semantic_type),
              c.semantic_type);
    EXPECT_EQ(field->options().GetExtension(pelmark::data_format),
              c.data_format);
  }
}

}  // namespace
