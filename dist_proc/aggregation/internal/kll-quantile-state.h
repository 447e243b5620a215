// Writing and reading the state of a KLL quantile sketch: the
// kll_quantiles_state extension of AggregatorStateProto, and the byte
// encodings of a level (varints, varint differences, and a delta run-length
// code).
//
// Values are the varint of their 64-bit two's-complement pattern; value and
// difference arithmetic wraps modulo 2^64.
//
// Reading is for bytes from outside the process: every malformed state
// fails with INVALID_ARGUMENT and a message naming what is wrong, and no
// decoder allocates more items than the state's num_values allows (an
// honest state's every item stands for at least one value), nor more than
// an int32 counts, nor more than its encoded size supports (see
// KllItemLimit), nor more than a sketch could hold and the sketch it is
// merged into could use (see KllMergeItemLimit), whatever its run lengths
// claim. Each limit is checked before the items it covers are stored.
//
// Stateless; safe from any thread.
#ifndef DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_STATE_H_
#define DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_STATE_H_

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "dist_proc/aggregation/internal/kll-quantile.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"

namespace dist_proc::aggregation::internal {

// Compactor encodings a sketch can be asked to write.
inline constexpr int kEncodingNonPackable = 0;
inline constexpr int kEncodingPacked = 1;
inline constexpr int kEncodingDiff = 2;
inline constexpr int kEncodingRunLengthPreferred = 3;

// What ParseKllQuantilesState reads. With num_values 0 nothing else is read.
struct KllParsedState {
  int64_t num_values = 0;
  int64_t inv_eps = 0;
  int32_t k = 0;
  int64_t min = 0;
  int64_t max = 0;
  std::vector<std::vector<int64_t>> levels;
  int64_t sampled_item = 0;
  int64_t sampled_weight = 0;
  int log_capacity = 0;
};

// Checks and decodes a KLL state for a sketch whose compactor size is
// `target_k` (see KllMergeItemLimit). On failure `*out` may hold partial
// results and must not be used.
absl::Status ParseKllQuantilesState(const AggregatorStateProto& state,
                                    int32_t target_k, KllParsedState* out);
// The same for a sketch of the state's own k.
absl::Status ParseKllQuantilesState(const AggregatorStateProto& state,
                                    KllParsedState* out);

// What the writer needs of a sketch. The stack's levels are sorted in place.
struct KllSketchContents {
  int64_t num_values;
  int32_t value_type;
  int encoding;
  int64_t min;
  int64_t max;
  KllCompactorStack* stack;
};

// Replaces `*state` with the sketch's state, one that ParseKllQuantilesState
// accepts: no run longer than the reader's limit for k, and no more items
// than KllItemLimit allows for its size.
void WriteKllQuantilesState(const KllSketchContents& sketch,
                            AggregatorStateProto* state);

// "UNKNOWN", "DefaultOpsType::INT64", "CustomValueType::<name>" or
// "<unnamed custom value type <id>>".
std::string ValueTypeName(int32_t id);
// Sets value_type to `id`, or clears it for 0.
void SetValueType(int32_t id, AggregatorStateProto* state);

// Level encodings; `sorted` ascending.
std::string EncodePacked(const std::vector<int64_t>& sorted);
std::string EncodeDiff(const std::vector<int64_t>& sorted);
std::string EncodeDeltaRunLength(const std::vector<int64_t>& sorted);
// Whether the run-length-preferring encoding writes the run-length code for
// this level: at least two items, a range below 2^62, more adjacent equal
// pairs than half the items, and every run within the reader's limit for k.
bool ChoosesDeltaRunLength(const std::vector<int64_t>& sorted, int32_t k);

// A state's run lengths can claim far more items than num_values would
// ever let an honest sketch hold, so what a state may expand to is also
// tied to what it is: at most max(kKllMinItemLimit, kKllItemsPerEncodedByte
// * its encoded bytes) items, the bytes being the encoded sizes of its
// compactor and sampler messages. The floor covers every sketch of default
// size however well its runs compress (k 4096 holds about 12,300 items);
// above it, each byte read may bring at most 256 items (2 KiB).
inline constexpr int64_t kKllMinItemLimit = int64_t{1} << 20;
inline constexpr int64_t kKllItemsPerEncodedByte = 256;

// max(kKllMinItemLimit, kKllItemsPerEncodedByte * encoded_bytes),
// saturating at INT64_MAX.
int64_t KllItemLimit(int64_t encoded_bytes);
// The bytes KllItemLimit is applied to: the encoded sizes of the state's
// compactors and of its sampler.
int64_t KllEncodedBytes(const KllQuantilesStateProto& kll);

// The most items a stack of compactor size k can hold between operations:
// its levels hold fewer items than its total capacity, and that is at most
// the capacities of 62 levels, sum of KllLevelCapacity(k, d) for d < 62
// (about 3k).
int64_t KllItemCapacity(int32_t k);

// How many items a state of compactor size `state_k` may expand to when it
// is merged into a sketch of compactor size `target_k`:
//   max(kKllMinItemLimit,
//       KllItemCapacity(min(state_k, target_k)) + KllItemCapacity(target_k)).
// A state written by a sketch whose k no merge lowered holds fewer than
// KllItemCapacity(state_k) items; one written after a merge lowered its k
// keeps the total capacity of its earlier k, which the target's own term
// covers when that k was at most target_k. Items of a state of larger k
// than the target's beyond what the target itself can hold would only be
// compacted away, so they are refused rather than read. The floor lets any
// state of up to 2^20 items (8 MiB) merge whatever the two k.
//
// So the limit does refuse states this library writes, but only states of
// more than 2^20 items (which only a sketch made with k above 349,522
// holds) merged into a sketch of smaller k than their writer was made
// with: a state of k above the target's that holds more than twice what
// the target can hold, or a state whose writer lowered its k by a merge (a
// sketch made with k 1,000,000 holding 1.1 million items that merges a
// state of k 3 writes a state of k 3 that sketches of k 3 and of k 4096
// refuse). A state does not record the k its writer was made with, so the
// latter look like a hostile state of the same k; reading them would let a
// 1 MiB state of k 3 expand to 268 million items (2 GiB).
int64_t KllMergeItemLimit(int32_t state_k, int32_t target_k);

// Limits the items decoded from one state, counted in 64 bits, to
// min(num_values, INT32_MAX, KllItemLimit(encoded_bytes),
//     KllMergeItemLimit(state_k, target_k)); without the two k, to the
// first three.
class KllItemBudget {
 public:
  KllItemBudget(int64_t num_values, int64_t encoded_bytes)
      : num_values_(num_values),
        encoded_bytes_(encoded_bytes),
        size_limit_(KllItemLimit(encoded_bytes)) {}
  KllItemBudget(int64_t num_values, int64_t encoded_bytes, int32_t state_k,
                int32_t target_k)
      : num_values_(num_values),
        encoded_bytes_(encoded_bytes),
        size_limit_(KllItemLimit(encoded_bytes)),
        state_k_(state_k),
        target_k_(target_k),
        merge_limit_(KllMergeItemLimit(state_k, target_k)) {}
  // Fails before `n` more items would pass a limit; the message names the
  // count and the limit passed (num_values and INT32_MAX checked first,
  // then the encoded size).
  absl::Status Take(int64_t n);

 private:
  int64_t num_values_;
  int64_t encoded_bytes_;
  int64_t size_limit_;
  int32_t state_k_ = 0;
  int32_t target_k_ = 0;
  int64_t merge_limit_ = std::numeric_limits<int64_t>::max();
  int64_t taken_ = 0;
};

// Decodes a delta run-length level, appending to `*out`; runs are limited
// to 4 * min(k, 536870911) items.
absl::Status DecodeDeltaRunLength(std::string_view bytes, int32_t k,
                                  KllItemBudget* budget,
                                  std::vector<int64_t>* out);

}  // namespace dist_proc::aggregation::internal

#endif  // DIST_PROC_AGGREGATION_INTERNAL_KLL_QUANTILE_STATE_H_
