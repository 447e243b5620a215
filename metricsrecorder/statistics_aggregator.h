// The summary of one summarized metric: count, mean and scaled variance of
// its values (a Variance) and a KLL quantile sketch of them, exported as a
// StatisticsProto. No quantile is computed here; whoever reads the exported
// sketch does.
//
// Calling order: Create, then any sequence of AddValue and MergeStatistics,
// with ExtractState at each export. The owner (a metrics queue) serializes
// every call under its lock; the aggregator has no lock of its own. Its
// sketch draws from its own generator unless the options name one.
//
// Failures: a value the sketch refuses is logged by the sketch and surfaces
// as a count mismatch at the next ExtractState; a failed MergeStatistics
// may leave the sketch merged, so the owner drops the aggregator.
#ifndef METRICSRECORDER_STATISTICS_AGGREGATOR_H_
#define METRICSRECORDER_STATISTICS_AGGREGATOR_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/public/aggregator.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "dist_proc/aggregation/public/variance.h"
#include "metricsrecorder/statistics.pb.h"

namespace orrendel::metricsrecorder {

class StatisticsAggregator {
 public:
  // What the aggregator needs of its sketch and of its variance aggregator.
  using QuantileAggregator = dist_proc::aggregation::WeightedAggregator<
      int64_t, int, dist_proc::aggregation::EmptyResult,
      dist_proc::aggregation::KllQuantileInt64>;
  using VarianceAggregator =
      dist_proc::aggregation::Aggregator<double, double,
                                         dist_proc::aggregation::Variance>;

  // Builds the sketch from `options` and an empty variance aggregator.
  // Fails with the sketch's INVALID_ARGUMENT when the options give no valid
  // sketch, as options read from a merged state can; the owner then makes
  // no entry.
  static absl::StatusOr<StatisticsAggregator> Create(
      const dist_proc::aggregation::KllOptions& options);

  // Over aggregators the caller made; both must be non-null and empty.
  StatisticsAggregator(std::unique_ptr<QuantileAggregator> quantiles,
                       std::unique_ptr<VarianceAggregator> variance);

  StatisticsAggregator(StatisticsAggregator&&) = default;
  StatisticsAggregator& operator=(StatisticsAggregator&&) = default;

  // Adds the value to both aggregators and counts it, whatever the sketch
  // answers.
  void AddValue(int64_t value);

  // Merges a summary made elsewhere: its sketch state (the empty state when
  // absent, which the sketch refuses), then its count, mean and scaled
  // variance, then its count. Fails with the sketch's status, or with the
  // variance aggregator's INTERNAL status when it refuses the count (a
  // negative one, or one the total cannot hold); the sketch then stays
  // merged and the count unchanged.
  absl::Status MergeStatistics(const StatisticsProto& statistics);

  // The summary for export; leaves the counts as they are (the sketch's
  // levels end sorted). INTERNAL when an aggregator cannot write its state,
  // writes one of another type, or disagrees with the tracked count.
  absl::StatusOr<StatisticsProto> ExtractState();

  int64_t num_values() const { return num_values_; }

 private:
  std::unique_ptr<QuantileAggregator> quantiles_;
  std::unique_ptr<VarianceAggregator> variance_;
  int64_t num_values_ = 0;
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_STATISTICS_AGGREGATOR_H_
