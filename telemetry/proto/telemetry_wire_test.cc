// Golden bytes of the upload schema: what the logging backend receives from
// this client and what the client makes of the backend's answers. The backend
// is built elsewhere, so these bytes are the contract.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"
#include "telemetry/proto/experiments/framework/extensions/vantrix/proto/device_experiment_ids.pb.h"
#include "telemetry/proto/experiments/framework/extensions/vantrix/proto/experiment_ids.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/log_context.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/log_source_enum.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace q = ::wireless_selvane_quenmark;
namespace vantrix = ::experiments::vantrix;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Varint;
using ::orrendel::kestrune::testing::Wire;
using LogSource = ::wireless_selvane_quenmark::LogSourceEnum::LogSource;

// The client information every request of this client carries.
q::ClientInfo KestruneClientInfo() {
  // mutable_kestrune_client_info() marks the empty sub-message as present, so it is sent as "b2 01
  // 00" (field 22, length 0).
  q::ClientInfo info;
  info.set_client_type(q::ClientInfo::KESTRUNE);
  info.mutable_kestrune_client_info();
  return info;
}

// Builds a log context for the given source, carrying this client's information.
q::cplusplus::proto::LogContext Context(LogSource source) {
  q::cplusplus::proto::LogContext context;
  context.set_log_source(source);
  *context.mutable_client_info() = KestruneClientInfo();
  return context;
}

TEST(ClientInfoWireTest, KestruneClientInfoIsFiveBytes) {
  // 08 1a is field 1 as a varint with the value 26. b2 01 decodes to 178, which is field 22 with
  // wire type 2, and 00 is its length.
  EXPECT_EQ(Hex(Wire(KestruneClientInfo())), "08 1a b2 01 00");

  q::ClientInfo without_variant;
  without_variant.set_client_type(q::ClientInfo::KESTRUNE);
  // Without the sub-message only the client type is written, so two bytes.
  EXPECT_EQ(Hex(Wire(without_variant)), "08 1a");
}

TEST(ClientInfoWireTest, KestruneFieldsGoOutInNumberOrder) {
  q::KestruneClientInfo info;
  // Set in declaration order, which is not number order.
  info.set_system_physical_memory_bytes(int64_t{16} << 30);
  info.set_kestrune_machine_tier(q::KestruneClientInfo::GOLD);
  info.set_cpu_manufacturer(q::KestruneClientInfo::MANUFACTURER_AMD);
  info.set_kestrune_client_type(q::KestruneClientInfo::CLIENT);
  info.set_brenmoor_channel("c");
  info.set_build_type("t");
  info.set_build_version("v");
  // The fields go out as 1, 2, 4, 5, 6, 8 and 10, whatever order the setters ran in. The last one
  // is 16 GiB, 17179869184, as a varint.
  EXPECT_EQ(Hex(Wire(info)),
            "0a 01 76 10 04 22 01 74 2a 01 63 30 03 40 02 50 " +
                Hex(Varint(uint64_t{16} << 30)));
}

// A peer may send fields this client does not declare (the reserved number,
// other products' variants); they survive a round trip unchanged.
TEST(ClientInfoWireTest, UndeclaredFieldsRoundTrip) {
  // aa 01 is field 21 with 2 bytes (08 01), and c2 01 is field 24 with 0 bytes. ClientInfo
  // declares neither, so both become the two unknown fields.
  const std::string bytes = FromHex("08 1a aa 01 02 08 01 c2 01 00 b2 01 00");
  q::ClientInfo info;
  ASSERT_TRUE(info.ParseFromString(bytes));
  EXPECT_EQ(info.client_type(), q::ClientInfo::KESTRUNE);
  EXPECT_TRUE(info.has_kestrune_client_info());
  EXPECT_EQ(info.GetReflection()->GetUnknownFields(info).field_count(), 2);
  // Declared fields first, then the undeclared ones in arrival order.
  EXPECT_EQ(Hex(Wire(info)), "08 1a b2 01 00 aa 01 02 08 01 c2 01 00");
}

TEST(ClientInfoWireTest, TravelsInsideAMessageSet) {
  proto2::bridge::MessageSet set;
  *set.MutableExtension(q::ClientInfo::message_set_extension) =
      KestruneClientInfo();
  // 0b starts group 1, 10 is the type id (field 2), 1a 05 is the message (field 3, 5 bytes), and
  // 0c ends the group.
  const std::string bytes = Wire(set);
  // One item group: type id 66321687, then the member's five bytes.
  EXPECT_EQ(Hex(bytes),
            "0b 10 " + Hex(Varint(66321687)) + " 1a 05 08 1a b2 01 00 0c");

  proto2::bridge::MessageSet parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  ASSERT_TRUE(parsed.HasExtension(q::ClientInfo::message_set_extension));
  EXPECT_EQ(Wire(parsed.GetExtension(q::ClientInfo::message_set_extension)),
            Wire(KestruneClientInfo()));
  // The serialized set comes back unchanged after a parse, byte for byte.
  EXPECT_EQ(Wire(parsed), bytes);
}

TEST(LogContextWireTest, ContextsOfTheThreeLogSources) {
  const struct {
    LogSource source;
    const char* hex;
  } cases[] = {
      {q::LogSourceEnum::KESTRUNE_RECORDER, "10 ee 0b 1a 05 08 1a b2 01 00"},
      {q::LogSourceEnum::KESTRUNE_RECORDER_TESTING,
       "10 f1 0c 1a 05 08 1a b2 01 00"},
      {q::LogSourceEnum::KESTRUNE_RECORDER_AUTOMATION,
       "10 d3 0f 1a 05 08 1a b2 01 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Hex(Wire(Context(c.source))), c.hex);
    // Equal contexts give equal bytes: the log-store registry relies on it.
    EXPECT_EQ(Wire(Context(c.source)), Wire(Context(c.source)));
  }
}

TEST(LogContextWireTest, DefaultContextIsEmptyYetReadsUnknown) {
  q::cplusplus::proto::LogContext context;
  // The source reads -1 by default, yet an unset field is not written, so the default context
  // serializes to nothing.
  EXPECT_EQ(Wire(context), "");
  EXPECT_EQ(context.log_source(), q::LogSourceEnum::UNKNOWN);
  EXPECT_EQ(context.log_source(), -1);
  EXPECT_FALSE(context.has_client_info());

  context = Context(q::LogSourceEnum::KESTRUNE_RECORDER);
  // Clear drops both fields and brings back the -1 default.
  context.Clear();
  EXPECT_EQ(Wire(context), "");
  EXPECT_EQ(context.log_source(), -1);
}

TEST(LogContextWireTest, StringsAreCarriedWithoutUtf8Checks) {
  const std::string invalid = "\xff\xfe\x80";
  q::cplusplus::proto::LogContext context;
  context.set_account_name(invalid);
  context.set_kelbrin_cookie(invalid);
  const std::string bytes = Wire(context);
  // 0a is field 1 and 22 is field 4. The invalid bytes go out unchanged, and the parse below
  // accepts them.
  EXPECT_EQ(Hex(bytes), "0a 03 ff fe 80 22 03 ff fe 80");

  q::cplusplus::proto::LogContext parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.account_name(), invalid);
  EXPECT_EQ(parsed.kelbrin_cookie(), invalid);
}

// The request as the uploader fills it: time, source, cookie, client
// information, then the events.
q::LogRequest Request(LogSource source, const q::LogEvent& event) {
  q::LogRequest request;
  request.set_request_time_ms(1700000000123);
  request.set_log_source(source);
  // Setting the empty string marks the cookie as present, so it is sent as "3a 00" (field 7,
  // length 0).
  request.set_kelbrin_cookie("");
  *request.mutable_client_info() = KestruneClientInfo();
  request.add_log_event()->CopyFrom(event);
  return request;
}

TEST(LogRequestWireTest, WholeRequestOfThisClient) {
  q::LogEvent event;
  event.set_source_extension("PAY");
  event.set_event_time_ms(1700000000000);
  event.mutable_experiment_ids()->add_encrypted_blob("tok");

  // 1700000000000 needs 41 bits, which makes a 6-byte varint. The event is then 1 + 6 + 5 + 7 = 19
  // bytes, and 82 01 is field 16 holding the ExperimentIds.
  const std::string event_bytes = "08 " + Hex(Varint(1700000000000)) +
                                  " 32 03 50 41 59 82 01 05 12 03 74 6f 6b";
  EXPECT_EQ(Hex(Wire(event)), event_bytes);

  const std::string request =
      Wire(Request(q::LogSourceEnum::KESTRUNE_RECORDER, event));
  const int event_size = static_cast<int>(FromHex(event_bytes).size());
  // The order is client info (field 1), source (field 2), event (field 3), time (field 4) and
  // cookie (field 7).
  EXPECT_EQ(Hex(request), "0a 05 08 1a b2 01 00 10 ee 0b 1a " +
                              Hex(Varint(event_size)) + " " + event_bytes +
                              " 20 " + Hex(Varint(1700000000123)) + " 3a 00");
}

TEST(LogRequestWireTest, LogSourcesOfTestAndAutomationMachines) {
  const struct {
    LogSource source;
    const char* field;
  } cases[] = {
      {q::LogSourceEnum::KESTRUNE_RECORDER, "10 ee 0b"},
      {q::LogSourceEnum::KESTRUNE_RECORDER_TESTING, "10 f1 0c"},
      {q::LogSourceEnum::KESTRUNE_RECORDER_AUTOMATION, "10 d3 0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string hex = Hex(Wire(Request(c.source, q::LogEvent())));
    const std::string prefix = std::string("0a 05 08 1a b2 01 00 ") + c.field;
    // Only the leading client information and source are compared, because the rest is the same
    // for every source.
    EXPECT_EQ(hex.substr(0, prefix.size()), prefix) << hex;
  }
}

TEST(LogRequestWireTest, DefaultsReadBackUnwritten) {
  q::LogRequest request;
  EXPECT_EQ(request.log_source(), q::LogSourceEnum::UNKNOWN);
  EXPECT_EQ(request.qos_tier(), 0);
  // Two names share 0; the first declared one names the default.
  EXPECT_EQ(q::QosTierConfiguration::QosTier_Name(request.qos_tier()),
            "DEFAULT");
  EXPECT_EQ(request.scheduler(), q::LogRequest::UNKNOWN_SCHEDULER);
  EXPECT_EQ(Wire(request), "");

  q::SessionKelbrin session;
  // A string default is read back without being set.
  EXPECT_EQ(session.log_source_name(), "UNKNOWN");
  session.set_log_source_name("x");
  session.Clear();
  // Clear brings back the declared default and drops the presence.
  EXPECT_EQ(session.log_source_name(), "UNKNOWN");
  EXPECT_FALSE(session.has_log_source_name());

  q::QosTierConfiguration qos;
  EXPECT_EQ(qos.log_source(), -1);
  EXPECT_EQ(qos.qos_tier(), 0);
}

TEST(LogEventWireTest, FreshEventIsEmptyButReadsTheOffsetDefault) {
  q::LogEvent event;
  EXPECT_EQ(Wire(event), "");
  // 180000 is the declared default, and reading it does not set the field, so nothing is written.
  EXPECT_EQ(event.timezone_offset_seconds(), 180000);

  event.set_timezone_offset_seconds(3600);
  event.mutable_network_connection_info()->set_network_type(
      q::NetworkConnectionInfo::WIFI);
  event.Clear();
  EXPECT_EQ(event.timezone_offset_seconds(), 180000);
  EXPECT_FALSE(event.has_network_connection_info());
  // After Clear, mutable_ creates a fresh sub-message, which reads its defaults.
  EXPECT_EQ(event.mutable_network_connection_info()->network_type(),
            q::NetworkConnectionInfo::NONE);
  // The const accessor now sees the sub-message that mutable_ just created, still at its defaults.
  EXPECT_EQ(event.network_connection_info().mobile_subtype(),
            q::NetworkConnectionInfo::UNKNOWN_MOBILE_SUBTYPE);
}

TEST(LogEventWireTest, FieldsGoOutInNumberOrderWhateverTheWriteOrder) {
  q::LogEvent event;
  event.set_source_extension("P");
  event.set_event_time_ms(5);
  // The time set second still goes out first, as field 1.
  EXPECT_EQ(Hex(Wire(event)), "08 05 32 01 50");
}

TEST(LogEventWireTest, TestCodesAreUnpackedAndKeepTheirLow32Bits) {
  q::LogEvent event;
  event.add_test_code(7);
  // 2^32 + 1 keeps only its low 32 bits, which is 1.
  event.add_test_code(static_cast<int32_t>((int64_t{1} << 32) + 1));
  event.add_test_code(300);
  // a0 01 is field 20 as a varint, repeated for each element because the field is unpacked, and
  // 300 encodes as ac 02.
  EXPECT_EQ(Hex(Wire(event)), "a0 01 07 a0 01 01 a0 01 ac 02");
}

TEST(LogEventWireTest, GenericDimensionsArePackedAndAcceptTheUnpackedForm) {
  q::LogEvent event;
  event.add_generic_dimensions(1);
  event.add_generic_dimensions(2);
  // da 01 is field 27 with wire type 2: a single length-prefixed run of 2 bytes.
  EXPECT_EQ(Hex(Wire(event)), "da 01 02 01 02");

  q::LogEvent parsed;
  // d8 01 is the same field 27 with varint wire type. Protobuf parsers accept either form for a
  // repeated number field.
  ASSERT_TRUE(parsed.ParseFromString(FromHex("d8 01 01 d8 01 02")));
  ASSERT_EQ(parsed.generic_dimensions_size(), 2);
  EXPECT_EQ(parsed.generic_dimensions(1), 2);
}

TEST(LogEventWireTest, MinusOneIsATenByteVarint) {
  q::NetworkConnectionInfo info;
  info.set_network_type(q::NetworkConnectionInfo::NONE);
  // NONE is -1. A negative enum value is sign-extended to 64 bits, which makes a 10-byte varint.
  EXPECT_EQ(Hex(Wire(info)), "08 ff ff ff ff ff ff ff ff ff 01");

  q::LogRequest request;
  request.set_log_source(q::LogSourceEnum::UNKNOWN);
  EXPECT_EQ(Hex(Wire(request)), "10 ff ff ff ff ff ff ff ff ff 01");
}

TEST(ExperimentIdsWireTest, ExtraIdsTravelAsASerializedClearBlob) {
  vantrix::DeviceExperimentIds device;
  device.add_always(5);
  device.add_always(300);
  // 18 is field 3 as a varint, written once for each id because the list is unpacked.
  EXPECT_EQ(Hex(Wire(device)), "18 05 18 ac 02");

  vantrix::ExperimentIds ids;
  // The clear blob holds the already serialized device ids as plain bytes.
  ids.set_clear_blob(Wire(device));
  EXPECT_EQ(Hex(Wire(ids)), "0a 05 18 05 18 ac 02");
}

TEST(ExperimentIdsWireTest, IdsKeepTheirLow32Bits) {
  vantrix::DeviceExperimentIds device;
  device.add_always(static_cast<int32_t>((int64_t{1} << 32) + 5));
  // 4294967295 truncated to int32 is -1, which goes out as a 10-byte varint like any negative
  // value.
  device.add_always(static_cast<int32_t>(uint32_t{4294967295}));
  EXPECT_EQ(device.always(0), 5);
  EXPECT_EQ(device.always(1), -1);
  EXPECT_EQ(Hex(Wire(device)), "18 05 18 ff ff ff ff ff ff ff ff ff 01");
}

TEST(ExperimentIdsWireTest, TokensGoOutUnchangedAfterTheClearBlob) {
  vantrix::ExperimentIds ids;
  ids.add_encrypted_blob(std::string("\x00\xff\x7f", 3));
  EXPECT_EQ(Hex(Wire(ids)), "12 03 00 ff 7f");

  ids.set_clear_blob(FromHex("18 05"));
  ids.add_encrypted_blob("b");
  // The clear blob, set later, still goes out first as field 1, and the tokens follow in the order
  // they were added.
  EXPECT_EQ(Hex(Wire(ids)), "0a 02 18 05 12 03 00 ff 7f 12 01 62");
}

// What the uploader takes from a response body: the parse result and the wait.
TEST(LogResponseWireTest, BodiesAndTheirWaits) {
  const struct {
    const char* name;
    const char* hex;
    bool parses;
    int64_t wait_ms;
  } cases[] = {
      {"wait_of_three_seconds", "08 b8 17", true, 3000},
      {"only_empty_experiments", "12 00", true, -1},
      {"negative_wait_taken_as_is", "08 f8 d8 ff ff ff ff ff ff ff 01", true,
       -5000},
      {"undeclared_field_9", "4a 01 78 08 b8 17", true, 3000},
      {"extension_range_field_1000", "c0 3e 01 08 e8 07", true, 1000},
      {"truncated_length_prefix", "08 b8 17 12 05 0a", false, 0},
      {"truncated_varint", "08 b8", false, 0},
      {"end_group_without_start", "0c", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    q::LogResponse response;
    const std::string bytes = FromHex(c.hex);
    ASSERT_EQ(response.ParseFromString(bytes), c.parses);
    // A failed parse leaves nothing to check beyond the result itself.
    if (!c.parses) continue;
    EXPECT_EQ(response.next_request_wait_millis(), c.wait_ms);
    // Nothing the backend sent is lost on a round trip.
    q::LogResponse again;
    ASSERT_TRUE(again.ParseFromString(Wire(response)));
    EXPECT_EQ(Wire(again), Wire(response));
  }
}

TEST(LogResponseWireTest, UndeclaredFieldsAreKept) {
  q::LogResponse response;
  ASSERT_TRUE(response.ParseFromString(FromHex("4a 01 78 c0 3e 01 08 e8 07")));
  // Fields 9 and 1000 both count as unknown here, so no extension with number 1000 is registered
  // in this binary.
  EXPECT_EQ(response.GetReflection()->GetUnknownFields(response).field_count(),
            2);
  // The known field goes out first, then the unknown ones in arrival order.
  EXPECT_EQ(Hex(Wire(response)), "08 e8 07 4a 01 78 c0 3e 01");

  response.Clear();
  // Clear drops the unknown fields too and brings back the -1 wait default.
  EXPECT_EQ(response.next_request_wait_millis(), -1);
  EXPECT_EQ(Wire(response), "");
}

}  // namespace
