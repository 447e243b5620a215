// The guest event schema is proto2: explicit presence, unchecked strings and a
// closed event-code enumeration.

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "service/v1/proto/guest_event.pb.h"
#include "service/v1/proto/ipc.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::service::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Varint;
using ::orrendel::kestrune::testing::Wire;

// The first client code after the last one the client records.
constexpr int kUndefinedEventCode = 20016;

// Varint 20016 comes out as b0 9c 01: 20016 mod 128 is 48, so 0x30 plus the continuation bit gives
// b0; 20016 / 128 is 156, whose low seven bits 28 give 9c; 156 / 128 is 1. Because the enumeration
// is closed, the parser moves the whole field, tag and value, into the unknown set instead of
// event_code.
TEST(GuestLogEventTest, UndefinedEventCodeGoesToUnknownFields) {
  ASSERT_FALSE(
      ::kestrune::logging::KestruneEventCode_IsValid(kUndefinedEventCode));
  // event_code, then subject "".
  const std::string bytes =
      FromHex("08") + Varint(kUndefinedEventCode) + FromHex("3a 00");
  ASSERT_EQ(Hex(bytes), "08 b0 9c 01 3a 00");

  sv1::GuestLogEvent event;
  ASSERT_TRUE(event.ParseFromString(bytes));
  EXPECT_FALSE(event.has_event_code());
  // With no presence, the getter falls back to the field default, which is expected to be
  // UNKNOWN_EVENT_CODE rather than the number on the wire.
  EXPECT_EQ(event.event_code(), ::kestrune::logging::UNKNOWN_EVENT_CODE);
  EXPECT_TRUE(event.has_subject());
  // The one unknown field is the event_code tag and value, while subject 3a 00 is a known field
  // and stays set even though it is empty.
  EXPECT_EQ(event.GetReflection()->GetUnknownFields(event).field_count(), 1);
  // Written back, after the known fields.
  EXPECT_EQ(Hex(Wire(event)), "3a 00 08 b0 9c 01");
}

// Tag bytes a2 03 are varint 418, which is field 52 with wire type 2. Inside, 0a 04 is the first
// guest_log_events entry, and it holds only the undefined code, so the nested unknown field
// round-trips and the bytes come back unchanged.
TEST(GuestLogEventTest, UndefinedEventCodeSurvivesInsideADatagram) {
  // Case 52 holding one event with the undefined code.
  const std::string bytes = FromHex("a2 03 06 0a 04 08 b0 9c 01");
  sv1::Datagram d;
  ASSERT_TRUE(d.ParseFromString(bytes));
  ASSERT_EQ(d.guest_log_events_request().guest_log_events_size(), 1);
  EXPECT_FALSE(
      d.guest_log_events_request().guest_log_events(0).has_event_code());
  EXPECT_EQ(Wire(d), bytes);
}

TEST(GuestLogEventTest, DefinedEventCodeIsKept) {
  sv1::GuestLogEvent event;
  // 08 a1 9c 01 is field 1 with value 33 + 28*128 + 1*16384 = 20001, which is a defined code, so
  // it stays in the field.
  ASSERT_TRUE(event.ParseFromString(FromHex("08 a1 9c 01")));
  ASSERT_TRUE(event.has_event_code());
  EXPECT_EQ(event.event_code(), ::kestrune::logging::KLT_RUNNING_TIME);
  EXPECT_EQ(event.GetReflection()->GetUnknownFields(event).field_count(), 0);
}

// Output follows field-number order: subject (7, 3a), then caddrel_info (13, 6a), then
// metrics_recorder_message (14, 72). The last one's two-byte body is field 3 set to 0. Proto2
// writes every set field, even when it is empty or zero.
TEST(GuestLogEventTest, SetFieldsAreWrittenEvenWhenEmptyOrZero) {
  sv1::GuestLogEvent event;
  event.set_subject("");
  event.mutable_metrics_recorder_message()->set_metric_value(0);
  event.set_caddrel_info("");
  EXPECT_EQ(Hex(Wire(event)), "3a 00 6a 00 72 02 18 00");

  sv1::GuestLogEvent parsed;
  ASSERT_TRUE(parsed.ParseFromString(Wire(event)));
  EXPECT_TRUE(parsed.has_subject());
  EXPECT_TRUE(parsed.metrics_recorder_message().has_metric_value());
  // sig is never set, so parsing leaves it absent.
  EXPECT_FALSE(parsed.has_sig());
}

// The bytes ff fe in subject (field 7) and c0 in sig (field 8, tag 42) are not valid UTF-8, yet
// they parse and write back untouched.
TEST(GuestLogEventTest, StringsAreNotCheckedForUtf8) {
  sv1::GuestLogEvent event;
  ASSERT_TRUE(event.ParseFromString(FromHex("3a 02 ff fe 42 01 c0")));
  EXPECT_EQ(event.subject(), "\xff\xfe");
  EXPECT_EQ(event.sig(), "\xc0");
  EXPECT_EQ(Hex(event.SerializeAsString()), "3a 02 ff fe 42 01 c0");
}

TEST(GuestLogEventTest, InitializationLooksOnlyIntoRecordDetails) {
  sv1::GuestLogEvent event;
  // Empty crash_details and user_id sub-messages and a package name still leave the event
  // initialized.
  event.mutable_crash_details();
  event.mutable_user_id();
  event.mutable_metrics_recorder_message()->set_package_name("p");
  EXPECT_TRUE(event.IsInitialized());

  // Setting num_values creates a kll_sketch that, by the expectation below, lacks a required
  // field, so IsInitialized turns false.
  event.mutable_metrics_recorder_message()
      ->mutable_record_details()
      ->mutable_statistics()
      ->mutable_kll_sketch()
      ->set_num_values(1);
  EXPECT_FALSE(event.IsInitialized());

  // The missing field is also found through the repeated field, so the enclosing request reports
  // it too.
  sv1::GuestLogEventsRequest request;
  *request.add_guest_log_events() = event;
  EXPECT_FALSE(request.IsInitialized());
}

TEST(GuestEventsStateTest, ZeroStateIsAnEmptyBody) {
  sv1::GuestEventsState state;
  // Setting STATE_UNKNOWN writes nothing, so this field has no presence and that value is its
  // default. Tag 10 is field 2, and STATE_ENABLED_WITH_HEADERS is written as 3.
  state.set_tombstone_proto_state(sv1::STATE_UNKNOWN);
  EXPECT_EQ(Wire(state), "");
  state.set_tombstone_proto_state(sv1::STATE_ENABLED_WITH_HEADERS);
  EXPECT_EQ(Hex(Wire(state)), "10 03");
}

}  // namespace
