/*
 * Tests unpacking the fields of a generated Any, packing payloads into it, the errors for a wrong
 * type, and the source location that error records. It also tests taking type names from URLs. A
 * fixture builds fake Any types in its own descriptor pool to reach each shape check. Two tests
 * drive JspbFormat to show that a shape error and an unresolved type URL both reach its error
 * callback.
 */
#include "apps/jspb/opaque_any.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/any.pb.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace apps::jspb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(OpaqueAnyTest, UnpackAndPack) {
  google::protobuf::Any any;
  absl::StatusOr<OpaqueAnyFields> fields = UnpackOpaqueAny(&any);
  ASSERT_TRUE(fields.ok()) << fields.status();
  EXPECT_EQ(fields->type_url->name(), "type_url");
  EXPECT_EQ(fields->value->name(), "value");

  jspb_testing::M m;
  m.set_a(5);
  ASSERT_TRUE(PackOpaqueAny(*fields, m));
  // The type URL is the default prefix followed by the payload's full name.
  EXPECT_EQ(any.type_url(), "type.googleapis.com/jspb_testing.M");
  EXPECT_EQ(any.value(), "\x08\x05");

  // Serialization does not check required fields: a payload missing one
  // packs, and does not abort.
  ASSERT_TRUE(PackOpaqueAny(*fields, jspb_testing::WithRequired()));
  // A second pack into the same Any overwrites both fields.
  EXPECT_EQ(any.type_url(), "type.googleapis.com/jspb_testing.WithRequired");
  // An empty WithRequired has no fields set, so its serialized form is empty.
  EXPECT_EQ(any.value(), "");

  jspb_testing::M not_any;
  const absl::Status status = UnpackOpaqueAny(&not_any).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "expected google.protobuf.Any but got jspb_testing.M");
  // The status names where it was made.
  const std::vector<util::SourceLocation> locations =
      util::GetSourceLocations(status);
  // Exactly one location is recorded: the one where UnpackOpaqueAny made the status.
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_THAT(locations[0].file_name(), ::testing::EndsWith("opaque_any.cc"));
}

TEST(OpaqueAnyTest, TypeNameFromUrl) {
  EXPECT_EQ(TypeNameFromUrl("type.googleapis.com/a.B"), "a.B");
  EXPECT_EQ(TypeNameFromUrl("x/y/a.B"), "a.B");
  EXPECT_EQ(TypeNameFromUrl("a.B"), "");
  EXPECT_EQ(TypeNameFromUrl("a.B/"), "");
}

// A message named like Any whose fields do not have Any's shape.
class MisshapenAnyTest : public ::testing::Test {
 protected:
  // The fake file declares package google.protobuf and a message named Any, so IsAnyType matches
  // it by full name while its fields come from the caller's text.
  const google::protobuf::Descriptor* Build(const std::string& fields) {
    google::protobuf::FileDescriptorProto file;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
        R"pb(name: "fake_any.proto"
             package: "google.protobuf"
             syntax: "proto2"
             message_type { name: "Any")pb" +
            fields + "}",
        &file));
    // Building into the fixture's own pool keeps this Any from clashing with the generated
    // google.protobuf.Any in the generated pool.
    const google::protobuf::FileDescriptor* built = pool_.BuildFile(file);
    EXPECT_NE(built, nullptr);
    return built->message_type(0);
  }

  google::protobuf::DescriptorPool pool_;
  // Declared after pool_, so the pool exists when the factory is constructed with its address.
  google::protobuf::DynamicMessageFactory factory_{&pool_};
};

TEST_F(MisshapenAnyTest, ReadingReportsTheShape) {
  const google::protobuf::Descriptor* type = Build(
      R"pb(field {
             name: "type_url"
             number: 1
             label: LABEL_OPTIONAL
             type: TYPE_INT32
           })pb");
  std::unique_ptr<google::protobuf::Message> any(
      factory_.GetPrototype(type)->New());
  // Field 1 exists and has the right name but is int32, so the type part of the shape check fails.
  EXPECT_THAT(std::string(UnpackOpaqueAny(any.get()).status().message()),
              StartsWith("wrong type_url field details: "));

  JspbFormat format({});
  std::vector<std::string> errors;
  format.set_error_callback(
      [&errors](int, int, const std::string& e) { errors.push_back(e); });
  // The shape error stops the parse and reaches the callback with its status code name and
  // message.
  EXPECT_FALSE(format.Parse("[5]", any.get()));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("INVALID_ARGUMENT"));
  EXPECT_THAT(errors[0], HasSubstr("wrong type_url field details: "));
}

TEST_F(MisshapenAnyTest, MissingValueField) {
  const google::protobuf::Descriptor* type = Build(
      R"pb(field {
             name: "type_url"
             number: 1
             label: LABEL_OPTIONAL
             type: TYPE_STRING
           })pb");
  std::unique_ptr<google::protobuf::Message> any(
      factory_.GetPrototype(type)->New());
  // With type_url well formed, the check moves on to field 2, which this type lacks.
  EXPECT_THAT(std::string(UnpackOpaqueAny(any.get()).status().message()),
              StartsWith("unable to find value field in "));
}

TEST(AnyResolutionTest, FormatPoolReplacesTheAnyPool) {
  google::protobuf::DescriptorPool empty_pool;
  JspbFormat format({});
  format.set_descriptor_pool(&empty_pool);
  std::vector<std::string> errors;
  format.set_error_callback(
      [&errors](int, int, const std::string& e) { errors.push_back(e); });
  google::protobuf::Any any;
  // The generated pool knows jspb_testing.M, yet resolution fails because only the format's empty
  // pool is searched.
  EXPECT_FALSE(format.Parse("[\"t/jspb_testing.M\",[5]]", &any));
  EXPECT_THAT(errors,
              ElementsAre("Failed to resolve type url: t/jspb_testing.M"));
}

}  // namespace
}  // namespace apps::jspb
