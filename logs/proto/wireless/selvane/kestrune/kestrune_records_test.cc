// Wire-format tests of the records schema. Peers outside this program read and
// write these bytes, so the expectations are exact byte strings, not round
// trips alone.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_record_options.pb.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/statistics.pb.h"
#include "testing/wire_bytes.h"

namespace wireless_selvane_kestrune {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::MessageFactory;
using ::google::protobuf::Reflection;
using ::google::protobuf::util::MessageDifferencer;
using ::orrendel::kestrune::testing::Bytes;
// Map entries in key order, required fields unchecked: batches may carry
// states without them.
using ::orrendel::kestrune::testing::Wire;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the exact wire bytes and the schema shape of the records messages using protobuf
// reflection and gtest. Each golden case pairs a builder lambda with the bytes it must produce.
// One test serializes every case, compares the result, parses it back and requires equality with
// no unknown fields. Other tests feed hand-written bytes to types looked up by name through
// NewMessage and inspect them by reflection. The rest cover merge and clear semantics, required
// fields along the batch-to-sketch chain, descriptor layout and options, and hostile input that
// may only make parsing fail. No state is shared between tests.
std::unique_ptr<Message> NewMessage(const std::string& name) {
  // Names are given relative to the package, so "HwDetails.Gpu" resolves to the nested type
  // wireless_selvane_kestrune.HwDetails.Gpu.
  const Descriptor* descriptor =
      DescriptorPool::generated_pool()->FindMessageTypeByName(
          "wireless_selvane_kestrune." + name);
  // An unknown or renamed type yields nullptr; every caller asserts against it, so a bad name
  // fails the case instead of crashing.
  if (descriptor == nullptr) return nullptr;
  // New() on the generated prototype gives an empty, caller-owned instance of the compiled class,
  // so parsing follows that type's schema.
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// The values of a repeated integer or enum field, read through reflection.
std::vector<int64_t> RepeatedValues(const Message& message,
                                    const std::string& field_name) {
  // Precondition: field_name names a repeated field of message with enum or uint64 elements.
  const FieldDescriptor* field =
      message.GetDescriptor()->FindFieldByName(field_name);
  const Reflection* reflection = message.GetReflection();
  std::vector<int64_t> values;
  for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_ENUM:
        // Enum elements come back as their numbers, so expectations are written as plain integers
        // such as {1, 7}.
        values.push_back(reflection->GetRepeatedEnumValue(message, field, i));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        // The cast keeps the bits, so only values up to INT64_MAX read back unchanged; the offsets
        // used here are small.
        values.push_back(static_cast<int64_t>(
            reflection->GetRepeatedUInt64(message, field, i)));
        break;
      default:
        // Any other element type records a nonfatal failure and adds nothing, so the returned
        // vector is then shorter than the field.
        ADD_FAILURE() << "unexpected field type of " << field_name;
    }
  }
  return values;
}

// One golden case: name labels failures through SCOPED_TRACE, build makes a fresh message, and
// bytes is the exact serialization expected.
struct GoldenCase {
  const char* name;
  // A factory rather than a stored message, so each run builds its own instance and takes
  // ownership of it.
  std::function<std::unique_ptr<Message>()> build;
  std::string bytes;
};

// Creates an empty T, lets fill set fields through the concrete type, then returns it as a Message
// so all cases share one vector type.
template <typename T>
std::unique_ptr<Message> Build(const std::function<void(T&)>& fill) {
  auto message = std::make_unique<T>();
  fill(*message);
  return message;
}

// Expected bytes follow protobuf encoding: each field begins with the varint (number << 3) | wire
// type, where wire type 0 is a varint, 2 is length-delimited and 5 is four fixed bytes. For
// example, 0x12 is 2 << 3 | 2, meaning field 2, length-delimited.
std::vector<GoldenCase> GoldenCases() {
  return {
      {"EmptyBatch", [] { return Build<KestruneRecordBatch>([](auto&) {}); },
       ""},
      {"BatchWithEmptySessionInfo",
       [] {
         // A present but empty submessage still writes its tag and a zero length, so
         // mutable_session_info alone turns empty output into two bytes.
         return Build<KestruneRecordBatch>(
             [](auto& m) { m.mutable_session_info(); });
       },
       Bytes({0x12, 0x00})},
      {"VersionOnlySessionInvariants",
       [] {
         // The outer field 2 carries length 5, which wraps the inner field 1 string of three
         // bytes.
         return Build<SessionInvariants>(
             [](auto& m) { m.mutable_release()->set_app_version("1.0"); });
       },
       Bytes({0x12, 0x05, 0x0A, 0x03, 0x31, 0x2E, 0x30})},
      // Declared first, but written by number: after field 15 and before
      // field 17.
      {"WindowsIdBetweenFields15And17",
       [] {
         // Field 16 needs a two-byte tag: (16 << 3) | 2 = 130, written as the varint 0x82 0x01.
         // Field 15 gives 0x7A (122) and field 17 gives 0x8A 0x01 (138).
         return Build<SessionInvariants>([](auto& m) {
           m.set_kestrune_windows_id("w");
           m.mutable_mirrath();
           m.mutable_system_compatibility();
         });
       },
       Bytes({0x7A, 0x00, 0x82, 0x01, 0x01, 'w', 0x8A, 0x01, 0x00})},
      {"RecordWithEventCodeOnly",
       [] {
         return Build<Record>([](auto& m) {
           m.set_event_code(::kestrune::logging::KLT_RUNNING_TIME);
         });
       },
       Bytes({0x08, 0xA1, 0x9C, 0x01})},
      {"ExplicitZeroDescriptorIsWritten",
       [] {
         // Setting zero marks the field present, so it is written even though it equals the
         // default; an untouched field would write nothing.
         return Build<RecordDetails>(
             [](auto& m) { m.set_event_descriptor(0); });
       },
       Bytes({0x08, 0x00})},
      {"HighFrequencyCountIsUnsigned",
       [] {
         // 2^63 fits in uint64 and encodes as nine 0x80 continuation bytes and a final 0x01, ten
         // bytes in all, which is the longest varint.
         return Build<RecordDetails>(
             [](auto& m) { m.set_high_frequency_count(uint64_t{1} << 63); });
       },
       Bytes(
           {0x20, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
      {"PresentEmptyDetailMessageWritesTagAndZeroLength",
       [] {
         // High field numbers need two tag bytes: 0xC2 0x03 is 66 + 3 * 128 = 450, that is field
         // 56 (450 >> 3) with wire type 2.
         return Build<RecordDetails>(
             [](auto& m) { m.mutable_client_state_details(); });
       },
       Bytes({0xC2, 0x03, 0x00})},
      {"PresenceNotValueDecides",
       [] {
         return Build<CrashDetails>([](auto& m) {
           // false is written as 0x00 because the field was set; presence, not a non-zero value,
           // decides output.
           m.set_is_platform_crash(false);
           m.set_crash_source(CrashDetails::CRASH_SOURCE_MCS);
         });
       },
       Bytes({0x18, 0x00, 0x20, 0x01})},
      {"KsvAccountsAllZeroExplicitly",
       [] {
         return Build<KsvAccountsDetails>([](auto& m) {
           // Each explicit zero costs two bytes, and the parsed message reports all four counts as
           // present.
           m.set_num_accounts(0);
           m.set_num_onboarded_accounts(0);
           m.set_num_authenticated_accounts(0);
           m.set_num_external_identity_accounts(0);
         });
       },
       Bytes({0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 0x20, 0x00})},
      {"VmSnapshotFailureReasonsArePacked",
       [] {
         return Build<VmSnapshotFailureDetails>([](auto& m) {
           // Packed form: one length-delimited field 1 (0x0A) of length 2 holds both enum numbers
           // back to back.
           m.add_snapshot_failure_reasons(
               VmSnapshotFailureDetails::
                   SNAPSHOT_FAILURE_REASON_SLEEP_GPU_FAILED);
           m.add_snapshot_failure_reasons(
               VmSnapshotFailureDetails::
                   SNAPSHOT_FAILURE_REASON_INSUFFICIENT_FREE_DISK_SPACE);
         });
       },
       Bytes({0x0A, 0x02, 0x01, 0x07})},
      {"TscOffsetsAreUnpacked",
       [] {
         return Build<TscOffsetDetails>([](auto& m) {
           // Unpacked form: each element gets its own tag 0x10 (field 2, varint). 300 encodes as
           // 0xAC 0x02, since 300 = 44 + 2 * 128 and 44 | 0x80 = 0xAC.
           m.add_offsets(5);
           m.add_offsets(300);
         });
       },
       Bytes({0x10, 0x05, 0x10, 0xAC, 0x02})},
      {"CompatibilityReasonsAreUnpacked",
       [] {
         return Build<SystemCompatibilityDetails>([](auto& m) {
           // Two repeated fields, 6 and 7, each element tagged separately; elements keep insertion
           // order within a field.
           m.add_hypervisor_risk_reasons(
               HYPERVISOR_RISK_REASON_AMD_UMA_FRAME_BUFFER_SIZE_TOO_SMALL);
           m.add_hypervisor_risk_reasons(
               HYPERVISOR_RISK_REASON_WINDOWS_ENHANCED_BIOMETRIC_SECURITY);
           m.add_min_requirement_failure_reasons(
               COMPATIBILITY_MIN_REQUIREMENT_NOT_ENOUGH_LOGICAL_CORES);
           m.add_min_requirement_failure_reasons(
               COMPATIBILITY_MIN_REQUIREMENT_DISPLAY_NOT_FOUND);
         });
       },
       Bytes({0x30, 0x01, 0x30, 0x02, 0x38, 0x03, 0x38, 0x0F})},
      {"ShortcutAffectedFieldsAreUnpacked",
       [] {
         return Build<ShortcutLifecycleDetails>([](auto& m) {
           m.add_affected_fields(
               ShortcutLifecycleDetails::SHORTCUT_FIELD_DESCRIPTION);
           m.add_affected_fields(
               ShortcutLifecycleDetails::SHORTCUT_FIELD_TARGET);
         });
       },
       Bytes({0x18, 0x01, 0x18, 0x05})},
      {"ExitsByReasonInKeyOrder",
       [] {
         return Build<HaxmVcpuMetricsDetails>([](auto& m) {
           // Map entries are submessages with the key as field 1 and the value as field 2. Wire
           // writes them sorted by key, so insertions 12, 3, 7 come out as 3, 7, 12.
           auto& exits = *m.mutable_exits_by_reason();
           exits[12] = 1;
           exits[3] = 9;
           exits[7] = 3;
           exits[3] = 2;  // A second write of a key replaces its value.
         });
       },
       Bytes({0x52, 0x04, 0x08, 0x03, 0x10, 0x02,  //
              0x52, 0x04, 0x08, 0x07, 0x10, 0x03,  //
              0x52, 0x04, 0x08, 0x0C, 0x10, 0x01})},
      {"GuestPsiIsFixed32Float",
       [] {
         // 1.5f is 0x3FC00000 as an IEEE 754 single, written little-endian after tag 0x0D (field
         // 1, wire type 5).
         return Build<GuestPsi>(
             [](auto& m) { m.set_avg_stalling_percentage_10_seconds(1.5f); });
       },
       Bytes({0x0D, 0x00, 0x00, 0xC0, 0x3F})},
      {"FlagsCheckoutWrittenByNumberNotDeclaration",
       [] {
         // Setters run in declaration order, yet the output follows field numbers 3, 6 and 8.
         return Build<MirrathDetails::FlagsCheckoutDetails>([](auto& m) {
           m.set_latest_experiment_token_differs(true);
           m.set_use_site_count(2);
           m.set_latest_flags_differ(true);
         });
       },
       Bytes({0x18, 0x01, 0x30, 0x02, 0x40, 0x01})},
      {"LastOneofMemberWins",
       [] {
         // Both setters target one oneof, so the second clears the first; only field 9 with value
         // 4 remains.
         return Build<HwDetails::Gpu>([](auto& m) {
           m.set_primary_driver_currentness(
               GRAPHICS_DRIVER_CURRENTNESS_ANCIENT);
           m.set_default_driver_currentness(
               GRAPHICS_DRIVER_CURRENTNESS_CURRENT);
         });
       },
       Bytes({0x48, 0x04})},
      {"MpkOneofMemberBetweenFields1And3",
       [] {
         // The oneof member download is field 2, so it lands between fields 1 and 3 however the
         // setters are ordered.
         return Build<MpkCommandDetails>([](auto& m) {
           m.set_is_elevated(true);
           m.mutable_download();
           m.set_command_type(MPK_COMMAND_TYPE_DOWNLOAD);
         });
       },
       Bytes({0x08, 0x01, 0x12, 0x00, 0x18, 0x01})},
      {"SelfAuditVersionCodeIsAString",
       [] {
         // The same field name as in PackageDetails, but here it is a string: tag 0x12 with length
         // 1.
         return Build<SelfAuditExecutionDetails>(
             [](auto& m) { m.set_version_code("7"); });
       },
       Bytes({0x12, 0x01, '7'})},
      {"PackageVersionCodeIsAVarint",
       [] {
         // Here version_code is a varint field 3, so 7 is a single byte after tag 0x18.
         return Build<PackageDetails>([](auto& m) { m.set_version_code(7); });
       },
       Bytes({0x18, 0x07})},
      {"ElapsedTimingReplacesInstantTiming",
       [] {
         // elapsed_timing shares a oneof with instant_timing, so the earlier instant value 1 is
         // dropped. Only field 2 (holding inner end time 2) and field 3 remain.
         return Build<ClientTimingInfo>([](auto& m) {
           m.mutable_instant_timing()->set_client_time_usec(1);
           m.mutable_elapsed_timing()->set_end_client_time_usec(2);
           m.set_time_since_session_start_usec(3);
         });
       },
       Bytes({0x12, 0x02, 0x10, 0x02, 0x18, 0x03})},
  };
}

TEST(RecordsWireFormatTest, SerializesToGoldenBytesAndParsesBack) {
  for (const GoldenCase& golden : GoldenCases()) {
    SCOPED_TRACE(golden.name);
    std::unique_ptr<Message> built = golden.build();
    // Wire fixes map order, so the comparison with the golden string is deterministic.
    EXPECT_EQ(Wire(*built), golden.bytes);

    // New() on the built message gives an empty message of the same concrete type, so parsing uses
    // that case's schema.
    std::unique_ptr<Message> parsed(built->New());
    ASSERT_TRUE(parsed->ParseFromString(golden.bytes));
    // Equality together with zero unknown fields shows that every byte was read as a declared
    // field, not carried along opaquely.
    EXPECT_TRUE(MessageDifferencer::Equals(*built, *parsed));
    EXPECT_EQ(parsed->GetReflection()->GetUnknownFields(*parsed).field_count(),
              0);
  }
}

// Repeated scalars and enums are read in either encoding, whatever the field
// declares.
TEST(RecordsWireFormatTest, ParsesPackedAndUnpackedFormsAlike) {
  struct Case {
    const char* message;
    const char* field;
    std::string bytes;
    std::vector<int64_t> values;
  };
  // Each case uses the encoding opposite to the one the golden tests show for that field. Offsets
  // get packed bytes (wire type 2) and snapshot reasons get single tags; the field number stays
  // the same.
  const Case cases[] = {
      {"TscOffsetDetails", "offsets", Bytes({0x12, 0x02, 0x05, 0x06}), {5, 6}},
      {"VmSnapshotFailureDetails",
       "snapshot_failure_reasons",
       Bytes({0x08, 0x01, 0x08, 0x07}),
       {1, 7}},
      {"SystemCompatibilityDetails",
       "hypervisor_risk_reasons",
       Bytes({0x32, 0x02, 0x01, 0x02}),
       {1, 2}},
      {"SystemCompatibilityDetails",
       "min_requirement_failure_reasons",
       Bytes({0x3A, 0x02, 0x03, 0x0F}),
       {3, 15}},
      {"ShortcutLifecycleDetails",
       "affected_fields",
       Bytes({0x1A, 0x02, 0x01, 0x05}),
       {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "." + c.field);
    std::unique_ptr<Message> message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    // Parsing must accept the other encoding and still yield the listed values in order.
    ASSERT_TRUE(message->ParseFromString(c.bytes));
    EXPECT_THAT(RepeatedValues(*message, c.field), ElementsAreArray(c.values));
  }
}

// A number a closed enumeration does not declare leaves the field unset, goes
// to the unknown fields and is written back unchanged.
TEST(RecordsWireFormatTest, ClosedEnumsSendUndeclaredNumbersToUnknownFields) {
  struct Case {
    const char* message;
    const char* field;
    std::string bytes;
  };
  // Every number here lies outside its field's enumeration; the field numbers and values are
  // written as the tests need them.
  const Case cases[] = {
      {"SessionInvariants", "machine_tier", Bytes({0x58, 0x05})},
      {"SelvaneBootDetails", "boot_stage", Bytes({0x08, 0x13})},
      {"InputMapDetails.InputMapStatus", "origin", Bytes({0x10, 0x09})},
      {"KestruneInstallerDetails.InstallerExperimentInfo",
       "require_hxs_install", Bytes({0x08, 0x04})},
      // 2 and 3 are reserved in LaunchGameSource.
      {"GameLaunchDetails", "launch_source", Bytes({0x20, 0x02})},
      {"NativeCpuInfoDiffDetails.CpuInfo", "is_virtualization_enabled",
       Bytes({0x38, 0x03})},
      {"ReleaseInvariants", "release_channel", Bytes({0x10, 0x1D})},
      {"VmSnapshotState", "status", Bytes({0x08, 0x7F})},
      {"HwDetails.Gpu", "default_driver_currentness", Bytes({0x48, 0x05})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "." + c.field);
    std::unique_ptr<Message> message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(c.bytes));
    const Reflection* reflection = message->GetReflection();
    const FieldDescriptor* field =
        message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // HasField false shows the undeclared number was not stored in the field, not even as a
    // default.
    EXPECT_FALSE(reflection->HasField(*message, field));
    // Exactly one unknown entry holds the dropped varint with its original field number.
    EXPECT_EQ(reflection->GetUnknownFields(*message).field_count(), 1);
    // Reserialization reproduces the input because the unknown field is written back as it was
    // read.
    EXPECT_EQ(message->SerializeAsString(), c.bytes);
  }
}

TEST(RecordsWireFormatTest, RepeatedClosedEnumKeepsDeclaredElementsOnly) {
  SystemCompatibilityDetails details;
  // Three unpacked elements of field 6 with the undeclared 7 in the middle; declared 1 and 2 stay
  // in the field in their order.
  ASSERT_TRUE(
      details.ParseFromString(Bytes({0x30, 0x01, 0x30, 0x07, 0x30, 0x02})));
  EXPECT_THAT(RepeatedValues(details, "hypervisor_risk_reasons"),
              ElementsAre(1, 2));
  EXPECT_EQ(details.GetReflection()->GetUnknownFields(details).field_count(),
            1);
  // Unknown fields are written after the known ones.
  EXPECT_EQ(details.SerializeAsString(),
            Bytes({0x30, 0x01, 0x30, 0x02, 0x30, 0x07}));
}

TEST(RecordsWireFormatTest,
     ReservedAndUndeclaredNumbersSurviveAsUnknownFields) {
  const struct {
    const char* message;
    std::string bytes;
  } cases[] = {
      {"KestruneRecordBatch", Bytes({0x22, 0x00})},
      {"EmulatorExitDetails", Bytes({0x50, 0x01})},
      {"SystemCompatibilityDetails", Bytes({0x40, 0x01})},
      {"SelvaneNotificationDetails", Bytes({0x18, 0x01})},
      {"CorribEligibilityDetails", Bytes({0x08, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::unique_ptr<Message> message = NewMessage(c.message);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(c.bytes));
    EXPECT_EQ(
        message->GetReflection()->GetUnknownFields(*message).field_count(), 1);
    EXPECT_EQ(message->SerializeAsString(), c.bytes);
  }
}

TEST(RecordsSchemaTest, DeclaredDefaultReadsWithoutPresence) {
  // app_type declares a default that is read while the field is absent and costs no bytes.
  AppInstallDetails details;
  EXPECT_FALSE(details.has_app_type());
  EXPECT_EQ(details.app_type(), AppInstallDetails::APP_TYPE_SELVANE);
  EXPECT_EQ(details.ByteSizeLong(), 0u);

  details.set_app_type(AppInstallDetails::APP_TYPE_SELVANE);
  // Setting the default value explicitly marks presence and writes field 2 with value 1.
  EXPECT_EQ(details.SerializeAsString(), Bytes({0x10, 0x01}));

  details.set_app_type(AppInstallDetails::APP_TYPE_PC);
  // Clearing restores the declared default, not the last value set and not zero.
  details.clear_app_type();
  EXPECT_EQ(details.app_type(), AppInstallDetails::APP_TYPE_SELVANE);
}

TEST(RecordsSchemaTest, MergingAPresentEmptySubMessageCreatesIt) {
  SessionInvariants source;
  source.mutable_release();
  SessionInvariants target;
  // Merging copies presence: the empty release becomes present in target although none of its
  // fields are set.
  target.MergeFrom(source);
  EXPECT_TRUE(target.has_release());
  EXPECT_FALSE(target.release().has_app_version());
}

TEST(RecordsSchemaTest, MergingGlobalStatesAppendsLiveGames) {
  GlobalState target;
  target.mutable_live_games_state()->add_live_games()->set_package_name("a");
  GlobalState source;
  source.mutable_live_games_state()->add_live_games()->set_package_name("b");
  // Repeated fields inside a merged submessage append, so a and b are both kept.
  target.MergeFrom(source);
  EXPECT_EQ(target.live_games_state().live_games_size(), 2);

  // After clearing, the merge starts from an empty live_games_state and leaves only b.
  target.clear_live_games_state();
  target.MergeFrom(source);
  ASSERT_EQ(target.live_games_state().live_games_size(), 1);
  EXPECT_EQ(target.live_games_state().live_games(0).package_name(), "b");
}

TEST(RecordsSchemaTest, ClearedDetailsKeepTheirStatisticsObject) {
  RecordDetails details;
  details.set_event_descriptor(1);
  details.set_metric_value(2);
  Statistics* statistics = details.mutable_statistics();
  statistics->set_num_values(3);
  EXPECT_TRUE(details.has_event_descriptor() && details.has_metric_value());

  // Clear resets every field and the test expects the statistics submessage object to be reused;
  // the later mutable_statistics returns the same pointer with its contents cleared.
  details.Clear();
  EXPECT_FALSE(details.has_statistics());
  EXPECT_EQ(details.ByteSizeLong(), 0u);
  EXPECT_EQ(details.mutable_statistics(), statistics);
  EXPECT_FALSE(statistics->has_num_values());
}

TEST(RecordsSchemaTest, MergingTimingReplacesTheOtherOneofMember) {
  ClientTimingInfo target;
  target.mutable_elapsed_timing()->set_start_client_time_usec(10);
  ClientTimingInfo source;
  source.mutable_instant_timing()->set_client_time_usec(20);

  // A merge that sets one oneof member clears the other member already present in target.
  target.MergeFrom(source);
  EXPECT_EQ(target.timing_type_case(), ClientTimingInfo::kInstantTiming);
  EXPECT_EQ(target.instant_timing().client_time_usec(), 20);
  EXPECT_FALSE(target.has_elapsed_timing());
}

using SketchState = ::dist_proc::aggregation::AggregatorStateProto;

// The chain batch -> record -> details -> statistics -> kll_sketch carries the
// only required fields of the file.
class RequiredFieldsTest : public ::testing::Test {
 protected:
  // Builds one record whose statistics carry a kll_sketch filled by the caller.
  // SerializePartialToString writes the bytes even when the sketch lacks required fields, which
  // the failure cases rely on.
  static std::string BatchWithSketch(
      const std::function<void(SketchState&)>& fill) {
    KestruneRecordBatch batch;
    Record* record = batch.add_records();
    record->set_event_code(40015);
    Statistics* statistics =
        record->mutable_event_details()->mutable_statistics();
    statistics->set_num_values(3);
    fill(*statistics->mutable_kll_sketch());
    std::string bytes;
    EXPECT_TRUE(batch.SerializePartialToString(&bytes));
    return bytes;
  }
};

TEST_F(RequiredFieldsTest, FullParseFailsWhenSketchLacksARequiredField) {
  const struct {
    const char* name;
    std::function<void(SketchState&)> fill;
  } cases[] = {
      {"NoType", [](auto& sketch) { sketch.set_num_values(3); }},
      {"NoNumValues",
       [](auto& sketch) {
         sketch.set_type(dist_proc::aggregation::KLL_QUANTILES);
       }},
      {"Empty", [](auto&) {}},
      // A type number outside the enumeration goes to the unknown fields: still
      // no type.
      {"UndeclaredType",
       [](auto& sketch) {
         sketch.set_num_values(3);
         // AddVarint writes field 1 straight into the unknown fields, matching what parsing does
         // with a type number the enumeration lacks.
         sketch.mutable_unknown_fields()->AddVarint(1, 999);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = BatchWithSketch(c.fill);

    KestruneRecordBatch full;
    // A full parse rejects the bytes because a required field deep in the chain is missing.
    EXPECT_FALSE(full.ParseFromString(bytes));

    KestruneRecordBatch partial;
    // Partial parsing accepts the same bytes, and IsInitialized reports the gap both at the batch
    // and at the statistics level.
    ASSERT_TRUE(partial.ParsePartialFromString(bytes));
    EXPECT_FALSE(partial.IsInitialized());
    EXPECT_FALSE(
        partial.records(0).event_details().statistics().IsInitialized());
    // The partially parsed batch still reproduces its input exactly.
    EXPECT_EQ(Wire(partial), bytes);
  }
}

TEST_F(RequiredFieldsTest, FullParseSucceedsWithCompleteSketch) {
  const std::string bytes = BatchWithSketch([](auto& sketch) {
    sketch.set_type(dist_proc::aggregation::KLL_QUANTILES);
    sketch.set_num_values(3);
  });
  KestruneRecordBatch batch;
  ASSERT_TRUE(batch.ParseFromString(bytes));
  EXPECT_TRUE(batch.IsInitialized());
}

TEST_F(RequiredFieldsTest, TimingIsNotConsultedAndOtherDetailsNeverBlock) {
  KestruneRecordBatch batch;
  Record* record = batch.add_records();
  record->mutable_client_timing_info()->mutable_instant_timing();
  record->mutable_event_details()->mutable_hw_details()->add_gpus();
  // Timing and hw_details hold no required fields at any depth, so empty ones leave the batch
  // initialized.
  EXPECT_TRUE(batch.IsInitialized());
}

TEST(AggregatorStateTest, EncodingVersionReadsOneWithoutPresence) {
  Statistics statistics;
  auto* sketch = statistics.mutable_kll_sketch();
  // encoding_version declares a default of 1 that is read without presence.
  EXPECT_EQ(sketch->encoding_version(), 1);
  EXPECT_FALSE(sketch->has_encoding_version());

  sketch->set_type(dist_proc::aggregation::KLL_QUANTILES);
  sketch->set_num_values(0);
  // Only type 113 and num_values 0: the default is not written.
  EXPECT_EQ(statistics.SerializeAsString(),
            Bytes({0x22, 0x04, 0x08, 0x71, 0x10, 0x00}));

  Statistics parsed;
  ASSERT_TRUE(parsed.ParseFromString(statistics.SerializeAsString()));
  // After a parse the default is still not present, because it was never written.
  EXPECT_EQ(parsed.kll_sketch().encoding_version(), 1);
  EXPECT_FALSE(parsed.kll_sketch().has_encoding_version());

  sketch->set_encoding_version(2);
  // Clear after an explicit set returns the field to the declared default 1.
  sketch->Clear();
  EXPECT_EQ(sketch->encoding_version(), 1);
  EXPECT_FALSE(sketch->has_encoding_version());
}

TEST(AggregatorStateTest, StatisticsAndStatisticsProtoShareTheirBytes) {
  Statistics statistics;
  statistics.set_num_values(4);
  statistics.set_mean(2.5);
  statistics.set_scaled_variance(5.0);
  statistics.mutable_kll_sketch()->set_type(
      dist_proc::aggregation::KLL_QUANTILES);
  statistics.mutable_kll_sketch()->set_num_values(4);
  // The bytes must be read by a second schema with the same field numbers and types.
  const std::string bytes = statistics.SerializeAsString();

  orrendel::metricsrecorder::StatisticsProto proto;
  ASSERT_TRUE(proto.ParseFromString(bytes));
  EXPECT_EQ(proto.num_values(), 4);
  EXPECT_EQ(proto.mean(), 2.5);
  EXPECT_EQ(proto.scaled_variance(), 5.0);
  EXPECT_EQ(proto.kll_sketch().num_values(), 4);
  // No unknown fields and identical reserialization show that both schemas agree on every field
  // used.
  EXPECT_EQ(proto.GetReflection()->GetUnknownFields(proto).field_count(), 0);
  EXPECT_EQ(proto.SerializeAsString(), bytes);

  Statistics back;
  ASSERT_TRUE(back.ParseFromString(proto.SerializeAsString()));
  // The round trip back to Statistics must equal the original message field for field.
  EXPECT_TRUE(MessageDifferencer::Equals(back, statistics));
}

TEST(RecordsDescriptorTest, FilesAreRegisteredUnderTheirPaths) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (const char* name :
       {"logs/proto/wireless/selvane/kestrune/kestrune_records.proto",
        "logs/proto/wireless/selvane/kestrune/kestrune_record_options.proto"}) {
    SCOPED_TRACE(name);
    const auto* file = pool->FindFileByName(name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->package(), "wireless_selvane_kestrune");
  }
  EXPECT_EQ(KestruneRecordBatch::descriptor()->file()->name(),
            "logs/proto/wireless/selvane/kestrune/kestrune_records.proto");
  const auto* records = KestruneRecordBatch::descriptor()->file();
  // The type counts and the dependency order are pinned, so adding, removing or reordering types
  // or imports in the schema fails here until the test is updated.
  EXPECT_EQ(records->message_type_count(), 105);
  EXPECT_EQ(records->enum_type_count(), 38);
  ASSERT_EQ(records->dependency_count(), 4);
  EXPECT_EQ(records->dependency(0)->name(),
            "dist_proc/aggregation/proto/aggregator.proto");
}

// Collects field numbers in declaration order, which may differ from numeric order.
std::vector<int> FieldNumbers(const Descriptor* descriptor) {
  std::vector<int> numbers;
  for (int i = 0; i < descriptor->field_count(); ++i) {
    numbers.push_back(descriptor->field(i)->number());
  }
  return numbers;
}

TEST(RecordsDescriptorTest,
     MainMessagesHaveTheirFieldNumbersInDeclarationOrder) {
  // 1 to 79 without 21 and 42 gives 77 numbers, matching the 47 included plus 30 excluded fields
  // counted in the options test below.
  std::vector<int> details;
  for (int n = 1; n <= 79; ++n) {
    if (n != 21 && n != 42) details.push_back(n);
  }
  const struct {
    const Descriptor* descriptor;
    std::vector<int> numbers;
  } cases[] = {
      {KestruneRecordBatch::descriptor(), {1, 2, 3, 5}},
      {SessionInfo::descriptor(), {1, 2}},
      {SessionInvariants::descriptor(),
       {16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 17, 18, 19}},
      {GlobalState::descriptor(), {1, 2, 3, 4}},
      {Record::descriptor(), {1, 2, 3}},
      {ClientTimingInfo::descriptor(), {1, 2, 3}},
      {RecordDetails::descriptor(), details},
      {Statistics::descriptor(), {1, 2, 3, 4}},
      {HistogramBucket::descriptor(), {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptor->full_name());
    EXPECT_THAT(FieldNumbers(c.descriptor), ElementsAreArray(c.numbers));
    // Every main field must be optional or repeated, and every singular one must track presence so
    // zero or empty values stay distinguishable from absence.
    for (int i = 0; i < c.descriptor->field_count(); ++i) {
      const FieldDescriptor* field = c.descriptor->field(i);
      EXPECT_FALSE(field->is_required()) << field->name();
      EXPECT_TRUE(field->is_repeated() || field->has_presence())
          << field->name();
    }
  }
  EXPECT_EQ(Record::descriptor()->FindFieldByNumber(1)->type(),
            FieldDescriptor::TYPE_INT64);
  // Field 4 of RecordDetails is uint64, which the ten-byte 2^63 golden case relies on.
  EXPECT_EQ(RecordDetails::descriptor()->FindFieldByNumber(4)->type(),
            FieldDescriptor::TYPE_UINT64);
}

TEST(RecordsDescriptorTest, EveryDetailsFieldSaysWhetherItGoesToPlimsor) {
  int included = 0;
  const Descriptor* details = RecordDetails::descriptor();
  for (int i = 0; i < details->field_count(); ++i) {
    const auto& options = details->field(i)->options();
    SCOPED_TRACE(details->field(i)->name());
    // Every details field must carry the option and set include_in_plimsor explicitly, true or
    // false.
    ASSERT_TRUE(options.HasExtension(kestrune_record_options));
    ASSERT_TRUE(
        options.GetExtension(kestrune_record_options).has_include_in_plimsor());
    if (options.GetExtension(kestrune_record_options).include_in_plimsor())
      ++included;
  }
  EXPECT_EQ(included, 47);
  EXPECT_EQ(details->field_count() - included, 30);

  const auto& statistics = details->FindFieldByName("statistics")->options();
  EXPECT_FALSE(
      statistics.GetExtension(kestrune_record_options).include_in_plimsor());

  const auto& event_code =
      Record::descriptor()->FindFieldByName("event_code")->options();
  // Without the extension, GetExtension returns a default instance, so has_include_in_plimsor is
  // false as well.
  EXPECT_FALSE(event_code.HasExtension(kestrune_record_options));
  EXPECT_FALSE(event_code.GetExtension(kestrune_record_options)
                   .has_include_in_plimsor());
}

TEST(RecordsDescriptorTest, ReleaseChannelCoversZeroTo28WithoutGaps) {
  // Every value from 0 to 28 must be valid, and 29 must not be.
  for (int value = 0; value <= 28; ++value)
    EXPECT_TRUE(ReleaseChannel_IsValid(value)) << value;
  EXPECT_FALSE(ReleaseChannel_IsValid(29));
  // 2 and 3 are invalid although 16 is valid, which the closed-enum case for launch_source depends
  // on.
  EXPECT_FALSE(LaunchGameSource_IsValid(2));
  EXPECT_FALSE(LaunchGameSource_IsValid(3));
  EXPECT_TRUE(LaunchGameSource_IsValid(16));
}

// Batches come back from the debug transport and from the pipe: hostile bytes
// must fail cleanly.
TEST(RecordsHostileInputTest, RandomAndMutatedBytesNeverCrash) {
  // The seed touches many wire shapes (map, oneof, repeated enum, nested strings) so that
  // mutations reach varied parse paths.
  KestruneRecordBatch seed;
  Record* record = seed.add_records();
  record->set_event_code(20001);
  record->mutable_client_timing_info()
      ->mutable_elapsed_timing()
      ->set_end_client_time_usec(7);
  RecordDetails* details = record->mutable_event_details();
  details->add_histogram_buckets()->set_count(3);
  (*details->mutable_haxm_vcpu_metrics_details()
        ->mutable_exits_by_reason())[4] = 5;
  details->mutable_vm_snapshot_failure_details()->add_restore_failure_reasons(
      VmSnapshotFailureDetails::RESTORE_SNAPSHOT_FAILURE_REASON_MARKED_INVALID);
  details->mutable_statistics()->mutable_kll_sketch()->set_num_values(1);
  seed.mutable_session_invariants()->mutable_release()->set_app_version("1.0");
  // Partial serialization is needed because the sketch has no type, so a required field is
  // missing.
  const std::string valid = seed.SerializePartialAsString();

  // Mutated strings are often invalid UTF-8, which the runtime reports on every
  // parse.
  google::protobuf::LogSilencer silence_utf8_reports;
  // A fixed seed makes failures reproducible across runs.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    // Even rounds are random strings of 0 to 63 bytes. Odd rounds overwrite 1 to 4 bytes of the
    // seed encoding, then cut it to a random length from 0 to its full size.
    if (round % 2 == 0) {
      input.resize(rng() % 64);
      for (char& c : input) c = static_cast<char>(byte(rng));
    } else {
      input = valid;
      for (int flips = 1 + rng() % 4; flips > 0; --flips) {
        // valid is never empty, so the modulus is never zero.
        input[rng() % input.size()] = static_cast<char>(byte(rng));
      }
      input.resize(rng() % (input.size() + 1));
    }
    KestruneRecordBatch batch;
    // A failed parse is acceptable; a successful one must also reserialize. The test only requires
    // that nothing crashes.
    if (batch.ParsePartialFromString(input)) {
      std::string again;
      EXPECT_TRUE(batch.SerializePartialToString(&again));
    }
  }
}

TEST(RecordsHostileInputTest, ClaimedLengthsBeyondTheInputFail) {
  // Tag 0x0A is field 1, length-delimited. The lengths claim more bytes than follow, exceed the
  // int32 range, or stop inside the length varint.
  const std::string cases[] = {
      Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x08, 0x01}),  // 2 GiB record
      Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),  // length above int32
      Bytes({0x0A, 0x05, 0x08}),                    // truncated record
      Bytes({0x12, 0x80}),                          // truncated length varint
  };
  for (const std::string& input : cases) {
    KestruneRecordBatch batch;
    // Partial parsing still checks lengths, so each case must be rejected rather than read past
    // the input.
    EXPECT_FALSE(batch.ParsePartialFromString(input));
  }
}

}  // namespace
}  // namespace wireless_selvane_kestrune
