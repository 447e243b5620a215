/*
 * Summarizes one metric by feeding each value to a KLL quantile sketch and to a variance
 * aggregator, while keeping its own count, num_values_, beside them. MergeStatistics folds in a
 * summary made elsewhere: first the sketch, then the count, mean and scaled variance rebuilt as a
 * variance state, then the count. ExtractState serializes both aggregators into a StatisticsProto
 * and returns INTERNAL unless each state has the expected type and the tracked count.
 */
#include "metricsrecorder/statistics_aggregator.h"

#include <limits>
#include <utility>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace orrendel::metricsrecorder {

using ::dist_proc::aggregation::AggregatorStateProto;

absl::StatusOr<StatisticsAggregator> StatisticsAggregator::Create(
    const dist_proc::aggregation::KllOptions& options) {
  // Validates the options; an invalid set comes back as the sketch's status, with this source
  // location added.
  absl::StatusOr<std::unique_ptr<dist_proc::aggregation::KllQuantileInt64>>
      quantiles = dist_proc::aggregation::CreateKllQuantile(options);
  if (!quantiles.ok()) {
    return util::MoveStatusAndAddSourceLocation(std::move(quantiles).status());
  }
  return StatisticsAggregator(
      *std::move(quantiles),
      std::make_unique<dist_proc::aggregation::Variance>());
}

StatisticsAggregator::StatisticsAggregator(
    std::unique_ptr<QuantileAggregator> quantiles,
    std::unique_ptr<VarianceAggregator> variance)
    : quantiles_(std::move(quantiles)), variance_(std::move(variance)) {}

void StatisticsAggregator::AddValue(int64_t value) {
  // A refusal is logged by the sketch and shows as a count mismatch at
  // extraction.
  quantiles_->Add(value);
  // The variance aggregator takes doubles, so values beyond 2^53 in magnitude are rounded there,
  // while the sketch keeps them as int64.
  variance_->Add(static_cast<double>(value));
  // The variance aggregator stops counting at the same limit.
  if (num_values_ < std::numeric_limits<int64_t>::max()) ++num_values_;
}

absl::Status StatisticsAggregator::MergeStatistics(
    const StatisticsProto& statistics) {
  // A summary without a sketch passes the default state, which the sketch refuses. Such a summary
  // therefore fails here, before the variance or the count changes.
  absl::Status status = quantiles_->MergeFromProtoWithStatus(
      statistics.has_kll_sketch() ? statistics.kll_sketch()
                                  : AggregatorStateProto::default_instance());
  if (!status.ok()) {
    return util::MoveStatusAndAddSourceLocation(std::move(status));
  }
  // The summary's count, mean and scaled variance become a VARIANCE-typed state carrying the
  // variance_state extension, which is the form the variance aggregator merges from.
  AggregatorStateProto variance_state;
  variance_state.set_type(dist_proc::aggregation::VARIANCE);
  variance_state.set_num_values(statistics.num_values());
  dist_proc::aggregation::VarianceStateProto* variance =
      variance_state.MutableExtension(dist_proc::aggregation::variance_state);
  variance->set_mean(statistics.mean());
  variance->set_scaled_variance(statistics.scaled_variance());
  // A refusal here, for example of a negative count, comes after the sketch merge, and that merge
  // is not undone.
  status = variance_->MergeFromProtoWithStatus(variance_state);
  if (!status.ok()) {
    return util::MoveStatusAndAddSourceLocation(std::move(status));
  }
  // The variance aggregator took the count without passing the int64 range,
  // and it counts what this aggregator counts; the check only keeps the sum
  // defined should the two ever disagree.
  if (statistics.num_values() >
      std::numeric_limits<int64_t>::max() - num_values_) {
    return absl::InternalError(absl::StrCat(
        "Merged num_values = ", statistics.num_values(),
        " does not fit beside tracked num_values = ", num_values_));
  }
  // Example: a tracked 2 plus a merged count of the int64 maximum minus 2 lands exactly on the
  // maximum and is kept.
  num_values_ += statistics.num_values();
  return absl::OkStatus();
}

absl::StatusOr<StatisticsProto> StatisticsAggregator::ExtractState() {
  StatisticsProto result;
  // The tracked count is the reference that both serialized states must match.
  result.set_num_values(num_values_);
  AggregatorStateProto variance_state;
  if (!variance_->SerializeToProto(&variance_state)) {
    return absl::InternalError("Could not extract variance aggregator state");
  }
  // Ensures the extension below is read only from a VARIANCE state.
  if (variance_state.type() != dist_proc::aggregation::VARIANCE) {
    return absl::InternalError(
        absl::StrCat("Variance aggregator state was invalid, type: ",
                     variance_state.type()));
  }
  if (variance_state.num_values() != num_values_) {
    return absl::InternalError(absl::StrCat(
        "Variance aggregator state (num_values = ", variance_state.num_values(),
        ") did not match tracked num_values = ", num_values_));
  }
  const dist_proc::aggregation::VarianceStateProto& variance =
      variance_state.GetExtension(dist_proc::aggregation::variance_state);
  result.set_mean(variance.mean());
  result.set_scaled_variance(variance.scaled_variance());
  // The sketch writes straight into the result, which is returned only if the checks below pass.
  AggregatorStateProto* sketch = result.mutable_kll_sketch();
  if (!quantiles_->SerializeToProto(sketch)) {
    return absl::InternalError("Could not extract quantile aggregator state");
  }
  if (sketch->type() != dist_proc::aggregation::KLL_QUANTILES) {
    return absl::InternalError(absl::StrCat(
        "Quantile aggregator state was invalid, type: ", sketch->type()));
  }
  // A sketch that refused a value ends up below the tracked count. One that merged a state
  // claiming more values than its summary's count ends up above it.
  if (sketch->num_values() != num_values_) {
    return absl::InternalError(absl::StrCat(
        "Quantile aggregator state (num_values = ", sketch->num_values(),
        ") did not match tracked num_values = ", num_values_));
  }
  return result;
}

}  // namespace orrendel::metricsrecorder
