/*
 * Tests the Variance aggregator. It checks Welford additions against hand-computed means and M2,
 * the exact fields written on serialization, and pairwise merging by aggregator and by state. It
 * also checks that a foreign or malformed state is refused without change, that a count overflow
 * is refused, and that stats, the result iterator and Reset behave. State builds a VARIANCE proto
 * with encoding_version unset, and ExpectState compares the count exactly and the doubles to
 * within a few ULPs.
 */
#include "dist_proc/aggregation/public/variance.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();

AggregatorStateProto State(int64_t num_values, double mean, double m2) {
  AggregatorStateProto state;
  state.set_type(VARIANCE);
  state.set_num_values(num_values);
  VarianceStateProto* variance = state.MutableExtension(variance_state);
  variance->set_mean(mean);
  variance->set_scaled_variance(m2);
  return state;
}

void ExpectState(const Variance& v, int64_t count, double mean, double m2) {
  EXPECT_EQ(v.count(), count);
  EXPECT_DOUBLE_EQ(v.mean(), mean);
  EXPECT_DOUBLE_EQ(v.scaled_variance(), m2);
}

TEST(VarianceTest, AddsByWelfordAndReportsSampleVariance) {
  struct Case {
    std::vector<double> values;
    double mean, m2, result;
  };
  // Trace {1, 2, 3}: the mean is 2 and M2 is 1 + 0 + 1 = 2, so the result is 2 / (3 - 1) = 1. For
  // {-4, 4}, M2 is 16 + 16 = 32 and the result is 32 / 1. With one value or none, the result is 0.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{7.5}, 7.5, 0, 0},
      {{1, 2, 3}, 2, 2, 1},
      {{-4, 4}, 0, 32, 32},
  };
  for (const Case& c : cases) {
    Variance v;
    for (double x : c.values) EXPECT_TRUE(v.Add(x));
    ExpectState(v, static_cast<int64_t>(c.values.size()), c.mean, c.m2);
    EXPECT_DOUBLE_EQ(v.Result(), c.result);
  }
}

TEST(VarianceTest, SerializesTypeCountAndExtensionOnly) {
  Variance v;
  v.Add(1);
  v.Add(2);
  v.Add(3);
  AggregatorStateProto state;
  // The value_type preset shows that serializing replaces the whole state: the field comes back
  // cleared.
  state.set_value_type(99);
  ASSERT_TRUE(v.SerializeToProto(&state));
  EXPECT_EQ(state.type(), VARIANCE);
  EXPECT_EQ(state.num_values(), 3);
  EXPECT_FALSE(state.has_encoding_version());
  EXPECT_FALSE(state.has_value_type());
  EXPECT_DOUBLE_EQ(state.GetExtension(variance_state).mean(), 2);
  EXPECT_DOUBLE_EQ(state.GetExtension(variance_state).scaled_variance(), 2);

  // A null state fails in the bool form, and the Status form wraps that failure into the base
  // class's InternalError.
  EXPECT_FALSE(v.SerializeToProto(nullptr));
  absl::Status status = v.SerializeToProtoWithStatus(nullptr);
  EXPECT_EQ(status, absl::InternalError(
                        "SerializeToProto returned false; see ERROR log"));

  Variance copy;
  ASSERT_TRUE(copy.MergeFromProto(state));
  EXPECT_EQ(copy.count(), v.count());
  EXPECT_EQ(copy.mean(), v.mean());
  EXPECT_EQ(copy.scaled_variance(), v.scaled_variance());
}

TEST(VarianceTest, MergesPairwise) {
  Variance all, a, b;
  const std::vector<double> left = {1, 5, 9, 2};
  const std::vector<double> right = {-3, 8, 8};
  // The comma expression feeds each value both to `all` and to one half.
  for (double x : left) all.Add(x), a.Add(x);
  for (double x : right) all.Add(x), b.Add(x);
  // by_proto copies `a` before the merge, so it holds only the left values. It then takes b
  // through b's state, and both routes must match adding all seven values directly, up to
  // rounding.
  Variance by_proto = a;
  ASSERT_TRUE(a.MergeFromAggregator(b));
  AggregatorStateProto state;
  ASSERT_TRUE(b.SerializeToProto(&state));
  ASSERT_TRUE(by_proto.MergeFromProto(state));
  for (const Variance* merged : {&a, &by_proto}) {
    EXPECT_EQ(merged->count(), 7);
    EXPECT_NEAR(merged->mean(), all.mean(), 1e-12);
    EXPECT_NEAR(merged->scaled_variance(), all.scaled_variance(), 1e-9);
  }
  // Exact arithmetic of the pairwise update: delta 6, 2 * 2 / 4 -> 36.
  Variance exact;
  ASSERT_TRUE(exact.MergeFromProto(State(2, 1, 0.5)));
  ASSERT_TRUE(exact.MergeFromProto(State(2, 7, 0.25)));
  // The mean is count-weighted: (2 * 1 + 2 * 7) / 4 = 4.
  ExpectState(exact, 4, 4, 36 + 0.25 + 0.5);

  Variance empty;
  // A count of 0, merged by state or by aggregator, leaves all three fields of an empty summary at
  // 0.
  ASSERT_TRUE(empty.MergeFromProto(State(0, 0, 0)));
  ASSERT_TRUE(empty.MergeFromAggregator(Variance()));
  ExpectState(empty, 0, 0, 0);
}

TEST(VarianceTest, RefusesForeignStatesAndLeavesItUnchanged) {
  AggregatorStateProto version2 = State(3, 1, 1);
  version2.set_encoding_version(2);
  AggregatorStateProto kll = State(3, 1, 1);
  kll.set_type(KLL_QUANTILES);
  AggregatorStateProto negative = State(-1, 1, 1);
  AggregatorStateProto no_extension = State(3, 1, 1);
  no_extension.ClearExtension(variance_state);
  // Each state breaks one acceptance rule of MergeFromProto: the version, the type, the sign of
  // the count, or the extension.
  for (const AggregatorStateProto* state :
       {&version2, &kll, &negative, &no_extension}) {
    Variance v;
    // One value gives a known state (count 1, mean 10, M2 0) for checking that nothing changed.
    v.Add(10);
    EXPECT_FALSE(v.MergeFromProto(*state)) << state->DebugString();
    EXPECT_EQ(
        v.MergeFromProtoWithStatus(*state),
        absl::InternalError("MergeFromProto returned false; see ERROR log"));
    ExpectState(v, 1, 10, 0);
  }
}

// The pairwise update sums the counts in int64; a state claiming nearly
// 2^63 values must not wrap the count of a non-empty aggregator.
TEST(VarianceTest, RefusesMergesWhoseCountWouldOverflow) {
  Variance v;
  v.Add(1);
  v.Add(2);
  // 2 + (kMaxCount - 1) is kMaxCount + 1, which is past the int64 range.
  EXPECT_FALSE(v.MergeFromProto(State(kMaxCount - 1, 3, 0)));
  ExpectState(v, 2, 1.5, 0.5);

  Variance big;
  // On an empty summary the same count fits, since 0 + (kMaxCount - 1) stays in range.
  ASSERT_TRUE(big.MergeFromProto(State(kMaxCount - 1, 3, 0)));
  EXPECT_FALSE(v.MergeFromAggregator(big));
  ExpectState(v, 2, 1.5, 0.5);

  Variance full;
  ASSERT_TRUE(full.MergeFromProto(State(kMaxCount, 3, 0)));
  // The count is already at kMaxCount, so one more value is refused and the count stays put.
  EXPECT_FALSE(full.Add(4));
  EXPECT_EQ(full.count(), kMaxCount);
  // Exactly reaching the limit is fine.
  ASSERT_TRUE(v.MergeFromProto(State(kMaxCount - 2, 1.5, 0)));
  EXPECT_EQ(v.count(), kMaxCount);
}

TEST(VarianceTest, ResetStatsAndIterator) {
  Variance v;
  v.Add(1);
  v.Add(3);
  // For values 1 and 3, the mean is 2 and M2 is 2, so the reported sample variance is 2 / (2 - 1)
  // = 2.
  AggregatorStatsProto stats = v.GetStats();
  EXPECT_EQ(stats.num_values(), 2);
  EXPECT_DOUBLE_EQ(stats.GetExtension(variance_stats).mean(), 2);
  EXPECT_DOUBLE_EQ(stats.GetExtension(variance_stats).variance(), 2);
  auto it = v.GetResultIterator();
  // Variance has no walkable result: its iterator is done from the start, with value 0 and the
  // default stats instance.
  EXPECT_FALSE(it->Next());
  EXPECT_TRUE(it->Done());
  EXPECT_EQ(it->GetValue(), 0.0);
  EXPECT_EQ(&it->GetValueStats(),
            &AggregatorValueStatsProto::default_instance());
  v.Reset();
  ExpectState(v, 0, 0, 0);
  EXPECT_EQ(v.Result(), 0.0);
  // Memory is the object's own size, whatever values were added.
  EXPECT_EQ(v.MemoryUsage(), static_cast<int64_t>(sizeof(Variance)));
}

}  // namespace
}  // namespace dist_proc::aggregation
