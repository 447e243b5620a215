/*
 * Tests the lazy serializable aggregator, which creates its real aggregator through a factory on
 * the first merged state. The fixture's factory reads the options from the state, builds a KLL
 * sketch with a seeded generator, and merges the state into it. The tests check four behaviours:
 * serializing before any merge fails and calls no factory; later merges reach the created sketch;
 * Reset drops that sketch; a factory error or a null aggregator leaves the wrapper empty and ready
 * to try again.
 */
#include <memory>
#include <random>
#include <string>

#include "dist_proc/aggregation/internal/serializable-aggregator.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

// The partial form serializes without the required-field check, so any state can be compared byte
// for byte.
std::string Bytes(const AggregatorStateProto& state) {
  std::string bytes;
  state.SerializePartialToString(&bytes);
  return bytes;
}

class LazyAggregatorTest : public ::testing::Test {
 protected:
  // A factory that builds a sketch from the state's own options and merges
  // the state into it, counting its calls.
  std::unique_ptr<SerializableAggregator> NewLazy() {
    return CreateLazySerializableAggregator(
        [this](const AggregatorStateProto& state)
            -> absl::StatusOr<std::unique_ptr<SerializableAggregator>> {
          ++factory_calls_;
          absl::StatusOr<KllOptions> options = KllStateFromProto(state);
          if (!options.ok()) return options.status();
          // Options read from a state carry no generator, so the fixture's seeded one is set to
          // make the sketch reproducible.
          options->generator = absl::BitGenRef(gen_);
          auto sketch = CreateKllQuantile(*options);
          if (!sketch.ok()) return sketch.status();
          // The factory merges the first state itself. That is why the written bytes can equal the
          // state's own bytes.
          absl::Status merged = (*sketch)->MergeFromProtoWithStatus(state);
          if (!merged.ok()) return merged;
          return std::unique_ptr<SerializableAggregator>(*std::move(sketch));
        });
  }

  AggregatorStateProto SketchState(int values) {
    // The written state counts exactly `values` items, 0 through values - 1.
    auto sketch = kll_testing::SeededSketch(gen_, 16);
    for (int v = 0; v < values; ++v) sketch->Add(v);
    AggregatorStateProto state;
    EXPECT_TRUE(sketch->SerializeToProto(&state));
    return state;
  }

  // The fixed seed makes every sketch and state in a test reproducible.
  std::mt19937_64 gen_{7};
  int factory_calls_ = 0;
};

TEST_F(LazyAggregatorTest, SerializingBeforeAnyMergeFailsUntouched) {
  auto lazy = NewLazy();
  AggregatorStateProto state;
  state.set_type(SUM);
  state.set_num_values(3);
  const std::string before = Bytes(state);
  EXPECT_FALSE(lazy->SerializeToProto(&state));
  // A failed serialize must not touch the caller's proto, which here still holds its SUM type and
  // count.
  EXPECT_EQ(Bytes(state), before);
  EXPECT_EQ(
      lazy->SerializeToProtoWithStatus(&state),
      absl::InternalError("SerializeToProto returned false; see ERROR log"));
  // Asking for memory twice must give the same answer and must not create an aggregator.
  EXPECT_EQ(lazy->MemoryUsage(), lazy->MemoryUsage());
  EXPECT_EQ(factory_calls_, 0);
}

TEST_F(LazyAggregatorTest, FirstMergeCreatesLaterMergesForward) {
  auto lazy = NewLazy();
  const int64_t empty_usage = lazy->MemoryUsage();
  const AggregatorStateProto state = SketchState(100);
  ASSERT_TRUE(lazy->MergeFromProto(state));
  EXPECT_EQ(factory_calls_, 1);
  EXPECT_GT(lazy->MemoryUsage(), empty_usage);
  AggregatorStateProto written;
  ASSERT_TRUE(lazy->SerializeToProto(&written));
  EXPECT_EQ(Bytes(written), Bytes(state));

  ASSERT_TRUE(lazy->MergeFromProto(SketchState(10)));
  // The second state goes to the existing sketch: the factory count stays 1, and the counts add,
  // 100 + 10 = 110.
  EXPECT_EQ(factory_calls_, 1);
  ASSERT_TRUE(lazy->SerializeToProto(&written));
  EXPECT_EQ(written.num_values(), 110);

  // The created sketch's own refusal passes through.
  AggregatorStateProto variance;
  variance.set_type(VARIANCE);
  variance.set_num_values(1);
  EXPECT_FALSE(lazy->MergeFromProto(variance));
  EXPECT_EQ(factory_calls_, 1);

  // Reset drops the created sketch, so memory returns to the empty figure and serializing fails
  // again. The next merge calls the factory a second time and counts 5, not 115.
  lazy->Reset();
  EXPECT_EQ(lazy->MemoryUsage(), empty_usage);
  EXPECT_FALSE(lazy->SerializeToProto(&written));
  ASSERT_TRUE(lazy->MergeFromProto(SketchState(5)));
  EXPECT_EQ(factory_calls_, 2);
  ASSERT_TRUE(lazy->SerializeToProto(&written));
  EXPECT_EQ(written.num_values(), 5);
}

TEST_F(LazyAggregatorTest, FactoryFailureLeavesItEmpty) {
  auto lazy = NewLazy();
  AggregatorStateProto variance;
  variance.set_type(VARIANCE);
  variance.set_num_values(1);
  // KllStateFromProto rejects a VARIANCE state, so the factory fails. The text comes from the base
  // class's default Status form.
  EXPECT_EQ(
      lazy->MergeFromProtoWithStatus(variance),
      absl::InternalError("MergeFromProto returned false; see ERROR log"));
  EXPECT_EQ(factory_calls_, 1);
  AggregatorStateProto out;
  EXPECT_FALSE(lazy->SerializeToProto(&out));
  // The failed call kept nothing, so the next state calls the factory again.
  ASSERT_TRUE(lazy->MergeFromProto(SketchState(3)));
  EXPECT_EQ(factory_calls_, 2);
}

// A factory that reports success without an aggregator creates nothing.
TEST(LazyAggregatorNullFactoryTest, NoAggregatorIsAFailure) {
  int calls = 0;
  auto lazy = CreateLazySerializableAggregator(
      [&calls](const AggregatorStateProto&)
          -> absl::StatusOr<std::unique_ptr<SerializableAggregator>> {
        ++calls;
        return std::unique_ptr<SerializableAggregator>();
      });
  AggregatorStateProto state;
  // A null aggregator counts as a failure each time, so the second merge calls the factory again,
  // which makes the total 2.
  EXPECT_FALSE(lazy->MergeFromProto(state));
  AggregatorStateProto out;
  EXPECT_FALSE(lazy->SerializeToProto(&out));
  EXPECT_FALSE(lazy->MergeFromProto(state));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace dist_proc::aggregation
