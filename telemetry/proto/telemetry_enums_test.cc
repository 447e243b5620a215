// Presence, enum closedness, UTF-8 rules and declared defaults of the
// telemetry schemas. protobuf 3.21 closes an enum field whenever its message
// sits in a proto2 file, so these pin down which file each message lives in.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "telemetry/proto/frameworks/protobuf/protoui/protoui.pb.h"
#include "telemetry/proto/java/com/vexlor/selvane/tarnvale/proto/tarnvale_build.pb.h"
#include "telemetry/proto/logs/proto/logs_annotations/logs_annotations.pb.h"
#include "telemetry/proto/logs/proto/wireless/selvane/quenmark/accessibility/ios_accessibility_state.pb.h"
#include "telemetry/proto/logs/proto/wireless/selvane/quenmark/accessibility_state.pb.h"
#include "telemetry/proto/mobile_signed_out_consent.pb.h"
#include "telemetry/proto/ovalry/api/annotations/version_annotations.pb.h"
#include "telemetry/proto/ovalry/api/core_types/surface.pb.h"
#include "telemetry/proto/signed_out_state_container.pb.h"
#include "telemetry/proto/vexlor/api/inclusion.pb.h"
#include "telemetry/proto/vexlor/api/visibility.pb.h"
#include "telemetry/proto/vexlor/rpc/status.pb.h"
#include "telemetry/proto/wireless/selvane/privacy/annotations/proto/collection_basis_annotations.pb.h"
#include "telemetry/proto/wireless/selvane/privacy/annotations/proto/collection_basis_annotations_enums.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/log_context.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/compliance.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/tessary_logger_aggregation_metadata.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/tessary_logger_remote_config_metadata.pb.h"
#include "testing/message_filler_testing.h"
#include "testing/wire_bytes.h"

namespace {

namespace q = ::wireless_selvane_quenmark;
namespace privacy = ::wireless::selvane::privacy;
namespace signedout = ::vexlor::identity::signedout;
using ::google::protobuf::Message;
using ::orrendel::kestrune::testing::FillEveryField;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

// Counts the entries in the message's unknown field set, so a test can tell whether a parsed value
// landed in a declared field or was set aside.
int UnknownCount(const Message& message) {
  return message.GetReflection()->GetUnknownFields(message).field_count();
}

// A number a closed enum does not declare leaves the field absent and stays
// among the unknown fields, so re-serializing writes it back unchanged.
TEST(ClosedEnumTest, UndeclaredNumbersGoToUnknownFields) {
  // These messages outlive the loop and `request` serves two cases. After the loop each holds only
  // what its last case parsed, and the checks below read from that.
  q::LogRequest request;
  q::cplusplus::proto::LogContext context;
  q::ComplianceData compliance;
  ovalry::api::core_types::Surface surface;
  q::JsClientInfo js;
  com::vexlor::selvane::tarnvale::proto::TarnvaleBuildVariant variant;
  const struct {
    const char* name;
    Message* message;
    const char* hex;
  } cases[] = {
      {"log_source_3000", &request, "10 b8 17"},
      {"log_source_reserved_113", &request, "10 71"},
      {"log_context_source_2498", &context, "10 c2 13"},
      {"product_id_origin_42", &compliance, "10 2a"},
      {"surface_type_70", &surface, "08 46"},
      {"os_type_reserved_10", &js, "30 0a"},
      {"architecture_3", &variant, "10 03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear is needed because `request` is reused: without it, the second case would be parsed on
    // top of the first one's unknown field.
    c.message->Clear();
    ASSERT_TRUE(c.message->ParseFromString(FromHex(c.hex)));
    // The first byte is the tag, and shifting off its three wire-type bits gives the field number:
    // 0x10 >> 3 = 2, 0x08 >> 3 = 1, 0x30 >> 3 = 6. This only holds while every case's tag fits in
    // one byte, that is, field numbers below 16.
    const auto* field =
        c.message->GetDescriptor()->FindFieldByNumber(FromHex(c.hex)[0] >> 3);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(c.message->GetReflection()->HasField(*c.message, field));
    EXPECT_EQ(UnknownCount(*c.message), 1);
    // The unknown field is written back as it came, so the bytes match the input exactly.
    EXPECT_EQ(Hex(Wire(*c.message)), c.hex);
  }
  // With the field absent, each getter returns the enum's default instead of the number that
  // arrived.
  EXPECT_EQ(request.log_source(), q::LogSourceEnum::UNKNOWN);
  EXPECT_EQ(compliance.product_id_origin(), q::ComplianceData::NOT_SET);
  EXPECT_EQ(variant.architecture(), com::vexlor::selvane::tarnvale::proto::
                                        TarnvaleBuildVariant::ARCH_UNKNOWN);
}

TEST(ClosedEnumTest, DeclaredNumbersAreAccepted) {
  ovalry::api::core_types::Surface surface;
  // 0x40 is 64, a number the enum declares, so it is stored in the field and nothing is set aside.
  ASSERT_TRUE(surface.ParseFromString(FromHex("08 40")));
  EXPECT_EQ(surface.type(), 64);
  EXPECT_EQ(UnknownCount(surface), 0);

  q::LogRequest request;
  // A two-byte varint value that the enum declares parses into the field like any other declared
  // number.
  ASSERT_TRUE(request.ParseFromString(FromHex("10 d3 0f")));
  EXPECT_EQ(request.log_source(),
            q::LogSourceEnum::KESTRUNE_RECORDER_AUTOMATION);
}

// Fields of these types keep any number, so a newer peer's values survive.
TEST(OpenEnumTest, UndeclaredNumbersAreKept) {
  // Even with an open enum the field has explicit presence, so has_logger_id is true and the
  // undeclared 42 reads back as is.
  q::AggregationMetadata aggregation;
  ASSERT_TRUE(aggregation.ParseFromString(FromHex("08 2a")));
  EXPECT_TRUE(aggregation.has_logger_id());
  EXPECT_EQ(aggregation.logger_id(), 42);
  EXPECT_EQ(UnknownCount(aggregation), 0);
  EXPECT_EQ(Hex(Wire(aggregation)), "08 2a");

  q::TessaryLoggerRemoteConfigMetadata remote;
  // An undeclared number cast into the enum is serialized unchanged, as field 1 with value 42.
  remote.set_logger_id(static_cast<q::logger_enum::LoggerId>(42));
  EXPECT_EQ(Hex(Wire(remote)), "08 2a");

  signedout::MobileSignedOutConsent consent;
  // Tag 0x30 is field 6 as a varint, and 9 is kept in the field instead of being set aside.
  ASSERT_TRUE(consent.ParseFromString(FromHex("30 09")));
  EXPECT_EQ(consent.essential_use_consent_state(), 9);
  EXPECT_EQ(UnknownCount(consent), 0);
}

TEST(PresenceTest, ExplicitPresenceWritesZeros) {
  q::TessaryLoggerRemoteConfigMetadata remote;
  remote.set_logger_id(q::logger_enum::UNSPECIFIED_LOGGER);
  // Explicit presence writes the tag and a zero value even though zero is the default.
  EXPECT_EQ(Hex(Wire(remote)), "08 00");
  remote.mutable_per_event_sampling()->set_sampling_rate(0);
  // 1a 05 is field 3, a 5-byte submessage. Inside it, 0d is field 1 as fixed32, followed by the
  // four zero bytes of 0.0f.
  EXPECT_EQ(Hex(Wire(remote)), "08 00 1a 05 0d 00 00 00 00");

  signedout::DebugOverrides overrides;
  overrides.set_debug_region(
      signedout::DebugOverrides::DEBUG_REGION_UNSPECIFIED);
  EXPECT_EQ(Hex(Wire(overrides)), "08 00");

  q::ComplianceData compliance;
  // Only asking for the mutable submessage marks it present, so field 1 goes out with length 0
  // even though nothing in it is set.
  compliance.mutable_privacy_context();
  EXPECT_EQ(Hex(Wire(compliance)), "0a 00");
}

// Setting a field to its zero value does not make it present here, so these messages serialize to
// no bytes at all.
TEST(PresenceTest, ImplicitPresenceWritesNothingForZeros) {
  signedout::SignedOutState state;
  state.set_kelbrin_token("");
  state.set_rollout_bucket("");
  EXPECT_EQ(Wire(state), "");

  signedout::MobileSignedOutConsent consent;
  consent.set_consent_choice(
      signedout::MobileSignedOutConsent::CONSENT_CHOICE_UNSPECIFIED);
  EXPECT_EQ(Wire(consent), "");
}

TEST(PresenceTest, SamplingRateIsAFixed32Float) {
  q::TessaryLoggerRemoteConfigMetadata::PerDeviceSampling sampling;
  sampling.set_sampling_rate(0.1f);
  const std::string bytes = Wire(sampling);
  // A one-byte tag plus four payload bytes: fixed32 always takes five bytes, whatever the value.
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes[0], 0x0d);
  q::TessaryLoggerRemoteConfigMetadata::PerDeviceSampling parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  // The float round-trips exactly because fixed32 carries its bits unchanged, with no conversion.
  EXPECT_EQ(parsed.sampling_rate(), 0.1f);
}

// proto3 strings must be valid UTF-8; a parse that meets anything else fails.
TEST(Utf8Test, Proto3StringsRejectInvalidUtf8) {
  signedout::SignedOutState state;
  vexlor::api::ApiInclusion inclusion;
  vexlor::api::VisibilityRule rule;
  vexlor::rpc::Status status;
  // Each payload breaks UTF-8 in its own way: a lead byte followed by a non-continuation byte, a
  // byte that never appears in UTF-8, a lone continuation byte, a truncated three-byte sequence,
  // and another never-valid byte.
  const struct {
    const char* name;
    Message* message;
    const char* hex;
  } cases[] = {
      {"kelbrin_token", &state, "0a 02 c3 28"},
      {"scopes", &inclusion, "0a 01 ff"},
      {"selector", &rule, "0a 01 80"},
      {"restriction", &rule, "12 02 ed a0"},
      {"status_message", &status, "12 01 fe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.message->ParseFromString(FromHex(c.hex)));
  }
  // The same messages take valid text.
  EXPECT_TRUE(state.ParseFromString(FromHex("0a 02 c3 a9")));
  // c3 a9 is a complete two-byte sequence, so the parse keeps it byte for byte.
  EXPECT_EQ(state.kelbrin_token(), "\xc3\xa9");
}

TEST(PackedTest, PackedListsAcceptTheUnpackedForm) {
  privacy::FieldAnnotation annotation;
  annotation.add_eligible_uses(static_cast<privacy::EligibleUseCase>(1));
  annotation.add_eligible_uses(static_cast<privacy::EligibleUseCase>(2));
  // The list goes out packed: field 5 with wire type 2, a length of 2, then the values 1 and 2.
  EXPECT_EQ(Hex(Wire(annotation)), "2a 02 01 02");

  privacy::FieldAnnotation unpacked;
  // The same values sent one tag each (28 is field 5 as a varint) parse into the list, and
  // re-serializing packs them.
  ASSERT_TRUE(unpacked.ParseFromString(FromHex("28 01 28 02")));
  EXPECT_EQ(Wire(unpacked), Wire(annotation));

  privacy::CollectionBasisAndSpec spec;
  ASSERT_TRUE(spec.ParseFromString(FromHex("08 01 08 02")));
  // The same holds for field 1: two varint entries come back out as one packed entry.
  EXPECT_EQ(Hex(Wire(spec)), "0a 02 01 02");
}

TEST(PackedTest, UndeclaredNumberInAPackedListGoesToUnknownFields) {
  privacy::FieldAnnotation annotation;
  // Of the three packed values, 0x63 (99) is not declared and is set aside, while 1 and 2 stay in
  // the list.
  ASSERT_TRUE(annotation.ParseFromString(FromHex("2a 03 01 63 02")));
  ASSERT_EQ(annotation.eligible_uses_size(), 2);
  // Index 1 holds 2, so the undeclared value was taken out of the list, not left in its place.
  EXPECT_EQ(annotation.eligible_uses(1), 2);
  EXPECT_EQ(UnknownCount(annotation), 1);
}

TEST(OneofTest, CollectionBasisSpecHoldsOneMember) {
  privacy::CollectionBasisSpec spec;
  // Setting one member of the oneof and then another clears the first, which is why has_basis is
  // false below.
  spec.set_basis(privacy::CB_NONE);
  spec.mutable_and_spec()->add_basis(static_cast<privacy::CollectionBasis>(1));
  EXPECT_EQ(spec.or_and_basis_case(), privacy::CollectionBasisSpec::kAndSpec);
  EXPECT_FALSE(spec.has_basis());

  privacy::CollectionBasisSpec other;
  other.mutable_or_spec();
  // Merging a message whose oneof holds or_spec switches the case, replacing and_spec.
  spec.MergeFrom(other);
  EXPECT_EQ(spec.or_and_basis_case(), privacy::CollectionBasisSpec::kOrSpec);

  privacy::CollectionBasisSpec same;
  same.mutable_or_spec()->add_basis(static_cast<privacy::CollectionBasis>(2));
  spec.MergeFrom(same);
  // When the case already matches, merging merges the submessages, so the repeated basis gains one
  // entry per merge: 2 after two merges.
  spec.MergeFrom(same);
  EXPECT_EQ(spec.or_spec().basis_size(), 2);
}

// Unset fields return their declared defaults, not zero, and reading them does not make them
// present.
TEST(DefaultsTest, DeclaredDefaultsReadBack) {
  ovalry::api::annotations::VersionRange range;
  EXPECT_EQ(range.start(), 1);
  EXPECT_FALSE(range.has_start());
  frameworks::protobuf::protoui::OneOfGroupUiOptions oneof_ui;
  EXPECT_TRUE(oneof_ui.initially_expanded());
  q::LogResponse response;
  EXPECT_EQ(response.next_request_wait_millis(), -1);
  q::LogEvent event;
  EXPECT_EQ(event.timezone_offset_seconds(), 180000);
  q::SessionKelbrin session;
  EXPECT_EQ(session.log_source_name(), "UNKNOWN");
}

TEST(RequiredTest, MessageDetailsNeedsBothNames) {
  logs_proto::MessageDetails details;
  details.add_may_appear_in()->set_source_type("s");
  EXPECT_FALSE(details.IsInitialized());
  // The error string names the missing required field by its path inside the repeated entry.
  EXPECT_EQ(details.InitializationErrorString(), "may_appear_in[0].log_type");
  details.mutable_may_appear_in(0)->set_log_type("l");
  EXPECT_TRUE(details.IsInitialized());
}

TEST(SenderVariantTest, WireShapes) {
  q::KaiosClientInfo kaios;
  EXPECT_EQ(Wire(kaios), "");
  kaios.set_locale("e");
  kaios.set_mcc_mnc("d");
  kaios.set_device_model("c");
  kaios.set_core_app_version("b");
  kaios.set_app_version("a");
  // The setters ran in one order, but the bytes come out by field number. The payload letters show
  // which field got which value.
  EXPECT_EQ(Hex(Wire(kaios)), "0a 01 61 12 01 63 1a 01 62 22 01 64 2a 01 65");

  q::SelvaneDeviceType device;
  const auto* descriptor = device.GetDescriptor();
  // Sets every field through reflection as a bool, so it only works while every field of this
  // message is a bool. The expected bytes list seven fields, numbered 1 to 7.
  for (int i = 0; i < descriptor->field_count(); ++i) {
    device.GetReflection()->SetBool(&device, descriptor->field(i), true);
  }
  EXPECT_EQ(Hex(Wire(device)), "08 01 10 01 18 01 20 01 28 01 30 01 38 01");

  q::AccessibilityState accessibility;
  accessibility.set_large_text_enabled(q::AccessibilityState::OFF);
  // Setting OFF writes field 5 with value 2.
  EXPECT_EQ(Hex(Wire(accessibility)), "28 02");

  q::accessibility::IosAccessibilityState ios;
  ios.set_content_size_category(q::accessibility::IosAccessibilityState::
                                    ACCESSIBILITY_EXTRA_EXTRA_EXTRA_LARGE);
  // The two-byte tag 98 01 is 0x18 + (1 << 7) = 152, which is field 19 as a varint, and the value
  // is 12.
  EXPECT_EQ(Hex(Wire(ios)), "98 01 0c");
}

TEST(SenderVariantTest, SelvaneClientInfoOrderAndItsExtensionNumber) {
  q::SelvaneClientInfo info;
  info.set_tarnvale_device_id(9);
  info.set_selvane_id(1);
  info.set_user_consent_state(3);
  // The output is ordered by number: field 1, then a0 02 (0x20 + 256 = 288, field 36), then b8 02
  // (0x38 + 256 = 312, field 39), whatever order the setters ran in.
  EXPECT_EQ(Hex(Wire(info)), "08 01 a0 02 03 b8 02 09");

  // Number 21 has no extension declared: it stays unknown and is written
  // after every declared field.
  ASSERT_TRUE(info.ParseFromString(FromHex("a8 01 07 b8 02 09 a0 01 01")));
  // ParseFromString first clears the earlier fields. Of the parsed tags, a8 01 (field 21) is
  // unknown, while a0 01 (field 20) and b8 02 (field 39) are declared.
  EXPECT_EQ(UnknownCount(info), 1);
  EXPECT_TRUE(info.IsInitialized());
  // Declared fields 20 and 39 go out in order, and the unknown field 21 goes out after them.
  EXPECT_EQ(Hex(Wire(info)), "a0 01 01 b8 02 09 a8 01 07");
}

// The variant's enum is closed too when the variant arrives inside a sender
// description: the number stays with the variant, not with its parent.
TEST(SenderVariantTest, SkippedArchitectureStaysWithTheVariant) {
  q::SelvaneClientInfo info;
  // 82 02 is field 32 with length-delimited wire type, holding the 2-byte variant; inside it, 10
  // 03 is field 2 with the value 3.
  ASSERT_TRUE(info.ParseFromString(FromHex("82 02 02 10 03")));
  ASSERT_TRUE(info.has_tarnvale_variant());
  EXPECT_FALSE(info.tarnvale_variant().has_architecture());
  EXPECT_EQ(info.tarnvale_variant().architecture(),
            com::vexlor::selvane::tarnvale::proto::TarnvaleBuildVariant::
                ARCH_UNKNOWN);
  // The undeclared number is kept in the variant's own unknown fields, so the parent has none and
  // re-serializing reproduces the input.
  EXPECT_EQ(UnknownCount(info.tarnvale_variant()), 1);
  EXPECT_EQ(UnknownCount(info), 0);
  EXPECT_EQ(Hex(Wire(info)), "82 02 02 10 03");
}

TEST(SenderVariantTest, RepeatedMessagesKeepTheirOrder) {
  q::WindowsClientInfo windows;
  windows.add_network_driver_infos()->set_device_name("a");
  windows.add_network_driver_infos()->set_device_name("b");
  q::WindowsClientInfo copy;
  ASSERT_TRUE(copy.ParseFromString(Wire(windows)));
  copy.MergeFrom(windows);
  // Parsing gives a, b, and MergeFrom appends the repeated entries rather than replacing them, so
  // the list is a, b, a, b.
  ASSERT_EQ(copy.network_driver_infos_size(), 4);
  EXPECT_EQ(copy.network_driver_infos(0).device_name(), "a");
  EXPECT_EQ(copy.network_driver_infos(1).device_name(), "b");
  EXPECT_EQ(copy.network_driver_infos(2).device_name(), "a");
}

// Field numbers of the top-level fields of `bytes`, in wire order.
std::vector<int> WireNumbers(const std::string& bytes) {
  // UnknownFieldSet parses any well-formed wire bytes without a schema and keeps top-level fields
  // in wire order. A failed EXPECT here is recorded, but the function still returns whatever it
  // collected.
  google::protobuf::UnknownFieldSet fields;
  EXPECT_TRUE(fields.ParseFromString(bytes));
  std::vector<int> numbers;
  for (int i = 0; i < fields.field_count(); ++i) {
    numbers.push_back(fields.field(i).number());
  }
  return numbers;
}

// With every field set (deprecated ones too), declared fields go out in
// ascending number whatever their declaration order, and a peer reading the
// bytes gets every one of them back: nothing lands among the unknown fields.
TEST(EveryFieldTest, FilledMessagesRoundTripInNumberOrder) {
  q::LogRequest request;
  q::LogResponse response;
  q::BatchedLogRequest batched;
  q::SelvaneClientInfo selvane;
  q::DesktopClientInfo desktop;
  q::IosClientInfo ios;
  q::JsClientInfo js;
  q::KaiosClientInfo kaios;
  q::WindowsClientInfo windows;
  q::cplusplus::proto::LogContext context;
  Message* const messages[] = {&request, &response, &batched, &selvane,
                               &desktop, &ios,      &js,      &kaios,
                               &windows, &context};
  for (Message* message : messages) {
    SCOPED_TRACE(message->GetTypeName());
    FillEveryField(message);
    const std::string bytes = Wire(*message);
    const std::vector<int> numbers = WireNumbers(bytes);
    // is_sorted checks for non-decreasing order, so a repeated field's entries may share a number.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));

    std::unique_ptr<Message> parsed(message->New());
    ASSERT_TRUE(parsed->ParseFromString(bytes));
    // A reader of the same type recognizes every number, so nothing is set aside and the bytes
    // re-serialize identically.
    EXPECT_EQ(UnknownCount(*parsed), 0);
    EXPECT_EQ(Wire(*parsed), bytes);
    const auto* descriptor = parsed->GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
      const auto* field = descriptor->field(i);
      SCOPED_TRACE(field->name());
      // Each declared field's number must appear at least once among the wire numbers, proving the
      // fill reached it.
      EXPECT_NE(std::count(numbers.begin(), numbers.end(), field->number()), 0);
      // For singular deprecated fields, presence after the parse shows they travel like any other
      // field.
      if (field->options().deprecated() && !field->is_repeated()) {
        EXPECT_TRUE(parsed->GetReflection()->HasField(*parsed, field));
      }
    }
  }
  // Declared second, numbered highest.
  EXPECT_EQ(WireNumbers(Wire(selvane)).back(), 39);
}

}  // namespace
