// A LogResponse body comes from the network: whatever bytes arrive, parsing
// must not crash, hang or allocate what a length merely claims, and a body
// that parses must re-serialize to bytes that parse back to the same bytes.
// The same holds for a whole LogRequest, whose parse reaches every message of
// the upload schema.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "testing/heap_peak.h"
#include "testing/message_filler_testing.h"
#include "testing/wire_bytes.h"

namespace {

namespace q = ::wireless_selvane_quenmark;
using ::orrendel::kestrune::testing::FillEveryField;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::HeapPeak;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Varint;
using ::orrendel::kestrune::testing::Wire;

template <typename M = q::LogResponse>
void ParseAndCheck(const std::string& bytes) {
  M message;
  if (!message.ParseFromString(bytes)) return;
  const std::string once = Wire(message);
  M again;
  ASSERT_TRUE(again.ParseFromString(once)) << Hex(bytes);
  ASSERT_EQ(Wire(again), once) << Hex(bytes);
}

// Overwrites, inserts, erases or cuts off a few bytes.
void Mutate(std::mt19937& random, std::string& bytes) {
  const int edits = 1 + random() % 4;
  for (int e = 0; e < edits; ++e) {
    const size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 4) {
      case 0:
        if (!bytes.empty()) bytes[at] = static_cast<char>(random());
        break;
      case 1:
        bytes.insert(at, 1, static_cast<char>(random()));
        break;
      case 2:
        if (!bytes.empty()) bytes.erase(at, 1);
        break;
      default:
        bytes.resize(at);
        break;
    }
  }
}

// Valid bodies that reach every message of the response.
std::vector<std::string> Seeds() {
  q::LogResponse response;
  response.set_next_request_wait_millis(3000);
  response.mutable_experiments()->add_id("exp");
  auto* qos = response.mutable_qos_tier()->add_qos_tier_configuration();
  qos->set_log_source_name("s");
  qos->set_qos_tier(q::QosTierConfiguration::UNMETERED_ONLY);
  qos->set_log_source(q::LogSourceEnum::KESTRUNE_RECORDER);
  response.mutable_qos_tier()->set_qos_tier_fingerprint(-7);
  response.mutable_log_source_batching_denylist()->add_log_source_name("d");
  auto* details = response.add_log_response_details();
  details->set_log_request_index(2);
  details->set_response_action(q::LogResponseDetails::DELETE_REQUEST);
  response.add_session_kelbrins()->set_kelbrin_token("t");
  return {Wire(response), FromHex("08 b8 17"), FromHex("12 00"),
          FromHex("c0 3e 01")};
}

TEST(LogResponseFuzzTest, MutatedBodiesNeverBreakTheParser) {
  std::mt19937 random(20261212);
  const std::vector<std::string> seeds = Seeds();
  for (const std::string& seed : seeds) ParseAndCheck(seed);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = seeds[random() % seeds.size()];
    Mutate(random, bytes);
    ParseAndCheck(bytes);
    if (HasFatalFailure()) return;
  }
}

TEST(LogResponseFuzzTest, RandomBytesNeverBreakTheParser) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    ParseAndCheck(bytes);
    if (HasFatalFailure()) return;
  }
}

// How long `run` takes; the least of `tries` runs when the first one takes
// longer than `enough`. A busy machine only ever adds to a run's time.
template <typename F>
absl::Duration Timed(F&& run, int tries = 1,
                     absl::Duration enough = absl::InfiniteDuration()) {
  absl::Duration least = absl::InfiniteDuration();
  for (int i = 0; i < tries; ++i) {
    const absl::Time start = absl::Now();
    run();
    least = std::min(least, absl::Now() - start);
    if (least <= enough) break;
  }
  return least;
}

// Every field of the request and of every message below it is set, so the
// mutations hit every generated parser of the schema: closed enums, packed
// lists, proto3 strings, the extension ranges and the sender variants.
//
// No parse may go quadratic or loop, and the proof is a comparison within
// the test rather than a wall-time limit, which a busy machine can exceed:
// each mutated request's parse and round trip cost no more than a few of
// the whole seed's, timed beside it (a round that seems slow is timed again,
// both at their best of a few tries, since a busy machine only ever adds),
// and the seed sent 16 times over, which parses as one request with every
// list 16 times as long, costs about what 16 parses of the seed cost, not
// 16 times that. Each comparison is between runs of about the same length,
// which a busy machine stretches alike.
TEST(LogRequestFuzzTest, MutatedFilledRequestsNeverBreakTheParser) {
  q::LogRequest request;
  FillEveryField(&request);
  const std::string seed = Wire(request);
  const auto parse_seed = [&] { ParseAndCheck<q::LogRequest>(seed); };
  parse_seed();
  constexpr int kTries = 5;
  absl::Duration seed_time = Timed(parse_seed, kTries, absl::ZeroDuration());

  // One request of 16 seeds against 16 requests of one seed: the same bytes,
  // so the same time on a busy machine when the parse is linear, and 16
  // times as long when it is quadratic.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += seed;
  const auto parse_sixteen = [&] { ParseAndCheck<q::LogRequest>(sixteen); };
  const auto parse_seed_16_times = [&] {
    for (int i = 0; i < 16; ++i) parse_seed();
  };
  absl::Duration sixteen_time = Timed(parse_sixteen);
  absl::Duration sixteen_seeds_time = Timed(parse_seed_16_times);
  if (sixteen_time > 4 * sixteen_seeds_time) {
    sixteen_seeds_time =
        Timed(parse_seed_16_times, kTries, absl::ZeroDuration());
    sixteen_time = Timed(parse_sixteen, kTries, 4 * sixteen_seeds_time);
  }
  EXPECT_LT(sixteen_time, 4 * sixteen_seeds_time)
      << "16 seeds in one request took " << sixteen_time << ", in 16 "
      << sixteen_seeds_time;

  // Far above what a round costs beside the seed (at most about 1x: many
  // mutations fail early, none has more to parse), far below what a
  // quadratic parse of the seed's hundreds of fields would cost.
  constexpr int kRatio = 20;
  double slowest = 0;   // The slowest round's time over the seed's.
  int timed_again = 0;  // Rounds that seemed slow.
  std::mt19937 random(1518);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seed;
    Mutate(random, bytes);
    const auto parse = [&] { ParseAndCheck<q::LogRequest>(bytes); };
    absl::Duration took = Timed(parse);
    if (HasFatalFailure()) return;
    if (took > kRatio * seed_time) {
      ++timed_again;
      seed_time = Timed(parse_seed, kTries, absl::ZeroDuration());
      // A short run on a busy core is stretched now and then, by a wait for
      // the core many times its length: some of many tries is not.
      took = std::min(took, Timed(parse, 4 * kTries, kRatio * seed_time));
    }
    const double ratio = absl::FDivDuration(took, seed_time);
    EXPECT_LT(ratio, kRatio)
        << "round " << round << " took " << took << ", the seed " << seed_time
        << ": " << Hex(bytes);
    slowest = std::max(slowest, ratio);
  }
  RecordProperty("seed_us",
                 absl::StrCat(absl::ToDoubleMicroseconds(seed_time)));
  RecordProperty(
      "one_request_of_16_seeds_over_16",
      absl::StrCat(absl::FDivDuration(sixteen_time, sixteen_seeds_time)));
  RecordProperty("slowest_round_over_seed", absl::StrCat(slowest));
  RecordProperty("rounds_timed_again", timed_again);
}

// Lengths that promise far more than arrives fail at once instead of
// reserving the promised memory (the heap the parses take shows it); deep
// nesting of unknown groups stops at the recursion limit.
TEST(LogResponseFuzzTest, HostileLengthsAndNesting) {
  const std::string claims[] = {
      "12" + Hex(Varint(0x7ffffff0)),
      "2a" + Hex(Varint(0x7ffffff0)) + "08 01",
      "4a" + Hex(Varint(uint64_t{1} << 62)),
  };
  for (const std::string& claim : claims) {
    q::LogResponse response;
    const std::string bytes = FromHex(claim);
    const HeapPeak peak;
    EXPECT_FALSE(response.ParseFromString(bytes)) << claim;
    EXPECT_LT(peak.Bytes(), 64 << 10) << claim;
  }
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\x4b";  // start group 9
  q::LogResponse response;
  EXPECT_FALSE(response.ParseFromString(deep));
  // Closed groups: shallow nesting is kept, nesting past the limit fails.
  const auto groups = [](int depth) {
    return std::string(depth, '\x4b') + std::string(depth, '\x4c');
  };
  EXPECT_TRUE(response.ParseFromString(groups(50)));
  EXPECT_EQ(Wire(response), groups(50));
  EXPECT_FALSE(response.ParseFromString(groups(5000)));
}

}  // namespace
