/*
 * Implements the KLL compactor stack and its sampler. Values enter through Add or AddWeighted.
 * They go to level 0 until a sampler exists, then into the sampler, which hands its chosen item
 * back through AddWeighted at its own level when full. After items are appended to levels,
 * CompressIfNeeded compacts until num_stored_ falls below total_capacity_. AddLevel and
 * GrowSampler keep total_capacity_ equal to the capacities of the levels from the sampler's level
 * up. Merge first grows the sampler, then appends another sketch's levels index by index.
 */
#include "dist_proc/aggregation/internal/kll-quantile.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "absl/random/distributions.h"
#include "absl/strings/str_cat.h"

namespace dist_proc::aggregation::internal {
namespace {

// A uniform draw in [0, n), n >= 1.
uint64_t Draw(absl::BitGenRef random, uint64_t n) {
  return absl::Uniform<uint64_t>(random, 0, n);
}

}  // namespace

absl::Status KllSampler::Add(int64_t value) {
  // Reservoir sampling of one item: the new value replaces the held one with probability
  // 1/sampled_weight_, so each value since the last flush is equally likely to be held.
  ++sampled_weight_;
  if (Draw(stack_->random_, static_cast<uint64_t>(sampled_weight_)) == 0) {
    sampled_item_ = value;
  }
  // AddWeighted splits capacity_ into capacity_ % capacity_ = 0 for the sampler and one item
  // appended at log_capacity_.
  if (sampled_weight_ < capacity_) return absl::OkStatus();
  absl::Status status = stack_->AddWeighted(sampled_item_, sampled_weight_);
  sampled_weight_ = 0;
  return status;
}

absl::Status KllSampler::AddWithWeight(int64_t item, int64_t weight) {
  // Each pass either fits the rest below capacity_ or fills the sampler exactly and flushes it.
  // Example, capacity staying 4 and holding 1: weight 10 flushes with 3, flushes with 4, then
  // holds 3.
  while (weight > 0) {
    const int64_t room = capacity_ - sampled_weight_;
    if (weight < room) {
      sampled_weight_ += weight;
      // The item wins with probability weight over the new total, so the held item stays chosen in
      // proportion to weight.
      if (Draw(stack_->random_, static_cast<uint64_t>(sampled_weight_)) <
          static_cast<uint64_t>(weight)) {
        sampled_item_ = item;
      }
      return absl::OkStatus();
    }
    // Filling the room, the item wins with probability room / capacity_ over the full sampler.
    if (Draw(stack_->random_, static_cast<uint64_t>(capacity_)) <
        static_cast<uint64_t>(room)) {
      sampled_item_ = item;
    }
    sampled_weight_ = capacity_;
    absl::Status status = stack_->AddWeighted(sampled_item_, capacity_);
    sampled_weight_ = 0;
    if (!status.ok()) return status;
    weight -= room;
  }
  return absl::OkStatus();
}

// random_ can bind to *owned_generator_ because owned_generator_ is declared first and so is built
// first.
KllCompactorStack::KllCompactorStack(int64_t inv_eps, int32_t k,
                                     std::optional<absl::BitGenRef> generator)
    : inv_eps_(inv_eps),
      k_(k),
      owned_generator_(
          generator.has_value() ? nullptr : std::make_unique<absl::BitGen>()),
      random_(generator.has_value() ? *generator
                                    : absl::BitGenRef(*owned_generator_)) {
  Reset();
}

void KllCompactorStack::Reset() {
  levels_.clear();
  levels_.shrink_to_fit();
  total_capacity_ = 0;
  num_stored_ = 0;
  stored_bytes_ = 0;
  sampler_.reset();
  // For k >= 3 this leaves total_capacity_ equal to k, the depth-0 capacity.
  AddLevel();
}

int64_t KllLevelCapacity(int32_t k, int depth) {
  const double capacity =
      std::ceil(static_cast<double>(k) * std::pow(2.0 / 3.0, depth));
  // Example k 8: depths 0 to 4 give 8, 6, 4, 3 and 2, the last counting as 0.
  const int64_t truncated = static_cast<int32_t>(capacity);
  return truncated < 3 ? 0 : truncated;
}

int64_t KllCompactorStack::Capacity(int i) const {
  // Depth counts down from the top, so adding a level moves every existing level one step deeper.
  return KllLevelCapacity(k_, static_cast<int>(levels_.size()) - 1 - i);
}

void KllCompactorStack::AddLevel() {
  levels_.emplace_back();
  // The new top shifts every counted level one depth deeper, so the sum gains exactly the term of
  // the now deepest counted level.
  const int64_t capacity = Capacity(log_capacity());
  if (capacity >= 3) {
    total_capacity_ += capacity;
  } else {
    // A term of 0 means the lowest counted level holds nothing, so the sampler takes its place.
    GrowSampler();
  }
}

void KllCompactorStack::GrowSampler() {
  const int old_level = log_capacity();
  // From AddLevel this capacity is already 0. From Merge it may not be, and it stops counting once
  // the sampler passes the level.
  const int64_t removed = Capacity(old_level);
  if (sampler_ != nullptr) {
    sampler_->capacity_ *= 2;
    ++sampler_->log_capacity_;
  } else {
    sampler_ = std::make_unique<KllSampler>(this);
  }
  if (old_level + 1 >= static_cast<int>(levels_.size())) AddLevel();
  Compact(old_level);
  total_capacity_ -= removed;
}

void KllCompactorStack::Compact(int i) {
  std::vector<int64_t> items = std::move(levels_[i]);
  levels_[i] = std::vector<int64_t>();
  std::sort(items.begin(), items.end());
  const uint64_t offset = Draw(random_, 2);
  const int64_t n = static_cast<int64_t>(items.size());
  // Indices offset, offset + 2, … below n are kept. For n 5, offset 0 keeps 3 and offset 1 keeps
  // 2.
  const int64_t kept = offset == 0 ? (n + 1) / 2 : n / 2;
  num_stored_ -= n - kept;
  stored_bytes_ -= 8 * (n - kept);
  std::vector<int64_t>& above = levels_[i + 1];
  above.reserve(above.size() + kept);
  for (int64_t j = static_cast<int64_t>(offset); j < n; j += 2) {
    above.push_back(items[j]);
  }
}

absl::Status KllCompactorStack::TooManyLevels() const {
  return absl::OutOfRangeError(absl::StrCat(
      "Exceeded capacity of the KLL aggregator: the resulting sketch would "
      "have ",
      levels_.size(), " compactors but at most ", kMaxKllLevels,
      " are allowed."));
}

absl::Status KllCompactorStack::CompressIfNeeded() {
  const auto level_limit_reached = [this] {
    return levels_.size() > static_cast<size_t>(kMaxKllLevels);
  };
  // The level limit is also checked after each compaction, so an error can leave the stack still
  // at or over capacity.
  while (num_stored_ >= total_capacity_ && !level_limit_reached()) {
    bool compacted = false;
    for (int i = 0; i < static_cast<int>(levels_.size()); ++i) {
      const int64_t size = static_cast<int64_t>(levels_[i].size());
      // A non-empty level of capacity 0 is always compacted.
      if (size == 0 || size < Capacity(i)) continue;
      if (i + 1 == static_cast<int>(levels_.size())) AddLevel();
      Compact(i);
      compacted = true;
      if (num_stored_ < total_capacity_ || level_limit_reached()) break;
    }
    if (compacted) continue;
    // Items below the sampler's level (brought by a merge) count towards
    // num_stored but their levels towards no capacity, so no level need be
    // full: move the lowest items up until the capacities catch them.
    for (int i = 0; i < static_cast<int>(levels_.size()); ++i) {
      if (levels_[i].empty()) continue;
      if (i + 1 == static_cast<int>(levels_.size())) AddLevel();
      Compact(i);
      break;
    }
  }
  if (level_limit_reached()) return TooManyLevels();
  return absl::OkStatus();
}

void KllCompactorStack::Append(int level, int64_t item) {
  levels_[level].push_back(item);
  ++num_stored_;
  stored_bytes_ += 8;
}

absl::Status KllCompactorStack::Add(int64_t value) {
  if (sampler_ != nullptr) return sampler_->Add(value);
  Append(0, value);
  return CompressIfNeeded();
}

absl::Status KllCompactorStack::AddWeighted(int64_t item, int64_t weight) {
  if (weight < 1) return absl::OkStatus();
  int level = 0;
  if (sampler_ != nullptr) {
    // The sampler may grow while it takes its share; the rest is counted in
    // units of the capacity it had when the weight was split.
    const int64_t capacity = sampler_->capacity_;
    level = sampler_->log_capacity_;
    absl::Status status = sampler_->AddWithWeight(item, weight % capacity);
    if (!status.ok()) return status;
    // Example: capacity 4 at level 2, weight 13. The sampler takes 1, and the remaining 3 becomes
    // one item at level 2 and one at level 3 (4 + 8 + 1).
    weight /= capacity;
  }
  if (sampler_ == nullptr || weight > 0) {
    for (;; ++level) {
      while (level >= static_cast<int>(levels_.size())) AddLevel();
      // Each set bit j of weight puts one item at level + j.
      if ((weight & 1) != 0) Append(level, item);
      if (weight < 2) break;
      weight >>= 1;
    }
  }
  return CompressIfNeeded();
}

absl::Status KllCompactorStack::Merge(
    const std::vector<std::vector<int64_t>>& levels, int64_t sampled_item,
    int64_t sampled_weight, int log_capacity, int32_t k, int64_t inv_eps) {
  // log_capacity 0 means the other sketch had no sampler, and its sampled weight is ignored.
  if (log_capacity > 0) {
    while (sampler_ == nullptr || sampler_->log_capacity_ < log_capacity) {
      GrowSampler();
    }
    absl::Status status = sampler_->AddWithWeight(sampled_item, sampled_weight);
    if (!status.ok()) return status;
  }
  if (levels.size() > 1) {
    // k_ and inv_eps_ only ever decrease.
    inv_eps_ = std::min(inv_eps_, inv_eps);
    k_ = std::min(k_, k);
  }
  // Items at index i must weigh 2^i in both sketches. Appended levels stay unsorted until
  // compaction or SortLevels.
  for (size_t i = 0; i < levels.size(); ++i) {
    while (i >= levels_.size()) AddLevel();
    std::vector<int64_t>& level = levels_[i];
    level.insert(level.end(), levels[i].begin(), levels[i].end());
    num_stored_ += static_cast<int64_t>(levels[i].size());
    stored_bytes_ += 8 * static_cast<int64_t>(levels[i].size());
  }
  return CompressIfNeeded();
}

void KllCompactorStack::SortLevels() {
  for (std::vector<int64_t>& level : levels_) {
    std::sort(level.begin(), level.end());
  }
}

int64_t KllCompactorStack::MemoryUsage() const {
  int64_t bytes = sizeof(*this) + static_cast<int64_t>(levels_.capacity()) *
                                      sizeof(std::vector<int64_t>);
  for (const std::vector<int64_t>& level : levels_) {
    bytes += static_cast<int64_t>(level.capacity()) * sizeof(int64_t);
  }
  bytes += stored_bytes_;
  if (sampler_ != nullptr) bytes += sizeof(KllSampler);
  if (owned_generator_ != nullptr) bytes += sizeof(absl::BitGen);
  return bytes;
}

}  // namespace dist_proc::aggregation::internal
