/*
 * Captures standard output around single sends and compares the printout and status. The cases
 * cover each option alone and together, both send methods, empty and unparsable bytes, statistics
 * lacking required sketch fields, and 2000 random or mutated inputs.
 */
#include "metricsrecorder/debug_transport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"

namespace orrendel::metricsrecorder {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::wireless_selvane_kestrune::KestruneRecordBatch;

using Transport = DebugTransport<KestruneRecordBatch>;

// The batch whose text form is kSmallBatchText; a change to its fields must change that constant
// too.
std::string SmallBatch() {
  KestruneRecordBatch batch;
  batch.mutable_session_info()->set_session_id("abc");
  batch.mutable_session_info()->set_client_start_time_usec(5);
  return batch.SerializeAsString();
}

ExportOptions WithCookie(std::string cookie) {
  ExportOptions options;
  options.kelbrin_cookie = std::move(cookie);
  return options;
}

struct Printed {
  absl::Status status;
  std::string out;
};

// A fresh transport per call, with capture started just before the send, so the captured text is
// exactly that one send's printout; the transport flushes before returning, so nothing is left
// buffered when capture stops.
Printed Send(const std::string& bytes, const ExportOptions& options,
             bool ignoring_backoff = false) {
  Transport transport;
  testing::internal::CaptureStdout();
  Printed printed;
  printed.status = ignoring_backoff
                       ? transport.SendIgnoringBackoff(bytes, options)
                       : transport.Send(bytes, options);
  printed.out = testing::internal::GetCapturedStdout();
  return printed;
}

// What a successful send of SmallBatch prints after any option lines: the heading, then the
// protobuf text form ending in a line break.
constexpr char kSmallBatchText[] =
    "Exporting:\n"
    "session_info {\n"
    "  session_id: \"abc\"\n"
    "  client_start_time_usec: 5\n"
    "}\n";

// Every case runs through both Send and SendIgnoringBackoff; the "all" prefix fixes the order as
// tokens, ids, then cookie.
TEST(DebugTransportTest, PrintsOptionsThenTheBatch) {
  struct Case {
    const char* name;
    std::vector<std::string> tokens;
    std::vector<int64_t> ids;
    const char* cookie;  // null: absent
    std::vector<int64_t> test_codes;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, nullptr, {}, ""},
      {"tokens",
       {"a", "bc"},
       {},
       nullptr,
       {},
       "Experiment tokens: <redacted, 1 bytes>, <redacted, 2 bytes>\n"},
      {"ids", {}, {1, 22}, nullptr, {}, "Extra experiment ids: 1, 22\n"},
      {"cookie", {}, {}, "c=1", {}, "Kelbrin cookie: <redacted, 3 bytes>\n"},
      {"empty cookie", {}, {}, "", {}, "Kelbrin cookie: <redacted, 0 bytes>\n"},
      {"all",
       {"a", "b"},
       {-3},
       "k",
       {},
       "Experiment tokens: <redacted, 1 bytes>, <redacted, 1 bytes>\n"
       "Extra experiment ids: -3\nKelbrin cookie: <redacted, 1 bytes>\n"},
      // Test codes are not printed.
      {"test codes", {}, {}, nullptr, {5, 6}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool ignoring_backoff : {false, true}) {
      // A null cookie leaves the optional unset, so no cookie line prints; an empty string still
      // sets it and prints 0 bytes.
      ExportOptions options =
          c.cookie != nullptr ? WithCookie(c.cookie) : ExportOptions();
      options.experiment_tokens = c.tokens;
      options.extra_experiment_ids = c.ids;
      options.test_codes.insert(c.test_codes.begin(), c.test_codes.end());
      const Printed printed = Send(SmallBatch(), options, ignoring_backoff);
      EXPECT_TRUE(printed.status.ok()) << printed.status;
      EXPECT_EQ(printed.out, c.prefix + kSmallBatchText);
    }
  }
}

// Zero bytes parse as a batch with no fields, whose text form is empty, so only the heading prints
// and the status is OK.
TEST(DebugTransportTest, EmptyBatchPrintsOnlyTheHeading) {
  const Printed printed = Send("", {});
  EXPECT_TRUE(printed.status.ok());
  EXPECT_EQ(printed.out, "Exporting:\n");
}

// Option lines are built before parsing, so the cookie line still precedes the failure line.
TEST(DebugTransportTest, BytesThatAreNotABatchFailWithoutALineBreak) {
  for (bool ignoring_backoff : {false, true}) {
    const Printed printed = Send(
        "\x0a\x05"
        "ab",
        WithCookie("c"), ignoring_backoff);
    EXPECT_EQ(printed.status,
              absl::InvalidArgumentError("Unable to parse from string"));
    EXPECT_EQ(printed.out,
              "Kelbrin cookie: <redacted, 1 bytes>\nExport failed (unable to "
              "parse from string)");
  }
}

// Both the serializing and the parsing use the partial forms, so missing required sketch fields
// neither stop the bytes being built nor fail the send.
TEST(DebugTransportTest, StatisticsWithoutRequiredSketchFieldsStillPrint) {
  KestruneRecordBatch batch;
  auto* statistics =
      batch.add_records()->mutable_event_details()->mutable_statistics();
  statistics->set_num_values(3);
  statistics->mutable_kll_sketch();  // type and num_values are required
  std::string bytes;
  ASSERT_TRUE(batch.SerializePartialToString(&bytes));
  const Printed printed = Send(bytes, {});
  EXPECT_TRUE(printed.status.ok()) << printed.status;
  EXPECT_THAT(printed.out, StartsWith("Exporting:\nrecords {\n"));
  EXPECT_THAT(printed.out, HasSubstr("kll_sketch {\n"));
}

// Random and mutated bytes: every send answers OK or INVALID_ARGUMENT and
// prints exactly one of the two headings.
TEST(DebugTransportTest, HostileBytesNeverCrash) {
  // The fixed seed gives the same inputs on every run. Even rounds send 0 to 63 random bytes; odd
  // rounds overwrite one byte of a valid batch and, one time in three, cut it shorter.
  std::mt19937 random(7);
  const std::string valid = SmallBatch();
  // One transport serves every round; Send keeps no state between calls.
  Transport transport;
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    if (i % 2 == 0) {
      bytes.resize(random() % 64);
      for (char& c : bytes) c = static_cast<char>(random());
    } else {
      bytes = valid;
      bytes[random() % bytes.size()] = static_cast<char>(random());
      if (random() % 3 == 0) bytes.resize(random() % bytes.size());
    }
    testing::internal::CaptureStdout();
    const absl::Status status = transport.Send(bytes, {});
    const std::string out = testing::internal::GetCapturedStdout();
    if (status.ok()) {
      EXPECT_THAT(out, StartsWith("Exporting:\n"));
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      // Empty options print no lines, so the failure line is the whole printout.
      EXPECT_EQ(out, "Export failed (unable to parse from string)");
    }
  }
}

}  // namespace
}  // namespace orrendel::metricsrecorder
