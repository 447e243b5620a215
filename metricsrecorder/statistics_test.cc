/*
 * Checks how StatisticsProto behaves as a protobuf message: that its file is registered, its exact
 * wire bytes, which fields count as present, the required fields inside its KLL sketch, and
 * copying across arenas. Summary builds the one filled message that the golden, required-field and
 * copy tests start from. Each test builds its own messages, so the tests share no state.
 */
#include <string>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "google/protobuf/arena.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "metricsrecorder/statistics.pb.h"
#include "testing/wire_bytes.h"

namespace orrendel::metricsrecorder {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;
using ::orrendel::kestrune::testing::Bytes;

// A sketch with both of its required fields (type and num_values) set and k in the quantiles
// extension, so the whole message passes IsInitialized and serializes fully.
StatisticsProto Summary() {
  StatisticsProto stats;
  stats.set_num_values(2);
  stats.set_mean(1.5);
  stats.set_scaled_variance(0.5);
  AggregatorStateProto* kll = stats.mutable_kll_sketch();
  kll->set_type(dist_proc::aggregation::KLL_QUANTILES);
  kll->set_num_values(2);
  kll->MutableExtension(dist_proc::aggregation::kll_quantiles_state)->set_k(8);
  return stats;
}

// Lookup by the file path succeeds only if the generated code registered the descriptor under that
// exact name.
TEST(StatisticsProtoTest, RegisteredUnderItsPath) {
  EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
                "metricsrecorder/statistics.proto"),
            nullptr);
}

TEST(StatisticsProtoTest, Golden) {
  // Compares the exact serialized bytes, nested sketch and extension included, so renumbering or
  // retyping any field breaks this.
  EXPECT_EQ(
      Summary().SerializeAsString(),
      Bytes({0x08, 0x02,                                         // num_values
             0x11, 0,    0,    0,    0,    0,    0, 0xF8, 0x3F,  // mean 1.5
             0x19, 0,    0,    0,    0,    0,    0, 0xE0, 0x3F,  // 0.5
             0x22, 0x09, 0x08, 0x71, 0x10, 0x02,                 // kll_sketch
             0x8A, 0x07, 0x02, 0x08, 0x08}));
}

// Explicit presence: zeros that were set are written, unset fields are not.
TEST(StatisticsProtoTest, ExplicitPresence) {
  StatisticsProto stats;
  // Nothing set writes nothing.
  EXPECT_EQ(stats.SerializeAsString(), "");
  // Set zeros still count as present, so both fields appear in the output with zero values.
  stats.set_num_values(0);
  stats.set_mean(0);
  EXPECT_EQ(stats.SerializeAsString(),
            Bytes({0x08, 0x00, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}));
  StatisticsProto parsed;
  ASSERT_TRUE(parsed.ParseFromString(stats.SerializeAsString()));
  EXPECT_TRUE(parsed.has_num_values());
  // scaled_variance was never set, so it stays absent after a round trip.
  EXPECT_FALSE(parsed.has_scaled_variance());
}

TEST(StatisticsProtoTest, SketchWithoutRequiredFieldsFailsFullParseOnly) {
  StatisticsProto stats = Summary();
  EXPECT_TRUE(stats.IsInitialized());
  // Removing a required field of the nested sketch makes the outer message uninitialized too.
  stats.mutable_kll_sketch()->clear_type();
  EXPECT_FALSE(stats.IsInitialized());

  // The partial form writes without checking required fields; the full form expects an initialized
  // message.
  const std::string bytes = stats.SerializePartialAsString();
  StatisticsProto parsed;
  EXPECT_FALSE(parsed.ParseFromString(bytes));
  // The partial parse keeps every field that did arrive, while the full parse above refused the
  // same bytes.
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_EQ(parsed.num_values(), 2);
  EXPECT_EQ(parsed.kll_sketch().num_values(), 2);
  EXPECT_FALSE(parsed.kll_sketch().has_type());

  stats.mutable_kll_sketch()->set_type(dist_proc::aggregation::KLL_QUANTILES);
  // num_values is required as well: only type is restored, so the full parse still fails.
  stats.mutable_kll_sketch()->clear_num_values();
  EXPECT_FALSE(parsed.ParseFromString(stats.SerializePartialAsString()));

  // Without a sketch there is nothing required.
  stats.clear_kll_sketch();
  // With the sketch cleared the message is initialized again and the full parse succeeds.
  EXPECT_TRUE(parsed.ParseFromString(stats.SerializeAsString()));
}

TEST(StatisticsProtoTest, CopiesAcrossArenas) {
  google::protobuf::Arena arena;
  auto* on_arena =
      google::protobuf::Arena::CreateMessage<StatisticsProto>(&arena);
  on_arena->CopyFrom(Summary());
  on_arena->CopyFrom(*on_arena);  // self-copy leaves it unchanged
  // Copy-constructs a heap message from the arena one.
  StatisticsProto copy(*on_arena);
  EXPECT_EQ(copy.SerializeAsString(), Summary().SerializeAsString());
  StatisticsProto swapped;
  // swapped starts empty, so after the swap it holds the sketch and copy is left without one.
  swapped.Swap(&copy);
  EXPECT_EQ(swapped.kll_sketch()
                .GetExtension(dist_proc::aggregation::kll_quantiles_state)
                .k(),
            8);
  EXPECT_FALSE(copy.has_kll_sketch());
}

}  // namespace
}  // namespace orrendel::metricsrecorder
