/*
 * Checks the descriptors and option extensions generated from the type annotation proto, read
 * through the generated descriptor pool. It pins the file's registered path, the aliased Encoding
 * enum with its deprecated second name, the numbering of the Format enum, and the extension
 * numbers and defaults on FieldOptions and MessageOptions. The last test writes a format option to
 * its wire form and reads it back.
 */
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "storage/vexlorsql/public/proto/type_annotation.pb.h"

namespace vexlorsql {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumDescriptor;

// FindFileByName finds only files linked into the generated pool, so this fails if the proto moves
// or is not linked in.
TEST(TypeAnnotationTest, RegisteredUnderItsPath) {
  EXPECT_NE(DescriptorPool::generated_pool()->FindFileByName(
                "storage/vexlorsql/public/proto/type_annotation.proto"),
            nullptr);
}

TEST(TypeAnnotationTest, EncodingAcceptsTheDeprecatedAlias) {
  EXPECT_EQ(DeprecatedEncoding::DATE_DECIMAL, 1);
  // The alias is deprecated on purpose; this is the one place that names it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  EXPECT_EQ(DeprecatedEncoding::DATE_PACKED32,
            DeprecatedEncoding::DATE_DECIMAL);
#pragma GCC diagnostic pop
  const EnumDescriptor* encoding = DeprecatedEncoding::Encoding_descriptor();
  // protobuf rejects two names sharing one number unless allow_alias is set, so DATE_PACKED32 can
  // exist only with this option.
  EXPECT_TRUE(encoding->options().allow_alias());
  // ASSERT stops here when the name is absent, before the two lookups below dereference it.
  ASSERT_NE(encoding->FindValueByName("DATE_PACKED32"), nullptr);
  EXPECT_EQ(encoding->FindValueByName("DATE_PACKED32")->number(), 1);
  EXPECT_TRUE(
      encoding->FindValueByName("DATE_PACKED32")->options().deprecated());
  // The first name declared for a number is its canonical name.
  EXPECT_EQ(encoding->FindValueByNumber(1)->name(), "DATE_DECIMAL");
  // The enum also declares a value at -1, and its name is pinned here.
  EXPECT_EQ(encoding->FindValueByNumber(-1)->name(),
            "__FieldFormat_Encoding__switch_must_have_a_default__");
}

TEST(TypeAnnotationTest, FormatValues) {
  const EnumDescriptor* format = FieldFormat::Format_descriptor();
  // The count includes the -1 value, and number 13 is skipped, so numbers and count do not line
  // up.
  EXPECT_EQ(format->value_count(), 22);
  EXPECT_EQ(FieldFormat::TIMESTAMP_MICROS, 4);
  EXPECT_EQ(FieldFormat::DATE_DECIMAL, 6);
  EXPECT_EQ(FieldFormat::TIMESTAMP_PICOS, 20);
  EXPECT_EQ(FieldFormat::TIMESTAMP, 21);
  EXPECT_EQ(FieldFormat::UUID, 19);
  EXPECT_EQ(format->FindValueByNumber(13), nullptr);
  EXPECT_EQ(format->FindValueByNumber(-1)->name(),
            "__FieldFormat_Type__switch_must_have_a_default__");
}

TEST(TypeAnnotationTest, OptionExtensionsAndDefaults) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const auto* field_options = google::protobuf::FieldOptions::descriptor();
  // Options are stored by these numbers on the wire, so renumbering an extension would lose
  // options already written with the old number.
  EXPECT_EQ(pool->FindExtensionByNumber(field_options, 68711883)->full_name(),
            "vexlorsql.format");
  EXPECT_EQ(pool->FindExtensionByNumber(field_options, 49796453)->full_name(),
            "vexlorsql.type");
  EXPECT_EQ(pool->FindExtensionByNumber(field_options, 62897319)->full_name(),
            "vexlorsql.encoding");
  EXPECT_EQ(pool->FindExtensionByNumber(field_options, 49779519)->full_name(),
            "vexlorsql.use_defaults");
  EXPECT_EQ(pool->FindExtensionByNumber(
                    google::protobuf::MessageOptions::descriptor(), 49659010)
                ->full_name(),
            "vexlorsql.use_field_defaults");

  // Reading an unset extension gives its declared default: true for both flags and DEFAULT_FORMAT
  // for format.
  EXPECT_TRUE(google::protobuf::FieldOptions().GetExtension(use_defaults));
  EXPECT_TRUE(
      google::protobuf::MessageOptions().GetExtension(use_field_defaults));
  EXPECT_EQ(google::protobuf::FieldOptions().GetExtension(format),
            FieldFormat::DEFAULT_FORMAT);
}

// An option value set on a field survives the wire form of the options.
TEST(TypeAnnotationTest, FormatOptionRoundTrips) {
  google::protobuf::FieldOptions options;
  options.SetExtension(format, FieldFormat::TIMESTAMP_MICROS);
  google::protobuf::FieldOptions parsed;
  // The parse can only map the number back to format if the extension is linked into this binary.
  ASSERT_TRUE(parsed.ParseFromString(options.SerializeAsString()));
  EXPECT_EQ(parsed.GetExtension(format), FieldFormat::TIMESTAMP_MICROS);
}

}  // namespace
}  // namespace vexlorsql
