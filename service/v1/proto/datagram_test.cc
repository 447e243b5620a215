// The envelope of the pipe protocol: its golden bytes, its case table, the
// rules that decide whether a frame parses, and the schema files themselves.

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/stubs/logging.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "service/v1/proto/guest_event.pb.h"
#include "service/v1/proto/ipc.pb.h"
#include "shared/v1/proto/corvath_metadata.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::service::v1;
using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FileDescriptor;
using ::google::protobuf::OneofDescriptor;
using ::google::protobuf::util::MessageDifferencer;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

// One golden entry: a builder for the expected message and its exact serialization as
// space-separated lowercase hex, the form Hex produces and FromHex reads.
struct GoldenCase {
  const char* name;
  // A function rather than a value, so each case builds its message fresh inside the loop.
  std::function<sv1::Datagram()> build;
  const char* hex;
};

// Each datagram serializes to exactly these bytes, and the bytes parse back to
// the same datagram. The service is built separately, so these bytes are the
// contract.
TEST(DatagramGoldenTest, SerializesAndParsesExactBytes) {
  const GoldenCase cases[] = {
      {"response_with_empty_response",
       [] {
         sv1::Datagram d;
         d.set_response_to("abc");
         d.set_terminal_response(true);
         // Only mutable_empty_response selects the response case; without the call response_body
         // would stay unset and nothing would be written for it.
         d.mutable_empty_response();
         return d;
       },
       "12 03 61 62 63 20 01 2a 00"},
      {"empty_response_alone_is_two_bytes",
       [] {
         sv1::Datagram d;
         d.mutable_empty_response();
         return d;
       },
       "2a 00"},
      {"refresh_access_token_request",
       [] {
         sv1::Datagram d;
         d.set_request_id("1");
         d.mutable_refresh_access_token_request();
         return d;
       },
       "0a 01 31 f2 01 00"},
      {"desktop_client_state_normal_window",
       [] {
         sv1::Datagram d;
         d.set_request_id("2");
         sv1::DesktopClientState* state = d.mutable_desktop_client_state();
         // The value is above 2^32, so the field must hold more than 32 bits without truncation.
         state->set_last_user_activity_timestamp_ms(1700000000000);
         state->mutable_window()->set_visibility(sv1::WindowState::NORMAL);
         return d;
       },
       "0a 01 32 fa 03 0b 08 80 d0 95 ff bc 31 12 02 10 03"},
      {"desktop_client_state_without_main_window",
       [] {
         sv1::Datagram d;
         d.set_request_id("2");
         sv1::DesktopClientState* state = d.mutable_desktop_client_state();
         state->set_last_user_activity_timestamp_ms(1700000000000);
         // Differs from the case above only in visibility, so any difference in the bytes comes
         // from that value alone.
         state->mutable_window()->set_visibility(
             sv1::WindowState::UNKNOWN_VISIBILITY);
         return d;
       },
       "0a 01 32 fa 03 09 08 80 d0 95 ff bc 31 12 00"},
      {"install_game_request_with_corvath_metadata",
       [] {
         sv1::Datagram d;
         d.set_request_id("3");
         sv1::InstallGameRequest* install = d.mutable_install_game_request();
         install->set_package_name("g");
         install->set_attempt_free_purchase(true);
         install->set_platform(sv1::PLATFORM_SELVANE);
         // mutable_installation_details with no setter makes both corvath_metadata and its details
         // present, each written as a nested message.
         install->mutable_corvath_metadata()->mutable_installation_details();
         install->set_package_type(
             sv1::InstallGameRequest::PACKAGE_TYPE_PC_DMI);
         install->set_qvt_version_code(7);
         return d;
       },
       "0a 01 33 42 11 0a 01 67 20 01 38 01 4a 02 2a 00 88 01 03 90 01 07"},
      {"install_game_request_with_empty_corvath_metadata",
       [] {
         sv1::Datagram d;
         d.set_request_id("3");
         sv1::InstallGameRequest* install = d.mutable_install_game_request();
         install->set_package_name("g");
         // corvath_metadata is present here with nothing set inside it, in contrast to the case
         // above.
         install->mutable_corvath_metadata();
         return d;
       },
       "0a 01 33 42 05 0a 01 67 4a 00"},
      {"allow_foreground_window_request_with_handle",
       [] {
         sv1::Datagram d;
         d.set_request_id("s7");
         // The next case uses a handle near the top of the unsigned 64-bit range, so both a small
         // and a large value must survive the round trip exactly.
         d.mutable_allow_foreground_window_request()->set_window_handle(
             0x120A3C);
         return d;
       },
       "0a 02 73 37 d2 07 09 11 3c 0a 12 00 00 00 00 00"},
      {"allow_foreground_window_request_with_high_handle",
       [] {
         sv1::Datagram d;
         d.mutable_allow_foreground_window_request()->set_window_handle(
             0xFFFFFFFFFFFFFFFEull);
         return d;
       },
       "d2 07 09 11 fe ff ff ff ff ff ff ff"},
      {"allow_foreground_window_request_with_zero_handle",
       [] {
         sv1::Datagram d;
         // The case is selected and written even though nothing inside it is set.
         d.mutable_allow_foreground_window_request();
         return d;
       },
       "d2 07 00"},
      {"complete_onboarding_request_is_a_zero_length_case",
       [] {
         sv1::Datagram d;
         d.set_request_id("4");
         d.mutable_complete_onboarding_request();
         return d;
       },
       "0a 01 34 d2 02 00"},
      {"launch_feedback_request_without_survey",
       [] {
         sv1::Datagram d;
         d.mutable_launch_feedback_request();
         return d;
       },
       "82 04 00"},
      {"stop_trace_response",
       [] {
         sv1::Datagram d;
         d.set_response_to("9");
         d.mutable_stop_trace_response()->set_has_more(true);
         return d;
       },
       "12 01 39 8a 07 02 10 01"},
  };
  // Checks both directions. The built message must serialize to the hex, and the hex must parse
  // back to a message that MessageDifferencer finds equal. That comparison is by fields, not by
  // bytes.
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const sv1::Datagram built = c.build();
    EXPECT_EQ(Hex(Wire(built)), c.hex);

    sv1::Datagram parsed;
    // ASSERT, because comparing a message whose parse failed would report a misleading difference.
    ASSERT_TRUE(parsed.ParseFromString(FromHex(c.hex)));
    EXPECT_TRUE(MessageDifferencer::Equals(parsed, built));
  }
}

TEST(DatagramTest, ZeroBytesParseAsAnEmptyDatagram) {
  sv1::Datagram d;
  d.set_request_id("x");
  // ParseFromString clears the message before reading, so the request_id set above is gone after
  // parsing zero bytes.
  ASSERT_TRUE(d.ParseFromString(""));
  EXPECT_EQ(d.request_id(), "");
  EXPECT_EQ(d.response_to(), "");
  EXPECT_FALSE(d.terminal_response());
  EXPECT_EQ(d.request_body_case(), sv1::Datagram::REQUEST_BODY_NOT_SET);
  EXPECT_EQ(d.response_body_case(), sv1::Datagram::RESPONSE_BODY_NOT_SET);
}

TEST(DatagramTest, RequestIdWithoutCaseParsesAsCaseZero) {
  sv1::Datagram d;
  ASSERT_TRUE(d.ParseFromString(FromHex("0a 01 37")));
  EXPECT_EQ(d.request_id(), "7");
  // Compared with 0 rather than with a name: an unset oneof reports case 0, its NOT_SET value.
  EXPECT_EQ(d.request_body_case(), 0);
}

TEST(DatagramTest, OneofsAreIndependentAndEachKeepsOnlyItsLastCase) {
  sv1::Datagram d;
  d.mutable_stop_trace_response()->set_has_more(true);
  // Sets a request case while a response case is active; the response case is unaffected because
  // the two oneofs are separate.
  d.mutable_fst_login_request();
  EXPECT_EQ(d.response_body_case(), sv1::Datagram::kStopTraceResponse);

  // Switching the response case clears the old one, so stop_trace_response and its has_more value
  // are gone.
  d.mutable_empty_response();
  EXPECT_EQ(d.response_body_case(), sv1::Datagram::kEmptyResponse);
  EXPECT_FALSE(d.has_stop_trace_response());
  EXPECT_EQ(d.request_body_case(), sv1::Datagram::kFstLoginRequest);

  // Another request case replaces fst_login_request, while the response case set above stays as it
  // was.
  d.mutable_launch_game_request()->set_package_name("p");
  EXPECT_FALSE(d.has_fst_login_request());
  EXPECT_EQ(d.response_body_case(), sv1::Datagram::kEmptyResponse);
}

// A later case on the wire replaces an earlier one of the same oneof.
TEST(DatagramTest, LastCaseOnTheWireWins) {
  sv1::Datagram d;
  // fst_login_request (33), then restart_client_request (45).
  ASSERT_TRUE(d.ParseFromString(FromHex("8a 02 00 ea 02 00")));
  EXPECT_EQ(d.request_body_case(), sv1::Datagram::kRestartClientRequest);
}

// A received case this client does not handle must still parse whole.
TEST(DatagramTest, ReadAccessorOfAnotherCaseYieldsTheDefault) {
  sv1::Datagram d;
  // The frame selects sync_local_state_request with an empty body.
  ASSERT_TRUE(d.ParseFromString(FromHex("0a 01 31 82 01 00")));
  EXPECT_EQ(d.request_body_case(), sv1::Datagram::kSyncLocalStateRequest);
  EXPECT_FALSE(d.sync_local_state_request().has_local_state());
  // The accessor of a case that is not active returns a default instance rather than failing, so
  // window_handle reads 0.
  EXPECT_EQ(d.allow_foreground_window_request().window_handle(), 0u);
}

// Fields this build does not know, reserved and unused numbers included, are
// kept and written back after the known fields, at every level.
TEST(DatagramUnknownFieldsTest, KeptAndWrittenBack) {
  // `in` is the received frame and `out` the bytes expected when it is written back.
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // Reserved 3 (varint) and unused 59 (length-delimited), after the id.
      {"reserved_and_unused_numbers", "0a 01 37 18 05 da 03 02 ab cd",
       "0a 01 37 18 05 da 03 02 ab cd"},
      // 172, past the last case.
      {"number_past_the_table", "0a 01 37 e0 0a 2a", "0a 01 37 e0 0a 2a"},
      // An unknown field before a known one moves behind it.
      {"unknown_moves_after_known", "18 05 0a 01 37", "0a 01 37 18 05"},
      // LaunchGameRequest reserves 4: kept inside the case.
      {"reserved_inside_a_case", "32 05 0a 01 67 20 07",
       "32 05 0a 01 67 20 07"},
      // ClientNavigateRequest destination 9: kept, and the oneof stays unset.
      {"unknown_destination", "9a 03 02 4a 00", "9a 03 02 4a 00"},
  };
  // Compares the re-serialized bytes, not just parse success, so each case shows where unknown
  // fields end up as well as that they survive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sv1::Datagram d;
    ASSERT_TRUE(d.ParseFromString(FromHex(c.in)));
    EXPECT_EQ(Hex(Wire(d)), c.out);
  }

  // Parsed again to check the in-memory side: an unknown destination number is kept as unknown
  // data and leaves the destination oneof unset.
  sv1::Datagram navigate;
  ASSERT_TRUE(navigate.ParseFromString(FromHex("9a 03 02 4a 00")));
  EXPECT_EQ(navigate.client_navigate_request().destination_case(),
            sv1::ClientNavigateRequest::DESTINATION_NOT_SET);
}

// Every proto3 string must be valid UTF-8: one bad string anywhere fails the
// parse of the whole frame. Bytes fields and the proto2 strings of the guest
// events are not checked.
TEST(DatagramUtf8Test, InvalidStringFailsTheWholeParse) {
  struct Case {
    const char* name;
    const char* hex;
    bool parses;
  };
  const Case cases[] = {
      {"request_id", "0a 01 ff", false},
      {"response_to", "12 02 c3 28", false},
      {"overlong_encoding_in_request_id", "0a 02 c0 af", false},
      {"surrogate_in_request_id", "0a 03 ed a0 80", false},
      {"install_game_request_package_name", "42 03 0a 01 ff", false},
      {"client_navigate_deep_link_url", "9a 03 05 22 03 0a 01 ff", false},
      {"valid_two_byte_request_id", "0a 02 c3 a9", true},
      // UpdateWindowsClipboardRequest.clipboard_data (138) is bytes.
      {"clipboard_bytes", "d2 08 03 12 01 ff", true},
      // GuestLogEvent.subject inside case 52 is a proto2 string.
      {"guest_event_subject", "a2 03 05 0a 03 3a 01 ff", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sv1::Datagram d;
    // The parse result must equal `parses` exactly, so accepting too much and rejecting too much
    // both fail.
    EXPECT_EQ(d.ParseFromString(FromHex(c.hex)), c.parses);
  }
}

// Serializing a bad string still writes it and logs an error naming the field.
std::vector<std::string>* captured_log = nullptr;

// Installed through SetLogHandler. It stores a message only while captured_log points at a vector,
// so log output at other times is dropped.
void CaptureLog(google::protobuf::LogLevel level, const char* filename,
                int line, const std::string& message) {
  if (captured_log != nullptr) captured_log->push_back(message);
}

TEST(DatagramUtf8Test, SerializingInvalidStringWritesItAndNamesTheField) {
  std::vector<std::string> log;
  // The capture target is set before the handler is installed, so no message logged between the
  // two calls is lost.
  captured_log = &log;
  // SetLogHandler returns the handler it replaced, which is put back below so later tests log as
  // before.
  google::protobuf::LogHandler* previous =
      google::protobuf::SetLogHandler(&CaptureLog);

  sv1::Datagram d;
  // A lone 0xFF byte is never valid UTF-8.
  d.mutable_launch_feedback_request()->set_post_game_survey_session_id("\xff");
  const std::string bytes = d.SerializeAsString();

  // The handler and target are reset right after the one serialization that should log, before any
  // expectation runs.
  google::protobuf::SetLogHandler(previous);
  captured_log = nullptr;

  EXPECT_EQ(Hex(bytes), "82 04 03 0a 01 ff");
  // Checks only that some message contains the full field name; the rest of the error wording is
  // not pinned.
  EXPECT_THAT(log, testing::Contains(testing::HasSubstr(
                       "orrendel.kestrune.service.v1.LaunchFeedbackRequest."
                       "post_game_survey_session_id")));
}

// Builds a case-52 datagram whose only event carries a KLL sketch state; with
// `complete` false the state lacks its required `type`.
sv1::Datagram DatagramWithKllSketch(bool complete) {
  sv1::Datagram d;
  d.set_request_id("5");
  // Each mutable_ call in the chain creates its intermediate message, so the whole path down to
  // the sketch is present on the wire.
  dist_proc::aggregation::AggregatorStateProto* sketch =
      d.mutable_guest_log_events_request()
          ->add_guest_log_events()
          ->mutable_metrics_recorder_message()
          ->mutable_record_details()
          ->mutable_statistics()
          ->mutable_kll_sketch();
  sketch->set_num_values(3);
  if (complete) sketch->set_type(dist_proc::aggregation::KLL_QUANTILES);
  return d;
}

TEST(DatagramInitializationTest, IncompleteKllSketchFailsOnlyTheFullParse) {
  const sv1::Datagram incomplete = DatagramWithKllSketch(false);
  EXPECT_FALSE(incomplete.IsInitialized());
  const std::string bytes = Wire(incomplete);

  sv1::Datagram parsed;
  // The full parse checks required fields after reading and fails. The partial parse reads the
  // same bytes and keeps all of them, which the MessageDifferencer comparison confirms.
  EXPECT_FALSE(parsed.ParseFromString(bytes));
  sv1::Datagram partial;
  ASSERT_TRUE(partial.ParsePartialFromString(bytes));
  EXPECT_TRUE(MessageDifferencer::Equals(partial, incomplete));
  // The error string gives the path to the missing field, which ends in kll_sketch.type.
  EXPECT_THAT(partial.InitializationErrorString(),
              testing::HasSubstr("kll_sketch.type"));
}

TEST(DatagramInitializationTest, CompleteKllSketchParses) {
  const sv1::Datagram complete = DatagramWithKllSketch(true);
  EXPECT_TRUE(complete.IsInitialized());
  sv1::Datagram parsed;
  // The complete message serializes and parses with the required check passing.
  EXPECT_TRUE(parsed.ParseFromString(complete.SerializeAsString()));
}

TEST(DatagramInitializationTest, EventsWithoutRecordDetailsAreInitialized) {
  sv1::Datagram d;
  sv1::GuestLogEventsRequest* events = d.mutable_guest_log_events_request();
  EXPECT_TRUE(d.IsInitialized());
  // One event has a metrics recorder message without record_details and one has only
  // crash_details. Neither holds a KLL sketch, so no required field is left unset.
  events->add_guest_log_events()->mutable_metrics_recorder_message();
  events->add_guest_log_events()->mutable_crash_details();
  EXPECT_TRUE(d.IsInitialized());
  // An empty request is still written as its case.
  sv1::Datagram empty;
  empty.mutable_guest_log_events_request();
  EXPECT_EQ(Hex(Wire(empty)), "a2 03 00");
}

// The case table: the oneof case number is the method, so every number, name
// and type must be exactly what the service uses.
class DatagramSchemaTest : public ::testing::Test {
 protected:
  // Looked up for each fixture instance. A renamed oneof makes requests_ or responses_ null, and
  // EnvelopeFields asserts that both are found.
  const Descriptor* datagram_ = sv1::Datagram::descriptor();
  const OneofDescriptor* requests_ = datagram_->FindOneofByName("request_body");
  const OneofDescriptor* responses_ =
      datagram_->FindOneofByName("response_body");

  struct Case {
    int number;
    const char* name;
    const char* type;  // Full name without the package when in our package.
  };

  // Finds the field by number and checks its name, that it belongs to `oneof`, and its message
  // type. A type with no dot gets the service package prefixed, so "SyncLocalStateRequest" becomes
  // "orrendel.kestrune.service.v1.SyncLocalStateRequest"; a dotted name is taken as already full.
  void ExpectCase(const OneofDescriptor* oneof, const Case& c) {
    SCOPED_TRACE(c.name);
    const FieldDescriptor* field = datagram_->FindFieldByNumber(c.number);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name(), c.name);
    EXPECT_EQ(field->containing_oneof(), oneof);
    // ASSERT, because message_type() is only meaningful for a message field.
    ASSERT_EQ(field->type(), FieldDescriptor::TYPE_MESSAGE);
    std::string type = c.type;
    if (type.find('.') == std::string::npos) {
      type = "orrendel.kestrune.service.v1." + type;
    }
    EXPECT_EQ(field->message_type()->full_name(), type);
  }
};

TEST_F(DatagramSchemaTest, EnvelopeFields) {
  ASSERT_NE(requests_, nullptr);
  ASSERT_NE(responses_, nullptr);
  EXPECT_EQ(datagram_->oneof_decl_count(), 2);
  struct Plain {
    int number;
    const char* name;
    FieldDescriptor::Type type;
  };
  for (const Plain& p :
       {Plain{1, "request_id", FieldDescriptor::TYPE_STRING},
        Plain{2, "response_to", FieldDescriptor::TYPE_STRING},
        Plain{4, "terminal_response", FieldDescriptor::TYPE_BOOL}}) {
    const FieldDescriptor* field = datagram_->FindFieldByNumber(p.number);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name(), p.name);
    EXPECT_EQ(field->type(), p.type);
    // No presence: these are plain proto3 scalars, so an empty request_id and an absent one are
    // the same after parsing.
    EXPECT_FALSE(field->has_presence());
    EXPECT_EQ(field->containing_oneof(), nullptr);
  }
}

TEST_F(DatagramSchemaTest, EveryNumberUpTo171IsAccountedFor) {
  // 129 request cases, 3 response cases and the 3 plain fields make up every field of Datagram.
  EXPECT_EQ(requests_->field_count(), 129);
  EXPECT_EQ(responses_->field_count(), 3);
  EXPECT_EQ(datagram_->field_count(), 3 + 129 + 3);

  // Numbers that are neither fields nor reserved. Any other gap in 1..171 fails as unaccounted.
  const std::set<int> left_unused = {59, 60, 61};
  int reserved = 0;
  // Each number from 1 to 171 must fall in exactly one group: a field, a reserved number, or one
  // of the three left unused.
  for (int number = 1; number <= 171; ++number) {
    SCOPED_TRACE(number);
    const FieldDescriptor* field = datagram_->FindFieldByNumber(number);
    if (field != nullptr) {
      EXPECT_FALSE(datagram_->IsReservedNumber(number));
      EXPECT_FALSE(left_unused.contains(number));
      if (field->containing_oneof() == requests_) {
        EXPECT_FALSE(field->is_repeated());
        EXPECT_EQ(field->type(), FieldDescriptor::TYPE_MESSAGE);
      }
    } else if (datagram_->IsReservedNumber(number)) {
      ++reserved;
      EXPECT_FALSE(left_unused.contains(number));
    } else {
      EXPECT_TRUE(left_unused.contains(number)) << "unaccounted number";
    }
  }
  // 171 numbers = 135 fields + 33 reserved + 3 unused, so this count completes the tally.
  EXPECT_EQ(reserved, 33);
  // 172 is the first number past the table, the one the unknown-field test sends.
  EXPECT_EQ(datagram_->FindFieldByNumber(172), nullptr);
}

TEST_F(DatagramSchemaTest, CasesTheClientReceive) {
  const Case received[] = {
      {16, "sync_local_state_request", "SyncLocalStateRequest"},
      {26, "user_state_update", "UserStateUpdate"},
      {39, "user_settings_state",
       "orrendel.kestrune.shared.v1.UserSettingsState"},
      {51, "client_navigate_request", "ClientNavigateRequest"},
      {69, "open_post_game_survey_request", "OpenPostGameSurveyRequest"},
      {122, "allow_foreground_window_request", "AllowForegroundWindowRequest"},
      {128, "sync_session_invariants_request", "SyncSessionInvariantsRequest"},
      {141, "update_notification_settings_request",
       "UpdateNotificationSettingsRequest"},
      {165, "update_library_state_request", "UpdateLibraryStateRequest"},
      {167, "process_purchase_completion_request",
       "ProcessPurchaseCompletionRequest"},
      {170, "update_install_location_info_request",
       "UpdateInstallLocationInfoRequest"},
  };
  // The count catches an entry dropped from the list, which the loop alone would not notice.
  EXPECT_EQ(std::size(received), 11u);
  for (const Case& c : received) ExpectCase(requests_, c);
}

TEST_F(DatagramSchemaTest, CasesTheClientSends) {
  const Case sent[] = {
      {6, "launch_game_request", "LaunchGameRequest"},
      {8, "install_game_request", "InstallGameRequest"},
      {21, "remove_account_request", "RemoveAccountRequest"},
      {30, "refresh_access_token_request", "RefreshAccessTokenRequest"},
      {31, "uninstall_game_request", "UninstallGameRequest"},
      {33, "fst_login_request", "FstLoginRequest"},
      {40, "change_user_settings_request",
       "orrendel.kestrune.shared.v1.ChangeUserSettingsRequest"},
      {42, "complete_onboarding_request", "CompleteOnboardingRequest"},
      {45, "restart_client_request", "RestartClientRequest"},
      {55, "cancel_install_request", "CancelInstallRequest"},
      {63, "desktop_client_state", "DesktopClientState"},
      {64, "launch_feedback_request", "LaunchFeedbackRequest"},
      {68, "launch_advanced_settings_request", "LaunchAdvancedSettingsRequest"},
      {72, "update_game_request", "UpdateGameRequest"},
      {73, "confirm_account_switch_request", "ConfirmAccountSwitchRequest"},
      {74, "reset_purchase_auth_settings_request",
       "ResetPurchaseAuthSettingsRequest"},
      {76, "reset_ad_id_request", "ResetAdIdRequest"},
      {82, "launch_oss_license_page_request", "LaunchOssLicensePageRequest"},
      {93, "configure_hypervisor_request", "ConfigureHypervisorRequest"},
      {105, "show_about_box_request", "ShowAboutBoxRequest"},
      {107, "launch_settings_request", "LaunchSettingsRequest"},
      {114, "create_shortcuts_request", "CreateShortcutsRequest"},
      {126, "set_continuation_deep_link_request",
       "SetContinuationDeepLinkRequest"},
      {140, "change_notification_settings_request",
       "ChangeNotificationSettingsRequest"},
      {143, "refresh_windows_notification_setting_request",
       "RefreshWindowsNotificationSettingRequest"},
      {150, "switch_instance_request", "SwitchInstanceRequest"},
      {155, "update_profile_info_request", "UpdateProfileInfoRequest"},
      {164, "launch_purchase_request", "LaunchPurchaseRequest"},
      {169, "get_install_location_info_request",
       "GetInstallLocationInfoRequest"},
  };
  // As above: 29 sent cases plus 11 received ones must stay listed in full.
  EXPECT_EQ(std::size(sent), 29u);
  for (const Case& c : sent) ExpectCase(requests_, c);
}

TEST_F(DatagramSchemaTest, ResponseCases) {
  ExpectCase(responses_, {5, "empty_response", "EmptyResponse"});
  ExpectCase(responses_,
             {25, "unknown_message_response", "UnknownMessageResponse"});
  ExpectCase(responses_, {113, "stop_trace_response", "StopTraceResponse"});
  // Neither response type has fields, so a response of either kind carries nothing beyond its case
  // number.
  EXPECT_EQ(sv1::EmptyResponse::descriptor()->field_count(), 0);
  EXPECT_EQ(sv1::UnknownMessageResponse::descriptor()->field_count(), 0);
}

TEST_F(DatagramSchemaTest, FieldOptions) {
  const FieldDescriptor* details = datagram_->FindFieldByNumber(19);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->name(), "open_details_page_request");
  EXPECT_TRUE(details->options().deprecated());

  const FieldDescriptor* map_response = datagram_->FindFieldByNumber(135);
  ASSERT_NE(map_response, nullptr);
  // semantic_type is a custom option read through GetExtension; only its value on field 135 is
  // checked here, not the field's name.
  EXPECT_EQ(map_response->options().GetExtension(pelmark::semantic_type),
            pelmark::ST_NOT_REQUIRED);

  int deprecated = 0;
  // Counts across all 135 fields, so marking any other field deprecated fails this test.
  for (int i = 0; i < datagram_->field_count(); ++i) {
    if (datagram_->field(i)->options().deprecated()) ++deprecated;
  }
  EXPECT_EQ(deprecated, 1);
}

// Declaration order fixes the order of reflection and of generated case
// enums: the envelope fields, the requests by number except that 142 follows
// 6 and 146 follows 43, then the responses.
TEST_F(DatagramSchemaTest, DeclarationOrder) {
  // The three plain fields come first, in the order 1, 2, 4.
  std::vector<int> expected = {1, 2, 4};
  std::vector<int> request_numbers;
  for (int i = 0; i < requests_->field_count(); ++i) {
    request_numbers.push_back(requests_->field(i)->number());
  }
  std::vector<int> sorted = request_numbers;
  std::sort(sorted.begin(), sorted.end());
  // Walks the request numbers in ascending order and skips 142 and 146, inserting 142 right after
  // 6 and 146 right after 43. So 6 is followed by 142 before the next larger number.
  for (int number : sorted) {
    if (number == 142 || number == 146) continue;
    expected.push_back(number);
    if (number == 6) expected.push_back(142);
    if (number == 43) expected.push_back(146);
  }
  // The responses come last, in the order 5, 25, 113, even though 5 and 25 are smaller than most
  // request numbers.
  expected.insert(expected.end(), {5, 25, 113});

  std::vector<int> actual;
  for (int i = 0; i < datagram_->field_count(); ++i) {
    actual.push_back(datagram_->field(i)->number());
  }
  // Compares the whole list, so any field moved within its declaration changes the result.
  EXPECT_EQ(actual, expected);
}

// Both files register at static initialization under their paths from the
// repository root, with their imports in the declared order.
TEST(SchemaFilesTest, FoundByNameInTheGeneratedPool) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();

  const FileDescriptor* ipc =
      pool->FindFileByName("service/v1/proto/ipc.proto");
  ASSERT_NE(ipc, nullptr);
  EXPECT_EQ(ipc->syntax(), FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(ipc->package(), "orrendel.kestrune.service.v1");
  std::vector<std::string> ipc_imports;
  // Dependencies are read in declaration order, and ElementsAre checks that order as well as the
  // names.
  for (int i = 0; i < ipc->dependency_count(); ++i) {
    ipc_imports.push_back(ipc->dependency(i)->name());
  }
  EXPECT_THAT(
      ipc_imports,
      testing::ElementsAre(
          "storage/pelmark/annotations/proto/semantic_annotations.proto",
          "logs/proto/wireless/selvane/kestrune/kestrune_records.proto",
          "client/v1/proto/local_state.proto",
          "client/v1/proto/notification_settings.proto",
          "service/v1/proto/guest_event.proto",
          "shared/v1/proto/corvath_metadata.proto",
          "shared/v1/proto/ostrel_emulator_gui_library.proto",
          "shared/v1/proto/shared.proto"));
  // The Datagram found by full name in the pool must be the same descriptor object the generated
  // class uses.
  EXPECT_EQ(
      pool->FindMessageTypeByName("orrendel.kestrune.service.v1.Datagram"),
      sv1::Datagram::descriptor());

  const FileDescriptor* guest_event =
      pool->FindFileByName("service/v1/proto/guest_event.proto");
  ASSERT_NE(guest_event, nullptr);
  // proto2, unlike ipc.proto, although both files share the same package.
  EXPECT_EQ(guest_event->syntax(), FileDescriptor::SYNTAX_PROTO2);
  EXPECT_EQ(guest_event->package(), "orrendel.kestrune.service.v1");
  EXPECT_EQ(sv1::GuestLogEvent::descriptor()->file(), guest_event);
}

// The top-level enumerations of the schema file.
TEST(SchemaFilesTest, TopLevelEnumerations) {
  const FileDescriptor* ipc = sv1::Datagram::descriptor()->file();
  std::vector<std::string> names;
  for (int i = 0; i < ipc->enum_type_count(); ++i) {
    names.push_back(ipc->enum_type(i)->name());
  }
  // The six names must be exactly these, in any order.
  EXPECT_THAT(names, testing::UnorderedElementsAre(
                         "MimeType", "GuestMode", "LaunchGameSource",
                         "AlsaDeviceType", "TombstoneProtoState", "Platform"));
  // Numbers 2 and 3 must have no value in LaunchGameSource.
  EXPECT_EQ(sv1::LaunchGameSource_descriptor()->FindValueByNumber(2), nullptr);
  EXPECT_EQ(sv1::LaunchGameSource_descriptor()->FindValueByNumber(3), nullptr);
  // Checks the numeric value itself, since an enum travels on the wire as its number and not its
  // name.
  EXPECT_EQ(sv1::PLATFORM_PC_PMI, 3);
}

}  // namespace
