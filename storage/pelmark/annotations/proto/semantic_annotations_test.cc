/*
 * Checks the pelmark annotation schemas. It verifies that their three files are registered in the
 * generated pool, that their option extensions exist at fixed numbers on the descriptor option
 * messages, and how the detail messages encode repeated SemanticType values. It then inspects
 * SemanticType through its descriptor, reading each value's classification option to check implied
 * parents, default contexts, deprecation, reserved numbers and declaration order. A final test
 * feeds malformed and pseudo-random bytes to FieldDetails and requires any input it accepts to
 * survive a reserialize and a parse.
 */
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "storage/pelmark/annotations/proto/pelmark_classification.pb.h"
#include "storage/pelmark/annotations/proto/retention_annotations.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace pelmark {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::EnumValueDescriptor;
using ::orrendel::kestrune::testing::Bytes;

TEST(AnnotationFilesTest, RegisteredUnderTheirPaths) {
  for (const char* name :
       {"storage/pelmark/annotations/proto/semantic_annotations.proto",
        "storage/pelmark/annotations/proto/retention_annotations.proto",
        "storage/pelmark/annotations/proto/pelmark_classification.proto"}) {
    EXPECT_NE(DescriptorPool::generated_pool()->FindFileByName(name), nullptr)
        << name;
  }
}

// Option extensions must be registered with the generated pool, or schemas
// that set them cannot be built and their options read back.
TEST(AnnotationFilesTest, OptionExtensionsRegistered) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  struct Case {
    const google::protobuf::Descriptor* extendee;
    int number;
    const char* name;
  };
  // Each row pairs the options message an extension extends with its field number and expected
  // full name. The same number may appear under different extendees, as 69646961 does for field
  // and message options, because lookup is per extendee.
  const Case cases[] = {
      {google::protobuf::FieldOptions::descriptor(), 40075780,
       "pelmark.semantic_type"},
      {google::protobuf::FieldOptions::descriptor(), 40270992,
       "pelmark.qualifier"},
      {google::protobuf::FieldOptions::descriptor(), 69646961,
       "pelmark.location_qualifier"},
      {google::protobuf::FieldOptions::descriptor(), 40093572,
       "pelmark.field_details"},
      {google::protobuf::FieldOptions::descriptor(), 40221563,
       "pelmark.data_format"},
      {google::protobuf::FieldOptions::descriptor(), 40223876,
       "pelmark.retention"},
      {google::protobuf::MessageOptions::descriptor(), 41149386,
       "pelmark.msg_semantic_type"},
      {google::protobuf::MessageOptions::descriptor(), 41551199,
       "pelmark.msg_qualifier"},
      {google::protobuf::MessageOptions::descriptor(), 69646961,
       "pelmark.msg_location_qualifier"},
      {google::protobuf::MessageOptions::descriptor(), 41744383,
       "pelmark.msg_details"},
      {google::protobuf::MessageOptions::descriptor(), 41909987,
       "pelmark.msg_retention"},
      {google::protobuf::FileOptions::descriptor(), 43601160,
       "pelmark.file_vetted_for_pelmark_annotations"},
      {google::protobuf::FileOptions::descriptor(), 71304954,
       "pelmark.file_vetting_status"},
      {google::protobuf::EnumOptions::descriptor(), 525000035,
       "pelmark.enum_details"},
      {google::protobuf::EnumValueOptions::descriptor(), 268862122,
       "pelmark.classification.options"},
  };
  for (const Case& c : cases) {
    const google::protobuf::FieldDescriptor* ext =
        pool->FindExtensionByNumber(c.extendee, c.number);
    ASSERT_NE(ext, nullptr) << c.name;
    // Matching the full name catches an extension registered at the expected number under a
    // different name.
    EXPECT_EQ(ext->full_name(), c.name);
  }
  // The extension at 40223876 is repeated, so one field may carry a list of values for it.
  EXPECT_TRUE(pool->FindExtensionByNumber(
                      google::protobuf::FieldOptions::descriptor(), 40223876)
                  ->is_repeated());
}

TEST(AnnotationsWireTest, AnnotationsDetailsSemanticTypeIsPacked) {
  AnnotationsDetails details;
  details.add_semantic_type(ST_SOFTWARE_ID);
  details.add_semantic_type(ST_NOT_REQUIRED);
  std::string out;
  ASSERT_TRUE(details.SerializeToString(&out));
  // AnnotationsDetails packs its values: 0a is field 1 length-delimited and 04 is the byte count
  // of two varints. e7 07 is 999, since 999 & 127 = 0x67 gains the continuation bit and 999 >> 7 =
  // 7.
  EXPECT_EQ(out, Bytes({0x0A, 0x04, 0xDC, 0x0B, 0xE7, 0x07}));
}

TEST(AnnotationsWireTest, FieldAndMessageDetailsWriteOneTagPerValue) {
  // FieldDetails and MessageDetails write one 08 tag per element instead of a packed run, so for
  // the same values their bytes differ from AnnotationsDetails.
  const std::string expected = Bytes({0x08, 0xDC, 0x0B, 0x08, 0xE7, 0x07});
  FieldDetails field;
  field.add_semantic_type(ST_SOFTWARE_ID);
  field.add_semantic_type(ST_NOT_REQUIRED);
  EXPECT_EQ(field.SerializeAsString(), expected);
  MessageDetails message;
  message.add_semantic_type(ST_SOFTWARE_ID);
  message.add_semantic_type(ST_NOT_REQUIRED);
  EXPECT_EQ(message.SerializeAsString(), expected);
}

// Each parser accepts both forms for the repeated varint field, whichever form its own serializer
// writes.
TEST(AnnotationsWireTest, PackedAndUnpackedFormsAreBothAccepted) {
  AnnotationsDetails from_unpacked;
  ASSERT_TRUE(from_unpacked.ParseFromString(
      Bytes({0x08, 0xDC, 0x0B, 0x08, 0xE7, 0x07})));
  EXPECT_THAT(from_unpacked.semantic_type(),
              testing::ElementsAre(ST_SOFTWARE_ID, ST_NOT_REQUIRED));
  FieldDetails from_packed;
  ASSERT_TRUE(
      from_packed.ParseFromString(Bytes({0x0A, 0x04, 0xDC, 0x0B, 0xE7, 0x07})));
  EXPECT_THAT(from_packed.semantic_type(),
              testing::ElementsAre(ST_SOFTWARE_ID, ST_NOT_REQUIRED));
}

// Enums are closed: a number the schema does not know stays in the unknown
// fields and is written back, rather than appearing as a value.
TEST(AnnotationsWireTest, UnknownSemanticTypeGoesToUnknownFields) {
  // 12345 is not a SemanticType value.
  const std::string in = Bytes({0x08, 0xB9, 0x60, 0x08, 0xDC, 0x0B});
  FieldDetails details;
  ASSERT_TRUE(details.ParseFromString(in));
  // Only the known value reaches the repeated field; 12345 is left out of it.
  EXPECT_THAT(details.semantic_type(), testing::ElementsAre(ST_SOFTWARE_ID));
  EXPECT_FALSE(details.GetReflection()->GetUnknownFields(details).empty());
  // Known fields first, then the kept unknown ones.
  EXPECT_EQ(details.SerializeAsString(),
            Bytes({0x08, 0xDC, 0x0B, 0x08, 0xB9, 0x60}));
}

TEST(AnnotationsWireTest, QualifierWritesFieldsInNumberOrder) {
  Qualifier q;
  q.set_is_quasi_identifier(true);
  q.set_auto_tombstone(true);
  q.set_auto_delete_within_wipeout(true);
  q.set_is_public(false);  // explicit presence: written although false
  // Tags come out in number order: 08 is field 1, 58 is field 11, 70 is field 14, and a8 01 is
  // field 21, which needs a second tag byte.
  EXPECT_EQ(q.SerializeAsString(),
            Bytes({0x08, 0x00, 0x58, 0x01, 0x70, 0x01, 0xA8, 0x01, 0x01}));
}

TEST(AnnotationsDefaultsTest, Defaults) {
  RetentionSpec spec;
  EXPECT_EQ(spec.desired_retention(), RT_DEFAULT);
  // An unset context reads back as its declared default "*" while has_context stays false.
  EXPECT_EQ(spec.context(), "*");
  EXPECT_FALSE(spec.has_context());
  const google::protobuf::FieldOptions no_options;
  // Unset extensions on an empty options message read back as their declared defaults.
  EXPECT_EQ(no_options.GetExtension(semantic_type), ST_NOT_SPECIFIED);
  EXPECT_EQ(no_options.GetExtension(data_format), DF_NONE);
  EXPECT_FALSE(google::protobuf::FileOptions().GetExtension(
      file_vetted_for_pelmark_annotations));
}

// Returns the classification option of an enum value. For a value without it, GetExtension yields
// the default instance, so callers check HasExtension first.
const pelmark::classification::Options& Classification(
    const EnumValueDescriptor* value) {
  return value->options().GetExtension(pelmark::classification::options);
}

TEST(SemanticTypeTest, ClassificationOfUsedValues) {
  const EnumDescriptor* type = SemanticType_descriptor();
  struct Case {
    SemanticType value;
    std::vector<std::string> implies;
    const char* context;
  };
  // Each row gives a value, the names it implies in order, and its default context;
  // ElementsAreArray requires the exact list.
  const Case cases[] = {
      {ST_PSEUDONYMOUS_ID, {}, "CONTEXT_METADATA"},
      {ST_IDENTIFYING_ID, {}, "CONTEXT_METADATA"},
      {ST_EMAIL_ID, {"ST_IDENTIFYING_ID"}, "CONTEXT_CONTENT"},
      {ST_TOLLMERE_SELVANE_ID, {"ST_IDENTIFYING_ID"}, "CONTEXT_METADATA"},
      {ST_HARDWARE_ID, {"ST_HARDWARE_INFO"}, "CONTEXT_ATTRIBUTE"},
      {ST_SOFTWARE_ID, {}, "CONTEXT_ATTRIBUTE"},
      {ST_DEMOGRAPHIC_INFO, {"ST_ANONYMOUS_DATA"}, "CONTEXT_CONTENT"},
      {ST_LOCATION, {}, "CONTEXT_CONTENT"},
      {ST_USER_LABEL, {"ST_USER_CONTENT"}, "CONTEXT_ATTRIBUTE"},
      {ST_SESSION_ID, {}, "CONTEXT_METADATA"},
      {ST_EXPERIMENT_ID, {"ST_SESSION_ID"}, "CONTEXT_METADATA"},
      {ST_SECURITY_KEY,
       {"ST_SECURITY_MATERIAL"},
       "CONTEXT_SECURITY_CONFIGURATION"},
      {ST_ACCOUNT_CREDENTIAL,
       {"ST_SECURITY_MATERIAL"},
       "CONTEXT_SECURITY_CONFIGURATION"},
      {ST_DEBUG_INFO, {"ST_CONTENT_DEPENDENT"}, "CONTEXT_CONTENT"},
      {ST_REFERER_URL, {"ST_CONTENT_DEPENDENT"}, "CONTEXT_CONTENT"},
  };
  for (const Case& c : cases) {
    const EnumValueDescriptor* value = type->FindValueByNumber(c.value);
    ASSERT_NE(value, nullptr) << c.value;
    ASSERT_TRUE(value->options().HasExtension(pelmark::classification::options))
        << value->name();
    EXPECT_THAT(Classification(value).implies(),
                testing::ElementsAreArray(c.implies))
        << value->name();
    EXPECT_EQ(Classification(value).default_semantic_context(), c.context)
        << value->name();
  }
  // ST_NOT_REQUIRED is pinned to 999 outside the table, because it carries no classification.
  EXPECT_EQ(ST_NOT_REQUIRED, 999);
}

// Every classified value must name real parents and a known context; a typo
// in an implied name would otherwise go unnoticed.
TEST(SemanticTypeTest, EveryClassificationIsWellFormed) {
  const EnumDescriptor* type = SemanticType_descriptor();
  const std::vector<std::string> contexts = {
      "CONTEXT_METADATA",      "CONTEXT_CONTENT",
      "CONTEXT_ATTRIBUTE",     "CONTEXT_CORE_CONTENT",
      "CONTEXT_CONFIGURATION", "CONTEXT_SECURITY_CONFIGURATION"};
  // Walks every declared value, so any new value without a classification fails here.
  for (int i = 0; i < type->value_count(); ++i) {
    const EnumValueDescriptor* value = type->value(i);
    const bool classified =
        value->options().HasExtension(pelmark::classification::options);
    // ST_NOT_SPECIFIED and ST_NOT_REQUIRED are the only values allowed to lack the option, and
    // they must lack it.
    if (value->number() == ST_NOT_SPECIFIED ||
        value->number() == ST_NOT_REQUIRED) {
      EXPECT_FALSE(classified) << value->name();
      continue;
    }
    ASSERT_TRUE(classified) << value->name();
    EXPECT_THAT(contexts, testing::Contains(
                              Classification(value).default_semantic_context()))
        << value->name();
    for (const std::string& parent : Classification(value).implies()) {
      // Each implied parent must resolve by name to a value of SemanticType itself.
      EXPECT_NE(type->FindValueByName(parent), nullptr)
          << value->name() << " implies " << parent;
    }
  }
}

TEST(SemanticTypeTest, DeprecatedAndReservedValues) {
  const EnumDescriptor* type = SemanticType_descriptor();
  for (const char* name :
       {"ST_CARDHOLDER_DATA", "ST_PRECISE_LOCATION", "ST_COARSE_LOCATION"}) {
    ASSERT_NE(type->FindValueByName(name), nullptr) << name;
    EXPECT_TRUE(type->FindValueByName(name)->options().deprecated()) << name;
  }
  EXPECT_FALSE(type->FindValueByName("ST_SOFTWARE_ID")->options().deprecated());
  // Reserved samples; 12003 lies between the reserved 12002 and 12020 yet is not reserved, so the
  // reserved numbers do not form one continuous span.
  for (int reserved : {10000, 10999, 11500, 12002, 12020, 12037, 12999}) {
    EXPECT_TRUE(type->IsReservedNumber(reserved)) << reserved;
  }
  EXPECT_FALSE(type->IsReservedNumber(12003));
}

TEST(SemanticTypeTest, DeclarationOrderStartsAsListed) {
  const EnumDescriptor* type = SemanticType_descriptor();
  // Declaration order differs from number order, since 1914 comes before 1001, so value(i) is
  // indexed by position, not by number.
  const std::vector<std::pair<std::string, int>> first = {
      {"ST_NOT_SPECIFIED", 0},      {"ST_NOT_REQUIRED", 999},
      {"ST_PSEUDONYMOUS_ID", 1000}, {"ST_ISOLATED_PSEUDONYMOUS_ID", 1914},
      {"ST_KELBRIN_ID", 1001},
  };
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(type->value(static_cast<int>(i))->name(), first[i].first);
    EXPECT_EQ(type->value(static_cast<int>(i))->number(), first[i].second);
  }
  // Only the first five values and the last one are pinned; the order between them is not checked.
  EXPECT_EQ(type->value(type->value_count() - 1)->name(),
            "ST_SURROGATE_PII_ID");
}

// Hostile bytes must never crash the parser or allocate what a length prefix
// merely claims.
TEST(AnnotationsParseTest, RandomAndHostileInput) {
  const std::string hostile[] = {
      Bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),  // huge length
      Bytes({0x0A, 0x05, 0xDC}),                    // truncated packed run
      Bytes({0x12, 0x02, 0x12, 0x7F}),              // nested overrun
      std::string(200, '\x12'),
  };
  // ParseFromString must return false for each input rather than crash.
  for (const std::string& in : hostile) {
    FieldDetails details;
    EXPECT_FALSE(details.ParseFromString(in));
  }
  // A fixed seed makes all 2000 rounds the same on every run.
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    // The length comes from the state left by the previous round, giving 0 to 63 bytes.
    const int length = static_cast<int>(state % 64);
    for (int i = 0; i < length; ++i) {
      // A linear congruential step; each byte takes bits 16 and up, because the low bits of such a
      // generator cycle quickly.
      state = state * 1103515245u + 12345u;
      in.push_back(static_cast<char>(state >> 16));
    }
    FieldDetails details;
    // Random bytes often fail to parse, which is allowed; only input that is accepted must
    // serialize into bytes that parse again.
    if (details.ParseFromString(in)) {
      FieldDetails again;
      EXPECT_TRUE(again.ParseFromString(details.SerializeAsString()));
    }
  }
}

}  // namespace
}  // namespace pelmark
