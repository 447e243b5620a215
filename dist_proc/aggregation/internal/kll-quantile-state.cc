/*
 * Converts a KLL sketch's contents to and from the kll_quantiles_state extension of
 * AggregatorStateProto. WriteKllQuantilesState sorts the stack's levels and writes each with the
 * sketch's encoding, choosing per level between the run-length and difference codes when the
 * run-length code is preferred. ParseKllQuantilesState checks a state and decodes it into a
 * KllParsedState for merging. Every decoder charges a shared KllItemBudget before storing items,
 * capping decoded items by num_values, a fixed maximum, the encoded size and what a merge of the
 * two k values may hold. KllStateFromProto recovers options, the encoding among them, from a
 * state.
 */
#include "dist_proc/aggregation/internal/kll-quantile-state.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "dist_proc/aggregation/proto/custom-value-type.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "third_party/quorbit/util/coding/coder.h"
#include "third_party/quorbit/util/status/status_builder.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace dist_proc::aggregation::internal {
namespace {

using Compactor = KllQuantilesStateProto::Compactor;

// One of the budget's limits: no state may decode to more items than an int32 can count.
constexpr int64_t kMaxItems = std::numeric_limits<int32_t>::max();
// Levels whose values span this much or more skip the run-length code. This keeps every step below
// it, so a step times 4 plus a tag of 2 always fits in 64 bits.
constexpr uint64_t kRangeLimit = uint64_t{1} << 62;

// Value differences are taken on these unsigned bits, where wraparound is defined; Bits(1) -
// Bits(-1) is 2.
uint64_t Bits(int64_t value) { return static_cast<uint64_t>(value); }
int64_t Value(uint64_t bits) { return static_cast<int64_t>(bits); }

void PutVarint64(uint64_t value, std::string* out) {
  char buffer[util::Varint::kMax64];
  out->append(buffer, util::Varint::Encode64(buffer, value));
}

// Reads one varint64 from [*p, end), advancing *p.
bool ReadVarint64(const char** p, const char* end, uint64_t* value) {
  // Parse64WithLimit returns null on a truncated or overlong varint, and *p is then left
  // unchanged.
  const char* next = util::Varint::Parse64WithLimit(*p, end, value);
  if (next == nullptr) return false;
  *p = next;
  return true;
}

// A varint32 of at most five bytes whose fifth byte carries at most the top
// four bits.
bool ReadVarint32(const char** p, const char* end, uint32_t* value) {
  uint32_t result = 0;
  // Seven payload bits per byte, least significant first: bytes 0x96 0x01 give 0x16 | 1 << 7 =
  // 150. Refusing a fifth byte of 16 or more also refuses a continuation bit there, so at most
  // five bytes are read.
  for (int i = 0; i < 5; ++i) {
    if (*p == end) return false;
    const uint8_t byte = static_cast<uint8_t>(**p);
    ++*p;
    if (i == 4 && byte >= 16) return false;
    result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Maps signed to unsigned so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3.
uint32_t ZigZag32(int32_t d) {
  const uint32_t bits = static_cast<uint32_t>(d);
  return (bits << 1) ^ static_cast<uint32_t>(d >> 31);
}

// Inverse of ZigZag32: 3 gives 1 ^ 0xFFFFFFFF, which is -2.
int32_t UnZigZag32(uint32_t z) {
  return static_cast<int32_t>((z >> 1) ^ (0u - (z & 1u)));
}

// The reader's limit on one run's length.
int64_t RunLimit(int32_t k) { return 4 * std::min<int64_t>(k, 536870911); }

// Exactly one varint64 covering all of `bytes`.
bool ParseSingleValue(const std::string& bytes, int64_t* value) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  uint64_t raw = 0;
  if (!ReadVarint64(&p, end, &raw) || p != end) return false;
  *value = Value(raw);
  return true;
}

// The value bytes of one item.
std::string ValueBytes(int64_t value) {
  std::string out;
  // A negative value is written as its unsigned bits, so it takes the longest varint form and
  // reads back through Value.
  PutVarint64(Bits(value), &out);
  return out;
}

absl::Status InvalidArgument(std::string message) {
  return absl::InvalidArgumentError(std::move(message));
}

// Each varint is one item, in any order; nothing checks sorting, which is why the parser widens
// min and max over every packed item. The budget is charged before each push, so a state holding
// more items than allowed stops early.
absl::Status DecodePacked(const std::string& bytes, KllItemBudget* budget,
                          std::vector<int64_t>* out) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p != end) {
    uint64_t raw = 0;
    if (!ReadVarint64(&p, end, &raw)) {
      return InvalidArgument(
          "Error while parsing packed_values in compactors.");
    }
    if (absl::Status status = budget->Take(1); !status.ok()) return status;
    out->push_back(Value(raw));
  }
  return absl::OkStatus();
}

// The first varint is a value and each later one the difference from the previous value, added
// modulo 2^64: 5, 0, 3 decode to 5, 5, 8. A sum below the previous value, as a wrapped difference
// gives, is refused, so the level always comes out sorted.
absl::Status DecodeDiff(const std::string& bytes, KllItemBudget* budget,
                        std::vector<int64_t>* out) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  bool first = true;
  int64_t previous = 0;
  while (p != end) {
    uint64_t raw = 0;
    if (!ReadVarint64(&p, end, &raw)) {
      return InvalidArgument(
          "Error while parsing diff_encoded_packed_values in compactors.");
    }
    const int64_t value = first ? Value(raw) : Value(Bits(previous) + raw);
    if (!first && value < previous) {
      return InvalidArgument(
          "Error while parsing diff_encoded_packed_values in compactors.");
    }
    if (absl::Status status = budget->Take(1); !status.ok()) return status;
    out->push_back(value);
    previous = value;
    first = false;
  }
  return absl::OkStatus();
}

// Each string must be exactly one varint; as with packed values, the items may come in any order.
absl::Status DecodeOtherValues(const Compactor::NonPackableValues& values,
                               KllItemBudget* budget,
                               std::vector<int64_t>* out) {
  for (const std::string& bytes : values.values()) {
    int64_t value = 0;
    if (!ParseSingleValue(bytes, &value)) {
      return InvalidArgument("Error while parsing other_values in compactors.");
    }
    if (absl::Status status = budget->Take(1); !status.ok()) return status;
    out->push_back(value);
  }
  return absl::OkStatus();
}

// With `per_byte_bound`, a run-length code is written only where the level
// holds at most kKllItemsPerEncodedByte items per byte of it.
void EncodeLevel(const std::vector<int64_t>& sorted, int encoding, int32_t k,
                 bool per_byte_bound, Compactor* compactor) {
  // Packed and diff encodings are written as asked. The run-length preference picks per level, and
  // any other encoding value stores each item as its own string.
  switch (encoding) {
    case kEncodingPacked:
      *compactor->mutable_packed_values() = EncodePacked(sorted);
      return;
    case kEncodingDiff:
      *compactor->mutable_diff_encoded_packed_values() = EncodeDiff(sorted);
      return;
    case kEncodingRunLengthPreferred:
      if (ChoosesDeltaRunLength(sorted, k)) {
        std::string runs = EncodeDeltaRunLength(sorted);
        if (!per_byte_bound ||
            static_cast<int64_t>(sorted.size()) <=
                kKllItemsPerEncodedByte * static_cast<int64_t>(runs.size())) {
          *compactor->mutable_delta_run_length_encoded_values() =
              std::move(runs);
          return;
        }
      }
      *compactor->mutable_diff_encoded_packed_values_with_rle_preference() =
          EncodeDiff(sorted);
      return;
    default: {
      Compactor::NonPackableValues* values = compactor->mutable_other_values();
      values->mutable_values()->Reserve(static_cast<int>(sorted.size()));
      for (int64_t item : sorted) values->add_values(ValueBytes(item));
      return;
    }
  }
}

}  // namespace

// The most items a state of this many encoded bytes may decode to: kKllItemsPerEncodedByte per
// byte, but never below kKllMinItemLimit. The result saturates at the int64 maximum where the
// product would overflow.
int64_t KllItemLimit(int64_t encoded_bytes) {
  if (encoded_bytes >
      std::numeric_limits<int64_t>::max() / kKllItemsPerEncodedByte) {
    return std::numeric_limits<int64_t>::max();
  }
  return std::max(kKllMinItemLimit, kKllItemsPerEncodedByte * encoded_bytes);
}

// Counts only the compactors and the sampler, the parts that decode into items; min, max, k and
// the other fields are left out.
int64_t KllEncodedBytes(const KllQuantilesStateProto& kll) {
  int64_t bytes = 0;
  for (const Compactor& compactor : kll.compactors()) {
    bytes += static_cast<int64_t>(compactor.ByteSizeLong());
  }
  if (kll.has_sampler()) {
    bytes += static_cast<int64_t>(kll.sampler().ByteSizeLong());
  }
  return bytes;
}

// The most items a stack of this k can hold across all kMaxKllLevels levels.
int64_t KllItemCapacity(int32_t k) {
  int64_t capacity = 0;
  for (int depth = 0; depth < kMaxKllLevels; ++depth) {
    capacity += KllLevelCapacity(k, depth);
  }
  return capacity;
}

// The items a state may decode to when merged into a sketch of target_k: the full capacity of the
// smaller k plus that of the target.
int64_t KllMergeItemLimit(int32_t state_k, int32_t target_k) {
  return std::max(
      kKllMinItemLimit,
      KllItemCapacity(std::min(state_k, target_k)) + KllItemCapacity(target_k));
}

// The limit is the smallest of four, and the test is written as n <= limit - taken_ so it cannot
// overflow. On failure the message names the tightest limit exceeded: the merge limit is tested
// first, then the encoded size, then num_values, then kMaxItems. With num_values 10, the other
// limits larger and 10 items taken, Take(1) claims 11. That exceeds every minimum that includes
// num_values, so the num_values message is chosen.
absl::Status KllItemBudget::Take(int64_t n) {
  const int64_t limit =
      std::min({num_values_, kMaxItems, size_limit_, merge_limit_});
  if (n <= limit - taken_) {
    taken_ += n;
    return absl::OkStatus();
  }
  // Saturates instead of overflowing when n is huge.
  const int64_t claimed = n > std::numeric_limits<int64_t>::max() - taken_
                              ? std::numeric_limits<int64_t>::max()
                              : taken_ + n;
  if (claimed <= std::min({num_values_, kMaxItems, size_limit_})) {
    return InvalidArgument(absl::StrCat(
        "Compactors in proto hold at least ", claimed,
        " items but a state of k ", state_k_, " merged into a sketch of k ",
        target_k_, " may expand to at most ", merge_limit_, " items."));
  }
  if (claimed <= std::min(num_values_, kMaxItems)) {
    return InvalidArgument(absl::StrCat(
        "Compactors in proto hold at least ", claimed,
        " items but compactors and sampler of ", encoded_bytes_,
        " encoded bytes may expand to at most ", size_limit_, " items."));
  }
  if (num_values_ <= kMaxItems) {
    return InvalidArgument(
        absl::StrCat("Compactors in proto hold at least ", claimed,
                     " items but num_values is ", num_values_,
                     "; every item stands for at least one value."));
  }
  return InvalidArgument(absl::StrCat("Compactors in proto hold at least ",
                                      claimed, " items but at most ", kMaxItems,
                                      " can be stored."));
}

// One byte is reserved per item, the shortest a varint can be.
std::string EncodePacked(const std::vector<int64_t>& sorted) {
  std::string out;
  out.reserve(sorted.size());
  for (int64_t item : sorted) PutVarint64(Bits(item), &out);
  return out;
}

// Differences wrap in unsigned arithmetic, and the input must be sorted or DecodeDiff refuses the
// result: 5, 5, 8 encode to 5, 0, 3.
std::string EncodeDiff(const std::vector<int64_t>& sorted) {
  std::string out;
  out.reserve(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    PutVarint64(
        i == 0 ? Bits(sorted[i]) : Bits(sorted[i]) - Bits(sorted[i - 1]), &out);
  }
  return out;
}

namespace {

// One run of equal values and how many times it repeats.
struct Run {
  int64_t value;
  int64_t count;
};

// The runs after the first item, which the code writes on its own.
std::vector<Run> RunsAfterFirst(const std::vector<int64_t>& sorted) {
  // For 3, 3, 3, 7 the first 3 is skipped, and the runs are (3, 2) and (7, 1).
  std::vector<Run> runs;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (!runs.empty() && runs.back().value == sorted[i]) {
      ++runs.back().count;
    } else {
      runs.push_back({sorted[i], 1});
    }
  }
  return runs;
}

}  // namespace

// More than half of the adjacent pairs must be equal. 1, 1, 1, 2 has 2 equal pairs among 4 items
// and is refused, while 1, 1, 1, 1, 2 has 3 among 5 and qualifies.
bool ChoosesDeltaRunLength(const std::vector<int64_t>& sorted, int32_t k) {
  if (sorted.size() < 2) return false;
  if (Bits(sorted.back()) - Bits(sorted.front()) >= kRangeLimit) return false;
  size_t equal_pairs = 0;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] == sorted[i - 1]) ++equal_pairs;
  }
  if (equal_pairs <= sorted.size() / 2) return false;
  // After a merge lowered k a level can hold longer runs than the reader
  // accepts; such a level is written with differences instead.
  const int64_t limit = RunLimit(k);
  for (const Run& run : RunsAfterFirst(sorted)) {
    if (run.count > limit) return false;
  }
  return true;
}

// The first item is written raw, as a run of count 1; each later run is one unit whose low two
// bits are a tag. Tag 2 keeps the count and carries the step. Tag 1 means a step of 1 and carries
// the zigzagged count change. Tag 0 carries the step and is followed by a varint32 of the count
// change. For 3, 3, 4, 4 the output is 3, then 2 for the run (3, 1), then 9 for the run (4, 2).
std::string EncodeDeltaRunLength(const std::vector<int64_t>& sorted) {
  std::string out;
  if (sorted.empty()) return out;
  PutVarint64(Bits(sorted.front()), &out);
  Run previous{sorted.front(), 1};
  for (const Run& run : RunsAfterFirst(sorted)) {
    const uint64_t step = Bits(run.value) - Bits(previous.value);
    const int64_t d = run.count - previous.count;
    const uint32_t zigzag = ZigZag32(static_cast<int32_t>(d));
    if (d == 0) {
      PutVarint64(step * 4 + 2, &out);
    } else if (step == 1 && zigzag < (uint32_t{1} << 30)) {
      // The count change travels in the 30 payload bits of a 32-bit unit;
      // a larger one takes the two-part form below.
      PutVarint64(static_cast<uint64_t>(static_cast<uint32_t>(zigzag * 4 + 1)),
                  &out);
    } else {
      PutVarint64(step * 4, &out);
      char buffer[util::Varint::kMax32];
      out.append(buffer, util::Varint::Write32(buffer, zigzag));
    }
    previous = run;
  }
  return out;
}

// Mirrors EncodeDeltaRunLength. Each unit's count must lie in [1, RunLimit(k)], and its value must
// not fall below the last item, which also refuses steps that wrap past 2^64. The budget is
// charged before a run is inserted, so an oversized count is refused before anything is allocated
// for it. Decoding 3, 2, 9 gives 3, then 3 once, then 4 twice.
absl::Status DecodeDeltaRunLength(std::string_view bytes, int32_t k,
                                  KllItemBudget* budget,
                                  std::vector<int64_t>* out) {
  if (bytes.empty()) return absl::OkStatus();
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  uint64_t raw = 0;
  if (!ReadVarint64(&p, end, &raw)) return InvalidArgument("invalid varint64");
  if (absl::Status status = budget->Take(1); !status.ok()) return status;
  out->push_back(Value(raw));
  int64_t previous_value = Value(raw);
  int64_t previous_count = 1;
  const int64_t limit = RunLimit(k);
  while (p != end) {
    const int64_t position = p - begin;
    uint64_t unit = 0;
    if (!ReadVarint64(&p, end, &unit)) {
      return InvalidArgument("invalid varint64");
    }
    const uint64_t tag = unit & 3;
    const uint64_t payload = unit >> 2;
    int64_t value = 0;
    int64_t count = 0;
    switch (tag) {
      case 0: {
        value = Value(Bits(previous_value) + payload);
        uint32_t zigzag = 0;
        if (!ReadVarint32(&p, end, &zigzag)) {
          return InvalidArgument("invalid varint32");
        }
        count = previous_count + UnZigZag32(zigzag);
        break;
      }
      case 1:
        // The encoder uses this form only for count changes that fit a 32-bit unit, so a larger
        // payload is malformed.
        if (payload >= (uint64_t{1} << 32)) {
          return util::StatusBuilder(
                     InvalidArgument(absl::StrFormat(
                         "value %d is out of bounds (position=%d)", payload,
                         position)))
                     .JoinAppend()
                 << " tag=" << tag;
        }
        value = Value(Bits(previous_value) + 1);
        count = previous_count + UnZigZag32(static_cast<uint32_t>(payload));
        break;
      case 2:
        value = Value(Bits(previous_value) + payload);
        count = previous_count;
        break;
      // Tag 3 is never written.
      default:
        return InvalidArgument(
            absl::StrFormat("unrecognized code unit with tag=%d at position %d",
                            tag, position));
    }
    if (count < 1 || count > limit) {
      return InvalidArgument(
          absl::StrFormat("invalid length=%d at position=%d", count, position));
    }
    if (value < out->back()) {
      return InvalidArgument(absl::StrFormat(
          "elements not sorted starting from position=%d", position));
    }
    if (absl::Status status = budget->Take(count); !status.ok()) {
      return status;
    }
    out->insert(out->end(), static_cast<size_t>(count), value);
    previous_value = value;
    previous_count = count;
  }
  return absl::OkStatus();
}

// Ids 1 to 12 are named from DefaultOpsType, other known ids from CustomValueType, and any other
// id by its number.
std::string ValueTypeName(int32_t id) {
  if (id == 0) return "UNKNOWN";
  if (id >= 1 && id <= 12) {
    return absl::StrCat(
        "DefaultOpsType::",
        DefaultOpsType::Id_Name(static_cast<DefaultOpsType::Id>(id)));
  }
  if (CustomValueType::Id_IsValid(id)) {
    return absl::StrCat(
        "CustomValueType::",
        CustomValueType::Id_Name(static_cast<CustomValueType::Id>(id)));
  }
  return absl::StrCat("<unnamed custom value type ", id, ">");
}

// A type of 0 is left unset rather than written as 0.
void SetValueType(int32_t id, AggregatorStateProto* state) {
  if (id != 0) {
    state->set_value_type(id);
  } else {
    state->clear_value_type();
  }
}

// The state is cleared first, so no field of an earlier state survives. An empty sketch writes
// only num_values, the value type, k and inv_eps, which is all the parser reads before it returns
// on num_values 0. Levels are sorted in place before encoding because the diff and run-length
// codes require sorted input.
void WriteKllQuantilesState(const KllSketchContents& sketch,
                            AggregatorStateProto* state) {
  state->Clear();
  state->set_type(KLL_QUANTILES);
  state->set_num_values(sketch.num_values);
  SetValueType(sketch.value_type, state);
  KllQuantilesStateProto* kll = state->MutableExtension(kll_quantiles_state);
  KllCompactorStack& stack = *sketch.stack;
  kll->set_k(stack.k());
  kll->set_inv_eps(stack.inv_eps());
  if (sketch.num_values == 0) return;
  kll->set_min(ValueBytes(sketch.min));
  kll->set_max(ValueBytes(sketch.max));
  stack.SortLevels();
  // Past the reader's floor on items, a state must hold no more items per
  // encoded byte than the reader accepts; every encoding but the run-length
  // code spends at least a byte per item, so bounding each run-length level
  // bounds the state.
  int64_t items = 0;
  for (const std::vector<int64_t>& level : stack.levels()) {
    items += static_cast<int64_t>(level.size());
  }
  const bool per_byte_bound = items > kKllMinItemLimit;
  kll->mutable_compactors()->Reserve(static_cast<int>(stack.levels().size()));
  for (const std::vector<int64_t>& level : stack.levels()) {
    EncodeLevel(level, sketch.encoding, stack.k(), per_byte_bound,
                kll->add_compactors());
  }
  // The sampler's item and weight are written only when the weight is nonzero, matching the
  // parser's refusal of a weight without an item; its log capacity is always written.
  if (const KllSampler* sampler = stack.sampler(); sampler != nullptr) {
    KllQuantilesStateProto::Sampler* out = kll->mutable_sampler();
    if (sampler->sampled_weight() != 0) {
      out->set_sampled_item(ValueBytes(sampler->sampled_item()));
      out->set_sampled_weight(sampler->sampled_weight());
    }
    out->set_log_capacity(sampler->log_capacity());
  }
}

// Takes the state's own k as the merge target, or 0 when the extension is missing, which the next
// call rejects before using it.
absl::Status ParseKllQuantilesState(const AggregatorStateProto& state,
                                    KllParsedState* out) {
  const int32_t own_k = state.HasExtension(kll_quantiles_state)
                            ? state.GetExtension(kll_quantiles_state).k()
                            : 0;
  return ParseKllQuantilesState(state, own_k, out);
}

// When num_values is 0, only num_values is written, and the other fields of out keep what they
// held. Stored min and max are parsed and then widened to cover every decoded item and the sampled
// item; they are never narrowed.
absl::Status ParseKllQuantilesState(const AggregatorStateProto& state,
                                    int32_t target_k, KllParsedState* out) {
  if (state.type() != KLL_QUANTILES ||
      !state.HasExtension(kll_quantiles_state)) {
    return InvalidArgument("No kll quantiles state in proto.");
  }
  out->num_values = state.num_values();
  if (out->num_values == 0) return absl::OkStatus();
  if (out->num_values < 0) {
    return InvalidArgument(absl::StrCat(
        "Invalid num_values found in proto. Expected num_values to be "
        "non-negative but found: ",
        out->num_values));
  }
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  out->inv_eps = kll.inv_eps();
  if (out->inv_eps <= 0) {
    return InvalidArgument(absl::StrCat(
        "Invalid approximation precision (epsilon) found in proto. inv_eps "
        "found in proto: ",
        out->inv_eps, " but inv_eps needs to be >= ", 1, "."));
  }
  out->k = kll.k();
  if (out->k < kMinK || out->k > kMaxK) {
    return util::MoveStatusAndAddSourceLocation(InvalidArgument(
        absl::StrCat("Provided k:", out->k, " but k needs to be >= ", kMinK,
                     " and <= ", kMaxK, ".")));
  }
  if (!kll.has_min())
    return InvalidArgument("No min found in non-empty proto.");
  if (!kll.has_max()) return InvalidArgument("No max in non-empty proto.");
  if (!ParseSingleValue(kll.min(), &out->min)) {
    return InvalidArgument("Error while parsing min.");
  }
  if (!ParseSingleValue(kll.max(), &out->max)) {
    return InvalidArgument("Error while parsing max.");
  }
  if (kll.compactors_size() > kMaxKllLevels) {
    return InvalidArgument(absl::StrCat("Expected at most ", kMaxKllLevels,
                                        " compactor levels in proto but found ",
                                        kll.compactors_size()));
  }
  // A target of k outside the valid range (only a caller's mistake) is
  // read as one of the state's k.
  KllItemBudget budget(
      out->num_values, KllEncodedBytes(kll), out->k,
      target_k >= kMinK && target_k <= kMaxK ? target_k : out->k);
  // Levels are decoded in order into a cleared vector sized to the state's level count. The first
  // failing level ends the parse with out partly filled.
  out->levels.clear();
  out->levels.resize(kll.compactors_size());
  bool any_item = false;
  for (int i = 0; i < kll.compactors_size(); ++i) {
    const Compactor& compactor = kll.compactors(i);
    std::vector<int64_t>& level = out->levels[i];
    absl::Status status;
    // Packed and other-values levels are not checked for order, so min and max must scan every
    // item. Diff and run-length levels decode sorted, so only their ends are needed.
    bool widen_every_item = false;
    switch (compactor.compactor_values_case()) {
      case Compactor::kPackedValues:
        status = DecodePacked(compactor.packed_values(), &budget, &level);
        widen_every_item = true;
        break;
      case Compactor::kDiffEncodedPackedValues:
        status =
            DecodeDiff(compactor.diff_encoded_packed_values(), &budget, &level);
        break;
      case Compactor::kDiffEncodedPackedValuesWithRlePreference:
        status = DecodeDiff(
            compactor.diff_encoded_packed_values_with_rle_preference(), &budget,
            &level);
        break;
      case Compactor::kOtherValues:
        status = DecodeOtherValues(compactor.other_values(), &budget, &level);
        widen_every_item = true;
        break;
      case Compactor::kDeltaRunLengthEncodedValues:
        // Run lengths are checked against the state's own k, not the target's.
        status =
            DecodeDeltaRunLength(compactor.delta_run_length_encoded_values(),
                                 out->k, &budget, &level);
        break;
      case Compactor::COMPACTOR_VALUES_NOT_SET:
        return InvalidArgument("Unsupported compactor encountered.");
    }
    if (!status.ok()) {
      return util::MoveStatusAndAddSourceLocation(std::move(status));
    }
    // An empty level is allowed, but a nonzero num_values needs at least one item somewhere.
    if (level.empty()) continue;
    any_item = true;
    if (widen_every_item) {
      for (int64_t item : level) {
        out->min = std::min(out->min, item);
        out->max = std::max(out->max, item);
      }
    } else {
      out->min = std::min(out->min, level.front());
      out->max = std::max(out->max, level.back());
    }
  }
  if (!any_item) {
    return InvalidArgument(absl::StrCat(
        "All compactors in the provided proto are empty but num_values was: ",
        out->num_values, ". Expected num_values to be 0."));
  }
  // A missing sampler reads as the default message, all zeros, which passes every check below.
  const KllQuantilesStateProto::Sampler& sampler = kll.sampler();
  out->sampled_item = 0;
  if (sampler.has_sampled_item()) {
    if (!ParseSingleValue(sampler.sampled_item(), &out->sampled_item)) {
      return InvalidArgument("Error while parsing sampled item.");
    }
    out->min = std::min(out->min, out->sampled_item);
    out->max = std::max(out->max, out->sampled_item);
  } else if (sampler.has_sampled_weight() && sampler.sampled_weight() != 0) {
    return InvalidArgument(
        "Sampler has no sampled item but sampled_weight is set.");
  }
  out->log_capacity = sampler.log_capacity();
  out->sampled_weight = sampler.sampled_weight();
  // A weight needs an initialized sampler and may not exceed 2^log_capacity: with log_capacity 3,
  // weights 0 through 8 are accepted. So log_capacity 0 allows only weight 0, though its capacity
  // of 1 alone would allow 1.
  if (out->log_capacity == 0 && out->sampled_weight != 0) {
    return InvalidArgument(
        "Sampler is not initialized but sampled_weight is not zero.");
  }
  if (out->log_capacity < 0 || out->log_capacity > kMaxKllLevels) {
    return InvalidArgument(
        absl::StrCat("Invalid sampler log capacity. Must be in [0, ",
                     kMaxKllLevels, "] but was ", out->log_capacity));
  }
  const int64_t capacity = int64_t{1} << out->log_capacity;
  if (out->sampled_weight < 0 || out->sampled_weight > capacity) {
    return InvalidArgument(
        absl::StrCat("Invalid sampler weight. Must be in [0, ", capacity,
                     "] but was ", out->sampled_weight));
  }
  return absl::OkStatus();
}

}  // namespace dist_proc::aggregation::internal

namespace dist_proc::aggregation {

// Builds options that match a state. inv_eps and k are copied, inv_delta and k_from_inv_eps_only
// get fixed values, and the encoding is inferred from the first compactor alone. Packed, other
// values or no compactors at all read as the packed encoding; either run-length field reads as the
// run-length preference.
absl::StatusOr<KllOptions> KllStateFromProto(
    const AggregatorStateProto& state) {
  if (state.type() != KLL_QUANTILES) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Aggregator is of type ", AggregatorType_Name(state.type()),
        "; expected KLL_QUANTILES"));
  }
  if (!state.HasExtension(kll_quantiles_state)) {
    return absl::InvalidArgumentError(
        "AggregatorStateProto missing kll_quantiles_state extension");
  }
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  KllOptions options;
  options.inv_eps = kll.inv_eps();
  options.k = kll.k();
  options.inv_delta = 100000;
  options.k_from_inv_eps_only = false;
  options.encoding = internal::kEncodingPacked;
  if (kll.compactors_size() > 0) {
    switch (kll.compactors(0).compactor_values_case()) {
      case KllQuantilesStateProto::Compactor::kDiffEncodedPackedValues:
        options.encoding = internal::kEncodingDiff;
        break;
      case KllQuantilesStateProto::Compactor::kDeltaRunLengthEncodedValues:
      case KllQuantilesStateProto::Compactor::
          kDiffEncodedPackedValuesWithRlePreference:
        options.encoding = internal::kEncodingRunLengthPreferred;
        break;
      default:
        break;
    }
  }
  return options;
}

}  // namespace dist_proc::aggregation
