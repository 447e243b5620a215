/*
 * Pins the wire format and schema of the aggregation protos: golden bytes for a small KLL state,
 * required fields, closed enums with unknown fields, extension numbers on the state and stats
 * messages, the Compactor oneof, enum value options and the MessageSet form. Byte strings are
 * built with Bytes and compared with serializer output in both directions, so a renumbered field,
 * a moved extension range or a changed enum breaks a test. The last test feeds malformed and
 * randomly mutated bytes to the parsers, which must either refuse them or parse them into
 * something that reserializes and parses again.
 */
#include <cstdint>
#include <string>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/custom-value-type.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/arena.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"
#include "testing/wire_bytes.h"

namespace dist_proc::aggregation {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumDescriptor;
using ::orrendel::kestrune::testing::Bytes;

// The state a KLL sketch of three 64-bit values writes, trimmed to k.
AggregatorStateProto KllState() {
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  state.set_num_values(3);
  state.set_value_type(DefaultOpsType::INT64);
  state.MutableExtension(kll_quantiles_state)->set_k(200);
  return state;
}

// Golden encoding of KllState(), checked against serializer output in GoldenKllState and reused by
// the arena, MessageSet and mutation tests, so editing KllState means editing these bytes.
const std::string kKllStateBytes =
    Bytes({0x08, 0x71, 0x10, 0x03, 0x20, 0x04,  // type, num_values, value_type
           0x8A, 0x07, 0x03, 0x08, 0xC8, 0x01});  // extension 113 { k: 200 }

// Each proto must be in the generated pool under its path; FindFileByName returns nullptr for a
// file registered under any other name.
TEST(AggregationFilesTest, RegisteredUnderTheirPaths) {
  for (const char* name :
       {"dist_proc/aggregation/proto/aggregator.proto",
        "dist_proc/aggregation/proto/kll-quantiles.proto",
        "dist_proc/aggregation/proto/variance.proto",
        "dist_proc/aggregation/proto/custom-value-type.proto"}) {
    EXPECT_NE(DescriptorPool::generated_pool()->FindFileByName(name), nullptr)
        << name;
  }
}

// encoding_version reads 1 when unset and is not reported as present; once Clear drops both the
// explicit 7 and KllState's fields, nothing is written at all.
TEST(AggregatorStateTest, EncodingVersionDefaultsToOneAndIsNotWritten) {
  AggregatorStateProto state;
  EXPECT_EQ(state.encoding_version(), 1);
  EXPECT_FALSE(state.has_encoding_version());
  state = KllState();
  state.set_encoding_version(7);
  state.Clear();
  EXPECT_EQ(state.encoding_version(), 1);
  EXPECT_FALSE(state.has_encoding_version());
  EXPECT_EQ(state.SerializePartialAsString(), "");
}

// Parsing the golden bytes restores the type, the count and the k extension, and sets no other
// extension.
TEST(AggregatorStateTest, GoldenKllState) {
  EXPECT_EQ(KllState().SerializeAsString(), kKllStateBytes);
  AggregatorStateProto parsed;
  ASSERT_TRUE(parsed.ParseFromString(kKllStateBytes));
  EXPECT_EQ(parsed.type(), KLL_QUANTILES);
  EXPECT_EQ(parsed.num_values(), 3);
  ASSERT_TRUE(parsed.HasExtension(kll_quantiles_state));
  EXPECT_EQ(parsed.GetExtension(kll_quantiles_state).k(), 200);
  EXPECT_FALSE(parsed.HasExtension(variance_state));
}

// The state requires both type and num_values: five values alone, or a type alone, leave it
// uninitialized. The stats message needs only num_values, and 0 counts as set.
TEST(AggregatorStateTest, RequiredFields) {
  AggregatorStateProto state;
  state.set_num_values(5);
  EXPECT_FALSE(state.IsInitialized());
  state.set_type(VARIANCE);
  EXPECT_TRUE(state.IsInitialized());
  state.clear_num_values();
  EXPECT_FALSE(state.IsInitialized());

  AggregatorStatsProto stats;
  EXPECT_FALSE(stats.IsInitialized());
  stats.set_num_values(0);
  EXPECT_TRUE(stats.IsInitialized());
}

// A full parse checks required fields and fails without type, while a partial parse keeps the
// num_values it read.
TEST(AggregatorStateTest,
     FullParseFailsWithoutRequiredFieldsPartialParseKeeps) {
  // num_values only.
  const std::string no_type = Bytes({0x10, 0x03});
  AggregatorStateProto state;
  EXPECT_FALSE(state.ParseFromString(no_type));
  ASSERT_TRUE(state.ParsePartialFromString(no_type));
  EXPECT_EQ(state.num_values(), 3);
  EXPECT_FALSE(state.has_type());
}

// AggregatorType is closed: an unknown number leaves the field absent and is
// kept, so a state written by a newer aggregator survives a round trip.
TEST(AggregatorStateTest, UnknownTypeGoesToUnknownFields) {
  // The closed enum rejects 200, so the field stays absent and the full parse fails for the
  // missing required type.
  const std::string in = Bytes({0x08, 0xC8, 0x01, 0x10, 0x03});  // type 200
  AggregatorStateProto state;
  EXPECT_FALSE(state.ParseFromString(in));
  ASSERT_TRUE(state.ParsePartialFromString(in));
  EXPECT_FALSE(state.has_type());
  EXPECT_EQ(state.num_values(), 3);
  EXPECT_FALSE(state.GetReflection()->GetUnknownFields(state).empty());
  // On reserialization the known fields come first and the kept unknown field comes after, so the
  // bytes come out reordered.
  EXPECT_EQ(state.SerializePartialAsString(),
            Bytes({0x10, 0x03, 0x08, 0xC8, 0x01}));
}

// Number 111 extends both the state and the stats message with different types, and each must
// round-trip through its own extendee.
TEST(AggregatorStateTest, VarianceExtensionsOfStateAndStatsDoNotClash) {
  AggregatorStateProto state;
  state.set_type(VARIANCE);
  state.set_num_values(4);
  state.MutableExtension(variance_state)->set_mean(2.5);
  state.MutableExtension(variance_state)->set_scaled_variance(5.0);
  AggregatorStatsProto stats;
  stats.set_num_values(4);
  stats.MutableExtension(variance_stats)->set_mean(2.5);
  stats.MutableExtension(variance_stats)->set_variance(5.0 / 3);

  AggregatorStateProto state_back;
  ASSERT_TRUE(state_back.ParseFromString(state.SerializeAsString()));
  EXPECT_EQ(state_back.GetExtension(variance_state).scaled_variance(), 5.0);
  AggregatorStatsProto stats_back;
  ASSERT_TRUE(stats_back.ParseFromString(stats.SerializeAsString()));
  EXPECT_DOUBLE_EQ(stats_back.GetExtension(variance_stats).variance(), 5.0 / 3);

  // The same number carries different message types on the two extendees.
  const auto* pool = DescriptorPool::generated_pool();
  // Looking up 111 on each extendee gives that extendee's own message type.
  EXPECT_EQ(pool->FindExtensionByNumber(AggregatorStateProto::descriptor(), 111)
                ->message_type(),
            VarianceStateProto::descriptor());
  EXPECT_EQ(pool->FindExtensionByNumber(AggregatorStatsProto::descriptor(), 111)
                ->message_type(),
            VarianceStatsProto::descriptor());
}

// The state has 23 extension ranges and accepts every number from 100 to 122, but neither 99 nor
// 123.
TEST(AggregatorStateTest, ExtensionRanges) {
  const auto* state = AggregatorStateProto::descriptor();
  EXPECT_EQ(state->extension_range_count(), 23);
  for (int n = 100; n <= 122; ++n)
    EXPECT_TRUE(state->IsExtensionNumber(n)) << n;
  EXPECT_FALSE(state->IsExtensionNumber(99));
  EXPECT_FALSE(state->IsExtensionNumber(123));

  // The stats message accepts the ten listed numbers; the listed gaps, such as 110 and 114, are
  // not extensions.
  const auto* stats = AggregatorStatsProto::descriptor();
  EXPECT_EQ(stats->extension_range_count(), 10);
  for (int n : {108, 109, 111, 112, 113, 115, 116, 117, 120, 121}) {
    EXPECT_TRUE(stats->IsExtensionNumber(n)) << n;
  }
  for (int n : {110, 114, 118, 119, 122}) {
    EXPECT_FALSE(stats->IsExtensionNumber(n)) << n;
  }
  // The value stats message has no fields and no extension ranges.
  EXPECT_EQ(AggregatorValueStatsProto::descriptor()->field_count(), 0);
  EXPECT_EQ(AggregatorValueStatsProto::descriptor()->extension_range_count(),
            0);
}

// Copying an arena message to a heap message carries the KLL extension and gives the golden bytes;
// CopyFrom of a message onto itself leaves it unchanged.
TEST(AggregatorStateTest, ArenaCopyKeepsExtensions) {
  google::protobuf::Arena arena;
  auto* on_arena =
      google::protobuf::Arena::CreateMessage<AggregatorStateProto>(&arena);
  *on_arena = KllState();
  AggregatorStateProto on_heap(*on_arena);
  EXPECT_EQ(on_heap.SerializeAsString(), kKllStateBytes);
  on_heap.CopyFrom(on_heap);
  EXPECT_EQ(on_heap.SerializeAsString(), kKllStateBytes);
}

// An aggregator state can travel as a member of the bridge MessageSet: one
// group item with the extension number and the state's bytes.
TEST(AggregatorStateTest, MessageSetForm) {
  proto2::bridge::MessageSet set;
  *set.MutableExtension(AggregatorStateProto::message_set_extension) =
      KllState();
  // The single length byte holds the state's size, which only works while the golden state is
  // shorter than 128 bytes, the most a one-byte varint can express.
  std::string expected =
      Bytes({0x0B, 0x10, 0xE6, 0xB4, 0x81, 0x3E, 0x1A,
             static_cast<unsigned char>(kKllStateBytes.size())});
  expected += kKllStateBytes;
  expected += Bytes({0x0C});
  EXPECT_EQ(set.SerializeAsString(), expected);

  // Parsing back gives the state and its nested k of 200.
  proto2::bridge::MessageSet parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  ASSERT_TRUE(parsed.HasExtension(AggregatorStateProto::message_set_extension));
  EXPECT_EQ(parsed.GetExtension(AggregatorStateProto::message_set_extension)
                .GetExtension(kll_quantiles_state)
                .k(),
            200);
}

// The item's length byte matches the two-byte inner state that lacks a type; the required-field
// check reaches into the MessageSet member, so a full parse fails, while a partial parse keeps
// num_values 3.
TEST(AggregatorStateTest, MessageSetWithIncompleteStateFailsFullParse) {
  const std::string incomplete_state = Bytes({0x10, 0x03});  // no type
  std::string in = Bytes({0x0B, 0x10, 0xE6, 0xB4, 0x81, 0x3E, 0x1A, 0x02});
  in += incomplete_state;
  in += Bytes({0x0C});
  proto2::bridge::MessageSet set;
  EXPECT_FALSE(set.ParseFromString(in));
  ASSERT_TRUE(set.ParsePartialFromString(in));
  EXPECT_EQ(set.GetExtension(AggregatorStateProto::message_set_extension)
                .num_values(),
            3);
}

TEST(KllQuantilesStateTest, GoldenWritesFieldsInNumberOrder) {
  // Serialization follows field numbers, not the order in which fields were set, so the expected
  // bytes run from k to the sampler.
  KllQuantilesStateProto kll;
  // Set in reverse to show the order comes from the numbers.
  kll.mutable_sampler()->set_log_capacity(3);
  kll.mutable_sampler()->set_sampled_weight(2);
  kll.mutable_sampler()->set_sampled_item("x");
  kll.add_compactors()->set_packed_values("ab");
  kll.set_max("\x09");
  kll.set_min("\x01");
  kll.set_inv_eps(100);
  kll.set_k(200);
  EXPECT_EQ(kll.SerializeAsString(),
            Bytes({0x08, 0xC8, 0x01,                    // k
                   0x10, 0x64,                          // inv_eps
                   0x1A, 0x01, 0x01,                    // min
                   0x22, 0x01, 0x09,                    // max
                   0x2A, 0x04, 0x0A, 0x02, 0x61, 0x62,  // compactor
                   0x32, 0x07, 0x0A, 0x01, 0x78, 0x10, 0x02, 0x18, 0x03}));
}

// Each case sets one oneof member after other_values and packed_values were already set, and only
// that member may be written, under its own number, and parsed back as the same case.
TEST(KllQuantilesStateTest, CompactorWritesTheSetMemberUnderItsOwnNumber) {
  using Compactor = KllQuantilesStateProto::Compactor;
  struct Case {
    void (*set)(Compactor&);
    Compactor::CompactorValuesCase expected_case;
    std::string bytes;
  };
  const Case cases[] = {
      {[](Compactor& c) { c.set_packed_values("z"); }, Compactor::kPackedValues,
       Bytes({0x0A, 0x01, 0x7A})},
      {[](Compactor& c) { c.set_diff_encoded_packed_values("z"); },
       Compactor::kDiffEncodedPackedValues, Bytes({0x12, 0x01, 0x7A})},
      {[](Compactor& c) { c.set_delta_run_length_encoded_values("z"); },
       Compactor::kDeltaRunLengthEncodedValues, Bytes({0x22, 0x01, 0x7A})},
      {[](Compactor& c) {
         c.set_diff_encoded_packed_values_with_rle_preference("z");
       },
       Compactor::kDiffEncodedPackedValuesWithRlePreference,
       Bytes({0x2A, 0x01, 0x7A})},
      {[](Compactor& c) { c.mutable_other_values()->add_values("z"); },
       Compactor::kOtherValues, Bytes({0x1A, 0x03, 0x0A, 0x01, 0x7A})},
  };
  for (const Case& c : cases) {
    Compactor compactor;
    // Whatever was set before is replaced.
    compactor.mutable_other_values()->add_values("old");
    compactor.set_packed_values("old");
    c.set(compactor);
    EXPECT_EQ(compactor.compactor_values_case(), c.expected_case);
    EXPECT_EQ(compactor.SerializeAsString(), c.bytes);
    Compactor parsed;
    ASSERT_TRUE(parsed.ParseFromString(c.bytes));
    EXPECT_EQ(parsed.compactor_values_case(), c.expected_case);
  }
}

// MergeFrom of two messages with the same oneof member set merges that member, appending b's
// values after a's.
TEST(KllQuantilesStateTest, CompactorOneofBehaviour) {
  using Compactor = KllQuantilesStateProto::Compactor;
  Compactor a;
  a.mutable_other_values()->add_values("1");
  Compactor b;
  b.mutable_other_values()->add_values("2");
  a.MergeFrom(b);
  EXPECT_THAT(a.other_values().values(), testing::ElementsAre("1", "2"));

  // Clearing the oneof leaves it unset and the message empty on the wire.
  a.clear_compactor_values();
  EXPECT_EQ(a.compactor_values_case(), Compactor::COMPACTOR_VALUES_NOT_SET);
  EXPECT_EQ(a.SerializeAsString(), "");

  // Declaration order of the members is 1, 2, 4, 5, 3.
  const auto* oneof =
      Compactor::descriptor()->FindOneofByName("compactor_values");
  // field(i) follows declaration order, which is not number order.
  ASSERT_NE(oneof, nullptr);
  ASSERT_EQ(oneof->field_count(), 5);
  const int numbers[] = {1, 2, 4, 5, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(oneof->field(i)->number(), numbers[i]);
}

// The enum has 29 values; 127 is declared just before 126, and the last declared value is the CMS
// one.
TEST(AggregatorEnumsTest, AggregatorTypeDeclarationOrder) {
  const EnumDescriptor* type = AggregatorType_descriptor();
  EXPECT_EQ(type->value_count(), 29);
  const int i127 = type->FindValueByNumber(127)->index();
  const int i126 = type->FindValueByNumber(126)->index();
  EXPECT_EQ(i127 + 1, i126);
  EXPECT_EQ(type->value(type->value_count() - 1)->name(),
            "CMS_MOST_FREQUENT_PACKED_ENCODING");
  EXPECT_EQ(AggregatorType_Name(KLL_QUANTILES), "KLL_QUANTILES");
  EXPECT_EQ(AggregatorType_Name(VARIANCE), "VARIANCE");
}

// Each signed integer type names its unsigned counterpart in an option, while UINT8 carries none;
// UTF16_STRING is marked deprecated, and number 11 has the name shown.
TEST(AggregatorEnumsTest, DefaultOpsTypeOptions) {
  const EnumDescriptor* id = DefaultOpsType::Id_descriptor();
  EXPECT_EQ(id->value_count(), 13);
  const struct {
    DefaultOpsType::Id signed_type;
    DefaultOpsType::Id unsigned_type;
  } pairs[] = {{DefaultOpsType::INT8, DefaultOpsType::UINT8},
               {DefaultOpsType::INT16, DefaultOpsType::UINT16},
               {DefaultOpsType::INT32, DefaultOpsType::UINT32},
               {DefaultOpsType::INT64, DefaultOpsType::UINT64}};
  for (const auto& p : pairs) {
    const auto& options = id->FindValueByNumber(p.signed_type)->options();
    ASSERT_TRUE(options.HasExtension(DefaultOpsType::unsigned_counterpart));
    EXPECT_EQ(options.GetExtension(DefaultOpsType::unsigned_counterpart),
              p.unsigned_type);
  }
  EXPECT_FALSE(id->FindValueByNumber(DefaultOpsType::UINT8)
                   ->options()
                   .HasExtension(DefaultOpsType::unsigned_counterpart));
  EXPECT_TRUE(id->FindValueByName("UTF16_STRING")->options().deprecated());
  EXPECT_EQ(id->FindValueByNumber(11)->name(), "BYTES_OR_UTF8_STRING");
}

// There are five values: each non-zero value carries cpp_ops and zero does not, no value carries
// java_serops, and 188553296 is not a value of the enum.
TEST(AggregatorEnumsTest, CustomValueTypes) {
  const EnumDescriptor* id = CustomValueType::Id_descriptor();
  EXPECT_EQ(id->value_count(), 5);
  EXPECT_EQ(CustomValueType::VEXLORSQL_NUMERIC, 188553293);
  EXPECT_EQ(CustomValueType::AGRP_RECONSTITUTED_HASH, 449359333);
  for (int i = 0; i < id->value_count(); ++i) {
    const auto& options = id->value(i)->options();
    EXPECT_EQ(options.HasExtension(CustomValueType::cpp_ops),
              id->value(i)->number() != 0)
        << id->value(i)->name();
    EXPECT_FALSE(options.HasExtension(CustomValueType::java_serops));
  }
  EXPECT_FALSE(CustomValueType::Id_IsValid(188553296));
}

TEST(AggregationParseTest, RandomAndHostileInput) {
  // Each of these inputs must fail to parse, even partially, both as a state and as a MessageSet.
  const std::string hostile[] = {
      Bytes({0x8A, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),  // huge extension
      Bytes({0x8A, 0x07, 0x05, 0x2A, 0x10}),              // overrun
      std::string(300, '\x8A'),
      Bytes({0x0B, 0x10, 0xE6, 0xB4, 0x81, 0x3E, 0x1A, 0x7F}),  // set item
  };
  for (const std::string& in : hostile) {
    AggregatorStateProto state;
    EXPECT_FALSE(state.ParsePartialFromString(in));
    proto2::bridge::MessageSet set;
    EXPECT_FALSE(set.ParsePartialFromString(in));
  }
  // Over 3000 rounds, three bytes of the golden state are overwritten each time, with positions
  // and values taken from a linear congruential step seeded with 7, so every run sees the same
  // inputs.
  uint32_t seed = 7;
  std::string base = kKllStateBytes;
  for (int round = 0; round < 3000; ++round) {
    std::string in = base;
    for (int flips = 0; flips < 3; ++flips) {
      seed = seed * 1103515245u + 12345u;
      // Bits from 8 upward choose the byte, and bits 16 to 23 become its new value.
      in[(seed >> 8) % in.size()] = static_cast<char>(seed >> 16);
    }
    AggregatorStateProto state;
    // A mutated input may fail to parse, but when it does parse, its reserialized form must parse
    // again.
    if (state.ParsePartialFromString(in)) {
      AggregatorStateProto again;
      EXPECT_TRUE(
          again.ParsePartialFromString(state.SerializePartialAsString()));
    }
  }
}

}  // namespace
}  // namespace dist_proc::aggregation
