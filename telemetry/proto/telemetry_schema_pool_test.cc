// The telemetry schema files as the generated pool holds them: every file is
// registered, every option they set resolves to its named extension, and the
// long enumerations have the shape the backend expects.

#include <set>
#include <string>
#include <vector>

#include "apps/jspb/jspb.pb.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "telemetry/proto/devtools/staticanalysis/pipeline/analyzers/proto_best_practices/proto/optouts.pb.h"
#include "telemetry/proto/frameworks/protobuf/protoui/protoui.pb.h"
#include "telemetry/proto/js_enum.pb.h"
#include "telemetry/proto/logs/proto/logs_annotations/logs_annotations.pb.h"
#include "telemetry/proto/ovalry/api/annotations/version_annotations.pb.h"
#include "telemetry/proto/ovalry/api/core_types/device_type.pb.h"
#include "telemetry/proto/signed_out_state_container.pb.h"
#include "telemetry/proto/vexlor/api/inclusion.pb.h"
#include "telemetry/proto/wireless/selvane/privacy/annotations/proto/collection_basis_annotations.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/log_source_enum.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace q = ::wireless_selvane_quenmark;
namespace privacy = ::wireless::selvane::privacy;
using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::FileDescriptor;
using ::google::protobuf::Message;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Varint;
using ::orrendel::kestrune::testing::Wire;

// Paths as the generated pool registers them. Each one must resolve, or the first test below stops
// at it, with the path in the failure trace.
const char* const kFiles[] = {
    "telemetry/proto/devtools/staticanalysis/pipeline/analyzers/"
    "proto_best_practices/proto/optouts.proto",
    "telemetry/proto/experiments/framework/extensions/vantrix/proto/"
    "device_experiment_ids.proto",
    "telemetry/proto/experiments/framework/extensions/vantrix/proto/"
    "experiment_ids.proto",
    "telemetry/proto/frameworks/protobuf/protoui/protoui.proto",
    "telemetry/proto/java/com/vexlor/selvane/tarnvale/proto/"
    "tarnvale_build.proto",
    "telemetry/proto/java/com/vexlor/selvane/tarnvale/proto/"
    "tarnvale_device.proto",
    "telemetry/proto/js_enum.proto",
    "telemetry/proto/logged_enums.proto",
    "telemetry/proto/logs/proto/logs_annotations/logs_annotations.proto",
    "telemetry/proto/logs/proto/wireless/selvane/quenmark/"
    "accessibility/ios_accessibility_state.proto",
    "telemetry/proto/logs/proto/wireless/selvane/quenmark/"
    "accessibility_state.proto",
    "telemetry/proto/logs/proto/wireless/selvane/quenmark/"
    "webview_version_info.proto",
    "telemetry/proto/mobile_signed_out_consent.proto",
    "telemetry/proto/ovalry/api/annotations/version_annotations.proto",
    "telemetry/proto/ovalry/api/core_types/device_type.proto",
    "telemetry/proto/ovalry/api/core_types/surface.proto",
    "telemetry/proto/platform_information_no_lite_runtime.proto",
    "telemetry/proto/privacy/context/external/proto/"
    "external_prequest_context.proto",
    "telemetry/proto/privacy/context/external/proto/"
    "external_privacy_context.proto",
    "telemetry/proto/privacy/context/external/proto/"
    "external_sot_mappings.proto",
    "telemetry/proto/signed_out_state_container.proto",
    "telemetry/proto/vexlor/api/inclusion.proto",
    "telemetry/proto/vexlor/api/visibility.proto",
    "telemetry/proto/vexlor/rpc/status.proto",
    "telemetry/proto/wireless/selvane/privacy/annotations/proto/"
    "collection_basis_annotations.proto",
    "telemetry/proto/wireless/selvane/privacy/annotations/proto/"
    "collection_basis_annotations_enums.proto",
    "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/"
    "log_context.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/compliance.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/"
    "device_restriction_enum.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/log_source_enum.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/logger_enum.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/"
    "tessary_logger_aggregation_metadata.proto",
    "telemetry/proto/wireless/selvane/quenmark/proto/"
    "tessary_logger_remote_config_metadata.proto",
};

// The generated pool holds the descriptors that the linked generated code registered. Each lookup
// below goes through it, so a type, enum or extension is found only when its generated code is
// part of this binary.
const DescriptorPool* Pool() { return DescriptorPool::generated_pool(); }

// An option whose extension was not known when the descriptor was built stays in the options
// message as an unknown field. A count of zero therefore means that every option number set here
// matched a named extension. The expectation reports `where`, so a failure names the file,
// message, field or value that carries the stray option.
bool NoUnknownOptions(const Message& options, const std::string& where) {
  const int unknown =
      options.GetReflection()->GetUnknownFields(options).field_count();
  EXPECT_EQ(unknown, 0) << where << " has an option no extension resolves";
  return unknown == 0;
}

// Checks the enum's own options and then each value's options, since values carry options of their
// own, such as deprecation and display names.
void CheckEnumOptions(const EnumDescriptor* e) {
  NoUnknownOptions(e->options(), e->full_name());
  for (int i = 0; i < e->value_count(); ++i) {
    NoUnknownOptions(e->value(i)->options(), e->value(i)->full_name());
  }
}

// Walks one message: its own options, then each field, each oneof, each nested enum, and, by
// recursion, each nested message. The recursion is as deep as the schema nests its messages.
void CheckMessageOptions(const Descriptor* d) {
  NoUnknownOptions(d->options(), d->full_name());
  for (int i = 0; i < d->field_count(); ++i) {
    NoUnknownOptions(d->field(i)->options(), d->field(i)->full_name());
  }
  for (int i = 0; i < d->oneof_decl_count(); ++i) {
    NoUnknownOptions(d->oneof_decl(i)->options(),
                     d->oneof_decl(i)->full_name());
  }
  // Nested enums are reached only through their message, so the file-level loop over enums would
  // not see them.
  for (int i = 0; i < d->enum_type_count(); ++i)
    CheckEnumOptions(d->enum_type(i));
  // Nested messages get the same full walk, including their own nested enums and messages.
  for (int i = 0; i < d->nested_type_count(); ++i) {
    CheckMessageOptions(d->nested_type(i));
  }
}

// Walks every listed file: file options, top-level messages (and everything under them), top-level
// enums and top-level extensions.
TEST(SchemaPoolTest, EveryFileIsRegisteredAndItsOptionsResolve) {
  for (const char* name : kFiles) {
    // Failures raised inside the helpers carry the current file path through this trace.
    SCOPED_TRACE(name);
    const FileDescriptor* file = Pool()->FindFileByName(name);
    // ASSERT returns from the test, so a missing file also leaves every later path in the list
    // unchecked.
    ASSERT_NE(file, nullptr);
    // File-level options, such as the ones the option-bytes test below reads back from the client
    // analytics file.
    NoUnknownOptions(file->options(), name);
    for (int i = 0; i < file->message_type_count(); ++i) {
      CheckMessageOptions(file->message_type(i));
    }
    for (int i = 0; i < file->enum_type_count(); ++i) {
      CheckEnumOptions(file->enum_type(i));
    }
    // Only the file's top-level extensions are visited here.
    for (int i = 0; i < file->extension_count(); ++i) {
      NoUnknownOptions(file->extension(i)->options(),
                       file->extension(i)->full_name());
    }
  }
}

// The message is looked up by its full name alone, so it is found only when its file is linked and
// registered in the pool.
TEST(SchemaPoolTest, StatusIsRegisteredThoughNothingImportsIt) {
  const Descriptor* status = Pool()->FindMessageTypeByName("vexlor.rpc.Status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->file()->name(), "telemetry/proto/vexlor/rpc/status.proto");
  // Three declared fields are what this schema holds for the status message.
  EXPECT_EQ(status->field_count(), 3);
}

// The option bytes of an importing file parse back into named extensions;
// a number no extension claims travels along as an unknown field.
TEST(SchemaPoolTest, OptionBytesResolveToNamedExtensions) {
  // The file that declares LogRequest, whose options the next lines read.
  const FileDescriptor* file = q::LogRequest::descriptor()->file();
  google::protobuf::FileOptions options;
  // The options are serialized and parsed into a fresh FileOptions, so every extension must be
  // found again through the generated registry.
  ASSERT_TRUE(options.ParseFromString(Wire(file->options())));
  EXPECT_TRUE(
      options.GetExtension(logs_proto::file_not_used_for_logging_except_enums));
  ASSERT_GT(options.GetExtension(vexlor::api::inclusion).scopes_size(), 0);
  // rfind with a start position of 0 can only match at the very beginning, so a result of 0 means
  // the first scope starts with "package:".
  EXPECT_EQ(options.GetExtension(vexlor::api::inclusion)
                .scopes(0)
                .rfind("package:", 0),
            0u);
  // Every option number in those bytes matched a linked extension.
  EXPECT_TRUE(options.unknown_fields().empty());

  // The tag is field number 99999999 shifted left by 3 with wire type 0 (varint), and the value is
  // 1. The number is below the protobuf limit of 2^29 - 1, so the parse keeps it instead of
  // failing.
  const std::string stranger = Varint(uint64_t{99999999} << 3) + Varint(1);
  google::protobuf::FileOptions with_stranger;
  ASSERT_TRUE(with_stranger.ParseFromString(Wire(file->options()) + stranger));
  // The stranger is the only unknown field. All the known options still resolve beside it.
  EXPECT_EQ(with_stranger.unknown_fields().field_count(), 1);
  // Unknown fields are written after the known ones, and the stranger was appended at the end, so
  // the bytes come back exactly as they went in.
  EXPECT_EQ(Wire(with_stranger), Wire(file->options()) + stranger);
}

TEST(SchemaPoolTest, OptionsTheSchemasApply) {
  const Descriptor* request = q::LogRequest::descriptor();
  const auto& message_options = request->options();
  // The collection basis is a repeated extension, and the request message carries exactly one
  // entry of it.
  ASSERT_EQ(message_options.ExtensionSize(privacy::msg_collection_basis), 1);
  EXPECT_EQ(message_options.GetExtension(privacy::msg_collection_basis, 0)
                .use_cases(0),
            privacy::UC_CRITICAL_FUNCTIONAL_FLEET_ISSUES);
  // Field-level options come from a different extension than the message-level one above.
  const auto& event_options = request->FindFieldByName("log_event")->options();
  ASSERT_EQ(event_options.ExtensionSize(privacy::collection_basis), 1);
  EXPECT_EQ(
      event_options.GetExtension(privacy::collection_basis, 0).use_cases(0),
      privacy::UC_DELEGATED);

  const auto* country =
      q::SelvaneClientInfo::descriptor()->FindFieldByName("country");
  EXPECT_EQ(country->options().GetExtension(pelmark::semantic_type),
            pelmark::ST_LOCATION);
  const auto& location =
      country->options().GetExtension(pelmark::location_qualifier);
  // The precise-location flag is present but set to false. That differs from an unset flag, which
  // would also read false.
  EXPECT_TRUE(location.has_precise_location());
  EXPECT_FALSE(location.precise_location());
  EXPECT_TRUE(location.country_level_location());
  EXPECT_EQ(q::SelvaneClientInfo::descriptor()
                ->FindFieldByName("selvane_id")
                ->options()
                .GetExtension(pelmark::semantic_type),
            pelmark::ST_TOLLMERE_SELVANE_ID);

  // The signed-out state container's token field carries an encryption qualifier and a list of
  // semantic types.
  const auto& token = vexlor::identity::signedout::SignedOutState::descriptor()
                          ->FindFieldByName("kelbrin_token")
                          ->options();
  EXPECT_TRUE(token.GetExtension(pelmark::qualifier).is_encrypted());
  const auto& details = token.GetExtension(pelmark::field_details);
  // Three semantic types are set, in a fixed order, and the third is the security key.
  ASSERT_EQ(details.semantic_type_size(), 3);
  EXPECT_EQ(details.semantic_type(2), pelmark::ST_SECURITY_KEY);

  // The file that declares CastDevice, the device type file, whose file-level options follow.
  const FileDescriptor* device_type =
      ovalry::api::core_types::CastDevice::descriptor()->file();
  EXPECT_TRUE(device_type->options().GetExtension(
      jspb::generate_legacy_nullable_accessors));
  EXPECT_EQ(device_type->options().GetExtension(pelmark::file_vetting_status),
            "latest");
  // This is a message-level option on CastDevice itself, not a file option.
  EXPECT_EQ(
      ovalry::api::core_types::CastDevice::descriptor()->options().GetExtension(
          ovalry::api::annotations::latest_version),
      1);
  // This enum is nested in SurfaceType. The enum-sizes test below counts a different one,
  // Surface.Type, which has 64 values.
  const EnumDescriptor* surface_type =
      ovalry::api::core_types::SurfaceType::Type_descriptor();
  EXPECT_EQ(surface_type->value_count(), 61);
  int deprecated = 0;
  for (int i = 0; i < surface_type->value_count(); ++i) {
    const auto* value = surface_type->value(i);
    // Only deprecated values are checked. Each must show the "(Deprecated) " prefix before its own
    // name, and three of the 61 values are deprecated.
    if (!value->options().deprecated()) continue;
    ++deprecated;
    EXPECT_EQ(value->options()
                  .GetExtension(frameworks::protobuf::protoui::enum_value_ui)
                  .displayed_name(),
              "(Deprecated) " + value->name());
  }
  EXPECT_EQ(deprecated, 3);

  EXPECT_EQ(q::LogEvent::descriptor()->options().GetExtension(jspb::message_id),
            "quenmark.le");
  // The jstype option marks this 64-bit field to be read as a JavaScript number rather than a
  // string.
  EXPECT_EQ(q::LogResponse::descriptor()
                ->FindFieldByName("next_request_wait_millis")
                ->options()
                .GetExtension(jspb::jstype),
            jspb::NUMBER);
  EXPECT_TRUE(q::ClientInfo::descriptor()
                  ->FindFieldByName("ios_client_info")
                  ->options()
                  .GetExtension(jspb::ignore));
}

TEST(SchemaPoolTest, ClientInfoIsAMessageSetExtension) {
  // The extension is found by the containing type and the field number, without any name. Its full
  // name shows that it is declared inside the ClientInfo scope.
  const auto* extension = Pool()->FindExtensionByNumber(
      proto2::bridge::MessageSet::descriptor(), 66321687);
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->full_name(),
            "wireless_selvane_quenmark.ClientInfo.message_set_extension");
  EXPECT_EQ(extension->message_type(), q::ClientInfo::descriptor());
  // A single ClientInfo per message set, matching the one item group in the wire test.
  EXPECT_FALSE(extension->is_repeated());
}

TEST(SchemaPoolTest, LogSourceShape) {
  const EnumDescriptor* e = q::LogSourceEnum::LogSource_descriptor();
  // 2887 names against 2877 distinct numbers leaves 10 extra names. Ten aliased numbers are
  // counted below, so each of them has exactly two names.
  EXPECT_EQ(e->value_count(), 2887);
  std::set<int> numbers;
  for (int i = 0; i < e->value_count(); ++i)
    numbers.insert(e->value(i)->number());
  EXPECT_EQ(numbers.size(), 2877u);
  EXPECT_EQ(*numbers.begin(), -1);
  EXPECT_EQ(*numbers.rbegin(), 2910);
  // The first declared value is UNKNOWN with -1, which is the default the wire tests read from an
  // unset log source.
  EXPECT_EQ(e->value(0)->name(), "UNKNOWN");
  EXPECT_EQ(e->value(0)->number(), -1);

  // These are listed in the schema's declaration order, not in numeric order (239 comes before
  // 141), because ranges are compared by index.
  const std::vector<int> reserved = {113, 239, 141,  142,  148,  620,
                                     269, 298, 348,  380,  381,  629,
                                     839, 864, 1169, 1738, 2382, 2498};
  ASSERT_EQ(e->reserved_range_count(), static_cast<int>(reserved.size()));
  for (int i = 0; i < e->reserved_range_count(); ++i) {
    // Enum reserved ranges include their end, so a start equal to the end reserves exactly one
    // number.
    EXPECT_EQ(e->reserved_range(i)->start, reserved[i]);
    EXPECT_EQ(e->reserved_range(i)->end, reserved[i]);
    // No declared name may reuse a reserved number.
    EXPECT_EQ(numbers.count(reserved[i]), 0u);
  }

  // The three log sources this client sends; the wire tests encode their numbers.
  const struct {
    const char* name;
    int number;
  } used[] = {{"KESTRUNE_RECORDER", 1518},
              {"KESTRUNE_RECORDER_TESTING", 1649},
              {"KESTRUNE_RECORDER_AUTOMATION", 2003}};
  for (const auto& u : used) {
    ASSERT_NE(e->FindValueByName(u.name), nullptr) << u.name;
    EXPECT_EQ(e->FindValueByName(u.name)->number(), u.number);
    // The bool comparison adds 1 for each value with that number, so names counts every name of
    // the number. It must be 1, so these three numbers are never aliased.
    int names = 0;
    for (int i = 0; i < e->value_count(); ++i) {
      names += e->value(i)->number() == u.number;
    }
    EXPECT_EQ(names, 1) << u.name;
  }

  // Ten numbers carry two names; a lookup by number yields the first.
  int aliased = 0;
  // The set visits each distinct number once, in ascending order.
  for (int number : numbers) {
    std::vector<const google::protobuf::EnumValueDescriptor*> names;
    // Values are collected by increasing index, so names[0] is the first declared name.
    for (int i = 0; i < e->value_count(); ++i) {
      if (e->value(i)->number() == number) names.push_back(e->value(i));
    }
    if (names.size() < 2) continue;
    ++aliased;
    // Protobuf returns the first defined value when several share a number.
    EXPECT_EQ(e->FindValueByNumber(number), names[0]);
    // The generated name table answers the same as the descriptor.
    EXPECT_EQ(q::LogSourceEnum::LogSource_Name(
                  static_cast<q::LogSourceEnum::LogSource>(number)),
              names[0]->name());
    EXPECT_LT(names[0]->index(), names[1]->index());
  }
  EXPECT_EQ(aliased, 10);

  // allow_alias is what lets the ten shared numbers be declared at all.
  EXPECT_TRUE(e->options().allow_alias());
  EXPECT_TRUE(e->options().GetExtension(js_enum::generate_js_enum));
  const auto& optouts =
      e->options().GetExtension(proto_best_practices::enum_optouts);
  namespace bp = ::proto_best_practices;
  // The four opt-out categories, checked in the order the option lists them.
  ASSERT_EQ(optouts.categories_size(), 4);
  EXPECT_EQ(optouts.categories(0), bp::Category::ENUM_VALUE_NAMES);
  EXPECT_EQ(optouts.categories(1),
            bp::Category::ENUM_DEFAULT_VALUE_NAME_CONFLICT);
  EXPECT_EQ(optouts.categories(2), bp::Category::ENUM_DEFAULT_VALUE_ZERO);
  EXPECT_EQ(optouts.categories(3), bp::Category::LARGE_ENUM);
}

TEST(SchemaPoolTest, EnumSizesTheBackendShares) {
  const struct {
    const char* name;
    int values;
  } cases[] = {
      {"wireless_selvane_quenmark.ClientInfo.ClientType", 50},
      {"wireless.selvane.privacy.CollectionUseCase", 309},
      {"wireless.selvane.privacy.CollectionBasis", 85},
      {"wireless.selvane.privacy.EligibleUseCase", 21},
      {"logs_proto.IdentifierType", 45},
      {"proto_best_practices.Category.Subcategory", 52},
      {"wireless_selvane_quenmark.logger_enum.LoggerId", 21},
      {"com.vexlor.selvane.tarnvale.proto.TarnvaleBuildVariant."
       "TarnvaleBuildType",
       30},
      {"ovalry.api.core_types.Surface.Type", 64},
      {"smarthome.platform.PlatformOperatingSystem", 8},
  };
  for (const auto& c : cases) {
    // The lookup needs the full name with its package and any enclosing message.
    const EnumDescriptor* e = Pool()->FindEnumTypeByName(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->value_count(), c.values) << c.name;
  }
  // enum_type_count counts only the file's top-level enums.
  EXPECT_EQ(Pool()
                ->FindFileByName("telemetry/proto/logged_enums.proto")
                ->enum_type_count(),
            28);
  // 26 is the 0x1a that follows the 08 tag in the wire tests' client information.
  EXPECT_EQ(q::ClientInfo::KESTRUNE, 26);
}

}  // namespace
