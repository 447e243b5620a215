/*
 * Tests how KLL quantile sketches of int64 values write their state into the kll_quantiles_state
 * extension of an AggregatorStateProto, and how they read it back. Written builds a small seeded
 * sketch and serializes it, FirstCompactor and Levels inspect the written or parsed result, and
 * Bytes turns states into strings, so that byte equality stands for an unchanged or round-tripped
 * sketch. The tests pin the bytes of each level encoding, the parser's exact messages for damaged
 * states, and the 64-bit item budget that refuses oversized claims before it allocates. They also
 * pin the item limits that decide which written states a given sketch will merge.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/wire_bytes.h"
#include "third_party/quorbit/util/coding/coder.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace dist_proc::aggregation {
namespace {

using internal::KllItemBudget;
using kll_testing::CodeAndMessage;
using kll_testing::KllState;
using kll_testing::SeededSketch;
using kll_testing::Varints;
using orrendel::kestrune::testing::FromHex;
using orrendel::kestrune::testing::Hex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Compactor = KllQuantilesStateProto::Compactor;

// Largest int64. It is the top end in the wrapping-difference case, and a num_values so large that
// only the storage cap can refuse a budget.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Uses the partial serializer, so a state that skips the initialization check still turns into
// bytes. The tests compare these strings to prove two states equal.
std::string Bytes(const AggregatorStateProto& state) {
  std::string bytes;
  state.SerializePartialToString(&bytes);
  return bytes;
}

// A sketch holding exactly `items` in level 0, written with `encoding`.
AggregatorStateProto Written(const std::vector<int64_t>& items, int encoding) {
  // The fixed seed keeps the sketch's random compaction choices, and so the written bytes, the
  // same on every run.
  std::mt19937_64 gen(1);
  // The item lists passed in are short next to k 100, which keeps them uncompacted in one level.
  auto sketch = SeededSketch(gen, 100, encoding);
  for (int64_t item : items) EXPECT_TRUE(sketch->Add(item));
  AggregatorStateProto state;
  EXPECT_TRUE(sketch->SerializeToProto(&state));
  return state;
}

// Callers need a state with at least one compactor.
const Compactor& FirstCompactor(const AggregatorStateProto& state) {
  return state.GetExtension(kll_quantiles_state).compactors(0);
}

// Parses `state` and returns its levels, or the status.
absl::StatusOr<std::vector<std::vector<int64_t>>> Levels(
    const AggregatorStateProto& state) {
  // A fresh parsed state, so levels from an earlier parse cannot leak in.
  internal::KllParsedState parsed;
  absl::Status status = internal::ParseKllQuantilesState(state, &parsed);
  // The status is passed out so tests can assert ok and print the status on failure.
  if (!status.ok()) return status;
  return parsed.levels;
}

TEST(KllQuantileStateTest, LevelBytesBothWays) {
  struct Case {
    std::vector<int64_t> items;
    int encoding;
    Compactor::CompactorValuesCase field;
    std::string hex;
  };
  // Each case writes items under one encoding number and pins both the oneof field the writer
  // picks and its bytes. Encoding 3 picks the run-length field only for items with repeats; {1, 2,
  // 4} goes to differences with run-length preference. Encoding 2 writes differences, and encoding
  // 1 writes plain packed values.
  const Case cases[] = {
      {{5, 5, 5, 6, 6, 6, 9},
       3,
       Compactor::kDeltaRunLengthEncodedValues,
       "05 00 02 09 0c 03"},
      {{1, 2, 4},
       3,
       Compactor::kDiffEncodedPackedValuesWithRlePreference,
       "01 01 02"},
      {{5, 7, 7, 10}, 2, Compactor::kDiffEncodedPackedValues, "05 02 00 03"},
      {{5, 7, 7, 10}, 1, Compactor::kPackedValues, "05 07 07 0a"},
      {{-1}, 1, Compactor::kPackedValues, "ff ff ff ff ff ff ff ff ff 01"},
      // The writer sorts; differences wrap modulo 2^64.
      {{kMax, std::numeric_limits<int64_t>::min()},
       2,
       Compactor::kDiffEncodedPackedValues,
       "80 80 80 80 80 80 80 80 80 01 ff ff ff ff ff ff ff ff ff 01"},
  };
  // Each case is written, checked for its field, and then parsed back.
  for (const Case& c : cases) {
    const AggregatorStateProto state = Written(c.items, c.encoding);
    const Compactor& compactor = FirstCompactor(state);
    // A wrong field would make the hex check read an unset string, so the case stops here.
    ASSERT_EQ(compactor.compactor_values_case(), c.field) << c.hex;
    std::string bytes;
    // Reads whichever oneof field was set. The default branch covers packed_values, the only other
    // field these cases produce.
    switch (c.field) {
      case Compactor::kDeltaRunLengthEncodedValues:
        bytes = compactor.delta_run_length_encoded_values();
        break;
      case Compactor::kDiffEncodedPackedValuesWithRlePreference:
        bytes = compactor.diff_encoded_packed_values_with_rle_preference();
        break;
      case Compactor::kDiffEncodedPackedValues:
        bytes = compactor.diff_encoded_packed_values();
        break;
      default:
        bytes = compactor.packed_values();
    }
    EXPECT_EQ(Hex(bytes), c.hex);
    // The last case's items go in unsorted ({kMax, min}). Parsing returns each level sorted, so
    // the expectation is a sorted copy.
    std::vector<int64_t> sorted = c.items;
    std::sort(sorted.begin(), sorted.end());
    auto levels = Levels(state);
    ASSERT_TRUE(levels.ok()) << levels.status();
    // One level only, since every item stayed in level 0.
    EXPECT_THAT(*levels, ElementsAre(ElementsAreArray(sorted))) << c.hex;
  }
  // The standalone encoder writes run-length bytes for {1, 2, 4}, even though the writer chose
  // another field for the same items. Decoding them back pins the code itself, apart from the
  // writer's choice.
  EXPECT_EQ(Hex(internal::EncodeDeltaRunLength({1, 2, 4})), "01 06 0a");
  // A budget of 100 values over 3 encoded bytes, the length of the string decoded below.
  KllItemBudget budget(100, 3);
  std::vector<int64_t> out;
  ASSERT_TRUE(
      internal::DecodeDeltaRunLength(FromHex("01 06 0a"), 3, &budget, &out)
          .ok());
  EXPECT_THAT(out, ElementsAre(1, 2, 4));
}

TEST(KllQuantileStateTest, OtherValuesHoldOneVarintPerItem) {
  // Encoding 0 writes other_values, one string per item, with duplicates kept as separate entries.
  const AggregatorStateProto state = Written({3, -1, 3}, 0);
  const Compactor& compactor = FirstCompactor(state);
  ASSERT_TRUE(compactor.has_other_values());
  std::vector<std::string> hex;
  for (const std::string& v : compactor.other_values().values()) {
    hex.push_back(Hex(v));
  }
  EXPECT_THAT(hex, ElementsAre("ff ff ff ff ff ff ff ff ff 01", "03", "03"));
  auto levels = Levels(state);
  ASSERT_TRUE(levels.ok());
  // Parsing yields the level sorted ascending: -1, 3, 3.
  EXPECT_THAT(*levels, ElementsAre(ElementsAre(-1, 3, 3)));
}

TEST(KllQuantileStateTest, EmptySketchWritesOnlyTheHeader) {
  std::mt19937_64 gen(2);
  // Default options. The expected header below shows them: k 4096, inv_eps 1000, value type 4.
  auto sketch = SeededSketch(gen);
  AggregatorStateProto state;
  ASSERT_TRUE(sketch->SerializeToProto(&state));
  // The expected state is built by hand with header fields only. Equal hex means that a sketch
  // with zero values writes no compactors, min, max or sampler.
  AggregatorStateProto expected;
  expected.set_type(KLL_QUANTILES);
  expected.set_num_values(0);
  expected.set_value_type(4);
  expected.MutableExtension(kll_quantiles_state)->set_k(4096);
  expected.MutableExtension(kll_quantiles_state)->set_inv_eps(1000);
  EXPECT_EQ(Hex(Bytes(state)), Hex(Bytes(expected)));
  // Nothing else of an empty state is read.
  AggregatorStateProto garbage = expected;
  // A k of -5 would fail the k range check in a non-empty state (see ParseMessages), and the empty
  // compactor would fail the all-empty check. With num_values 0, neither check runs.
  garbage.MutableExtension(kll_quantiles_state)->set_k(-5);
  garbage.MutableExtension(kll_quantiles_state)->add_compactors();
  EXPECT_TRUE(sketch->MergeFromProto(garbage));
  // The merge succeeded, yet the count stays zero.
  EXPECT_EQ(sketch->num_values(), 0);
}

// A state whose compactors, sampler or header are damaged as `damage` says
// fails with exactly `message`, and the sketch it was merged into is
// unchanged.
TEST(KllQuantileStateTest, ParseMessages) {
  // A valid state. The messages below show 10 values and k 3, and the two levels hold three items:
  // 1 and 2 at level 0, and 9 at level 1.
  const auto base = [] {
    return KllState(10, 3, 10, 1, 9, {Varints({1, 2}), Varints({9})});
  };
  const auto kll = [](AggregatorStateProto& s) {
    return s.MutableExtension(kll_quantiles_state);
  };
  // Level 0 of base, which already holds packed items, so each damage below replaces its oneof
  // field.
  const auto level0 = [&](AggregatorStateProto& s) {
    return kll(s)->mutable_compactors(0);
  };
  struct Case {
    std::function<void(AggregatorStateProto&)> damage;
    std::string message;
  };
  // Each case applies one damage to a fresh base and expects exactly one InvalidArgument message.
  const std::vector<Case> cases = {
      {[](auto& s) { s.set_type(VARIANCE); },
       "No kll quantiles state in proto."},
      {[](auto& s) { s.ClearExtension(kll_quantiles_state); },
       "No kll quantiles state in proto."},
      {[](auto& s) { s.set_num_values(-1); },
       "Invalid num_values found in proto. Expected num_values to be "
       "non-negative but found: -1"},
      {[&](auto& s) { kll(s)->set_inv_eps(0); },
       "Invalid approximation precision (epsilon) found in proto. inv_eps "
       "found in proto: 0 but inv_eps needs to be >= 1."},
      {[&](auto& s) { kll(s)->set_k(2); },
       "Provided k:2 but k needs to be >= 3 and <= 536870908."},
      {[&](auto& s) { kll(s)->set_k(536870909); },
       "Provided k:536870909 but k needs to be >= 3 and <= 536870908."},
      {[&](auto& s) { kll(s)->clear_min(); },
       "No min found in non-empty proto."},
      {[&](auto& s) { kll(s)->clear_max(); }, "No max in non-empty proto."},
      {[&](auto& s) { kll(s)->set_min(""); }, "Error while parsing min."},
      {[&](auto& s) { kll(s)->set_max(FromHex("01 02")); },
       "Error while parsing max."},
      {[&](auto& s) {
         // Base already has two levels; adding 61 makes 63, one past the limit of 62.
         for (int i = 0; i < 61; ++i) kll(s)->add_compactors();
       },
       "Expected at most 62 compactor levels in proto but found 63"},
      {[&](auto& s) { level0(s)->set_packed_values(FromHex("01 80")); },
       "Error while parsing packed_values in compactors."},
      {[&](auto& s) {
         level0(s)->set_diff_encoded_packed_values(
             FromHex("05 ff ff ff ff ff ff ff ff ff 01"));
       },
       "Error while parsing diff_encoded_packed_values in compactors."},
      {[&](auto& s) {
         level0(s)->set_diff_encoded_packed_values_with_rle_preference(
             FromHex("05 80"));
       },
       "Error while parsing diff_encoded_packed_values in compactors."},
      {[&](auto& s) {
         level0(s)->mutable_other_values()->add_values(FromHex("01 01"));
       },
       "Error while parsing other_values in compactors."},
      {[&](auto& s) { level0(s)->clear_compactor_values(); },
       "Unsupported compactor encountered."},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("80"));
       },
       "invalid varint64"},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("05 80"));
       },
       "invalid varint64"},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("05 04"));
       },
       "invalid varint32"},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(
             FromHex("05 04 80 80 80 80 10"));
       },
       "invalid varint32"},
      {[&](auto& s) {
         // A value that does not fit in 32 bits, in a position that needs a 32-bit varint, is
         // refused as out of bounds.
         level0(s)->set_delta_run_length_encoded_values(
             "\x05" + Varints({(int64_t{1} << 34) | 1}));
       },
       "value 4294967296 is out of bounds (position=1) tag=1"},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("05 03"));
       },
       "unrecognized code unit with tag=3 at position 1"},
      // k 3 limits runs to 12 items.
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("05 06 00 1a"));
       },
       "invalid length=14 at position=2"},
      {[&](auto& s) {
         level0(s)->set_delta_run_length_encoded_values(FromHex("05 00 01"));
       },
       "invalid length=0 at position=1"},
      {[&](auto& s) {
         // kMax fills a 9-byte varint, since it has 63 significant bits. The unsorted error
         // therefore points at byte 9, the code right after it.
         level0(s)->set_delta_run_length_encoded_values(Varints({kMax}) +
                                                        FromHex("06"));
       },
       "elements not sorted starting from position=9"},
      {[&](auto& s) {
         // Both levels are emptied while num_values stays 10, which the parser treats as a
         // contradiction.
         level0(s)->set_packed_values("");
         kll(s)->mutable_compactors(1)->set_packed_values("");
       },
       "All compactors in the provided proto are empty but num_values was: "
       "10. Expected num_values to be 0."},
      {[&](auto& s) { kll(s)->mutable_sampler()->set_sampled_item(""); },
       "Error while parsing sampled item."},
      {[&](auto& s) { kll(s)->mutable_sampler()->set_sampled_weight(1); },
       "Sampler has no sampled item but sampled_weight is set."},
      {[&](auto& s) {
         kll(s)->mutable_sampler()->set_sampled_item(Varints({4}));
         kll(s)->mutable_sampler()->set_sampled_weight(1);
       },
       "Sampler is not initialized but sampled_weight is not zero."},
      {[&](auto& s) { kll(s)->mutable_sampler()->set_log_capacity(63); },
       "Invalid sampler log capacity. Must be in [0, 62] but was 63"},
      {[&](auto& s) { kll(s)->mutable_sampler()->set_log_capacity(-1); },
       "Invalid sampler log capacity. Must be in [0, 62] but was -1"},
      {[&](auto& s) {
         // A log capacity of 3 allows weights up to 2^3 = 8, so 9 is out of range; the next case
         // fails the lower end with -1.
         kll(s)->mutable_sampler()->set_sampled_item(Varints({4}));
         kll(s)->mutable_sampler()->set_sampled_weight(9);
         kll(s)->mutable_sampler()->set_log_capacity(3);
       },
       "Invalid sampler weight. Must be in [0, 8] but was 9"},
      {[&](auto& s) {
         kll(s)->mutable_sampler()->set_sampled_item(Varints({4}));
         kll(s)->mutable_sampler()->set_sampled_weight(-1);
         kll(s)->mutable_sampler()->set_log_capacity(3);
       },
       "Invalid sampler weight. Must be in [0, 8] but was -1"},
      {[](auto& s) { s.set_num_values(2); },
       "Compactors in proto hold at least 3 items but num_values is 2; every "
       "item stands for at least one value."},
  };
  // A sketch of k 3 holding one value. Its serialized form is the reference that each failed merge
  // must leave unchanged.
  std::mt19937_64 gen(3);
  auto sketch = SeededSketch(gen, 3);
  ASSERT_TRUE(sketch->Add(100));
  AggregatorStateProto before;
  ASSERT_TRUE(sketch->SerializeToProto(&before));
  for (const Case& c : cases) {
    AggregatorStateProto state = base();
    c.damage(state);
    const absl::Status status = sketch->MergeFromProtoWithStatus(state);
    // Code and message are compared together, so a right message with another code still fails.
    EXPECT_EQ(CodeAndMessage(status),
              CodeAndMessage(absl::InvalidArgumentError(c.message)));
    // The sketch passes the parser's error on with its own place added.
    EXPECT_FALSE(util::GetSourceLocations(status).empty()) << c.message;
    AggregatorStateProto after;
    // The sketch is re-serialized after each failed merge. A partial merge would change these
    // bytes.
    ASSERT_TRUE(sketch->SerializeToProto(&after));
    EXPECT_EQ(Bytes(after), Bytes(before)) << c.message;
  }
  // The undamaged state and a full sampler merge.
  AggregatorStateProto state = base();
  // A full sampler: weight 8 equals 2^3, the top of the range that log capacity 3 allows.
  kll(state)->mutable_sampler()->set_sampled_item(Varints({4}));
  kll(state)->mutable_sampler()->set_sampled_weight(8);
  kll(state)->mutable_sampler()->set_log_capacity(3);
  EXPECT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
  // The sketch's 1 value plus the state's 10.
  EXPECT_EQ(sketch->num_values(), 11);
}

TEST(KllQuantileStateTest, ItemBudgetCountsIn64Bits) {
  // A budget of 5 values over 1 byte. Takes add up, so 5 then 1 makes 6, and the second take
  // fails.
  KllItemBudget small(5, 1);
  EXPECT_TRUE(small.Take(5).ok());
  EXPECT_EQ(small.Take(1),
            absl::InvalidArgumentError(
                "Compactors in proto hold at least 6 items but num_values is "
                "5; every item stands for at least one value."));
  // 2^23 encoded bytes raise the size limit to 2^31 items.
  KllItemBudget huge(kMax, int64_t{1} << 23);
  // Just under the cap of 2^31 - 1 items.
  EXPECT_TRUE(huge.Take(2147483000).ok());
  // With num_values at kMax, only the storage cap can refuse, so the message reports 2147483647 in
  // place of num_values.
  EXPECT_EQ(huge.Take(kMax),
            absl::InvalidArgumentError(
                "Compactors in proto hold at least 9223372036854775807 items "
                "but at most 2147483647 can be stored."));
  // A few bytes of runs claim two billion items; nothing is allocated.
  KllItemBudget budget(100, 7);
  std::vector<int64_t> out;
  const std::string runs = FromHex("05 00") + [] {
    std::string zigzag;
    char buffer[5];
    // Write32 returns the end of what it wrote, so assign takes exactly the varint's bytes. Five
    // bytes is the longest 32-bit varint.
    zigzag.assign(buffer, util::Varint::Write32(buffer, 4000000000u));
    return zigzag;
  }();
  // The largest allowed k, so only the budget refuses the claimed run.
  EXPECT_EQ(internal::DecodeDeltaRunLength(runs, 536870908, &budget, &out),
            absl::InvalidArgumentError(
                "Compactors in proto hold at least 2000000002 items but "
                "num_values is 100; every item stands for at least one "
                "value."));
  // The small capacity shows the claim was checked against the budget before any space for the
  // items was reserved.
  EXPECT_LE(out.capacity(), 16u);
}

TEST(KllQuantileStateTest, ValueTypeNames) {
  EXPECT_EQ(internal::ValueTypeName(0), "UNKNOWN");
  EXPECT_EQ(internal::ValueTypeName(4), "DefaultOpsType::INT64");
  EXPECT_EQ(internal::ValueTypeName(12), "DefaultOpsType::UTF16_STRING");
  // Known custom ids map to names; unknown positive and negative ids fall back to a text that
  // carries the number.
  EXPECT_EQ(internal::ValueTypeName(188553293),
            "CustomValueType::VEXLORSQL_NUMERIC");
  EXPECT_EQ(internal::ValueTypeName(99), "<unnamed custom value type 99>");
  EXPECT_EQ(internal::ValueTypeName(-3), "<unnamed custom value type -3>");
  AggregatorStateProto state;
  internal::SetValueType(4, &state);
  EXPECT_EQ(state.value_type(), 4);
  // Type 0 clears the field rather than storing 0, so the state no longer has a value type.
  internal::SetValueType(0, &state);
  EXPECT_FALSE(state.has_value_type());
}

TEST(KllQuantileStateTest, OptionsReadBackFromAState) {
  struct Case {
    std::function<void(Compactor*)> first;
    int encoding;
  };
  // Each case gives the first compactor's content and the encoding it implies. nullptr adds no
  // compactor, and the empty lambda adds one with no field set; both give 1. Differences give 2,
  // and either run-length field gives 3. other_values also gives 1.
  const std::vector<Case> cases = {
      {nullptr, 1},
      {[](Compactor*) {}, 1},
      {[](Compactor* c) { c->set_packed_values(""); }, 1},
      {[](Compactor* c) { c->set_diff_encoded_packed_values(""); }, 2},
      {[](Compactor* c) { c->set_delta_run_length_encoded_values(""); }, 3},
      {[](Compactor* c) {
         c->set_diff_encoded_packed_values_with_rle_preference("");
       },
       3},
      {[](Compactor* c) { c->mutable_other_values(); }, 1},
  };
  for (const Case& c : cases) {
    // An empty state with k 77 and inv_eps 12, as the expectations below read back.
    AggregatorStateProto state = KllState(0, 77, 12, 0, 0, {});
    if (c.first)
      c.first(state.MutableExtension(kll_quantiles_state)->add_compactors());
    absl::StatusOr<KllOptions> options = KllStateFromProto(state);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->k, 77);
    EXPECT_EQ(options->inv_eps, 12);
    // inv_delta is not read from the state; 100000 comes back.
    EXPECT_EQ(options->inv_delta, 100000);
    EXPECT_FALSE(options->k_from_inv_eps_only);
    // No generator is restored. Callers set one before CreateKllQuantile, as the later tests do.
    EXPECT_FALSE(options->generator.has_value());
    EXPECT_EQ(options->encoding, c.encoding);
  }
  // A wrong type and a missing extension get separate messages, worded unlike the parser's "No kll
  // quantiles state in proto."
  AggregatorStateProto variance;
  variance.set_type(VARIANCE);
  EXPECT_EQ(KllStateFromProto(variance).status(),
            absl::InvalidArgumentError(
                "Aggregator is of type VARIANCE; expected KLL_QUANTILES"));
  AggregatorStateProto bare;
  bare.set_type(KLL_QUANTILES);
  EXPECT_EQ(KllStateFromProto(bare).status(),
            absl::InvalidArgumentError(
                "AggregatorStateProto missing kll_quantiles_state extension"));
}

// A state merged into a new sketch made from the state's own options
// writes the same bytes again.
TEST(KllQuantileStateTest, StatesRoundTripThroughTheirOwnOptions) {
  // Three encodings times two k values make six states.
  for (int encoding : {1, 2, 3}) {
    for (int32_t k : {8, 200}) {
      // gen drives the sketch and data the values. The seeds differ per case.
      std::mt19937_64 gen(encoding * 100 + k), data(k);
      auto sketch = SeededSketch(gen, k, encoding);
      for (int i = 0; i < 30000; ++i) {
        ASSERT_TRUE(
            sketch->AddWithWeight(static_cast<int64_t>(data() % 50) - 25,
                                  1 + static_cast<int>(i % 3)));
      }
      AggregatorStateProto state;
      ASSERT_TRUE(sketch->SerializeToProto(&state));
      absl::StatusOr<KllOptions> options = KllStateFromProto(state);
      ASSERT_TRUE(options.ok());
      // The copy needs its own generator, because KllStateFromProto leaves it empty.
      std::mt19937_64 gen2(5);
      options->generator = absl::BitGenRef(gen2);
      auto copy = CreateKllQuantile(*options);
      ASSERT_TRUE(copy.ok());
      // Merging into an empty sketch and writing again must reproduce every byte, encoding choice
      // included.
      ASSERT_TRUE((*copy)->MergeFromProto(state));
      AggregatorStateProto again;
      ASSERT_TRUE((*copy)->SerializeToProto(&again));
      EXPECT_EQ(Hex(Bytes(again)), Hex(Bytes(state)))
          << "encoding " << encoding << " k " << k;
    }
  }
}

// Whatever its k and encoding, a sketch writes states that parse, that a
// sketch of the state's own options and a default sketch (k 4096) merge,
// and that CheckKllStateFor accepts for both: the item limit for merges
// never refuses a state of up to 2^20 items, nor one merged into a sketch
// of at least the k its writer was made with. (Past 2^20 items it can
// refuse a state whose writer lowered its k in a merge; see
// LargeStateWrittenAfterAMergeLoweredKIsRefusedBelowItsFirstK.)
TEST(KllQuantileStateTest, EveryWrittenStateParsesAndMerges) {
  struct Shape {
    const char* name;
    int values;
    int64_t (*value)(std::mt19937_64&, int);
    int (*weight)(int);
  };
  // Distinct draws 60000 random int64 values of weight 1. The second shape draws 7 values, -3 to
  // 3, with every fifth of weight 1000: 12000 × 1000 + 48000 = 12,048,000 values.
  const Shape shapes[] = {
      {"distinct", 60000,
       [](std::mt19937_64& data, int) { return static_cast<int64_t>(data()); },
       [](int) { return 1; }},
      {"few values, weighted", 60000,
       [](std::mt19937_64& data, int) {
         return static_cast<int64_t>(data() % 7) - 3;
       },
       [](int i) { return i % 5 == 0 ? 1000 : 1; }},
  };
  // k runs from its minimum 3 to its maximum 536870908. Encoding 0 (other_values) is included,
  // making 48 runs in all.
  for (const int32_t k : {3, 8, 200, 4096, 1 << 20, 536870908}) {
    for (const int encoding : {0, 1, 2, 3}) {
      for (const Shape& shape : shapes) {
        SCOPED_TRACE(
            absl::StrCat("k ", k, " encoding ", encoding, " ", shape.name));
        std::mt19937_64 gen(k + encoding), data(7);
        auto sketch = SeededSketch(gen, k, encoding);
        int64_t values = 0;
        for (int i = 0; i < shape.values; ++i) {
          ASSERT_TRUE(
              sketch->AddWithWeight(shape.value(data, i), shape.weight(i)));
          // The total weight that both readers must report after the merge.
          values += shape.weight(i);
        }
        AggregatorStateProto state;
        ASSERT_TRUE(sketch->SerializeToProto(&state));
        internal::KllParsedState parsed;
        ASSERT_TRUE(internal::ParseKllQuantilesState(state, &parsed).ok());
        absl::StatusOr<KllOptions> own = KllStateFromProto(state);
        ASSERT_TRUE(own.ok());
        // The check must pass both for the state's own options and for default options.
        EXPECT_TRUE(CheckKllStateFor(state, *own).ok());
        EXPECT_TRUE(CheckKllStateFor(state, KllOptions()).ok());
        own->generator = absl::BitGenRef(gen);
        absl::StatusOr<std::unique_ptr<KllQuantileInt64>> copy =
            CreateKllQuantile(*own);
        ASSERT_TRUE(copy.ok());
        // The fallback is a default sketch of k 4096 that shares gen.
        auto fallback = SeededSketch(gen);
        for (KllQuantileInt64* reader : {copy->get(), fallback.get()}) {
          const absl::Status status = reader->MergeFromProtoWithStatus(state);
          ASSERT_TRUE(status.ok()) << status;
          EXPECT_EQ(reader->num_values(), values);
        }
      }
    }
  }
}

// A merge that lowers k keeps the total capacity of the larger k, so a
// sketch can write more items than its new k alone holds; under 2^20 items
// such a state still merges anywhere.
TEST(KllQuantileStateTest, StateWrittenAfterAMergeLoweredKStillMerges) {
  for (const int encoding : {0, 1, 2, 3}) {
    SCOPED_TRACE(encoding);
    std::mt19937_64 gen(31);
    // k 0 gives the default k.
    auto sketch = SeededSketch(gen, 0, encoding);
    for (int i = 0; i < 12000; ++i) ASSERT_TRUE(sketch->Add(i % 3000));
    // Merging a state of k 3 with two values lowers the sketch's k to 3, as asserted next.
    ASSERT_TRUE(sketch->MergeFromProto(
        KllState(2, 3, 1, 7, 7, {Varints({}), Varints({7})})));
    ASSERT_EQ(sketch->compactors().k(), 3);
    // More items are stored than k 3 and k 8 hold together, yet readers of those k accept the
    // state because it has fewer than 2^20 items.
    ASSERT_GT(sketch->compactors().num_stored(),
              internal::KllItemCapacity(3) + internal::KllItemCapacity(8));
    AggregatorStateProto state;
    ASSERT_TRUE(sketch->SerializeToProto(&state));
    for (const int32_t k : {3, 8, 4096}) {
      auto reader = SeededSketch(gen, k);
      const absl::Status status = reader->MergeFromProtoWithStatus(state);
      ASSERT_TRUE(status.ok()) << k << ": " << status;
      // 12000 added values plus the 2 merged.
      EXPECT_EQ(reader->num_values(), 12002);
    }
  }
}

// The item limit does refuse states this library writes. A sketch made
// with k 1,000,000 holds up to about 3 million items; once a merge lowered
// its k to 3 it writes them all in a state of k 3, and past 2^20 items that
// is more than a sketch of k 3 or of the default k (4096) lets a state of
// k 3 expand to. A sketch of the writer's first k reads it.
TEST(KllQuantileStateTest,
     LargeStateWrittenAfterAMergeLoweredKIsRefusedBelowItsFirstK) {
  std::mt19937_64 gen(41);
  auto sketch = SeededSketch(gen, 1000000);
  // The first million fill level 0, which compacts to 500,000 items at
  // level 1; the next 600,000 stay at level 0.
  for (int i = 0; i < 1600000; ++i) ASSERT_TRUE(sketch->Add(i));
  // 500,000 items at level 1 plus 600,000 at level 0.
  ASSERT_EQ(sketch->compactors().num_stored(), 1100000);
  ASSERT_TRUE(sketch->MergeFromProto(
      KllState(2, 3, 1, 7, 7, {Varints({}), Varints({7})})));
  ASSERT_EQ(sketch->compactors().k(), 3);
  // The merged state adds its single item, 7.
  ASSERT_EQ(sketch->compactors().num_stored(), 1100001);
  AggregatorStateProto state;
  ASSERT_TRUE(sketch->SerializeToProto(&state));
  ASSERT_EQ(state.GetExtension(kll_quantiles_state).k(), 3);

  struct Case {
    int32_t k;            // 0: the default (4096)
    const char* refusal;  // nullptr: merged
  };
  // The limit is 2^20 = 1048576 for a reader of k 3 and for the default reader. Each message stops
  // counting at 1048577, the first item past the limit, rather than the full 1,100,001.
  const Case cases[] = {
      {3,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items but "
       "a state of k 3 merged into a sketch of k 3 may expand to at most "
       "1048576 items."},
      {0,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items but "
       "a state of k 3 merged into a sketch of k 4096 may expand to at most "
       "1048576 items."},
      {1000000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    auto reader = SeededSketch(gen, c.k);
    const absl::Status status = reader->MergeFromProtoWithStatus(state);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(status.ok()) << status;
      // 1,600,000 added values plus the 2 merged.
      EXPECT_EQ(reader->num_values(), 1600002);
    } else {
      EXPECT_EQ(CodeAndMessage(status), c.refusal);
      // A refused merge leaves the reader empty.
      EXPECT_EQ(reader->num_values(), 0);
    }
  }
}

// Once a merge lowered k, a level can hold a longer run than the reader
// accepts for the written k; the writer then uses differences.
TEST(KllQuantileStateTest, RunsLongerThanTheReaderAllowsAreNotRunLengthCoded) {
  std::mt19937_64 gen(6);
  auto sketch = SeededSketch(gen, 1000, 3);
  // 1000 copies of 7 fill level 0 of a k 1000 sketch, which compacts to 500 copies at level 1.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(sketch->Add(7));
  ASSERT_EQ(sketch->compactors().levels()[1].size(), 500u);
  ASSERT_TRUE(sketch->MergeFromProto(
      KllState(2, 3, 1, 7, 7, {Varints({}), Varints({7})})));
  ASSERT_EQ(sketch->compactors().k(), 3);
  AggregatorStateProto state;
  ASSERT_TRUE(sketch->SerializeToProto(&state));
  const Compactor& level1 =
      state.GetExtension(kll_quantiles_state).compactors(1);
  // Level 1 is one run of 500 equal items, longer than k 3 allows in the run-length code, so the
  // writer falls back to differences.
  EXPECT_TRUE(level1.has_diff_encoded_packed_values_with_rle_preference());
  std::mt19937_64 gen2(6);
  auto reader = SeededSketch(gen2, 1000);
  EXPECT_TRUE(reader->MergeFromProtoWithStatus(state).ok());
  // 1000 values plus the 2 merged.
  EXPECT_EQ(reader->num_values(), 1002);

  // Runs within the limit still take the run-length code.
  EXPECT_TRUE(internal::ChoosesDeltaRunLength(std::vector<int64_t>(13, 7), 3));
  EXPECT_FALSE(internal::ChoosesDeltaRunLength(std::vector<int64_t>(14, 7), 3));
}

// Heavy duplicates compress into a few run-length bytes; the reader's
// limit on items per encoded byte must still take every state the writer
// writes. Past 2^20 items a level whose runs compress beyond that limit is
// written with differences instead.
TEST(KllQuantileStateTest, HeavyDuplicateStatesRoundTrip) {
  struct Case {
    int32_t k;  // 0: the default (4096)
    int values;
    bool any_difference_coded;
  };
  const Case cases[] = {
      {0, 1000000, false},
      // Two levels, 1075712 items in all, each a single run.
      {1 << 20, 1600000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    std::mt19937_64 gen(8);
    // The writer is asked to prefer run-length coding, so any difference-coded level shows a
    // fallback.
    auto sketch = SeededSketch(gen, c.k, internal::kEncodingRunLengthPreferred);
    for (int i = 0; i < c.values; ++i) ASSERT_TRUE(sketch->Add(42));
    AggregatorStateProto state;
    ASSERT_TRUE(sketch->SerializeToProto(&state));
    bool difference_coded = false;
    for (const Compactor& compactor :
         state.GetExtension(kll_quantiles_state).compactors()) {
      // Only a non-empty difference field counts. An empty level may also carry the field.
      difference_coded |=
          compactor.has_diff_encoded_packed_values_with_rle_preference() &&
          !compactor.diff_encoded_packed_values_with_rle_preference().empty();
    }
    EXPECT_EQ(difference_coded, c.any_difference_coded);
    if (!c.any_difference_coded) {
      // When every level is a run, a million values write in under 200 bytes.
      EXPECT_LT(Bytes(state).size(), 200u);
    }
    absl::StatusOr<KllOptions> options = KllStateFromProto(state);
    ASSERT_TRUE(options.ok());
    std::mt19937_64 gen2(5);
    options->generator = absl::BitGenRef(gen2);
    auto copy = CreateKllQuantile(*options);
    ASSERT_TRUE(copy.ok());
    // A reader with the state's own k must accept even the fallback-coded state.
    ASSERT_TRUE((*copy)->MergeFromProtoWithStatus(state).ok());
    EXPECT_EQ((*copy)->num_values(), c.values);
    AggregatorStateProto again;
    ASSERT_TRUE((*copy)->SerializeToProto(&again));
    // Byte equality shows that the copy re-chooses the same encoding for each level.
    EXPECT_TRUE(Bytes(again) == Bytes(state));
  }
}

}  // namespace
}  // namespace dist_proc::aggregation
