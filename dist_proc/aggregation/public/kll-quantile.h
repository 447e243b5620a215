// A KLL quantile sketch over int64 values: a stack of compactors in which an
// item at level h stands for 2^h values, behind a sampler once the lowest
// levels would become too small. Memory stays near 3k items whatever the
// number of values. Values are added singly or with a weight, sketches and
// serialized states merge, and the state serializes into an
// AggregatorStateProto (type KLL_QUANTILES, extension kll_quantiles_state).
// The sketch answers no quantiles itself: whoever reads the state does.
//
// Randomness: every draw comes from the options' generator (or one the
// sketch owns); two sketches given equally seeded generators and the same
// inputs end in the same state.
//
// Failures: the Status forms return INVALID_ARGUMENT for a bad state or
// options and OUT_OF_RANGE when the value count would pass the int64 range
// or the sketch would need more than 62 levels; the bool forms log the
// status at ERROR and return false. A sketch that once needed more than 62
// levels keeps its items but refuses every later addition and merge with
// OUT_OF_RANGE, so none of its counts can overflow. A failed operation
// leaves min, max and num_values as they were. A state is read only as far
// as a sketch could hold it and this one could use it (KllMergeItemLimit
// in kll-quantile-state.h): a state that would expand further is refused
// before its items are stored. Past 2^20 items that refuses some states a
// sketch writes: those merged into a sketch of smaller k than their writer
// was made with, when they hold more than this one lets their k expand to.
//
// Not thread-safe; one thread at a time.
#ifndef DIST_PROC_AGGREGATION_PUBLIC_KLL_QUANTILE_H_
#define DIST_PROC_AGGREGATION_PUBLIC_KLL_QUANTILE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "absl/random/bit_gen_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/internal/kll-quantile.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"
#include "dist_proc/aggregation/public/default-ops.h"

namespace dist_proc::aggregation {

// The result type of an aggregator that computes no result.
struct EmptyResult {};

// Sketch options. The defaults are the ones summarized metrics use (k
// derived from inv_eps 1000 and inv_delta 100000: 4096; packed encoding).
struct KllOptions {
  // Inverse of the target rank error.
  int64_t inv_eps = 1000;
  // Inverse of the failure probability.
  int64_t inv_delta = 100000;
  // Compactor size; 0 derives it from inv_eps (and inv_delta).
  int32_t k = 0;
  // Derive k from inv_eps alone.
  bool k_from_inv_eps_only = false;
  // Caller-owned generator; it must outlive the sketch. Absent: the sketch
  // owns a nondeterministically seeded one.
  std::optional<absl::BitGenRef> generator;
  // Compactor encoding written by SerializeToProto: 0 non-packable values,
  // 1 packed, 2 delta-encoded, 3 run-length preferring.
  int32_t encoding = 1;
};

template <typename T, typename Ops>
class KLLQuantile;

template <>
class KLLQuantile<int64_t, DefaultOps<int64_t>> final
    : public WeightedAggregator<int64_t, int, EmptyResult,
                                KLLQuantile<int64_t, DefaultOps<int64_t>>> {
 public:
  // Use CreateKllQuantile.
  KLLQuantile(int64_t inv_eps, int32_t k, int32_t encoding,
              std::optional<absl::BitGenRef> generator);
  KLLQuantile(const KLLQuantile&) = delete;
  KLLQuantile& operator=(const KLLQuantile&) = delete;

  // Drops every value; k, inv_eps, encoding and the generator stay.
  void Reset() override;
  bool MergeFromProto(const AggregatorStateProto& state) override;
  absl::Status MergeFromProtoWithStatus(
      const AggregatorStateProto& state) override;
  // Writing sorts the levels in place.
  bool SerializeToProto(AggregatorStateProto* state) override;
  absl::Status SerializeToProtoWithStatus(AggregatorStateProto* state) override;
  int64_t MemoryUsage() override;

  bool Add(const int64_t& value) override;
  absl::Status AddWithStatus(int64_t value);
  bool MergeFromAggregator(const KLLQuantile& other) override;
  absl::Status MergeFromAggregatorWithStatus(const KLLQuantile& other) override;
  // No field set.
  AggregatorStatsProto GetStats() override;
  std::unique_ptr<AggregatorResultIterator<int64_t>> GetResultIterator()
      override;
  const EmptyResult& Result() override;
  // A weight below 1 adds nothing and succeeds.
  bool AddWithWeight(const int64_t& value, const int& weight) override;
  absl::Status AddWithWeightWithStatus(int64_t value, int weight);

  int64_t num_values() const { return num_values_; }
  // Meaningful only while num_values() > 0.
  int64_t min() const { return min_; }
  int64_t max() const { return max_; }
  int32_t value_type() const { return value_type_; }
  int32_t encoding() const { return encoding_; }
  const internal::KllCompactorStack& compactors() const { return stack_; }

 private:
  // OUT_OF_RANGE when `more` values cannot be counted, or when the sketch
  // has run out of levels before.
  absl::Status CheckRoom(int64_t more) const;
  absl::Status Exhausted() const;
  // Records a successful addition of `count` values spanning [low, high];
  // marks the sketch exhausted when `status` reports too many levels.
  absl::Status Finish(absl::Status status, int64_t count, int64_t low,
                      int64_t high);

  DefaultOps<int64_t> ops_;
  int64_t min_ = 0;
  int64_t max_ = 0;
  int64_t num_values_ = 0;
  int32_t value_type_;
  int32_t encoding_;
  internal::KllCompactorStack stack_;
  bool exhausted_ = false;
};

using KllQuantileInt64 = KLLQuantile<int64_t, DefaultOps<int64_t>>;

// Derives k from the options and builds an empty sketch, or reports
// INVALID_ARGUMENT for options that give no k in [3, 536870908] or, with an
// explicit k, an inv_eps below 1 (which no state reader accepts).
absl::StatusOr<std::unique_ptr<KllQuantileInt64>> CreateKllQuantile(
    const KllOptions& options);

// The options a state was written with: its k and inv_eps, inv_delta
// 100000, no generator, and the encoding of its first compactor. Fails with
// INVALID_ARGUMENT for a state of another type or without the extension.
// The options are not checked: creating a sketch from them can still fail.
absl::StatusOr<KllOptions> KllStateFromProto(const AggregatorStateProto& state);

// What MergeFromProtoWithStatus of a new sketch made with `options` would
// say of `state` before merging it: its value type, the state's checks and
// the items it may expand to in a sketch of that k; the items read are not
// kept. INVALID_ARGUMENT for options no sketch can be made with, else the
// state's failure or OK.
absl::Status CheckKllStateFor(const AggregatorStateProto& state,
                              const KllOptions& options);

}  // namespace dist_proc::aggregation

#endif  // DIST_PROC_AGGREGATION_PUBLIC_KLL_QUANTILE_H_
