// Random and mutated states fed to the state parser and to merges: nothing
// may crash, hang or allocate what a state merely claims; a sketch that
// accepted a state keeps its invariants and writes a state it accepts
// again (unless compaction discarded its last level item, see below).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "gtest/gtest.h"
#include "testing/heap_peak.h"
#include "third_party/quorbit/util/coding/coder.h"

// Under AddressSanitizer any single allocation above 512 MiB fails the
// test: no state here may make the parser or a merge allocate more than an
// honest state of at most 10^7 values needs.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=512:allocator_may_return_null=0";
}
#endif

namespace dist_proc::aggregation {
namespace {

using kll_testing::SeededSketch;
using kll_testing::Varints;
using orrendel::kestrune::testing::HeapPeak;
using Compactor = KllQuantilesStateProto::Compactor;

constexpr int64_t kMaxNumValues = 10000000;

class StateFuzzer {
 public:
  explicit StateFuzzer(uint64_t seed) : gen_(seed) {}

  uint64_t Next() { return gen_(); }
  uint64_t Below(uint64_t n) { return gen_() % n; }

  // Random bytes, biased towards short varint-like runs.
  std::string RandomBytes(size_t max_size) {
    std::string out(Below(max_size + 1), '\0');
    for (char& c : out) {
      const uint64_t r = Next();
      c = static_cast<char>(r % 4 == 0 ? (r >> 8) | 0x80 : (r >> 8) & 0x7F);
    }
    return out;
  }

  // A state built field by field: either well-formed pieces with an
  // occasional random one, or random pieces throughout.
  AggregatorStateProto RandomState() {
    const bool plausible = Below(2) == 0;
    // Whether the next piece is random rather than well-formed.
    const auto wild = [&] { return !plausible || Below(16) == 0; };
    AggregatorStateProto state;
    state.set_type(wild() && Below(4) == 0 ? VARIANCE : KLL_QUANTILES);
    state.set_num_values(static_cast<int64_t>(Below(kMaxNumValues + 1)) -
                         (wild() && Below(8) == 0 ? kMaxNumValues : 0));
    if (!wild() || Below(8) != 0) state.set_value_type(4);
    if (wild() && Below(16) == 0) return state;
    KllQuantilesStateProto* kll = state.MutableExtension(kll_quantiles_state);
    const int32_t ks[] = {3, 4, 8, 64, 4096, 536870908, 2, -1};
    kll->set_k(ks[Below(wild() ? 8 : 6)]);
    kll->set_inv_eps(static_cast<int64_t>(Below(2000)) - (wild() ? 5 : -1));
    for (std::string* bound : {kll->mutable_min(), kll->mutable_max()}) {
      *bound = wild() ? RandomBytes(10) : Varints({RandomValue()});
    }
    if (wild() && Below(8) == 0) kll->clear_min();
    if (wild() && Below(8) == 0) kll->clear_max();
    const int levels = static_cast<int>(Below(Below(4) == 0 ? 64 : 8));
    for (int i = 0; i < levels; ++i) {
      Compactor* c = kll->add_compactors();
      const bool random = wild();
      std::vector<int64_t> items(Below(20));
      for (int64_t& item : items) item = RandomValue();
      std::sort(items.begin(), items.end());
      const auto bytes =
          [&](std::string (*encode)(const std::vector<int64_t>&)) {
            return random ? RandomBytes(Below(2) == 0 ? 4 : 40) : encode(items);
          };
      switch (Below(6)) {
        case 0:
          c->set_packed_values(bytes(internal::EncodePacked));
          break;
        case 1:
          c->set_diff_encoded_packed_values(bytes(internal::EncodeDiff));
          break;
        case 2:
          c->set_delta_run_length_encoded_values(
              bytes(internal::EncodeDeltaRunLength));
          break;
        case 3:
          c->set_diff_encoded_packed_values_with_rle_preference(
              bytes(internal::EncodeDiff));
          break;
        case 4:
          for (int64_t item : items) {
            c->mutable_other_values()->add_values(random ? RandomBytes(11)
                                                         : Varints({item}));
          }
          break;
        default:
          break;
      }
    }
    if (Below(3) == 0) {
      KllQuantilesStateProto::Sampler* s = kll->mutable_sampler();
      const int lc = wild() ? static_cast<int>(Below(66)) - 1
                            : static_cast<int>(Below(63));
      s->set_log_capacity(lc);
      if (Below(4) != 0) {
        s->set_sampled_item(wild() ? RandomBytes(10)
                                   : Varints({RandomValue()}));
        if (lc >= 0 && lc < 63) {
          s->set_sampled_weight(static_cast<int64_t>(
              Next() % ((uint64_t{1} << lc) + (wild() ? 2 : 1))));
        }
      }
    }
    return state;
  }

  // A value from a small range (so levels hold equal values) or any value.
  int64_t RandomValue() {
    return Below(4) == 0 ? static_cast<int64_t>(Next())
                         : static_cast<int64_t>(Below(16)) - 8;
  }

  // A valid state, written by a sketch fed random values.
  AggregatorStateProto WrittenState() {
    std::mt19937_64 sketch_gen(Next());
    const int32_t ks[] = {3, 8, 64, 300};
    auto sketch =
        SeededSketch(sketch_gen, ks[Below(4)], static_cast<int32_t>(Below(4)));
    const int n = static_cast<int>(Below(5000));
    for (int i = 0; i < n; ++i) {
      const int64_t v =
          static_cast<int64_t>(Next() % 64) * (Below(4) == 0 ? 1000000007 : 1);
      sketch->AddWithWeight(v,
                            Below(4) == 0 ? static_cast<int>(Below(100)) : 1);
    }
    AggregatorStateProto state;
    sketch->SerializeToProto(&state);
    return state;
  }

  // `state` with a few random edits, either of its wire bytes (parsed back;
  // false when the edits broke the wire format itself) or of its fields.
  bool Mutate(const AggregatorStateProto& state, AggregatorStateProto* out) {
    if (Below(2) == 0) {
      *out = state;
      const int edits = 1 + static_cast<int>(Below(3));
      for (int e = 0; e < edits; ++e) EditField(out);
    } else if (!EditWire(state, out)) {
      return false;
    }
    // Bounds the honest allocation: every stored item stands for a value.
    if (out->num_values() > kMaxNumValues) {
      out->set_num_values(out->num_values() % (kMaxNumValues + 1));
    }
    return true;
  }

 private:
  // Flips, replaces, inserts or erases bytes of `bytes`.
  void EditBytes(std::string* bytes) {
    const int edits = 1 + static_cast<int>(Below(4));
    for (int e = 0; e < edits && !bytes->empty(); ++e) {
      const size_t at = Below(bytes->size());
      switch (Below(4)) {
        case 0:
          (*bytes)[at] = static_cast<char>((*bytes)[at] ^ (1 << Below(8)));
          break;
        case 1:
          (*bytes)[at] = static_cast<char>(Next());
          break;
        case 2:
          bytes->insert(at, 1, static_cast<char>(Next()));
          break;
        default:
          bytes->erase(at, 1 + Below(3));
          break;
      }
    }
  }

  bool EditWire(const AggregatorStateProto& state, AggregatorStateProto* out) {
    std::string bytes;
    state.SerializePartialToString(&bytes);
    EditBytes(&bytes);
    out->Clear();
    return out->ParsePartialFromString(bytes);
  }

  // One edit of a header field, the sampler, or a compactor's bytes or
  // encoding; the wire format stays valid.
  void EditField(AggregatorStateProto* state) {
    KllQuantilesStateProto* kll = state->MutableExtension(kll_quantiles_state);
    const int32_t ks[] = {2, 3, 4, 5, 64, 536870908};
    switch (Below(8)) {
      case 0:
        state->set_num_values(static_cast<int64_t>(Below(kMaxNumValues)) - 2);
        return;
      case 1:
        kll->set_k(ks[Below(6)]);
        return;
      case 2:
        kll->set_inv_eps(static_cast<int64_t>(Below(10)) - 1);
        return;
      case 3: {
        KllQuantilesStateProto::Sampler* s = kll->mutable_sampler();
        s->set_log_capacity(static_cast<int32_t>(Below(65)) - 1);
        s->set_sampled_weight(static_cast<int64_t>(Next() >> Below(64)));
        if (Below(2) == 0) s->set_sampled_item(RandomBytes(10));
        return;
      }
      case 4:
        if (Below(2) == 0) {
          kll->add_compactors()->set_packed_values(RandomBytes(8));
        } else if (kll->compactors_size() > 0) {
          kll->mutable_compactors()->RemoveLast();
        }
        return;
      default:
        break;
    }
    if (kll->compactors_size() == 0) return;
    Compactor* c = kll->mutable_compactors(
        static_cast<int>(Below(static_cast<uint64_t>(kll->compactors_size()))));
    std::string bytes;
    switch (c->compactor_values_case()) {
      case Compactor::kPackedValues:
        bytes = c->packed_values();
        break;
      case Compactor::kDiffEncodedPackedValues:
        bytes = c->diff_encoded_packed_values();
        break;
      case Compactor::kDeltaRunLengthEncodedValues:
        bytes = c->delta_run_length_encoded_values();
        break;
      case Compactor::kDiffEncodedPackedValuesWithRlePreference:
        bytes = c->diff_encoded_packed_values_with_rle_preference();
        break;
      default:
        break;
    }
    if (Below(2) == 0) EditBytes(&bytes);
    // The same bytes read under another encoding.
    switch (Below(4)) {
      case 0:
        c->set_packed_values(bytes);
        break;
      case 1:
        c->set_diff_encoded_packed_values(bytes);
        break;
      case 2:
        c->set_delta_run_length_encoded_values(bytes);
        break;
      default:
        c->set_diff_encoded_packed_values_with_rle_preference(bytes);
        break;
    }
  }

  std::mt19937_64 gen_;
};

// Merges `state` into a fresh sketch and into one holding values; on
// success the result must serialize into a state a third sketch accepts.
void MergeEverywhere(const AggregatorStateProto& state, uint64_t seed,
                     int* accepted) {
  internal::KllParsedState parsed;
  const absl::Status parse = internal::ParseKllQuantilesState(state, &parsed);
  if (parse.ok()) {
    int64_t items = 0;
    for (const auto& level : parsed.levels) items += level.size();
    ASSERT_LE(items, std::max<int64_t>(parsed.num_values, 0));
  }
  std::mt19937_64 gen(seed);
  auto fresh = SeededSketch(gen, 8);
  auto busy = SeededSketch(gen, 64, 3);
  for (int i = 0; i < 300; ++i) busy->Add(i * 7 % 101);
  for (KllQuantileInt64* sketch : {fresh.get(), busy.get()}) {
    const int64_t before = sketch->num_values();
    const absl::Status status = sketch->MergeFromProtoWithStatus(state);
    if (parse.ok() && state.value_type() == 4) {
      // Only the level limit can still refuse a state that parses.
      ASSERT_TRUE(status.ok() || status.code() == absl::StatusCode::kOutOfRange)
          << status;
    } else {
      ASSERT_FALSE(status.ok());
    }
    const internal::KllCompactorStack& stack = sketch->compactors();
    ASSERT_EQ(stack.num_stored() * 8, stack.stored_bytes());
    ASSERT_LE(stack.levels().size(), 63u);
    if (const internal::KllSampler* sampler = stack.sampler()) {
      ASSERT_LE(sampler->log_capacity(), 62);
      ASSERT_EQ(sampler->capacity(), int64_t{1} << sampler->log_capacity());
      ASSERT_GE(sampler->sampled_weight(), 0);
      ASSERT_LT(sampler->sampled_weight(), sampler->capacity());
    }
    if (!status.ok()) {
      ASSERT_EQ(sketch->num_values(), before);
      continue;
    }
    ++*accepted;
    ASSERT_EQ(sketch->num_values(), before + state.num_values());
    ASSERT_LT(stack.num_stored(), stack.total_capacity());
    AggregatorStateProto written;
    ASSERT_TRUE(sketch->SerializeToProto(&written));
    auto reader = SeededSketch(gen, 8);
    const absl::Status again = reader->MergeFromProtoWithStatus(written);
    if (stack.num_stored() == 0) {
      // Compacting a level of one item can discard it. Where a merge left
      // single items below the sampler's level, or lowered k to 3, that can
      // be the stack's last item: the state then has values but no level
      // item, which every reader refuses.
      ASSERT_TRUE(again.ok() ||
                  absl::StartsWith(again.message(),
                                   "All compactors in the provided proto are "
                                   "empty"))
          << again;
      continue;
    }
    ASSERT_TRUE(again.ok() || again.code() == absl::StatusCode::kOutOfRange)
        << again << "\n"
        << written.DebugString();
  }
}

TEST(KllHostileStateTest, RandomStatesNeverCrashOrOverAllocate) {
  StateFuzzer fuzzer(2026);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    MergeEverywhere(fuzzer.RandomState(), fuzzer.Next(), &accepted);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(accepted, 500);
}

TEST(KllHostileStateTest, MutatedWrittenStatesNeverCrashOrOverAllocate) {
  StateFuzzer fuzzer(12);
  int written_accepted = 0;
  int mutated_accepted = 0;
  int parsed = 0;
  for (int i = 0; i < 400; ++i) {
    const AggregatorStateProto state = fuzzer.WrittenState();
    MergeEverywhere(state, fuzzer.Next(), &written_accepted);
    for (int m = 0; m < 8; ++m) {
      AggregatorStateProto mutated;
      if (!fuzzer.Mutate(state, &mutated)) continue;
      ++parsed;
      MergeEverywhere(mutated, fuzzer.Next(), &mutated_accepted);
      if (HasFatalFailure()) return;
    }
  }
  // Every written state is accepted by both sketches; the mutations reach
  // the decoders and the merges, not only the wire parser.
  EXPECT_EQ(written_accepted, 2 * 400);
  EXPECT_GT(parsed, 1600);
  EXPECT_GT(mutated_accepted, 1000);
}

// Run-length bytes crafted to claim the most items the code allows per
// unit: the item budget stops them before any allocation, whatever
// num_values claims.
TEST(KllHostileStateTest, HugeRunsAreRefusedBeforeAllocating) {
  struct Case {
    int64_t num_values;
    int units;
    std::string message;
  };
  // Each unit: tag 0 (next value) and a run a billion items longer.
  const Case cases[] = {
      {100, 1,
       "Compactors in proto hold at least 1073741826 items but num_values is "
       "100; every item stands for at least one value."},
      {kMaxNumValues, 64,
       "Compactors in proto hold at least 1073741826 items but num_values is "
       "10000000; every item stands for at least one value."},
  };
  std::mt19937_64 gen(3);
  for (const Case& c : cases) {
    std::string bytes = kll_testing::Varints({0});
    for (int u = 0; u < c.units; ++u) {
      bytes += kll_testing::Varints({4});
      char buffer[5];
      bytes.append(buffer, util::Varint::Write32(buffer, 1u << 31));
    }
    AggregatorStateProto state =
        kll_testing::KllState(c.num_values, 536870908, 1000, 0, c.units, {});
    state.MutableExtension(kll_quantiles_state)
        ->add_compactors()
        ->set_delta_run_length_encoded_values(bytes);
    auto sketch = SeededSketch(gen, 8);
    const absl::Status status = sketch->MergeFromProtoWithStatus(state);
    EXPECT_EQ(
        kll_testing::CodeAndMessage(status),
        kll_testing::CodeAndMessage(absl::InvalidArgumentError(c.message)));
    EXPECT_LT(sketch->MemoryUsage(), 1 << 20);
  }
}

// A state at k 536870908 whose single run-length level holds `items`
// equal values (one, then a run of the rest), after `packed_prefix` one-byte
// packed items at level 0, with a sampler of two bytes if `with_sampler`.
AggregatorStateProto RunState(int64_t num_values, int packed_prefix,
                              int64_t items, bool with_sampler) {
  AggregatorStateProto state = kll_testing::KllState(
      num_values, 536870908, 1000, 0, 5,
      packed_prefix == 0
          ? std::vector<std::string>{}
          : std::vector<std::string>{std::string(packed_prefix, '\x05')});
  KllQuantilesStateProto* kll = state.MutableExtension(kll_quantiles_state);
  std::string runs = kll_testing::Varints({0, 4});  // 0, then 1 ...
  char buffer[5];
  // ... items - 1 times: the run grows by items - 2 from the first's 1.
  const auto d = static_cast<int32_t>(items - 2);
  runs.append(buffer, util::Varint::Write32(
                          buffer, (static_cast<uint32_t>(d) << 1) ^
                                      static_cast<uint32_t>(d >> 31)));
  kll->add_compactors()->set_delta_run_length_encoded_values(runs);
  if (with_sampler) kll->mutable_sampler()->set_log_capacity(1);
  return state;
}

// Tiny run-length states that stay within num_values and the int32 count
// but claim two billion items (16 GiB): refused at once, with no more heap
// than a few small messages.
TEST(KllHostileStateTest, TinyStatesClaimingBillionsOfItemsAreRefusedCheaply) {
  for (int64_t num_values :
       {int64_t{1} << 31, std::numeric_limits<int64_t>::max()}) {
    // One level: 0, then 2147483632 copies of 1 (the longest run for k).
    const AggregatorStateProto state =
        RunState(num_values, 0, 2147483633, false);
    std::string bytes;
    ASSERT_TRUE(state.SerializePartialToString(&bytes));
    // Under 50 bytes in all; the level takes 9 of them.
    EXPECT_LT(bytes.size(), 50u);
    AggregatorStateProto parsed_bytes;
    ASSERT_TRUE(parsed_bytes.ParsePartialFromString(bytes));
    std::mt19937_64 gen(9);
    auto sketch = SeededSketch(gen, 8);
    const HeapPeak peak;
    const absl::Status status = sketch->MergeFromProtoWithStatus(parsed_bytes);
    const int64_t peak_bytes = peak.Bytes();
    // Refused at the run's claim, before any of its items: the message
    // counts the run whole (items taken one by one would be refused at
    // 1048577), and the heap holds none of them (2^20 would take 8 MiB).
    EXPECT_EQ(kll_testing::CodeAndMessage(status),
              "INVALID_ARGUMENT: Compactors in proto hold at least 2147483633 "
              "items but compactors and sampler of 9 encoded bytes may expand "
              "to at most 1048576 items.");
    EXPECT_LT(peak_bytes, 16 << 10) << num_values;
    EXPECT_EQ(sketch->num_values(), 0);
  }
}

// The size limit is max(2^20, 256 x the encoded bytes of the compactors and
// the sampler): a state exactly at it is read, one more item is refused.
TEST(KllHostileStateTest, ItemLimitFollowsTheEncodedSize) {
  struct Case {
    const char* name;
    int packed_prefix;
    bool with_sampler;
    int64_t items;
    const char* message;  // Empty when the state is accepted.
  };
  const Case cases[] = {
      // A 7-byte compactor: the floor of 2^20 items applies.
      {"floor", 0, false, 1048576, ""},
      {"floor + 1", 0, false, 1048577,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items but "
       "compactors and sampler of 7 encoded bytes may expand to at most "
       "1048576 items."},
      // 6003 bytes of packed items, an 8-byte run-length compactor and a
      // 2-byte sampler: 6013 bytes allow 1539328 items.
      {"256 per byte", 6000, true, 1539328, ""},
      {"256 per byte + 1", 6000, true, 1539329,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1539329 items but "
       "compactors and sampler of 6013 encoded bytes may expand to at most "
       "1539328 items."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AggregatorStateProto state = RunState(
        10000000, c.packed_prefix, c.items - c.packed_prefix, c.with_sampler);
    internal::KllParsedState parsed;
    const HeapPeak peak;
    const absl::Status status =
        internal::ParseKllQuantilesState(state, &parsed);
    if (*c.message != '\0') {
      EXPECT_EQ(kll_testing::CodeAndMessage(status), c.message);
      // Refused before the run was stored.
      EXPECT_LT(peak.Bytes(), c.packed_prefix * 16 + (64 << 10));
      continue;
    }
    ASSERT_TRUE(status.ok()) << status;
    int64_t items = 0;
    for (const auto& level : parsed.levels) items += level.size();
    EXPECT_EQ(items, c.items);
    // Merged into a sketch of the state's own k (past 2^20 items a state
    // of larger k than the target's is refused, see below).
    std::mt19937_64 gen(4);
    auto sketch = SeededSketch(gen, 536870908);
    EXPECT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
    EXPECT_EQ(sketch->num_values(), 10000000);
  }
}

// A state may expand to no more than max(2^20, KllItemCapacity(min(state
// k, target k)) + KllItemCapacity(target k)) items. The megabyte state is
// refused after at most 2^20 items, in memory (and so in time) far below
// what it claims, whether its k is the target's or far beyond it.
TEST(KllHostileStateTest, MegabyteStateBeyondWhatASketchHoldsIsRefusedQuickly) {
  struct Case {
    const char* name;
    int32_t state_k;
    int32_t target_k;  // 0: a default sketch (4096)
    const char* message;
  };
  const Case cases[] = {
      {"k 4096 into the default sketch", 4096, 0,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items "
       "but a state of k 4096 merged into a sketch of k 4096 may expand to "
       "at most 1048576 items."},
      {"largest k into the default sketch", 536870908, 0,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items "
       "but a state of k 536870908 merged into a sketch of k 4096 may "
       "expand to at most 1048576 items."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregatorStateProto state;
    {
      std::string bytes;
      ASSERT_TRUE(
          kll_testing::MegabyteRunState(c.state_k).SerializePartialToString(
              &bytes));
      EXPECT_GT(bytes.size(), size_t{1} << 20);
      EXPECT_LT(bytes.size(), (size_t{1} << 20) + 64);
      ASSERT_TRUE(state.ParsePartialFromString(bytes));
    }
    std::mt19937_64 gen(21);
    auto sketch = SeededSketch(gen, c.target_k);
    const HeapPeak peak;
    const absl::Status status = sketch->MergeFromProtoWithStatus(state);
    const int64_t peak_bytes = peak.Bytes();
    // The work done shows the refusal came before the work the state
    // claims, on a busy machine as on a quiet one: the message names the
    // first item past the limit, and the heap holds no more than the items
    // before it.
    EXPECT_EQ(kll_testing::CodeAndMessage(status), c.message);
    EXPECT_LT(peak_bytes, kll_testing::kMegabyteRunStateRefusalHeap);
    RecordProperty(absl::StrCat("peak_heap_bytes_", c.state_k), peak_bytes);
    EXPECT_EQ(sketch->num_values(), 0);
    EXPECT_EQ(sketch->compactors().num_stored(), 0);
  }
}

// A state of compactor size k holding `items` items: 8000 one-byte packed
// items at level 0 (enough encoded bytes that the encoded-size limit stays
// above 2^21 items) and the rest at level 1 in run-length code, in runs of
// min(4k, 2^16) items of increasing values.
AggregatorStateProto ItemsState(int32_t k, int64_t items) {
  constexpr int kPacked = 8000;
  AggregatorStateProto state = kll_testing::KllState(
      10000000, k, 1000, 0, 5, {std::string(kPacked, '\x05')});
  const int64_t run = std::min<int64_t>(4 * int64_t{k}, 1 << 16);
  const auto zigzag = [](int64_t d) {
    const auto d32 = static_cast<int32_t>(d);
    return (static_cast<uint32_t>(d32) << 1) ^ static_cast<uint32_t>(d32 >> 31);
  };
  // A run of the next value whose count differs by d from the previous one.
  const auto next_run = [&](int64_t d, std::string* out) {
    *out += Varints({4});
    char buffer[5];
    out->append(buffer, util::Varint::Write32(buffer, zigzag(d)));
  };
  std::string runs = Varints({0});
  int64_t rest = items - kPacked - 1;
  int64_t previous = 1;
  for (; rest >= run; rest -= run) {
    if (previous == run) {
      runs += Varints({6});  // The next value, the same count.
    } else {
      next_run(run - previous, &runs);
      previous = run;
    }
  }
  if (rest > 0) next_run(rest - previous, &runs);
  state.MutableExtension(kll_quantiles_state)
      ->add_compactors()
      ->set_delta_run_length_encoded_values(std::move(runs));
  return state;
}

// At the limit a state is read and one item more is refused, for a state of
// the target's k, of a larger k, and of any k under the floor of 2^20.
TEST(KllHostileStateTest, ItemLimitFollowsWhatTheSketchesCanHold) {
  EXPECT_EQ(internal::KllItemCapacity(3), 3);
  EXPECT_EQ(internal::KllItemCapacity(8), 21);
  EXPECT_EQ(internal::KllItemCapacity(4096), 12293);
  EXPECT_EQ(internal::KllItemCapacity(1 << 18), 786443);
  EXPECT_EQ(internal::KllItemCapacity(1 << 19), 1572874);
  EXPECT_EQ(internal::KllItemCapacity(536870908), 1610612740);
  struct Case {
    int32_t state_k;
    int32_t target_k;
    int64_t limit;
    bool read_at_limit;
  };
  const Case cases[] = {
      {1 << 18, 1 << 18, 1572886, true},
      // A larger state k counts at the target's size.
      {1 << 19, 1 << 18, 1572886, true},
      {536870908, 1 << 18, 1572886, false},
      {1 << 18, 1 << 19, 786443 + 1572874, false},
      // The floor.
      {536870908, 8, 1 << 20, true},
      {3, 4096, 1 << 20, true},
      {4096, 4096, 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.state_k, " into ", c.target_k));
    EXPECT_EQ(internal::KllMergeItemLimit(c.state_k, c.target_k), c.limit);
    if (!c.read_at_limit) continue;
    for (const int64_t items : {c.limit, c.limit + 1}) {
      const AggregatorStateProto state = ItemsState(c.state_k, items);
      internal::KllParsedState parsed;
      const HeapPeak peak;
      const absl::Status status =
          internal::ParseKllQuantilesState(state, c.target_k, &parsed);
      if (items == c.limit) {
        ASSERT_TRUE(status.ok()) << status;
        int64_t read = 0;
        for (const auto& level : parsed.levels) read += level.size();
        EXPECT_EQ(read, items);
        continue;
      }
      EXPECT_EQ(kll_testing::CodeAndMessage(status),
                absl::StrCat("INVALID_ARGUMENT: Compactors in proto hold at "
                             "least ",
                             items, " items but a state of k ", c.state_k,
                             " merged into a sketch of k ", c.target_k,
                             " may expand to at most ", c.limit, " items."));
      // Refused before the run that passes the limit was stored.
      EXPECT_LT(peak.Bytes(), 4 * 8 * c.limit);
    }
  }
}

}  // namespace
}  // namespace dist_proc::aggregation
