/*
 * Keeps a running count, mean and sum of squared deviations from the mean for double values. Add
 * updates them one value at a time, and both MergeFromProto and MergeFromAggregator pass another
 * summary's three numbers to Merge. SerializeToProto and GetStats read them out, and Result turns
 * them into the sample variance.
 */
#include "dist_proc/aggregation/public/variance.h"

#include <limits>

#include "base/log/log.h"
#include "dist_proc/aggregation/proto/variance.pb.h"

namespace dist_proc::aggregation {

void Variance::Reset() {
  count_ = 0;
  mean_ = 0;
  scaled_variance_ = 0;
}

bool Variance::Add(const double& value) {
  // At the int64 maximum the value is refused and the state stays unchanged, so the count never
  // wraps.
  if (count_ == std::numeric_limits<int64_t>::max()) return false;
  ++count_;
  const double n = static_cast<double>(count_);
  const double delta = value - mean_;
  mean_ = delta / n + mean_;
  // Uses the old delta with the new mean. Adding 2 then 4 gives mean 2 and sum 0, then delta 2,
  // mean 3 and sum (4-3)*2 = 2.
  scaled_variance_ = (value - mean_) * delta + scaled_variance_;
  return true;
}

bool Variance::Merge(int64_t count, double mean, double scaled_variance) {
  // Checked before the addition below, so the sum itself cannot overflow.
  if (count > std::numeric_limits<int64_t>::max() - count_) {
    LOG(ERROR) << "Variance: refusing to merge " << count << " values into "
               << count_ << "; the count would leave the int64 range";
    return false;
  }
  const int64_t total = count_ + count;
  // Both sides are empty, so the divisions by n below are skipped.
  if (total == 0) return true;
  const double n_a = static_cast<double>(count_);
  const double n_b = static_cast<double>(count);
  const double n = static_cast<double>(total);
  const double delta = mean - mean_;
  mean_ = (mean_ * n_a + mean * n_b) / n;
  // The gap between the means adds delta²·n_a·n_b/n. Merging {2,4} (mean 3, sum 2) with {6} gives
  // delta 3, 9*2*1/3 = 6 and sum 8.
  scaled_variance_ =
      delta * delta * n_a * n_b / n + scaled_variance + scaled_variance_;
  count_ = total;
  return true;
}

bool Variance::MergeFromProto(const AggregatorStateProto& state) {
  if (state.encoding_version() != 1 || state.type() != VARIANCE ||
      state.num_values() < 0 || !state.HasExtension(variance_state)) {
    LOG(ERROR) << "Variance: refusing a state with encoding_version "
               << state.encoding_version() << ", type " << state.type()
               << ", num_values " << state.num_values()
               << (state.HasExtension(variance_state)
                       ? ""
                       : " and no variance_state extension");
    return false;
  }
  const VarianceStateProto& variance = state.GetExtension(variance_state);
  return Merge(state.num_values(), variance.mean(), variance.scaled_variance());
}

bool Variance::MergeFromAggregator(const Variance& other) {
  return Merge(other.count_, other.mean_, other.scaled_variance_);
}

bool Variance::SerializeToProto(AggregatorStateProto* state) {
  if (state == nullptr) return false;
  // Clearing first stops fields from an earlier state surviving in the output.
  state->Clear();
  state->set_type(VARIANCE);
  state->set_num_values(count_);
  VarianceStateProto* variance = state->MutableExtension(variance_state);
  variance->set_mean(mean_);
  variance->set_scaled_variance(scaled_variance_);
  return true;
}

AggregatorStatsProto Variance::GetStats() {
  AggregatorStatsProto stats;
  stats.set_num_values(count_);
  VarianceStatsProto* variance = stats.MutableExtension(variance_stats);
  variance->set_mean(mean_);
  variance->set_variance(Result());
  return stats;
}

std::unique_ptr<AggregatorResultIterator<double>>
Variance::GetResultIterator() {
  return std::make_unique<internal::EmptyResultIterator<double, int>>();
}

const double& Variance::Result() {
  // Divides by count minus one, so {2,4,6} gives 8/2 = 4. The value is stored in result_ so that
  // the returned reference stays valid.
  result_ =
      count_ < 2 ? 0.0 : scaled_variance_ / static_cast<double>(count_ - 1);
  return result_;
}

}  // namespace dist_proc::aggregation
