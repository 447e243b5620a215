/*
 * Tests KestruneRecordManager by feeding hand-built events into a fresh batch and comparing the
 * resulting records with expected protobuf text. A fixed wall time kT and the builders Instant and
 * Elapsed give every event known timings, so each expected microsecond value can be worked out by
 * hand. Both sides go through Parse and Text before comparison, so a mismatch prints as readable
 * proto text. Further tests cover a negative span and its log line, histogram buckets, statistics
 * defaults, InitBatch and SetGlobalState.
 */
#include "logging/kestrune_record_manager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/recorder_session.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::Histogram;
using ::orrendel::metricsrecorder::RecorderSession;
using ::wireless_selvane_kestrune::KestruneRecordBatch;
using ::wireless_selvane_kestrune::Record;
using ::wireless_selvane_kestrune::SessionInvariants;

using PendingEvent = KestruneRecordManager::PendingEvent;
using ElapsedEvent = KestruneRecordManager::ElapsedEvent;

// An instant exactly at Unix microsecond kT.
constexpr int64_t kT = 1'700'000'000'123'456;
// kT is a whole number of microseconds, so ToUnixMicros returns kT with no rounding.
const absl::Time kWall = absl::FromUnixMicros(kT);

// A parse failure is a non-fatal failure; whatever was parsed up to then is returned.
Record Parse(const std::string& text) {
  Record record;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &record))
      << text;
  return record;
}

// The record as text, for readable mismatches.
std::string Text(const Record& record) {
  std::string text;
  // The expected text is also parsed and printed, so field order in an expected string does not
  // matter; both sides are printed by the same code.
  google::protobuf::TextFormat::PrintToString(record, &text);
  return text;
}

wireless_selvane_kestrune::RecordDetails Details(const std::string& text) {
  wireless_selvane_kestrune::RecordDetails details;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &details));
  return details;
}

PendingEvent Instant(int64_t code) {
  PendingEvent event;
  event.event_code = code;
  // sequence_id 9 never appears in the expected output; the manager does not write it.
  event.sequence_id = 9;
  event.wall_time = kWall;
  // 1,500,999 ns truncates to 1500 µs in the record.
  event.time_since_session_start =
      absl::Microseconds(1500) + absl::Nanoseconds(999);
  return event;
}

TEST(KestruneRecordManagerTest, InstantRecords) {
  struct Case {
    const char* name;
    PendingEvent event;
    std::string expected;
  };
  PendingEvent descriptor = Instant(20002);
  descriptor.descriptor = 404;
  PendingEvent details_win = Instant(20003);
  // Descriptor 5 is replaced by the details' 7, while metric value 6 stays because the details
  // leave it unset.
  details_win.descriptor = 5;
  details_win.metric_value = 6;
  details_win.details = Details("event_descriptor: 7");
  PendingEvent bare = Instant(20004);
  // With the offset reset, the record has no time_since_session_start_usec at all.
  bare.time_since_session_start.reset();
  PendingEvent metric = Instant(20005);
  metric.metric_value = -12;
  // Details can carry a field the manager never sets on an instant record, here
  // high_frequency_count.
  metric.details = Details("high_frequency_count: 3");
  const std::vector<Case> cases = {
      {"descriptor only", descriptor,
       "event_code: 20002 client_timing_info { instant_timing { "
       "client_time_usec: 1700000000123456 } time_since_session_start_usec: "
       "1500 } event_details { event_descriptor: 404 }"},
      {"details override", details_win,
       "event_code: 20003 client_timing_info { instant_timing { "
       "client_time_usec: 1700000000123456 } time_since_session_start_usec: "
       "1500 } event_details { event_descriptor: 7 metric_value: 6 }"},
      {"nothing", bare,
       "event_code: 20004 client_timing_info { instant_timing { "
       "client_time_usec: 1700000000123456 } }"},
      {"metric and details", metric,
       "event_code: 20005 client_timing_info { instant_timing { "
       "client_time_usec: 1700000000123456 } time_since_session_start_usec: "
       "1500 } event_details { metric_value: -12 high_frequency_count: 3 }"},
  };
  // A new manager and batch per case keep records(0) that case's record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KestruneRecordManager manager;
    KestruneRecordBatch batch;
    manager.AddInstantRecord(c.event, &batch);
    ASSERT_EQ(batch.records_size(), 1);
    EXPECT_EQ(Text(batch.records(0)), Text(Parse(c.expected)));
  }
}

ElapsedEvent Elapsed(int64_t code, int64_t steady_start, int64_t steady_end) {
  ElapsedEvent event;
  event.event_code = code;
  event.count = 1;
  event.wall_time = kWall;
  // A negative offset is written unchanged as -3.
  event.time_since_session_start = absl::Microseconds(-3);
  event.steady_start = steady_start;
  event.steady_end = steady_end;
  return event;
}

TEST(KestruneRecordManagerTest, ElapsedAndHighFrequencyRecords) {
  KestruneRecordManager manager;
  KestruneRecordBatch batch;
  // 2,499,000 ns: the end rounds down to T + 2499.
  manager.AddElapsedRecord(Elapsed(20001, 1000, 2'500'000), &batch);
  // Equal steady times give a zero span, so start and end are both kT.
  ElapsedEvent with_descriptor = Elapsed(20001, 0, 0);
  with_descriptor.descriptor = 8;
  with_descriptor.details = Details("metric_value: 1");  // never written
  manager.AddElapsedRecord(with_descriptor, &batch);
  ElapsedEvent high_frequency = Elapsed(3, 5, 5);
  // AddHighFrequencyRecord writes this count of 12, not the 1 set by Elapsed.
  high_frequency.count = 12;
  manager.AddHighFrequencyRecord(high_frequency, &batch);
  // Far-apart steady times do not overflow.
  manager.AddElapsedRecord(
      Elapsed(20001, std::numeric_limits<int64_t>::min(), 0), &batch);

  ASSERT_EQ(batch.records_size(), 4);
  EXPECT_EQ(Text(batch.records(0)),
            Text(Parse("event_code: 20001 client_timing_info { elapsed_timing "
                       "{ start_client_time_usec: 1700000000123456 "
                       "end_client_time_usec: 1700000000125955 } "
                       "time_since_session_start_usec: -3 }")));
  EXPECT_EQ(Text(batch.records(1)),
            Text(Parse("event_code: 20001 client_timing_info { elapsed_timing "
                       "{ start_client_time_usec: 1700000000123456 "
                       "end_client_time_usec: 1700000000123456 } "
                       "time_since_session_start_usec: -3 } event_details { "
                       "event_descriptor: 8 }")));
  EXPECT_EQ(Text(batch.records(2)),
            Text(Parse("event_code: 3 client_timing_info { elapsed_timing { "
                       "start_client_time_usec: 1700000000123456 "
                       "end_client_time_usec: 1700000000123456 } "
                       "time_since_session_start_usec: -3 } event_details { "
                       "high_frequency_count: 12 }")));
  // The span from int64 min to 0 is 9,223,372,036,854,775,808 ns, which floors to
  // 9,223,372,036,854,775 µs added to kT.
  EXPECT_EQ(batch.records(3)
                .client_timing_info()
                .elapsed_timing()
                .end_client_time_usec(),
            kT + 9'223'372'036'854'775);
}

TEST(KestruneRecordManagerTest, NegativeSpanIsWrittenAsZeroAndLogged) {
  CapturingSink sink;
  KestruneRecordManager manager;
  KestruneRecordBatch batch;
  // A start 10,000 ns after the end gives -10 µs, clamped to zero, so start and end both equal kT.
  manager.AddElapsedRecord(Elapsed(20001, 10'000, 0), &batch);
  ASSERT_EQ(batch.records_size(), 1);
  const auto& timing = batch.records(0).client_timing_info().elapsed_timing();
  EXPECT_EQ(timing.start_client_time_usec(), kT);
  EXPECT_EQ(timing.end_client_time_usec(), kT);
  // ElementsAre requires exactly one captured line, and it must contain this message.
  EXPECT_THAT(sink.lines(), testing::ElementsAre(testing::HasSubstr(
                                "Elapsed record with negative duration")));
}

TEST(KestruneRecordManagerTest, CounterRecordKeepsBucketsThatCounted) {
  Histogram histogram({0, 10, 20, 30, 40});
  // Values 15, 12 and 11 land in the expected 10..20 bucket and 35 in 30..40. The 0..10 and 20..30
  // buckets count nothing and are dropped.
  histogram.Add(15);
  histogram.Add(12);
  histogram.Add(11);
  histogram.Add(35);
  KestruneRecordManager::HistogramRecord record{Instant(10001), histogram};
  // The descriptor comes from details, and the buckets follow it in the same details message.
  record.event.details = Details("event_descriptor: 2");
  KestruneRecordManager manager;
  KestruneRecordBatch batch;
  manager.AddCounterRecord(record, &batch);
  EXPECT_EQ(Text(batch.records(0)),
            Text(Parse("event_code: 10001 client_timing_info { instant_timing "
                       "{ client_time_usec: 1700000000123456 } "
                       "time_since_session_start_usec: 1500 } event_details { "
                       "event_descriptor: 2 histogram_buckets { range_start: "
                       "10 range_end: 20 count: 3 } histogram_buckets { "
                       "range_start: 30 range_end: 40 count: 1 } }")));

  // A histogram with nothing counted still gives details.
  KestruneRecordBatch empty_batch;
  // A histogram that counted nothing yields no buckets but still a details message.
  manager.AddCounterRecord({Instant(10001), Histogram({0, 1})}, &empty_batch);
  EXPECT_TRUE(empty_batch.records(0).has_event_details());
}

TEST(KestruneRecordManagerTest, StatisticsRecordHasAllFourFields) {
  KestruneRecordManager manager;
  KestruneRecordBatch batch;
  // Only num_values and mean are set; the other two fields must still be present with their
  // defaults.
  KestruneRecordManager::StatisticsRecord record{Instant(10019), {}};
  record.statistics.set_num_values(3);
  record.statistics.set_mean(2.0);
  manager.AddStatisticsRecord(record, &batch);
  const auto& statistics = batch.records(0).event_details().statistics();
  EXPECT_EQ(statistics.num_values(), 3);
  EXPECT_EQ(statistics.mean(), 2.0);
  EXPECT_TRUE(statistics.has_scaled_variance());
  EXPECT_EQ(statistics.scaled_variance(), 0.0);
  // The default sketch state, present, with its encoding version.
  ASSERT_TRUE(statistics.has_kll_sketch());
  EXPECT_EQ(statistics.kll_sketch().encoding_version(), 1);
  EXPECT_FALSE(statistics.kll_sketch().has_type());
}

TEST(KestruneRecordManagerTest, InitBatchWritesSessionAndNonEmptyInvariants) {
  KestruneRecordManager manager;
  // The wall start 999 ns past kT floors to kT. The 77 is the steady start, which is not written,
  // and the empty invariants are left out.
  RecorderSession empty("abc", kWall + absl::Nanoseconds(999), 77,
                        std::make_unique<SessionInvariants>());
  KestruneRecordBatch batch = manager.InitBatch(empty);
  EXPECT_EQ(batch.session_info().session_id(), "abc");
  EXPECT_EQ(batch.session_info().client_start_time_usec(), kT);
  EXPECT_FALSE(batch.has_session_invariants());
  EXPECT_EQ(batch.records_size(), 0);
  EXPECT_FALSE(batch.has_global_state());

  auto invariants = std::make_unique<SessionInvariants>();
  invariants->mutable_static_flags()->add_enabled_static_flag_names("f");
  // Copied before the move, so the expectation survives the transfer of ownership.
  const SessionInvariants expected = *invariants;
  RecorderSession full("def", kWall, 0, std::move(invariants));
  batch = manager.InitBatch(full);
  // Comparing serialized bytes checks the whole message without a message equality helper.
  EXPECT_EQ(batch.session_invariants().SerializeAsString(),
            expected.SerializeAsString());

  wireless_selvane_kestrune::GlobalState state;
  state.set_emulator_refresh_rate(60);
  // The GlobalState merges into a batch that already holds session data.
  manager.SetGlobalState(state, &batch);
  EXPECT_EQ(batch.global_state().emulator_refresh_rate(), 60);
}

}  // namespace
}  // namespace kestrune::logging
