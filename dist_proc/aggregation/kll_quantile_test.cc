/*
 * Exercises the int64 KLL quantile sketch built by CreateKllQuantile: how options turn into k, how
 * each level's capacity shrinks, when compaction first runs, how weights and merges land in the
 * compactor levels, and how overflowing or too-deep states are refused without changing the
 * sketch. Sketches come from SeededSketch with a seeded std::mt19937_64, so compaction's random
 * choices repeat from run to run and exact level contents can be asserted. Whole states are
 * compared through Serialized, and accuracy is checked by MaxRankError against a sorted copy of
 * the exact input.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dist_proc/aggregation/internal/kll-quantile.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

using internal::KllLevelCapacity;
using kll_testing::ItemsOf;
using kll_testing::KllState;
using kll_testing::MaxRankError;
using kll_testing::SeededSketch;
using kll_testing::Varints;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Returns the sketch's state as proto bytes so a test can check that an operation left everything
// unchanged; a failed serialization is recorded by EXPECT_TRUE but the bytes are still returned,
// and the partial form writes even when required fields are missing.
std::string Serialized(KllQuantileInt64& sketch) {
  AggregatorStateProto state;
  EXPECT_TRUE(sketch.SerializeToProto(&state));
  std::string bytes;
  state.SerializePartialToString(&bytes);
  return bytes;
}

TEST(KllQuantileTest, DerivesKOrExplainsTheOptions) {
  struct Case {
    int64_t inv_eps, inv_delta;
    int32_t k;
    bool inv_eps_only;
    int32_t expected_k;  // 0: creation fails with `message`.
    std::string message;
  };
  // Each row maps options to a k or to an exact error message; messages are compared verbatim,
  // spacing included, so any change to their text breaks a row. The first rows derive k from
  // inv_eps and inv_delta (1000 and 100000 give 4096), the inv_eps-only rows from inv_eps alone
  // (100 gives 280), and the rest probe the ranges of k, inv_eps and inv_delta.
  const Case cases[] = {
      {1000, 100000, 0, false, 4096, ""},
      {100, 100, 0, false, 256, ""},
      {1, 2, 0, false, 0,
       "Provided inv_eps (=1) and inv_delta (=2) resulted in too small or too "
       "large compactor size (expected at least 3 and at most 536870908 but "
       "obtained 1). Please increase or decrease the size of inv_eps and/or "
       "inv_delta."},
      {1, 0, 0, true, 3, ""},
      {100, 0, 0, true, 280, ""},
      {200000000, 0, 0, true, 0,
       "Provided inv_eps (=200000000) resulted in either too small or too "
       "large compactor size (expected at least 3and at most 536870908 but "
       "obtained 792622660). Please increase or decrease the size of "
       "inv_eps."},
      {1000, 100000, -1, false, 0, "k must be >= 0"},
      {1000, 100000, 2, false, 0,
       "Provided k:2 but k needs to be >= 3 and <= 536870908."},
      {1000, 100000, 536870909, false, 0,
       "Provided k:536870909 but k needs to be >= 3 and <= 536870908."},
      {1000, 100000, 536870908, false, 536870908, ""},
      // An explicit k ignores inv_delta and the range of inv_eps, but the
      // sketch writes inv_eps into its states, whose readers need it >= 1.
      {300000000, 1, 3, false, 3, ""},
      {0, 100000, 3, false, 0,
       "Provided inv_eps:0 but inv_eps needs to be >= 1."},
      {-5, 100000, 8, true, 0,
       "Provided inv_eps:-5 but inv_eps needs to be >= 1."},
      {0, 100000, 0, false, 0,
       "Provided inv_eps:0 but inv_eps needs to be >= 1 and <= 200000000."},
      {200000001, 100000, 0, true, 0,
       "Provided inv_eps:200000001 but inv_eps needs to be >= 1 and <= "
       "200000000."},
      {1000, 1, 0, false, 0,
       "Provided inv_delta:1 but inv_delta needs to be >= 2 and <= "
       "2000000000."},
      {1000, 2000000001, 0, false, 0,
       "Provided inv_delta:2000000001 but inv_delta needs to be >= 2 and <= "
       "2000000000."},
  };
  for (const Case& c : cases) {
    KllOptions options;
    options.inv_eps = c.inv_eps;
    options.inv_delta = c.inv_delta;
    options.k = c.k;
    options.k_from_inv_eps_only = c.inv_eps_only;
    auto sketch = CreateKllQuantile(options);
    // A zero expected_k marks a case that must fail with InvalidArgument and exactly the row's
    // message; nothing else about the sketch is checked.
    if (c.expected_k == 0) {
      EXPECT_EQ(sketch.status(), absl::InvalidArgumentError(c.message))
          << c.inv_eps << " " << c.inv_delta << " " << c.k;
      continue;
    }
    ASSERT_TRUE(sketch.ok()) << sketch.status();
    // A new sketch holds a single level whose capacity is k, and it keeps inv_eps as given, even
    // the 300000000 that lies outside the derivation range when k is explicit.
    const internal::KllCompactorStack& stack = (*sketch)->compactors();
    EXPECT_EQ(stack.k(), c.expected_k);
    EXPECT_EQ(stack.inv_eps(), c.inv_eps);
    EXPECT_EQ(stack.levels().size(), 1u);
    EXPECT_EQ(stack.total_capacity(), c.expected_k);
    EXPECT_EQ((*sketch)->value_type(), DefaultOpsType::INT64);
  }
}

TEST(KllQuantileTest, CapacitiesShrinkByTwoThirdsDownFromTheTop) {
  // The table matches k·(2/3)^depth rounded up: depth 2 is 4096·4/9 ≈ 1820.4, giving 1821, and
  // depth 18 is about 2.77, giving 3, whereas rounding each level up from the one above would give
  // ceil(5·2/3) = 4.
  const std::vector<int64_t> expected = {4096, 2731, 1821, 1214, 810, 540, 360,
                                         240,  160,  107,  72,   48,  32,  22,
                                         15,   10,   7,    5,    3};
  int64_t sum = 0;
  for (int depth = 0; depth < 19; ++depth) {
    EXPECT_EQ(KllLevelCapacity(4096, depth), expected[depth]) << depth;
    sum += expected[depth];
  }
  EXPECT_EQ(sum, 12293);
  // From depth 19 on, where 4096·(2/3)^19 ≈ 1.85, the capacity is 0, as it is for k 3 at depth 1
  // (3·2/3 = 2): no level gets fewer than three slots.
  for (int depth = 19; depth < 64; ++depth) {
    EXPECT_EQ(KllLevelCapacity(4096, depth), 0) << depth;
  }
  EXPECT_EQ(KllLevelCapacity(3, 0), 3);
  EXPECT_EQ(KllLevelCapacity(3, 1), 0);
}

// With the default k 4096, the first 4095 additions stay in level 0 in arrival order; the 4096th
// reaches the capacity and compacts level 0, sorting it and promoting half of its 4096 items,
// 2048, to a new level 1 of capacity 2731, so total capacity becomes 4096 + 2731 = 6827.
TEST(KllQuantileTest, FirstCompactionAtK) {
  std::mt19937_64 gen(1);
  auto sketch = SeededSketch(gen);
  for (int64_t v = 1; v <= 4095; ++v) ASSERT_TRUE(sketch->Add(v));
  const internal::KllCompactorStack& stack = sketch->compactors();
  ASSERT_EQ(stack.levels().size(), 1u);
  EXPECT_EQ(stack.levels()[0].size(), 4095u);
  EXPECT_EQ(stack.levels()[0].front(), 1);  // Untouched: insertion order.
  EXPECT_EQ(stack.levels()[0].back(), 4095);
  EXPECT_EQ(stack.total_capacity(), 4096);

  ASSERT_TRUE(sketch->Add(0));
  ASSERT_EQ(stack.levels().size(), 2u);
  EXPECT_EQ(stack.total_capacity(), 6827);
  EXPECT_THAT(stack.levels()[0], IsEmpty());
  EXPECT_EQ(stack.levels()[1].size(), 2048u);
  EXPECT_TRUE(
      std::is_sorted(stack.levels()[1].begin(), stack.levels()[1].end()));
  EXPECT_EQ(stack.num_stored(), 2048);
  // Stored bytes are 8 per stored int64, and num_values counts all 4096 additions although only
  // 2048 items remain.
  EXPECT_EQ(stack.stored_bytes(), 8 * 2048);
  EXPECT_EQ(sketch->num_values(), 4096);
  // min and max are tracked apart from the levels, so 0 and 4095 stay exact after compaction.
  EXPECT_EQ(sketch->min(), 0);
  EXPECT_EQ(sketch->max(), 4095);
}

// Weight 5 is binary 101, so one copy of 42 goes to level 0 (weight 1) and one to level 2 (weight
// 4), with level 1 left empty; weights 0 and -1 add nothing, return true, and leave the serialized
// state and min untouched.
TEST(KllQuantileTest, WeightsPlaceOneItemPerSetBit) {
  std::mt19937_64 gen(2);
  auto sketch = SeededSketch(gen);
  ASSERT_TRUE(sketch->AddWithWeight(42, 5));
  EXPECT_THAT(sketch->compactors().levels(),
              ElementsAre(ElementsAre(42), IsEmpty(), ElementsAre(42)));
  EXPECT_EQ(sketch->num_values(), 5);
  const std::string before = Serialized(*sketch);
  EXPECT_TRUE(sketch->AddWithWeight(7, 0));
  EXPECT_TRUE(sketch->AddWithWeight(7, -1));
  EXPECT_EQ(Serialized(*sketch), before);
  EXPECT_EQ(sketch->num_values(), 5);
  EXPECT_EQ(sketch->min(), 42);
}

// The int64 extremes must survive both tracking and a serialize-then-merge round trip into a fresh
// sketch whose generator has the same seed.
TEST(KllQuantileTest, KeepsExtremeValuesExactly) {
  std::mt19937_64 gen(3);
  auto sketch = SeededSketch(gen);
  ASSERT_TRUE(sketch->Add(kMax));
  ASSERT_TRUE(sketch->Add(kMin));
  ASSERT_TRUE(sketch->Add(0));
  EXPECT_EQ(sketch->min(), kMin);
  EXPECT_EQ(sketch->max(), kMax);
  AggregatorStateProto state;
  ASSERT_TRUE(sketch->SerializeToProto(&state));
  std::mt19937_64 gen2(3);
  auto copy = SeededSketch(gen2);
  ASSERT_TRUE(copy->MergeFromProto(state));
  EXPECT_EQ(copy->min(), kMin);
  EXPECT_EQ(copy->max(), kMax);
}

// Starts from a state whose count is already int64 max; every way of adding, including a weighted
// add, a merged state and a merged one-item sketch, must return the same OutOfRange status and
// leave the bytes and count as they were, and the boolean Add reports the refusal as false.
TEST(KllQuantileTest, RefusesCountOverflowAndChangesNothing) {
  std::mt19937_64 gen(4);
  auto sketch = SeededSketch(gen, 3);
  ASSERT_TRUE(
      sketch->MergeFromProto(KllState(kMax, 3, 1000, 5, 5, {Varints({5})})));
  const std::string before = Serialized(*sketch);
  const absl::Status overflow = absl::OutOfRangeError(
      "Trying to add an item to a KLL instance whose number of added items "
      "already reached its maximum value: 9223372036854775807");
  EXPECT_EQ(sketch->AddWithStatus(1), overflow);
  EXPECT_FALSE(sketch->Add(1));
  EXPECT_EQ(sketch->AddWithWeightWithStatus(1, 2), overflow);
  EXPECT_EQ(sketch->MergeFromProtoWithStatus(
                KllState(1, 3, 1000, 1, 1, {Varints({1})})),
            overflow);
  std::mt19937_64 gen2(4);
  auto one = SeededSketch(gen2, 3);
  ASSERT_TRUE(one->Add(1));
  EXPECT_EQ(sketch->MergeFromAggregatorWithStatus(*one), overflow);
  EXPECT_EQ(Serialized(*sketch), before);
  EXPECT_EQ(sketch->num_values(), kMax);
}

// A hand-made state can put items at level 61; compacting it needs a 63rd
// level. The items stay, the counts do not take the failed merge, and the
// sketch refuses every later addition so that nothing can overflow.
TEST(KllQuantileTest, TooManyLevelsLeavesAnExhaustedSketch) {
  // Only level 61 is filled, with three items each weighing 2^61, so num_values 3·2^61, which is
  // below int64 max, matches the items.
  std::vector<std::string> levels(62);
  levels[61] = Varints({1, 2, 3});
  const int64_t num_values = int64_t{3} << 61;
  std::mt19937_64 gen(5);
  auto sketch = SeededSketch(gen, 3);
  // The sketch's own item 9 shows which counts survive the failed merge.
  ASSERT_TRUE(sketch->Add(9));
  const absl::Status status = sketch->MergeFromProtoWithStatus(
      KllState(num_values, 3, 10, 1, 3, levels));
  EXPECT_EQ(status, absl::OutOfRangeError(
                        "Exceeded capacity of the KLL aggregator: the "
                        "resulting sketch would have 63 compactors but at "
                        "most 62 are allowed."));
  // Count and min still reflect only the item 9, while the level vector has grown to 63 entries.
  EXPECT_EQ(sketch->num_values(), 1);
  EXPECT_EQ(sketch->min(), 9);
  EXPECT_EQ(sketch->compactors().levels().size(), 63u);

  // Each later addition, weighted or merged, is refused with OutOfRange, and neither the level
  // count nor num_values moves.
  EXPECT_EQ(sketch->AddWithStatus(1).code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(sketch->AddWithWeightWithStatus(1, 1000).code(),
            absl::StatusCode::kOutOfRange);
  EXPECT_EQ(
      sketch->MergeFromProtoWithStatus(KllState(1, 3, 10, 1, 1, {Varints({1})}))
          .code(),
      absl::StatusCode::kOutOfRange);
  EXPECT_EQ(sketch->compactors().levels().size(), 63u);
  EXPECT_EQ(sketch->num_values(), 1);
  // Its state still serializes; Reset makes it usable again.
  AggregatorStateProto state;
  EXPECT_TRUE(sketch->SerializeToProto(&state));
  // Reset brings the sketch back to one level, after which additions succeed again.
  sketch->Reset();
  EXPECT_TRUE(sketch->Add(1));
  EXPECT_EQ(sketch->compactors().levels().size(), 1u);
}

// Two sketches with equally seeded generators, fed the same values with weights 0 to 49 on every
// seventh, must serialize to identical bytes.
TEST(KllQuantileTest, EqualSeedsAndInputsGiveEqualStates) {
  std::mt19937_64 gen_a(77), gen_b(77), values(8);
  auto a = SeededSketch(gen_a, 16);
  auto b = SeededSketch(gen_b, 16);
  for (int i = 0; i < 20000; ++i) {
    // Values come from a third generator, separate from the ones the sketches were given.
    const int64_t v = static_cast<int64_t>(values() % 1000);
    if (i % 7 == 0) {
      ASSERT_TRUE(a->AddWithWeight(v, i % 50));
      ASSERT_TRUE(b->AddWithWeight(v, i % 50));
    } else {
      ASSERT_TRUE(a->Add(v));
      ASSERT_TRUE(b->Add(v));
    }
  }
  EXPECT_EQ(Serialized(*a), Serialized(*b));
  // With k 16 and 20000 values the sketch has created a sampler, so the comparison covers a sketch
  // that samples.
  EXPECT_NE(a->compactors().sampler(), nullptr);
}

// Merging an empty sketch of encoding 3 into one of encoding 1 takes over the encoding but keeps
// the 100 values; the next serialization writes level 0 under the field for that encoding.
TEST(KllQuantileTest, MergingAnEmptySketchChangesOnlyTheEncoding) {
  std::mt19937_64 gen(9);
  auto sketch = SeededSketch(gen, 0, 1);
  for (int v = 0; v < 100; ++v) sketch->Add(v);
  auto empty = SeededSketch(gen, 0, 3);
  const std::string before = Serialized(*sketch);
  ASSERT_TRUE(sketch->MergeFromAggregator(*empty));
  EXPECT_EQ(sketch->encoding(), 3);
  EXPECT_EQ(sketch->num_values(), 100);
  AggregatorStateProto state;
  ASSERT_TRUE(sketch->SerializeToProto(&state));
  EXPECT_TRUE(state.GetExtension(kll_quantiles_state)
                  .compactors(0)
                  .has_diff_encoded_packed_values_with_rle_preference());
}

// A default AggregatorStateProto has no value type, and that mismatch is the reported error, ahead
// of any check that the state is a KLL state at all; the boolean MergeFromProto refuses it too.
TEST(KllQuantileTest, StateWithoutValueTypeIsRefusedFirst) {
  std::mt19937_64 gen(10);
  auto sketch = SeededSketch(gen);
  AggregatorStateProto state;  // Not even a KLL state.
  EXPECT_EQ(sketch->MergeFromProtoWithStatus(state),
            absl::InvalidArgumentError(
                "ValueOps in this and the serialized aggregator must be "
                "compatible. Instead, this aggregator has value type "
                "DefaultOpsType::INT64, while the serialized aggregator has "
                "value type UNKNOWN"));
  EXPECT_FALSE(sketch->MergeFromProto(state));
}

// Merging a state of one level keeps its items (a literal reading of the
// state merge would drop them), while k and inv_eps stay.
TEST(KllQuantileTest, OneLevelStateMergesItsItems) {
  std::mt19937_64 gen(11);
  auto sketch = SeededSketch(gen, 100);
  // The state's k 20 and inv_eps 5 do not replace the sketch's 100 and 1000, and the items keep
  // their order 9, 4, 6 in level 0.
  ASSERT_TRUE(
      sketch->MergeFromProto(KllState(3, 20, 5, 4, 9, {Varints({9, 4, 6})})));
  EXPECT_THAT(sketch->compactors().levels(), ElementsAre(ElementsAre(9, 4, 6)));
  EXPECT_EQ(sketch->compactors().k(), 100);
  EXPECT_EQ(sketch->compactors().inv_eps(), 1000);
  EXPECT_EQ(sketch->num_values(), 3);
  // Two levels lower k and inv_eps.
  ASSERT_TRUE(sketch->MergeFromProto(
      KllState(3, 20, 5, 4, 9, {Varints({4}), Varints({9})})));
  // The two-level state brings its smaller k and inv_eps in, and num_values adds its 3 to the
  // earlier 3 to give 6.
  EXPECT_EQ(sketch->compactors().k(), 20);
  EXPECT_EQ(sketch->compactors().inv_eps(), 5);
  EXPECT_EQ(sketch->num_values(), 6);
}

// A sketch merged into itself doubles its count to 2000; afterwards each stored item still
// accounts for 8 bytes and storage stays under capacity.
TEST(KllQuantileTest, MergesIntoItselfAndOtherSketches) {
  std::mt19937_64 gen(12);
  auto sketch = SeededSketch(gen, 8);
  for (int v = 0; v < 1000; ++v) sketch->Add(v);
  ASSERT_TRUE(sketch->MergeFromAggregator(*sketch));
  EXPECT_EQ(sketch->num_values(), 2000);
  EXPECT_EQ(sketch->compactors().num_stored() * 8,
            sketch->compactors().stored_bytes());
  EXPECT_LT(sketch->compactors().num_stored(),
            sketch->compactors().total_capacity());
}

// A sketch whose sampler grew to match a bigger sketch then takes items of
// a small sketch below the sampler's level; compaction must still end.
TEST(KllQuantileTest, ItemsBelowTheSamplerStillCompact) {
  std::mt19937_64 gen(13);
  auto big = SeededSketch(gen, 8);
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(big->Add(i % 977));
  ASSERT_NE(big->compactors().sampler(), nullptr);
  // Each round builds a fresh target of k 64 that takes big's sampler-bearing state and then 200 +
  // round items from a small sketch; finishing the round at all shows that compaction ended, and
  // the count must add up, e.g. round 0 gives 100000 + 1 + 200.
  for (int round = 0; round < 50; ++round) {
    auto target = SeededSketch(gen, 64);
    ASSERT_TRUE(target->Add(round));
    ASSERT_TRUE(target->MergeFromAggregator(*big));
    auto small = SeededSketch(gen, 64);
    for (int i = 0; i < 200 + round; ++i) ASSERT_TRUE(small->Add(i));
    ASSERT_TRUE(target->MergeFromAggregator(*small));
    const internal::KllCompactorStack& stack = target->compactors();
    EXPECT_LT(stack.num_stored(), stack.total_capacity());
    EXPECT_EQ(stack.num_stored() * 8, stack.stored_bytes());
    EXPECT_EQ(target->num_values(), 100000 + 1 + 200 + round);
  }
}

// Rank error against exact quantiles, over random inputs, weights and
// merges, with seeded generators.
TEST(KllQuantileTest, RankErrorStaysWithinTheSketchBound) {
  // bound is the largest rank error each k may show; k 0 takes the default, 4096.
  struct Case {
    const char* name;
    int32_t k;
    double bound;
  };
  for (const Case& c : {Case{"k 4096", 0, 0.002}, Case{"k 256", 256, 0.02},
                        Case{"k 8", 8, 0.25}}) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      // Both sketches draw from one generator, and the data comes from its own generator seeded
      // with 1000 times the sketch seed.
      std::mt19937_64 gen(seed), data_gen(seed * 1000);
      auto sketch = SeededSketch(gen, c.k);
      auto other = SeededSketch(gen, c.k);
      std::vector<int64_t> data;
      std::lognormal_distribution<double> skewed(0, 2);
      for (int i = 0; i < 200000; ++i) {
        // Lognormal values scaled by 1000 and truncated give a skewed int64 spread.
        const int64_t v = static_cast<int64_t>(skewed(data_gen) * 1000);
        // Every tenth value gets a weight from 0 to 7, and about a third of the values go to
        // other, which is merged in afterwards.
        const int weight = i % 10 == 0 ? static_cast<int>(data_gen() % 8) : 1;
        auto& target = i % 3 == 0 ? other : sketch;
        ASSERT_TRUE(target->AddWithWeight(v, weight));
        // The exact copy gets weight copies of v; max keeps the count from going negative.
        data.insert(data.end(), std::max(weight, 0), v);
      }
      ASSERT_TRUE(sketch->MergeFromAggregator(*other));
      std::sort(data.begin(), data.end());
      EXPECT_EQ(sketch->num_values(), static_cast<int64_t>(data.size()));
      EXPECT_EQ(sketch->min(), data.front());
      EXPECT_EQ(sketch->max(), data.back());
      // MaxRankError counts each level-h item at weight 2^h, plus the sampled item at its sampled
      // weight.
      EXPECT_LE(MaxRankError(data, ItemsOf(*sketch)), c.bound)
          << c.name << " seed " << seed;
      EXPECT_LT(sketch->compactors().num_stored(),
                sketch->compactors().total_capacity());
    }
  }
}

// Adding 1000 int64 values must raise the memory usage by more than 8000 bytes.
TEST(KllQuantileTest, AggregatorOperations) {
  std::mt19937_64 gen(14);
  auto sketch = SeededSketch(gen);
  const int64_t empty_usage = sketch->MemoryUsage();
  for (int v = 0; v < 1000; ++v) sketch->Add(v);
  EXPECT_GT(sketch->MemoryUsage(), empty_usage + 8000);
  // GetStats has no num_values, the result iterator is done from the start, and Result returns the
  // same object on every call.
  EXPECT_FALSE(sketch->GetStats().has_num_values());
  auto it = sketch->GetResultIterator();
  EXPECT_TRUE(it->Done());
  EXPECT_EQ(&sketch->Result(), &sketch->Result());
  // A null destination is refused with InvalidArgument, and the boolean form returns false.
  EXPECT_EQ(sketch->SerializeToProtoWithStatus(nullptr),
            absl::InvalidArgumentError("aggregator_state is nullptr"));
  EXPECT_FALSE(sketch->SerializeToProto(nullptr));
  // Reset restores the shape of a new sketch: no values and one empty level of capacity 4096.
  sketch->Reset();
  EXPECT_EQ(sketch->num_values(), 0);
  EXPECT_EQ(sketch->compactors().levels().size(), 1u);
  EXPECT_EQ(sketch->compactors().total_capacity(), 4096);
  EXPECT_EQ(sketch->compactors().num_stored(), 0);
}

}  // namespace
}  // namespace dist_proc::aggregation
