/*
 * Tests StatisticsAggregator against real dist_proc aggregators and against wrappers around them.
 * Each sketch draws from a seeded std::mt19937_64 given through the options' generator, so sketch
 * contents repeat and can be compared byte for byte with hand-built protos. The cases cover
 * extracting the count, mean, scaled variance and sketch; merging a summary with no sketch, an
 * empty summary, a pooled one, and counts at or past the int64 limit; options that give no sketch;
 * and each way ExtractState rejects a state.
 */
#include "metricsrecorder/statistics_aggregator.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "gtest/gtest.h"
#include "testing/wire_bytes.h"

namespace orrendel::metricsrecorder {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;
using ::dist_proc::aggregation::AggregatorStatsProto;
using ::dist_proc::aggregation::KllOptions;
using ::dist_proc::aggregation::KllQuantileInt64;
using ::dist_proc::aggregation::KllQuantilesStateProto;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

// The int64 maximum, the largest count the aggregator can track.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Renders a status as "CODE: message", so one EXPECT_EQ checks both parts; an OK status renders as
// "OK: ".
std::string CodeAndMessage(const absl::Status& status) {
  return absl::StrCat(absl::StatusCodeToString(status.code()), ": ",
                      status.message());
}

// Makes an aggregator whose sketch draws from `gen`, so equal seeds give equal sketches. A failed
// Create aborts, so later expectations never run on an aggregator that does not exist.
StatisticsAggregator Seeded(std::mt19937_64& gen, KllOptions options = {}) {
  options.generator = absl::BitGenRef(gen);
  absl::StatusOr<StatisticsAggregator> aggregator =
      StatisticsAggregator::Create(options);
  if (!aggregator.ok()) std::abort();
  return *std::move(aggregator);
}

// Records a failed extraction as a test failure and then returns an empty proto, so the caller's
// comparisons fail rather than reading an error status.
StatisticsProto Extract(StatisticsAggregator& aggregator) {
  absl::StatusOr<StatisticsProto> state = aggregator.ExtractState();
  EXPECT_TRUE(state.ok()) << state.status();
  return state.ok() ? *state : StatisticsProto();
}

// An empty sketch state as the recorder's peers write it.
AggregatorStateProto EmptySketchState() {
  // A KLL-typed state with zero values and only k set. The sketch accepts it, unlike the default
  // instance with its unknown value type, so it serves wherever a merge must get past the sketch.
  AggregatorStateProto state;
  state.set_type(dist_proc::aggregation::KLL_QUANTILES);
  state.set_num_values(0);
  // The same value type that the sketches made here write, as the expected state in the first test
  // shows.
  state.set_value_type(4);
  state.MutableExtension(dist_proc::aggregation::kll_quantiles_state)
      ->set_k(4096);
  return state;
}

// Values 1, 2, 3: the mean is 6/3 = 2, and the scaled variance, the sum of squared deviations, is
// (1-2)^2 + 0 + (3-2)^2 = 2.
TEST(StatisticsAggregatorTest, ExtractsCountMeanVarianceAndSketch) {
  std::mt19937_64 gen(1);
  StatisticsAggregator aggregator = Seeded(gen);
  for (int64_t v : {1, 2, 3}) aggregator.AddValue(v);

  StatisticsProto expected;
  expected.set_num_values(3);
  expected.set_mean(2.0);
  expected.set_scaled_variance(2.0);
  // The sketch as default options write it for three values: k 4096, inv_eps 1000, the minimum and
  // maximum, and one compactor holding all three values.
  AggregatorStateProto* sketch = expected.mutable_kll_sketch();
  sketch->set_type(dist_proc::aggregation::KLL_QUANTILES);
  sketch->set_num_values(3);
  sketch->set_value_type(4);
  KllQuantilesStateProto* kll =
      sketch->MutableExtension(dist_proc::aggregation::kll_quantiles_state);
  kll->set_k(4096);
  kll->set_inv_eps(1000);
  kll->set_min("\x01");
  kll->set_max("\x03");
  kll->add_compactors()->set_packed_values("\x01\x02\x03");

  const StatisticsProto state = Extract(aggregator);
  EXPECT_EQ(Hex(Wire(state)), Hex(Wire(expected)));
  // Extraction changes nothing.
  EXPECT_EQ(Hex(Wire(Extract(aggregator))), Hex(Wire(state)));
  EXPECT_EQ(aggregator.num_values(), 3);
}

TEST(StatisticsAggregatorTest, SingleValue) {
  // A single value's mean is the value itself as a double, and its scaled variance is 0 because
  // its one deviation is zero; both extremes and zero are tried.
  for (int64_t v : {int64_t{-7}, int64_t{0}, kMax}) {
    // A fresh generator and aggregator for each value, so the cases share no state.
    std::mt19937_64 gen(2);
    StatisticsAggregator aggregator = Seeded(gen);
    aggregator.AddValue(v);
    const StatisticsProto state = Extract(aggregator);
    EXPECT_EQ(state.num_values(), 1);
    EXPECT_EQ(state.mean(), static_cast<double>(v));
    EXPECT_EQ(state.scaled_variance(), 0.0);
    EXPECT_EQ(state.kll_sketch().num_values(), 1);
  }
}

TEST(StatisticsAggregatorTest, MergingWithoutASketchFailsAndChangesNothing) {
  std::mt19937_64 gen(3);
  StatisticsAggregator aggregator = Seeded(gen);
  // One value goes in, then a summary with no kll_sketch. The sketch gets the default state and
  // refuses it with INVALID_ARGUMENT before the variance aggregator is reached.
  aggregator.AddValue(5);
  const std::string before = Wire(Extract(aggregator));
  StatisticsProto statistics;
  statistics.set_num_values(2);
  statistics.set_mean(1);
  EXPECT_EQ(CodeAndMessage(aggregator.MergeStatistics(statistics)),
            "INVALID_ARGUMENT: ValueOps in this and the serialized aggregator "
            "must be compatible. Instead, this aggregator has value type "
            "DefaultOpsType::INT64, while the serialized aggregator has value "
            "type UNKNOWN");
  // The summary's count of 2 was never added, and the extracted bytes equal those from before the
  // merge.
  EXPECT_EQ(aggregator.num_values(), 1);
  EXPECT_EQ(Wire(Extract(aggregator)), before);
}

// Values 1, 2, 4 have mean 7/3 and scaled variance 16/9 + 1/9 + 25/9 = 14/3. They are merged with
// a zero-count summary. The count, scaled variance and sketch bytes must stay the same. The mean
// need only equal before*3/3, the count-weighted mean of 3 old values and 0 new ones, computed in
// doubles.
TEST(StatisticsAggregatorTest, MergingAnEmptySummaryKeepsEverythingButTheMean) {
  std::mt19937_64 gen(4);
  StatisticsAggregator aggregator = Seeded(gen);
  for (int64_t v : {1, 2, 4}) aggregator.AddValue(v);
  const StatisticsProto before = Extract(aggregator);
  StatisticsProto empty;
  empty.set_num_values(0);
  empty.set_mean(0);
  empty.set_scaled_variance(0);
  *empty.mutable_kll_sketch() = EmptySketchState();
  // The typed empty sketch state is accepted, unlike the absent one in the test above.
  ASSERT_TRUE(aggregator.MergeStatistics(empty).ok());
  const StatisticsProto after = Extract(aggregator);
  EXPECT_EQ(after.num_values(), 3);
  EXPECT_EQ(after.scaled_variance(), before.scaled_variance());
  EXPECT_EQ(after.mean(), before.mean() * 3.0 / 3.0);
  EXPECT_EQ(Wire(after.kll_sketch()), Wire(before.kll_sketch()));
}

// Four values go to the left, three to the right, and all seven to `all`. Merging the right
// summary into the left must give what adding all seven gives directly, within floating-point
// tolerance.
TEST(StatisticsAggregatorTest, MergesTwoSummariesIntoThePooledOne) {
  std::mt19937_64 gen(5);
  StatisticsAggregator left = Seeded(gen);
  StatisticsAggregator right = Seeded(gen);
  StatisticsAggregator all = Seeded(gen);
  const std::vector<int64_t> a = {4, -2, 10, 7};
  const std::vector<int64_t> b = {100, 3, 3};
  // The comma operator adds each value to two aggregators in one statement.
  for (int64_t v : a) left.AddValue(v), all.AddValue(v);
  for (int64_t v : b) right.AddValue(v), all.AddValue(v);
  ASSERT_TRUE(left.MergeStatistics(Extract(right)).ok());
  const StatisticsProto merged = Extract(left);
  const StatisticsProto direct = Extract(all);
  // 7 = 4 + 3, both in the tracked count and in the sketch's count.
  EXPECT_EQ(merged.num_values(), 7);
  EXPECT_EQ(merged.kll_sketch().num_values(), 7);
  EXPECT_NEAR(merged.mean(), direct.mean(), 1e-12);
  EXPECT_NEAR(merged.scaled_variance(), direct.scaled_variance(), 1e-9);
  // The pooled update, from each side's own mean and M2.
  const auto mean_m2 = [](const std::vector<int64_t>& values) {
    double sum = 0;
    for (int64_t v : values) sum += static_cast<double>(v);
    const double mean = sum / static_cast<double>(values.size());
    double m2 = 0;
    for (int64_t v : values) m2 += (v - mean) * (v - mean);
    return std::pair<double, double>(mean, m2);
  };
  // a has mean 19/4 = 4.75 and b has mean 106/3 ≈ 35.33, so delta ≈ 30.58 and the pooled mean is
  // 125/7 ≈ 17.86.
  const auto [mean_a, m2_a] = mean_m2(a);
  const auto [mean_b, m2_b] = mean_m2(b);
  const double delta = mean_b - mean_a;
  EXPECT_NEAR(merged.mean(), (mean_a * 4 + mean_b * 3) / 7, 1e-12);
  // The pooled M2 is each side's own M2 plus delta squared times 4·3/7, the term for the gap
  // between the two means.
  EXPECT_NEAR(merged.scaled_variance(), delta * delta * 4 * 3 / 7 + m2_b + m2_a,
              1e-9);
}

// Options read from a merged state may give no sketch; Create reports why,
// and the recorder then makes no entry.
TEST(StatisticsAggregatorTest, CreateReportsOptionsThatGiveNoSketch) {
  struct Case {
    int32_t k;
    int64_t inv_eps;
    std::string message;
  };
  // Each case writes k and inv_eps into an otherwise empty sketch state, and each message names
  // the bound that is broken. The message for inv_eps 0 changes with k, as the two last cases
  // show.
  const Case cases[] = {
      {2, 1000,
       "INVALID_ARGUMENT: Provided k:2 but k needs to be >= 3 and <= "
       "536870908."},
      {-4, 1000, "INVALID_ARGUMENT: k must be >= 0"},
      {0, 0,
       "INVALID_ARGUMENT: Provided inv_eps:0 but inv_eps needs to be >= 1 "
       "and <= 200000000."},
      {64, 0,
       "INVALID_ARGUMENT: Provided inv_eps:0 but inv_eps needs to be >= 1."},
  };
  for (const Case& c : cases) {
    AggregatorStateProto state = EmptySketchState();
    KllQuantilesStateProto* kll =
        state.MutableExtension(dist_proc::aggregation::kll_quantiles_state);
    kll->set_k(c.k);
    kll->set_inv_eps(c.inv_eps);
    absl::StatusOr<KllOptions> options =
        dist_proc::aggregation::KllStateFromProto(state);
    // Reading the options accepts every case, so each failure has to come from Create.
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(CodeAndMessage(StatisticsAggregator::Create(*options).status()),
              c.message);
  }
  // The options of an honest state create an aggregator that takes it.
  std::mt19937_64 gen(6);
  // A non-default k and encoding, to show that they survive the trip from options to sketch state
  // and back.
  StatisticsAggregator source = Seeded(gen, [] {
    KllOptions o;
    o.k = 8;
    o.encoding = 2;
    return o;
  }());
  for (int v = 0; v < 50; ++v) source.AddValue(v);
  const StatisticsProto summary = Extract(source);
  absl::StatusOr<KllOptions> options =
      dist_proc::aggregation::KllStateFromProto(summary.kll_sketch());
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->encoding, 2);
  // `copy` takes its options from the summary's own sketch state, so its sketch accepts the merge,
  // and the count of 50 shows the whole summary went in.
  StatisticsAggregator copy = Seeded(gen, *options);
  ASSERT_TRUE(copy.MergeStatistics(summary).ok());
  EXPECT_EQ(Extract(copy).num_values(), 50);
}

// The count of a merged summary can be anything; one that would wrap the
// int64 count is refused by the variance aggregator and counted nowhere.
TEST(StatisticsAggregatorTest, RefusesASummaryWhoseCountWouldOverflow) {
  std::mt19937_64 gen(7);
  StatisticsAggregator aggregator = Seeded(gen);
  aggregator.AddValue(1);
  aggregator.AddValue(3);
  // The tracked count is 2. kMax and kMax - 1 would pass the int64 limit when added to it, and -1
  // is negative. Each time, the empty sketch state merges first, then the variance aggregator
  // refuses the count, and its boolean failure becomes this INTERNAL message.
  for (int64_t count : {kMax, kMax - 1, int64_t{-1}}) {
    StatisticsProto huge;
    huge.set_num_values(count);
    huge.set_mean(5);
    *huge.mutable_kll_sketch() = EmptySketchState();
    EXPECT_EQ(CodeAndMessage(aggregator.MergeStatistics(huge)),
              "INTERNAL: MergeFromProto returned false; see ERROR log")
        << count;
    // Each refused merge leaves the tracked count at 2, even though the sketch merge before it
    // succeeded.
    EXPECT_EQ(aggregator.num_values(), 2);
  }
  const StatisticsProto state = Extract(aggregator);
  EXPECT_EQ(state.num_values(), 2);
  // The mean stays at (1 + 3) / 2 = 2, so no refused summary's mean of 5 got in.
  EXPECT_EQ(state.mean(), 2.0);
  // Reaching the limit exactly is allowed.
  StatisticsProto fill;
  // 2 + (kMax - 2) is exactly kMax, which both the variance aggregator and the overflow check
  // admit. The mean and scaled variance left unset are zero.
  fill.set_num_values(kMax - 2);
  *fill.mutable_kll_sketch() = EmptySketchState();
  ASSERT_TRUE(aggregator.MergeStatistics(fill).ok());
  EXPECT_EQ(aggregator.num_values(), kMax);
}

// A value the sketch refuses still counts, and extraction then fails.
TEST(StatisticsAggregatorTest, RefusedValuesSurfaceAsACountMismatch) {
  std::mt19937_64 gen(8);
  StatisticsAggregator aggregator = Seeded(gen);
  // A summary whose sketch claims the most values a sketch can count.
  StatisticsProto full;
  // A count of 0 passes the variance aggregator and adds nothing to the tracked count. The sketch
  // state, though, claims kMax values, with one compactor holding a single value and equal min and
  // max.
  full.set_num_values(0);
  AggregatorStateProto* sketch = full.mutable_kll_sketch();
  *sketch = EmptySketchState();
  sketch->set_num_values(kMax);
  KllQuantilesStateProto* kll =
      sketch->MutableExtension(dist_proc::aggregation::kll_quantiles_state);
  kll->set_inv_eps(1000);
  kll->set_min("\x05");
  kll->set_max("\x05");
  kll->add_compactors()->set_packed_values("\x05");
  // The merge succeeds and leaves the sketch at the most values it can count.
  ASSERT_TRUE(aggregator.MergeStatistics(full).ok());
  // The sketch refuses this value, but the variance aggregator and the tracked count take it. Both
  // sit at 1, and only the sketch disagrees.
  aggregator.AddValue(1);
  EXPECT_EQ(aggregator.num_values(), 1);
  // The variance is checked first and matches; the sketch's kMax is then reported against the
  // tracked 1.
  EXPECT_EQ(CodeAndMessage(aggregator.ExtractState().status()),
            "INTERNAL: Quantile aggregator state (num_values = "
            "9223372036854775807) did not match tracked num_values = 1");
}

// Aggregators whose states go wrong in the ways extraction checks.
enum class Fault { kNone, kFails, kWrongType, kWrongCount };

// Corrupts a written state as the fault asks: kWrongType relabels it SUM and kWrongCount claims 41
// values. kNone and kFails leave it as written; the wrappers handle kFails before anything is
// written.
void Apply(Fault fault, AggregatorStateProto* state) {
  if (fault == Fault::kWrongType) {
    state->set_type(dist_proc::aggregation::SUM);
  }
  if (fault == Fault::kWrongCount) state->set_num_values(41);
}

// Forwards every call to a real Variance and alters only SerializeToProto, so adding and merging
// behave normally and only extraction sees the fault.
class FaultyVariance final : public StatisticsAggregator::VarianceAggregator {
 public:
  explicit FaultyVariance(Fault fault) : fault_(fault) {}
  void Reset() override { real_.Reset(); }
  bool MergeFromProto(const AggregatorStateProto& state) override {
    return real_.MergeFromProto(state);
  }
  bool SerializeToProto(AggregatorStateProto* state) override {
    // Fails before writing anything into the state.
    if (fault_ == Fault::kFails) return false;
    if (!real_.SerializeToProto(state)) return false;
    Apply(fault_, state);
    return true;
  }
  int64_t MemoryUsage() override { return real_.MemoryUsage(); }
  bool Add(const double& value) override { return real_.Add(value); }
  bool MergeFromAggregator(
      const dist_proc::aggregation::Variance& other) override {
    return real_.MergeFromAggregator(other);
  }
  AggregatorStatsProto GetStats() override { return real_.GetStats(); }
  std::unique_ptr<dist_proc::aggregation::AggregatorResultIterator<double>>
  GetResultIterator() override {
    return real_.GetResultIterator();
  }
  const double& Result() override { return real_.Result(); }

 private:
  Fault fault_;
  dist_proc::aggregation::Variance real_;
};

// Does for the KLL sketch what FaultyVariance does for the variance. Merges reach the real sketch
// through MergeFromProtoWithStatus, which StatisticsAggregator calls.
class FaultySketch final : public StatisticsAggregator::QuantileAggregator {
 public:
  FaultySketch(Fault fault, std::mt19937_64& gen) : fault_(fault) {
    KllOptions options;
    options.generator = absl::BitGenRef(gen);
    // Default options with the test's generator, as Seeded uses.
    real_ = *dist_proc::aggregation::CreateKllQuantile(options);
  }
  void Reset() override { real_->Reset(); }
  bool MergeFromProto(const AggregatorStateProto& state) override {
    return real_->MergeFromProto(state);
  }
  absl::Status MergeFromProtoWithStatus(
      const AggregatorStateProto& state) override {
    return real_->MergeFromProtoWithStatus(state);
  }
  bool SerializeToProto(AggregatorStateProto* state) override {
    if (fault_ == Fault::kFails) return false;
    if (!real_->SerializeToProto(state)) return false;
    Apply(fault_, state);
    return true;
  }
  int64_t MemoryUsage() override { return real_->MemoryUsage(); }
  bool Add(const int64_t& value) override { return real_->Add(value); }
  bool MergeFromAggregator(const KllQuantileInt64& other) override {
    return real_->MergeFromAggregator(other);
  }
  AggregatorStatsProto GetStats() override { return real_->GetStats(); }
  std::unique_ptr<dist_proc::aggregation::AggregatorResultIterator<int64_t>>
  GetResultIterator() override {
    return real_->GetResultIterator();
  }
  const dist_proc::aggregation::EmptyResult& Result() override {
    return real_->Result();
  }
  bool AddWithWeight(const int64_t& value, const int& weight) override {
    return real_->AddWithWeight(value, weight);
  }

 private:
  Fault fault_;
  std::unique_ptr<KllQuantileInt64> real_;
};

// Each case gives one aggregator a fault and adds 10 and 20, so the tracked count is 2.
// ExtractState checks the variance state before the sketch and stops at the first problem, so each
// message names the faulty side. The last case, with no fault, succeeds.
TEST(StatisticsAggregatorTest, ExtractionChecksBothStates) {
  struct Case {
    Fault variance, sketch;
    std::string message;
  };
  const Case cases[] = {
      {Fault::kFails, Fault::kNone,
       "INTERNAL: Could not extract variance aggregator state"},
      {Fault::kWrongType, Fault::kNone,
       "INTERNAL: Variance aggregator state was invalid, type: 100"},
      {Fault::kWrongCount, Fault::kNone,
       "INTERNAL: Variance aggregator state (num_values = 41) did not match "
       "tracked num_values = 2"},
      {Fault::kNone, Fault::kFails,
       "INTERNAL: Could not extract quantile aggregator state"},
      {Fault::kNone, Fault::kWrongType,
       "INTERNAL: Quantile aggregator state was invalid, type: 100"},
      {Fault::kNone, Fault::kWrongCount,
       "INTERNAL: Quantile aggregator state (num_values = 41) did not match "
       "tracked num_values = 2"},
      {Fault::kNone, Fault::kNone, "OK: "},
  };
  // One generator serves every sketch; sketch contents are not compared in this test.
  std::mt19937_64 gen(9);
  for (const Case& c : cases) {
    StatisticsAggregator aggregator(
        std::make_unique<FaultySketch>(c.sketch, gen),
        std::make_unique<FaultyVariance>(c.variance));
    aggregator.AddValue(10);
    aggregator.AddValue(20);
    EXPECT_EQ(CodeAndMessage(aggregator.ExtractState().status()), c.message);
    // A failed extraction leaves the tracked count as it was.
    EXPECT_EQ(aggregator.num_values(), 2);
  }
}

}  // namespace
}  // namespace orrendel::metricsrecorder
