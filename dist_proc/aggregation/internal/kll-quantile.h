// The storage of a KLL quantile sketch: a stack of compactors (levels of
// int64 items, an item at level h standing for 2^h values) and a sampler
// that takes the place of the lowest levels once they would hold fewer than
// three items.
//
// Level capacities shrink by 2/3 per level down from the top (capacity k);
// a capacity below 3 counts as 0. When the items held reach the total
// capacity, the lowest level at or over its capacity is compacted: sorted,
// and every second item (random offset 0 or 1) moves up one level.
//
// Every random draw goes through the stack's generator, so a seeded
// generator makes the whole sketch deterministic.
//
// Counts: items held are counted in 64 bits; the sampler's capacity never
// passes 2^62. The stack never holds more than 63 levels: an operation that
// would need more stops and reports OUT_OF_RANGE.
//
// Not thread-safe; the sketch that owns the stack is used by one thread at a
// time.
#ifndef DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_H_
#define DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "absl/random/random.h"
#include "absl/status/status.h"

namespace dist_proc::aggregation::internal {

// The most levels a valid sketch holds.
inline constexpr int kMaxKllLevels = 62;
inline constexpr int32_t kMinK = 3;
inline constexpr int32_t kMaxK = 536870908;

// The capacity of a level `depth` levels below the top of a stack with
// compactor size k: ceil(k * (2/3)^depth), or 0 when that is below 3.
int64_t KllLevelCapacity(int32_t k, int depth);

class KllCompactorStack;

// Stands for the weight below its level: `sampled_weight` values seen since
// the last flush, represented by one of them chosen with probability
// proportional to weight. Full (weight reaching `capacity`), it places the
// chosen item at level `log_capacity`.
class KllSampler {
 public:
  explicit KllSampler(KllCompactorStack* stack) : stack_(stack) {}

  int64_t sampled_item() const { return sampled_item_; }
  int64_t sampled_weight() const { return sampled_weight_; }
  int64_t capacity() const { return capacity_; }
  int log_capacity() const { return log_capacity_; }

  // One value of weight 1.
  absl::Status Add(int64_t value);
  // `weight` values of `item` (nothing for a weight below 1).
  absl::Status AddWithWeight(int64_t item, int64_t weight);

 private:
  friend class KllCompactorStack;

  int64_t sampled_item_ = 0;
  int64_t sampled_weight_ = 0;
  int64_t capacity_ = 2;
  int log_capacity_ = 1;
  KllCompactorStack* stack_;  // Not owned; owns this sampler.
};

class KllCompactorStack {
 public:
  // Starts with one empty level. Without `generator` the stack owns a
  // nondeterministically seeded one; a given generator must outlive the
  // stack and must not be used elsewhere at the same time.
  KllCompactorStack(int64_t inv_eps, int32_t k,
                    std::optional<absl::BitGenRef> generator);
  KllCompactorStack(const KllCompactorStack&) = delete;
  KllCompactorStack& operator=(const KllCompactorStack&) = delete;

  // Drops every item, level and the sampler; one empty level remains.
  void Reset();

  // Adds one value (through the sampler when there is one).
  absl::Status Add(int64_t value);
  // Adds `weight` copies of `item`; nothing for a weight below 1.
  absl::Status AddWeighted(int64_t item, int64_t weight);

  // Merges another sketch's storage: the sampler's weight, k and inv_eps
  // when `levels` has more than one level (`lower_k`), then every level.
  absl::Status Merge(const std::vector<std::vector<int64_t>>& levels,
                     int64_t sampled_item, int64_t sampled_weight,
                     int log_capacity, int32_t k, int64_t inv_eps);

  // Sorts every level ascending (the serialized form is sorted).
  void SortLevels();

  // The capacity of level `i` with the current number of levels.
  int64_t Capacity(int i) const;

  const std::vector<std::vector<int64_t>>& levels() const { return levels_; }
  int64_t inv_eps() const { return inv_eps_; }
  int32_t k() const { return k_; }
  int64_t total_capacity() const { return total_capacity_; }
  int64_t num_stored() const { return num_stored_; }
  int64_t stored_bytes() const { return stored_bytes_; }
  // Null until the sampler is first needed.
  const KllSampler* sampler() const { return sampler_.get(); }
  int64_t MemoryUsage() const;

 private:
  friend class KllSampler;

  void AddLevel();
  void GrowSampler();
  // Sorts level `i` and moves every second item to level i + 1, which must
  // exist; level `i` ends empty with its storage released.
  void Compact(int i);
  // Compacts until the items held fall below the total capacity.
  absl::Status CompressIfNeeded();
  absl::Status TooManyLevels() const;
  void Append(int level, int64_t item);
  int log_capacity() const {
    return sampler_ == nullptr ? 0 : sampler_->log_capacity_;
  }

  std::vector<std::vector<int64_t>> levels_;
  int64_t inv_eps_;
  int32_t k_;
  int64_t total_capacity_ = 0;
  int64_t num_stored_ = 0;
  int64_t stored_bytes_ = 0;
  std::unique_ptr<absl::BitGen> owned_generator_;
  absl::BitGenRef random_;
  std::unique_ptr<KllSampler> sampler_;
};

}  // namespace dist_proc::aggregation::internal

#endif  // DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_H_
