// A LogResponse body comes from the network: whatever bytes arrive, parsing
// must not crash, hang or allocate what a length merely claims, and a body
// that parses must re-serialize to bytes that parse back to the same bytes.
// The same holds for a whole LogRequest, whose parse reaches every message of
// the upload schema.

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "testing/message_filler_testing.h"
#include "testing/wire_bytes.h"

namespace {

namespace q = ::wireless_selvane_quenmark;
using ::orrendel::kestrune::testing::FillEveryField;
using ::orrendel::kestrune::testing::FromHex;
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

// Every field of the request and of every message below it is set, so the
// mutations hit every generated parser of the schema: closed enums, packed
// lists, proto3 strings, the extension ranges and the sender variants.
TEST(LogRequestFuzzTest, MutatedFilledRequestsNeverBreakTheParser) {
  const auto start = std::chrono::steady_clock::now();
  q::LogRequest request;
  FillEveryField(&request);
  const std::string seed = Wire(request);
  ParseAndCheck<q::LogRequest>(seed);
  std::mt19937 random(1518);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seed;
    Mutate(random, bytes);
    ParseAndCheck<q::LogRequest>(bytes);
    if (HasFatalFailure()) return;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Lengths that promise far more than arrives fail at once instead of
// reserving the promised memory; deep nesting of unknown groups stops at the
// recursion limit.
TEST(LogResponseFuzzTest, HostileLengthsAndNesting) {
  const auto start = std::chrono::steady_clock::now();
  const std::string claims[] = {
      "12" + Hex(Varint(0x7ffffff0)),
      "2a" + Hex(Varint(0x7ffffff0)) + "08 01",
      "4a" + Hex(Varint(uint64_t{1} << 62)),
  };
  for (const std::string& claim : claims) {
    q::LogResponse response;
    EXPECT_FALSE(response.ParseFromString(FromHex(claim))) << claim;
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
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
