// The KLL sketch's public class: options, counts, min and max, and the
// aggregator operations, over the compactor stack of kll-quantile.h and the
// state format of kll-quantile-state.h.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/internal/kll-quantile.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace dist_proc::aggregation {
namespace {

using internal::kMaxK;
using internal::kMinK;

// The cap on num_values_; CheckRoom refuses any addition or merge that would carry the count past
// it.
constexpr int64_t kMaxNumValues = std::numeric_limits<int64_t>::max();

// Picks the compactor size k by one of three routes. A positive options.k is used as given after
// range checks. Otherwise inv_eps must lie in [1, 200000000], and k comes either from inv_eps
// alone or from inv_eps and inv_delta. In the last route, inv_eps 100 and inv_delta 100000 give
// log2(100000) ≈ 16.61, its root ≈ 4.08, times 100 ≈ 407.6, log2 ≈ 8.67, rounded to 9, so k = 512,
// which must still lie in [kMinK, kMaxK].
absl::StatusOr<int32_t> DeriveK(const KllOptions& options) {
  if (options.k < 0) return absl::InvalidArgumentError("k must be >= 0");
  if (options.k > 0) {
    if (options.k < kMinK || options.k > kMaxK) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Provided k:", options.k, " but k needs to be >= ", kMinK,
          " and <= ", kMaxK, "."));
    }
    // The stack keeps inv_eps and writes it into every state, and a state
    // whose inv_eps is below 1 is refused by every reader, this one's own
    // included.
    if (options.inv_eps < 1) {
      return absl::InvalidArgumentError(
          absl::StrCat("Provided inv_eps:", options.inv_eps,
                       " but inv_eps needs to be >= ", 1, "."));
    }
    return options.k;
  }
  constexpr int64_t kMaxInvEps = 200000000;
  if (options.inv_eps < 1 || options.inv_eps > kMaxInvEps) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_eps:", options.inv_eps, " but inv_eps needs to be >= ", 1,
        " and <= ", kMaxInvEps, "."));
  }
  const double inv_eps = static_cast<double>(options.inv_eps);
  if (options.k_from_inv_eps_only) {
    // Rounded to the nearest integer, not to a power of two as in the inv_delta route below.
    const int64_t k = static_cast<int32_t>(
        std::round(std::pow(inv_eps, 1.02406713) * 2.50181113));
    if (k < kMinK || k > kMaxK) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Provided inv_eps (=", options.inv_eps,
          ") resulted in either too small or too large compactor size "
          "(expected at least ",
          kMinK, "and at most ", kMaxK, " but obtained ", k,
          "). Please increase or decrease the size of inv_eps."));
    }
    return static_cast<int32_t>(k);
  }
  constexpr int64_t kMaxInvDelta = 2000000000;
  if (options.inv_delta < 2 || options.inv_delta > kMaxInvDelta) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_delta:", options.inv_delta,
        " but inv_delta needs to be >= ", 2, " and <= ", kMaxInvDelta, "."));
  }
  const double exponent = std::round(std::log2(
      std::sqrt(std::log2(static_cast<double>(options.inv_delta))) * inv_eps));
  const int64_t k = int64_t{1} << static_cast<int>(exponent);
  if (k < kMinK || k > kMaxK) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Provided inv_eps (=", options.inv_eps,
        ") and inv_delta (=", options.inv_delta,
        ") resulted in too small or too large compactor size (expected at "
        "least ",
        kMinK, " and at most ", kMaxK, " but obtained ", k,
        "). Please increase or decrease the size of inv_eps and/or "
        "inv_delta."));
  }
  return static_cast<int32_t>(k);
}

absl::Status ValueTypeMismatch(int32_t own, int32_t state) {
  return absl::InvalidArgumentError(absl::StrCat(
      "ValueOps in this and the serialized aggregator must be compatible. "
      "Instead, this aggregator has value type ",
      internal::ValueTypeName(own),
      ", while the serialized aggregator has value type ",
      internal::ValueTypeName(state)));
}

absl::Status CountOverflow() {
  return absl::OutOfRangeError(absl::StrCat(
      "Trying to add an item to a KLL instance whose number of added items "
      "already reached its maximum value: ",
      kMaxNumValues));
}

}  // namespace

// Only k is derived here; inv_eps, encoding and generator reach the constructor as given.
absl::StatusOr<std::unique_ptr<KllQuantileInt64>> CreateKllQuantile(
    const KllOptions& options) {
  absl::StatusOr<int32_t> k = DeriveK(options);
  if (!k.ok()) return k.status();
  return std::make_unique<KllQuantileInt64>(
      options.inv_eps, *k, options.encoding, options.generator);
}

// Validates a state against options without building a sketch. k is derived from the options as
// the merge target, and the value type must be the int64 one. The state then goes through the same
// parse MergeFromProtoWithStatus runs, and the parsed result is dropped.
absl::Status CheckKllStateFor(const AggregatorStateProto& state,
                              const KllOptions& options) {
  absl::StatusOr<int32_t> k = DeriveK(options);
  if (!k.ok()) return k.status();
  const int32_t value_type = DefaultOps<int64_t>().TypeId();
  if (state.value_type() != value_type) {
    return ValueTypeMismatch(value_type, state.value_type());
  }
  internal::KllParsedState parsed;
  return util::MoveStatusAndAddSourceLocation(
      internal::ParseKllQuantilesState(state, *k, &parsed));
}

// Only the stack holds inv_eps and k; the sketch itself keeps the value type and the encoding it
// will write.
KllQuantileInt64::KLLQuantile(int64_t inv_eps, int32_t k, int32_t encoding,
                              std::optional<absl::BitGenRef> generator)
    : value_type_(ops_.TypeId()),
      encoding_(encoding),
      stack_(inv_eps, k, generator) {}

// Clearing exhausted_ makes a sketch that ran out of levels usable again. min_ and max_ keep stale
// values, which Finish overwrites on the next addition because num_values_ is then 0.
void KllQuantileInt64::Reset() {
  num_values_ = 0;
  stack_.Reset();
  value_type_ = ops_.TypeId();
  exhausted_ = false;
}

absl::Status KllQuantileInt64::Exhausted() const {
  return absl::OutOfRangeError(absl::StrCat(
      "Exceeded capacity of the KLL aggregator: the resulting sketch would "
      "have ",
      stack_.levels().size(), " compactors but at most ",
      internal::kMaxKllLevels, " are allowed."));
}

// Runs before the stack is touched, so a refused addition leaves the sketch unchanged. The
// overflow test subtracts instead of adding, so it cannot overflow itself: with num_values_ at the
// maximum minus 1, more = 2 gives 2 > 1 and is refused.
absl::Status KllQuantileInt64::CheckRoom(int64_t more) const {
  if (exhausted_) return Exhausted();
  if (more > kMaxNumValues - num_values_) return CountOverflow();
  return absl::OkStatus();
}

// Commits a stack operation's outcome. With no earlier values, min_ and max_ hold nothing
// meaningful, so the first success replaces them rather than widening them.
absl::Status KllQuantileInt64::Finish(absl::Status status, int64_t count,
                                      int64_t low, int64_t high) {
  if (!status.ok()) {
    // The stack fails only when it ran out of levels; it keeps the items,
    // and no later addition may grow it further.
    exhausted_ = true;
    return status;
  }
  if (num_values_ == 0) {
    min_ = low;
    max_ = high;
  } else {
    min_ = std::min(min_, low);
    max_ = std::max(max_, high);
  }
  num_values_ += count;
  return absl::OkStatus();
}

absl::Status KllQuantileInt64::AddWithStatus(int64_t value) {
  if (absl::Status status = CheckRoom(1); !status.ok()) return status;
  return Finish(stack_.Add(value), 1, value, value);
}

// The bool forms run the status forms and log any error instead of returning it.
bool KllQuantileInt64::Add(const int64_t& value) {
  absl::Status status = AddWithStatus(value);
  if (status.ok()) return true;
  LOG(ERROR) << util::StatusToString(status);
  return false;
}

absl::Status KllQuantileInt64::AddWithWeightWithStatus(int64_t value,
                                                       int weight) {
  // A weight below 1 adds nothing and counts as success, even before the room check.
  if (weight < 1) return absl::OkStatus();
  if (absl::Status status = CheckRoom(weight); !status.ok()) return status;
  return Finish(stack_.AddWeighted(value, weight), weight, value, value);
}

bool KllQuantileInt64::AddWithWeight(const int64_t& value, const int& weight) {
  absl::Status status = AddWithWeightWithStatus(value, weight);
  if (status.ok()) return true;
  LOG(ERROR) << util::StatusToString(status);
  return false;
}

// The room check comes first, so a merge that would overflow the count changes nothing. The
// encoding is raised to the larger of the two even when other is empty.
absl::Status KllQuantileInt64::MergeFromAggregatorWithStatus(
    const KLLQuantile& other) {
  if (absl::Status status = CheckRoom(other.num_values_); !status.ok()) {
    return status;
  }
  encoding_ = std::max(encoding_, other.encoding_);
  if (other.num_values_ == 0) return absl::OkStatus();
  const internal::KllSampler* sampler = other.stack_.sampler();
  // The other sketch's sampler is passed on only when it holds weight; otherwise item, weight and
  // log capacity all go as 0.
  const bool has_weight = sampler != nullptr && sampler->sampled_weight() != 0;
  const int64_t sampled_item = has_weight ? sampler->sampled_item() : 0;
  const int64_t sampled_weight = has_weight ? sampler->sampled_weight() : 0;
  const int log_capacity = has_weight ? sampler->log_capacity() : 0;
  // Merging a sketch into itself reads levels that the merge extends.
  std::vector<std::vector<int64_t>> own_copy;
  if (&other == this) own_copy = stack_.levels();
  const std::vector<std::vector<int64_t>>& levels =
      &other == this ? own_copy : other.stack_.levels();
  // Read before the merge, so merging a sketch into itself adds its own original count and doubles
  // num_values_.
  const int64_t count = other.num_values_;
  const int64_t low = other.min_;
  const int64_t high = other.max_;
  return Finish(stack_.Merge(levels, sampled_item, sampled_weight, log_capacity,
                             other.stack_.k(), other.stack_.inv_eps()),
                count, low, high);
}

bool KllQuantileInt64::MergeFromAggregator(const KLLQuantile& other) {
  absl::Status status = MergeFromAggregatorWithStatus(other);
  if (status.ok()) return true;
  LOG(ERROR) << "Error merging from aggregator: "
             << util::StatusToString(status);
  return false;
}

// Checks run in this order: value type, a full parse with this sketch's k as the merge target,
// room for the parsed count, then the encoding read from the state. Nothing is changed until all
// of them pass.
absl::Status KllQuantileInt64::MergeFromProtoWithStatus(
    const AggregatorStateProto& state) {
  if (value_type_ != state.value_type()) {
    return ValueTypeMismatch(value_type_, state.value_type());
  }
  internal::KllParsedState parsed;
  if (absl::Status status =
          internal::ParseKllQuantilesState(state, stack_.k(), &parsed);
      !status.ok()) {
    return util::MoveStatusAndAddSourceLocation(std::move(status));
  }
  if (absl::Status status = CheckRoom(parsed.num_values); !status.ok()) {
    return status;
  }
  absl::StatusOr<KllOptions> options = KllStateFromProto(state);
  if (!options.ok()) {
    return util::MoveStatusAndAddSourceLocation(std::move(options).status());
  }
  encoding_ = std::max(encoding_, options->encoding);
  // An empty state still raises the encoding, as the aggregator merge does.
  if (parsed.num_values == 0) return absl::OkStatus();
  return Finish(
      stack_.Merge(parsed.levels, parsed.sampled_item, parsed.sampled_weight,
                   parsed.log_capacity, parsed.k, parsed.inv_eps),
      parsed.num_values, parsed.min, parsed.max);
}

bool KllQuantileInt64::MergeFromProto(const AggregatorStateProto& state) {
  absl::Status status = MergeFromProtoWithStatus(state);
  if (status.ok()) return true;
  LOG(ERROR) << "Error merging from proto: " << util::StatusToString(status);
  return false;
}

// Writing sorts the stack's levels in place, which is why serializing needs a non-const sketch.
absl::Status KllQuantileInt64::SerializeToProtoWithStatus(
    AggregatorStateProto* state) {
  if (state == nullptr) {
    return absl::InvalidArgumentError("aggregator_state is nullptr");
  }
  internal::WriteKllQuantilesState(
      {num_values_, value_type_, encoding_, min_, max_, &stack_}, state);
  return absl::OkStatus();
}

bool KllQuantileInt64::SerializeToProto(AggregatorStateProto* state) {
  absl::Status status = SerializeToProtoWithStatus(state);
  if (status.ok()) return true;
  LOG(ERROR) << "Error serializing to proto: " << util::StatusToString(status);
  return false;
}

// sizeof(*this) already counts the stack object itself, so its size is subtracted before the
// stack's own report is added.
int64_t KllQuantileInt64::MemoryUsage() {
  return static_cast<int64_t>(sizeof(*this) -
                              sizeof(internal::KllCompactorStack)) +
         stack_.MemoryUsage();
}

// Stats, the iterator and the result below are all empty objects.
AggregatorStatsProto KllQuantileInt64::GetStats() {
  return AggregatorStatsProto();
}

std::unique_ptr<AggregatorResultIterator<int64_t>>
KllQuantileInt64::GetResultIterator() {
  return std::make_unique<internal::EmptyResultIterator<int64_t, int>>();
}

// One EmptyResult is created on the first call and shared by every later call; it is never freed.
const EmptyResult& KllQuantileInt64::Result() {
  static const EmptyResult* const result = new EmptyResult();
  return *result;
}

}  // namespace dist_proc::aggregation
