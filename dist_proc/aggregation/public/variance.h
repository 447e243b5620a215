// Count, mean and sample variance of doubles, kept as Welford's running
// mean and sum of squared deviations (M2, "scaled variance"). Two summaries
// merge by the pairwise update of count, mean and M2.
//
// State: AggregatorStateProto of type VARIANCE with num_values = count and
// the variance_state extension (mean, scaled_variance).
//
// The count never wraps: an addition or merge whose count would pass the
// int64 range is refused (false) and changes nothing. A refused state or
// merge is logged at ERROR with its reason.
//
// Not thread-safe; one thread at a time.
#ifndef DIST_PROC_AGGREGATION_PUBLIC_VARIANCE_H_
#define DIST_PROC_AGGREGATION_PUBLIC_VARIANCE_H_

#include <cstdint>
#include <memory>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"

namespace dist_proc::aggregation {

class Variance final : public Aggregator<double, double, Variance> {
 public:
  Variance() = default;

  void Reset() override;
  // Accepts only encoding_version 1, type VARIANCE, a non-negative
  // num_values that the count can take, and the variance_state extension.
  bool MergeFromProto(const AggregatorStateProto& state) override;
  bool SerializeToProto(AggregatorStateProto* state) override;
  int64_t MemoryUsage() override { return sizeof(*this); }

  bool Add(const double& value) override;
  bool MergeFromAggregator(const Variance& other) override;
  AggregatorStatsProto GetStats() override;
  std::unique_ptr<AggregatorResultIterator<double>> GetResultIterator()
      override;
  // The sample variance: M2 / (count - 1), 0 below two values.
  const double& Result() override;

  int64_t count() const { return count_; }
  double mean() const { return mean_; }
  double scaled_variance() const { return scaled_variance_; }

 private:
  // False (and nothing changes) when the count would leave the int64 range.
  bool Merge(int64_t count, double mean, double scaled_variance);

  int64_t count_ = 0;
  double mean_ = 0;
  double scaled_variance_ = 0;
  double result_ = 0;
};

}  // namespace dist_proc::aggregation

#endif  // DIST_PROC_AGGREGATION_PUBLIC_VARIANCE_H_
