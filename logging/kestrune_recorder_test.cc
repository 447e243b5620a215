/*
 * Drives a KestruneRecorder built over a NumberingRecordManager, a CapturingTransport that writes
 * into a DeliveryLog, and one ObservedClock passed as both of its clocks, then checks results in
 * two places: the primary queue, reached through KestruneRecorderTestPeer under the queue's
 * access, and the batches the transport captured. Tests move time only through the clock, so the
 * export thread exports only when a test advances the steady time past the period. Exports are
 * forced through the peer's ExportAll, with the final flag deciding whether the delivery ignores
 * backoff. Intake, limits, merges, sessions and shutdown each have their own tests, and the error
 * sink holds every error line logged since the fixture was built.
 */
#include "logging/kestrune_recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_tessary_transport.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/statistics_aggregator.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::StatisticsProto;
using ::orrendel::metricsrecorder::TransportInterface;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::wireless_selvane_kestrune::KestruneRecordBatch;
using ::wireless_selvane_kestrune::Record;
using ::wireless_selvane_kestrune::SessionInvariants;

using EventKey = KestruneRecorder::EventKey;

// Steady time in nanoseconds, so queue entries show steady values offset from it: advancing 2500
// µs gives a steady_end of kSteadyStart + 2'500'000.
constexpr int64_t kSteadyStart = 5'000'000'000;
// Wall start in microseconds, kept as a number so exported client_time_usec fields can be compared
// as kStartMicros plus an offset.
constexpr int64_t kStartMicros = 1'700'000'000'000'000;
const absl::Time kStart = absl::FromUnixMicros(kStartMicros);
// The open upper bound of a histogram's last bucket, as HistogramIntake expects for the value 100.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// A text that fails to parse fails the calling test, but the details still come back, empty or
// partly filled, so the test goes on.
RecordDetails Details(const std::string& text) {
  RecordDetails details;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &details));
  return details;
}

// Each test gets a fresh recorder, so every queue starts with only the creation event at sequence
// id 1, and every batch goes into log_.
class RecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before ownership moves into the recorder; it stays valid only while
    // recorder_ lives.
    auto manager = std::make_unique<NumberingRecordManager>();
    manager_ = manager.get();
    // The same clock_ is given as both the wall and the steady clock, so one AdvanceTime moves
    // both, and StepWallClock moves only the wall side.
    auto recorder = KestruneRecorder::CreateWith(
        std::move(manager), &CreatePrimaryMetricsQueue<RecordDetails>,
        [this]() -> std::unique_ptr<TransportInterface> {
          return std::make_unique<CapturingTransport>(&log_);
        },
        &clock_, &clock_);
    // A failed creation ends SetUp here and leaves recorder_ null, so the test body is not run.
    ASSERT_TRUE(recorder.ok()) << recorder.status();
    recorder_ = *std::move(recorder);
  }
  // The recorder is destroyed while log_, clock_ and errors_ still exist, so anything its
  // destruction sends or logs still has somewhere to go.
  void TearDown() override { recorder_.reset(); }

  // final=true takes the final export path: each delivery then has ignoring_backoff set, which
  // FinalExportTest checks against its flag.
  void Export(bool final = false) {
    KestruneRecorderTestPeer::ExportAll(*recorder_, final);
  }
  // Exports and returns the one batch that export sent.
  KestruneRecordBatch ExportOne() {
    // The log's size is taken first so that exactly one new batch can be required, whatever
    // earlier exports sent.
    const size_t before = log_.size();
    Export();
    const auto batches = log_.batches();
    EXPECT_EQ(batches.size(), before + 1);
    // An empty log gives a default batch rather than calling back() on an empty vector.
    return batches.empty() ? KestruneRecordBatch() : batches.back();
  }
  // The visitor runs inside the peer's access to the primary queue, so assertions read the queue
  // as it stands between calls.
  template <typename Visit>
  void WithQueue(Visit visit) {
    KestruneRecorderTestPeer::WithPrimaryQueue(*recorder_, visit);
  }

  // The export thread waits on this clock; WaitForWaits(n) returns once the thread has waited n
  // times, which lets tests know it has come back to wait.
  ObservedClock clock_{kStart, kSteadyStart};
  DeliveryLog log_;
  // Collects error-level log lines from construction on; tests clear it before the lines they
  // check.
  CapturingSink errors_{absl::LogSeverity::kError};
  NumberingRecordManager* manager_ = nullptr;
  std::unique_ptr<KestruneRecorder> recorder_;
};

// The creation event takes sequence id 1 and the first caller event takes 2, while the manager
// numbers the two exported records from 0, so its numbers are 0 and 1.
TEST_F(RecorderTest, FirstEntryIsInstanceCreatedWithSequenceIdOne) {
  recorder_->AddInstantEvent(20002);
  WithQueue([](MetricsQueue& queue) {
    ASSERT_EQ(queue.instant_events.size(), 2u);
    EXPECT_EQ(queue.instant_events[0].event_code, RECORDER_INSTANCE_CREATED);
    EXPECT_EQ(queue.instant_events[0].sequence_id, 1);
    EXPECT_EQ(queue.instant_events[1].event_code, 20002);
    EXPECT_EQ(queue.instant_events[1].sequence_id, 2);
  });
  EXPECT_THAT(Codes(ExportOne()), ElementsAre(1, 20002));
  EXPECT_THAT(manager_->numbers(), ElementsAre(0, 1));
}

// Both stamps are taken when the event is added, not when it is exported: after 1.5 s the wall
// time is kStart + 1.5 s and the session offset is 1.5 s, which export turns into 1'500'000 µs and
// kStartMicros + 1'500'000.
TEST_F(RecorderTest, InstantEventsAreStampedAtIntake) {
  clock_.AdvanceTime(absl::Milliseconds(1500));
  recorder_->AddInstantEventWithMetricValue(20003, 42,
                                            Details("event_descriptor: 9"));
  recorder_->AddInstantEventWithDescriptor(20004, -7);
  WithQueue([](MetricsQueue& queue) {
    ASSERT_EQ(queue.instant_events.size(), 3u);
    const auto& metric = queue.instant_events[1];
    // With a metric value, no descriptor is stored; the exported descriptor 9 comes from the
    // details alone.
    EXPECT_EQ(metric.wall_time, kStart + absl::Milliseconds(1500));
    EXPECT_EQ(metric.time_since_session_start, absl::Milliseconds(1500));
    EXPECT_EQ(metric.metric_value, 42);
    EXPECT_FALSE(metric.descriptor.has_value());
    ASSERT_TRUE(metric.details.has_value());
    EXPECT_EQ(metric.details->event_descriptor(), 9);
    EXPECT_EQ(queue.instant_events[2].descriptor, -7);
    EXPECT_FALSE(queue.instant_events[2].details.has_value());
  });
  const KestruneRecordBatch batch = ExportOne();
  ASSERT_EQ(batch.records_size(), 3);
  const Record& metric = batch.records(1);
  EXPECT_EQ(metric.client_timing_info().time_since_session_start_usec(),
            1'500'000);
  EXPECT_EQ(metric.client_timing_info().instant_timing().client_time_usec(),
            kStartMicros + 1'500'000);
  EXPECT_EQ(metric.event_details().event_descriptor(), 9);
  EXPECT_EQ(metric.event_details().metric_value(), 42);
  EXPECT_EQ(batch.records(2).event_details().event_descriptor(), -7);
}

// Each increment takes two sequence ids, so the two increments of code 30 use 2 to 5, and their
// counts add to 8 in one entry. The wall time and session offset come from the first increment,
// the steady end from the last. Descriptor events are keyed by code, descriptor and details: 1 + 2
// under (31, 7, none), a separate entry for the same pair with details, and 4 under (31, 8), so
// three entries and three records.
TEST_F(RecorderTest, HighFrequencyEventsAccumulateInOneEntryPerKey) {
  recorder_->IncrementHighFrequencyEvent(30, 5);  // ids 2 and 3
  clock_.AdvanceTime(absl::Seconds(1));
  recorder_->IncrementHighFrequencyEvent(30, 3);  // ids 4 and 5
  recorder_->IncrementHighFrequencyDescriptorEvent(31, 7, std::nullopt, 1);
  recorder_->IncrementHighFrequencyDescriptorEvent(
      31, 7, Details("metric_value: 1"), 1);
  recorder_->IncrementHighFrequencyDescriptorEvent(31, 7, std::nullopt, 2);
  recorder_->IncrementHighFrequencyDescriptorEvent(31, 8, std::nullopt, 4);
  WithQueue([](MetricsQueue& queue) {
    ASSERT_EQ(queue.high_frequency_events.size(), 1u);
    const auto& entry = queue.high_frequency_events.at(30);
    EXPECT_EQ(entry.count, 8);
    EXPECT_EQ(entry.start_sequence_id, 2);
    EXPECT_EQ(entry.end_sequence_id, 5);
    EXPECT_EQ(entry.wall_time, kStart);
    EXPECT_EQ(entry.time_since_session_start, absl::ZeroDuration());
    EXPECT_EQ(entry.steady_start, kSteadyStart);
    EXPECT_EQ(entry.steady_end, kSteadyStart + 1'000'000'000);

    ASSERT_EQ(queue.high_frequency_descriptor_events.size(), 3u);
    EXPECT_EQ(
        queue.high_frequency_descriptor_events.at({31, 7, std::nullopt}).count,
        3);
    const auto& with_details = queue.high_frequency_descriptor_events.at(
        {31, 7, Details("metric_value: 1")});
    EXPECT_EQ(with_details.count, 1);
    EXPECT_EQ(with_details.descriptor, 7);
    EXPECT_EQ(
        queue.high_frequency_descriptor_events.at({31, 8, std::nullopt}).count,
        4);
  });
  const KestruneRecordBatch batch = ExportOne();
  const auto code30 = RecordsOf(batch, 30);
  ASSERT_EQ(code30.size(), 1u);
  EXPECT_EQ(code30[0].event_details().high_frequency_count(), 8u);
  const auto& timing = code30[0].client_timing_info().elapsed_timing();
  // The elapsed timing runs from the first increment to the last, one second apart here.
  EXPECT_EQ(timing.start_client_time_usec(), kStartMicros);
  EXPECT_EQ(timing.end_client_time_usec(), kStartMicros + 1'000'000);
  EXPECT_EQ(RecordsOf(batch, 31).size(), 3u);
}

// Ids are handed out from 0 in order. An id never returned, one already ended, or one already
// cancelled is refused with false, and nothing is queued for it.
TEST_F(RecorderTest, DurationEvents) {
  EXPECT_EQ(recorder_->StartDurationEvent(20001), 0);
  EXPECT_EQ(recorder_->StartDurationEvent(20001), 1);
  clock_.AdvanceTime(absl::Microseconds(2500));
  // Never returned, ended twice, cancelled first: false, nothing queued.
  EXPECT_FALSE(recorder_->EndDurationEvent(99));
  EXPECT_TRUE(recorder_->EndDurationEvent(0));
  EXPECT_FALSE(recorder_->EndDurationEvent(0));
  EXPECT_TRUE(recorder_->CancelDurationEvent(1));
  EXPECT_FALSE(recorder_->EndDurationEvent(1));
  EXPECT_FALSE(recorder_->CancelDurationEvent(1));

  // A configured code counts the elapsed microseconds in its histogram.
  const int64_t cpu = recorder_->StartDurationEvent(10001);
  // 5.9 µs of elapsed time counts as 5 whole microseconds, landing in the bucket that starts at 4,
  // checked below; a value of 6 would have gone to the bucket that starts at 6.
  clock_.AdvanceTime(absl::Microseconds(5) + absl::Nanoseconds(900));
  EXPECT_TRUE(recorder_->EndDurationEvent(cpu));

  // An added duration is stored from steady 0 to its length, 1.5e9 ns here, with no clock reading,
  // and it takes two consecutive sequence ids.
  recorder_->AddDurationEvent(20010, absl::Milliseconds(1500));
  WithQueue([](MetricsQueue& queue) {
    // Only two elapsed events: the duration for the configured code 10001 went to its histogram,
    // not to this list.
    ASSERT_EQ(queue.elapsed_events.size(), 2u);
    const auto& ended = queue.elapsed_events[0];
    EXPECT_EQ(ended.event_code, 20001);
    EXPECT_EQ(ended.count, 1);
    // Id 2 because the creation event took id 1.
    EXPECT_EQ(ended.start_sequence_id, 2);
    EXPECT_EQ(ended.steady_start, kSteadyStart);
    EXPECT_EQ(ended.steady_end, kSteadyStart + 2'500'000);
    EXPECT_EQ(ended.wall_time, kStart);
    const auto& added = queue.elapsed_events[1];
    EXPECT_EQ(added.event_code, 20010);
    EXPECT_EQ(added.steady_start, 0);
    EXPECT_EQ(added.steady_end, 1'500'000'000);
    EXPECT_EQ(added.end_sequence_id, added.start_sequence_id + 1);

    // The other code leaves an empty histogram entry, which is not pending.
    const auto& other = queue.histograms.at({20001, 0, std::nullopt});
    EXPECT_TRUE(other.empty());
    const auto& counted = queue.histograms.at({10001, 0, std::nullopt});
    EXPECT_EQ(counted.buckets()[2].range_start, 4);
    EXPECT_EQ(counted.buckets()[2].count, 1);
  });
  const KestruneRecordBatch batch = ExportOne();
  // The empty histogram entry of 20001 gives no record; 10001's histogram record follows the
  // elapsed events.
  EXPECT_THAT(Codes(batch), ElementsAre(1, 20001, 20010, 10001));
  const auto& added = batch.records(2).client_timing_info().elapsed_timing();
  EXPECT_EQ(added.end_client_time_usec() - added.start_client_time_usec(),
            1'500'000);
}

// Any negative length, down to minus infinity, is refused with one error line that prints the
// duration, and nothing is queued; zero is accepted.
TEST_F(RecorderTest, NegativeAddedDurationIsRefusedWithAnErrorLine) {
  recorder_->AddDurationEvent(20010, -absl::Nanoseconds(1));
  recorder_->AddDurationEvent(20010, -absl::InfiniteDuration(),
                              Details("metric_value: 1"));
  WithQueue([](MetricsQueue& queue) {
    EXPECT_THAT(queue.elapsed_events, IsEmpty());
  });
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Refusing duration event 20010 with negative "
                          "duration -1ns.",
                          "Refusing duration event 20010 with negative "
                          "duration -inf."));
  // Zero is a duration like any other.
  recorder_->AddDurationEvent(20010, absl::ZeroDuration());
  EXPECT_THAT(Codes(ExportOne()), ElementsAre(1, 20010));
}

// -1 has no bucket in 10001's histogram and 20002 has no histogram at all, so each of those three
// calls logs one error and counts nothing. Under a descriptor, 10001 gets its own record.
TEST_F(RecorderTest, HistogramIntake) {
  recorder_->IncrementHistogram(10001, 5);
  recorder_->IncrementHistogram(10001, 100);
  recorder_->IncrementHistogram(10001, -1);
  recorder_->IncrementHistogram(10001, 7, Details("event_descriptor: 3"));
  recorder_->IncrementHistogram(10008, 2000);
  recorder_->IncrementHistogram(10008, 5000);
  recorder_->IncrementHistogram(20002, 1);
  recorder_->IncrementHistogram(20002, 1);
  const std::string not_counted = " No histogram found for that evnet code";
  EXPECT_THAT(
      errors_.lines(),
      ElementsAre(
          "Failed to increment histogram metric: 10001." + not_counted,
          "Failed to increment histogram metric: 20002." + not_counted,
          "Failed to increment histogram metric: 20002." + not_counted));

  // Each record is turned into text and the texts are sorted, so the check does not depend on the
  // order records leave in; "1:" is the creation event, which carries no buckets.
  const KestruneRecordBatch batch = ExportOne();
  std::vector<std::string> buckets;
  for (const Record& record : batch.records()) {
    std::string text = absl::StrCat(record.event_code(), ":");
    if (record.event_details().has_event_descriptor()) {
      absl::StrAppend(&text, " d", record.event_details().event_descriptor());
    }
    for (const auto& b : record.event_details().histogram_buckets()) {
      absl::StrAppend(&text, " [", b.range_start(), ",", b.range_end(), ")x",
                      b.count());
    }
    buckets.push_back(text);
  }
  std::sort(buckets.begin(), buckets.end());
  EXPECT_THAT(
      buckets,
      ElementsAre(absl::StrCat("10001: [4,6)x1 [100,", kInt64Max, ")x1"),
                  "10001: d3 [6,8)x1", "10008: [1000,2000)x2", "1:"));
}

// Five values in the plain key: 1 + 2 + 3 from the increments plus two merged ones, 9 in all, so
// mean 9/5. The summary under descriptor 1 holds four values with mean 2.5 and scaled variance 5,
// as the values 1 to 4 give.
TEST_F(RecorderTest, SummarizedMetricsBecomeStatisticsRecords) {
  for (int64_t v : {1, 2, 3}) recorder_->IncrementSummarizedMetric(10019, v);
  // A merge into the same key adds to it.
  ASSERT_TRUE(recorder_->MergeSummarizedMetric(10019, Summary(2)).ok());
  // Under other details, a separate summary.
  ASSERT_TRUE(recorder_
                  ->MergeSummarizedMetric(10019, Summary(4),
                                          Details("event_descriptor: 1"))
                  .ok());
  const KestruneRecordBatch batch = ExportOne();
  auto records = RecordsOf(batch, 10019);
  ASSERT_EQ(records.size(), 2u);
  // Sorted by value count, largest first, so the plain summary comes before the descriptor one
  // whatever the export order.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return a.event_details().statistics().num_values() >
           b.event_details().statistics().num_values();
  });
  const auto& five = records[0].event_details().statistics();
  EXPECT_FALSE(records[0].event_details().has_event_descriptor());
  EXPECT_EQ(five.num_values(), 5);
  EXPECT_DOUBLE_EQ(five.mean(), 9.0 / 5);
  EXPECT_EQ(five.kll_sketch().type(), dist_proc::aggregation::KLL_QUANTILES);
  EXPECT_EQ(five.kll_sketch().num_values(), 5);
  const auto& four = records[1].event_details().statistics();
  EXPECT_EQ(records[1].event_details().event_descriptor(), 1);
  EXPECT_EQ(four.num_values(), 4);
  EXPECT_DOUBLE_EQ(four.mean(), 2.5);
  EXPECT_DOUBLE_EQ(four.scaled_variance(), 5.0);
}

// A merge that fails at any step leaves no entry for its key, checked through the primary queue
// after each attempt.
TEST_F(RecorderTest, FailedMergesLeaveNoSummaryBehind) {
  const EventKey key{10019, 0, std::nullopt};
  auto has_summary = [&] {
    bool found = false;
    WithQueue(
        [&](MetricsQueue& queue) { found = queue.summaries.contains(key); });
    return found;
  };

  // No sketch: the reader's status, nothing made.
  StatisticsProto no_sketch = Summary(2);
  no_sketch.clear_kll_sketch();
  EXPECT_EQ(recorder_->MergeSummarizedMetric(10019, no_sketch).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(has_summary());

  // A sketch whose options make no aggregator: no entry, that status.
  StatisticsProto bad_k = Summary(2);
  // A k of 1 reaches the aggregator's options, which make no aggregator, so the merge fails before
  // any entry is made.
  bad_k.mutable_kll_sketch()
      ->MutableExtension(dist_proc::aggregation::kll_quantiles_state)
      ->set_k(1);
  EXPECT_EQ(recorder_->MergeSummarizedMetric(10019, bad_k).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(has_summary());

  // A merge the aggregator refuses drops the key's earlier values too.
  recorder_->IncrementSummarizedMetric(10019, 4);
  ASSERT_TRUE(has_summary());
  // A count of -1 passes the reading but the aggregator refuses it; the refusal removes the key's
  // summary, so the value 4 added just before is lost too and no 10019 record is exported.
  StatisticsProto negative = Summary(0);
  negative.set_num_values(-1);
  EXPECT_FALSE(recorder_->MergeSummarizedMetric(10019, negative).ok());
  EXPECT_FALSE(has_summary());
  EXPECT_THAT(RecordsOf(ExportOne(), 10019), IsEmpty());
}

// Summaries merged in come from other processes: damaged ones are refused
// or merged, never crash the recorder, and whatever was kept still exports.
TEST_F(RecorderTest, DamagedMergedSummariesNeverCrashTheExport) {
  // Parsed back from a serialized 300-value summary, the bytes are damaged in place. The fixed
  // seed makes every run damage them the same way.
  std::string good;
  ASSERT_TRUE(Summary(300).SerializePartialToString(&good));
  std::mt19937 gen(23);
  int merged = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 10; ++i) {
      std::string bytes = good;
      // One to eight bytes get random values, and one merge in four also cuts the bytes to a
      // random length, possibly zero.
      const int flips = 1 + static_cast<int>(gen() % 8);
      for (int f = 0; f < flips; ++f) {
        bytes[gen() % bytes.size()] = static_cast<char>(gen());
      }
      if (gen() % 4 == 0) bytes.resize(gen() % bytes.size());
      StatisticsProto statistics;
      // Bytes that no longer parse are skipped; only parsed statistics reach the merge.
      if (!statistics.ParsePartialFromString(bytes)) continue;
      // Merges spread over codes 10019 to 10021, so damaged and intact summaries share keys across
      // rounds.
      if (recorder_->MergeSummarizedMetric(10019 + i % 3, statistics).ok()) {
        ++merged;
      }
    }
    // Exporting every round sends whatever each round kept, so a sketch the merge took but the
    // export cannot read would show up here.
    Export();
  }
  // Bytes that still parse mostly keep a usable sketch.
  EXPECT_GT(merged, 0);
  for (const KestruneRecordBatch& batch : log_.batches()) {
    for (const Record& record : batch.records()) {
      // A summary with no values gives no record, so every statistics record that does leave must
      // count at least one value.
      if (record.event_details().has_statistics()) {
        EXPECT_GT(record.event_details().statistics().num_values(), 0);
      }
    }
  }
}

// Fields are checked in order: statistics, num_values, mean, scaled_variance, kll_sketch. Each
// case leaves out one field while keeping the later ones, and only the first missing field is
// reported, in a single error line.
TEST_F(RecorderTest, MergeStatisticsDetailsChecksFieldsInOrder) {
  struct Case {
    std::string details;
    std::string message;
  };
  const std::string sketch = "kll_sketch { type: KLL_QUANTILES num_values: 0 }";
  const std::vector<Case> cases = {
      {"event_descriptor: 1",
       "RecordDetails for merging missing required statistics field"},
      {"statistics { mean: 1 scaled_variance: 0 }",
       "Statistics for merging missing required num_values field"},
      // Only the first missing field is named.
      {"statistics { num_values: 0 scaled_variance: 0 }",
       "Statistics for merging missing required mean field"},
      {"statistics { num_values: 0 mean: 0 " + sketch + " }",
       "Statistics for merging missing required scaled_variance field"},
      {"statistics { num_values: 0 mean: 0 scaled_variance: 0 }",
       "Statistics for merging missing required kll_sketch field"},
      // Complete: the account operation answers.
      {"statistics { num_values: 0 mean: 0 scaled_variance: 0 " + sketch + " }",
       "Failed to merge summarized metric: 10019 for account with ID: 3. "
       "Account not found."},
  };
  // The error lines are cleared per case so each case must log exactly its own line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    errors_.Clear();
    EXPECT_FALSE(
        recorder_->MergeStatisticsDetails(10019, Details(c.details), 3));
    EXPECT_THAT(errors_.lines(), ElementsAre(c.message));
  }
}

// The first export carries the creation event; after that, exports with nothing pending send no
// batch and log no error.
TEST_F(RecorderTest, ExportWithEverythingEmptySendsAndLogsNothing) {
  ExportOne();
  errors_.Clear();
  Export();
  Export();
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_THAT(errors_.lines(), IsEmpty());
}

// Of 35 events for one code, the first 30 leave in the order added; the 5 over the limit leave
// only as a count in the next export: a single record of RECORDER_RATE_LIMIT_EXCEEDED with the
// code as descriptor and 5 as its count, alone in its batch.
TEST_F(RecorderTest, PerCodeLimitKeepsTheFirstThirtyAndReportsTheRest) {
  for (int i = 0; i < 35; ++i) {
    recorder_->AddInstantEventWithDescriptor(20002, i);
  }
  const KestruneRecordBatch first = ExportOne();
  const auto kept = RecordsOf(first, 20002);
  ASSERT_EQ(kept.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(kept[i].event_details().event_descriptor(), i);
  }
  const KestruneRecordBatch second = ExportOne();
  const auto reports = RecordsOf(second, RECORDER_RATE_LIMIT_EXCEEDED);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].event_details().event_descriptor(), 20002);
  EXPECT_EQ(reports[0].event_details().high_frequency_count(), 5u);
  EXPECT_EQ(second.records_size(), 1);
}

// Instant events are counted against the limit before durations, so 30 instants fill it and both
// durations are the two reported.
TEST_F(RecorderTest, DurationsCountAgainstTheSameLimitAfterInstants) {
  for (int i = 0; i < 30; ++i) recorder_->AddInstantEvent(20003);
  for (int i = 0; i < 2; ++i) {
    recorder_->EndDurationEvent(recorder_->StartDurationEvent(20003));
  }
  const KestruneRecordBatch first = ExportOne();
  const auto kept = RecordsOf(first, 20003);
  ASSERT_EQ(kept.size(), 30u);
  for (const Record& record : kept) {
    EXPECT_TRUE(record.client_timing_info().has_instant_timing());
  }
  const auto reports = RecordsOf(ExportOne(), RECORDER_RATE_LIMIT_EXCEEDED);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].event_details().event_descriptor(), 20003);
  EXPECT_EQ(reports[0].event_details().high_frequency_count(), 2u);
}

// Each call has different details, so there are 32 separate entries of the limit code itself. 30
// leave; the 2 over are not counted, because a report about this code would itself be this code,
// and the next export sends nothing.
TEST_F(RecorderTest, LimitReportsAboutTheLimitCodeItselfAreNotCounted) {
  for (int i = 0; i < 32; ++i) {
    recorder_->IncrementHighFrequencyDescriptorEvent(
        RECORDER_RATE_LIMIT_EXCEEDED, RECORDER_RATE_LIMIT_EXCEEDED,
        Details(absl::StrCat("metric_value: ", i)), 1);
  }
  EXPECT_EQ(RecordsOf(ExportOne(), RECORDER_RATE_LIMIT_EXCEEDED).size(), 30u);
  // Nothing was counted, so nothing is reported.
  errors_.Clear();
  Export();
  EXPECT_EQ(log_.size(), 1u);
}

// A histogram for a code without one and a cancelled duration leave nothing pending, so the export
// after them sends no batch.
TEST_F(RecorderTest, HistogramThatCountedNothingIsNeitherPendingNorRecorded) {
  ExportOne();
  recorder_->IncrementHistogram(20002, 1);
  const int64_t id = recorder_->StartDurationEvent(20001);
  recorder_->CancelDurationEvent(id);
  Export();
  EXPECT_EQ(log_.size(), 1u);
}

// An empty merged summary still makes the export send a batch, but one with no records and only
// the session info set.
TEST_F(RecorderTest, SummaryWithoutValuesIsPendingButGivesNoRecord) {
  ExportOne();
  ASSERT_TRUE(recorder_->MergeSummarizedMetric(10019, Summary(0)).ok());
  const KestruneRecordBatch batch = ExportOne();
  EXPECT_EQ(batch.records_size(), 0);
  EXPECT_TRUE(batch.has_session_info());
  EXPECT_FALSE(batch.has_session_invariants());
  EXPECT_FALSE(batch.has_global_state());
}

// Three records in the first batch are numbered 0 to 2; the second batch's four go on from 3. They
// are sorted first because this test does not fix the order of the high-frequency, histogram and
// instant records.
TEST_F(RecorderTest, SequenceNumbersContinueAcrossTheBatchesOfASession) {
  recorder_->AddInstantEvent(20002);
  recorder_->AddInstantEvent(20003);
  ExportOne();
  const size_t first = manager_->numbers().size();
  ASSERT_EQ(first, 3u);
  recorder_->IncrementHighFrequencyEvent(30, 1);
  recorder_->IncrementHistogram(10001, 1);
  recorder_->AddInstantEvent(20004);
  ExportOne();
  std::vector<int64_t> numbers = manager_->numbers();
  ASSERT_EQ(numbers.size(), 7u);
  EXPECT_THAT(std::vector<int64_t>(numbers.begin(), numbers.begin() + first),
              ElementsAre(0, 1, 2));
  std::sort(numbers.begin() + first, numbers.end());
  EXPECT_THAT(std::vector<int64_t>(numbers.begin() + first, numbers.end()),
              ElementsAre(3, 4, 5, 6));
}

// A set retry_answer means the test expects a retry and answers it with that status; logged is a
// substring the one error line must contain.
struct FinalCase {
  const char* name;
  bool tessary;
  bool final;
  absl::Status first_answer;
  std::optional<absl::Status> retry_answer;  // a retry is expected
  std::string logged;

  friend void PrintTo(const FinalCase& c, std::ostream* os) { *os << c.name; }
};

class FinalExportTest : public RecorderTest,
                        public testing::WithParamInterface<FinalCase> {};

// Answers are queued in the log in the order sends will meet them. FakeTessaryTransport stands for
// the logging transport, which a retry needs.
TEST_P(FinalExportTest, UnauthenticatedAnswers) {
  const FinalCase& c = GetParam();
  if (c.tessary) {
    recorder_->SetTransport(std::make_unique<FakeTessaryTransport>(&log_));
  }
  log_.AddAnswer(c.first_answer);
  if (c.retry_answer.has_value()) log_.AddAnswer(*c.retry_answer);
  recorder_->AddInstantEvent(20002);
  Export(c.final);

  const std::vector<Delivery> deliveries = log_.deliveries();
  ASSERT_EQ(deliveries.size(), c.retry_answer.has_value() ? 2u : 1u);
  EXPECT_EQ(deliveries[0].ignoring_backoff, c.final);
  EXPECT_THAT(Codes(deliveries[0].batch), ElementsAre(1, 20002));
  // A retry goes with an empty access token, ignores backoff, carries only the retry marker event
  // and keeps the first batch's session id.
  if (c.retry_answer.has_value()) {
    EXPECT_THAT(log_.tokens(), ElementsAre(""));
    EXPECT_TRUE(deliveries[1].ignoring_backoff);
    const KestruneRecordBatch& retry = deliveries[1].batch;
    EXPECT_THAT(
        Codes(retry),
        ElementsAre(
            RECORDER_EXPORT_FAILED_AND_RETRIED_WITH_EMPTY_ACCESS_TOKEN));
    EXPECT_EQ(retry.session_info().session_id(),
              deliveries[0].batch.session_info().session_id());
  } else {
    EXPECT_THAT(log_.tokens(), IsEmpty());
  }
  EXPECT_THAT(errors_.lines(),
              ElementsAre(AllOf(HasSubstr(c.logged),
                                HasSubstr("Error when exporting primary "
                                          "metrics queue."))));
}

// Only a final export through a logging transport that gets an unauthenticated answer retries. A
// non-final export, another error, or another transport logs the first status or an INTERNAL one
// and sends once.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalExportTest,
    testing::Values(
        FinalCase{"retry succeeds", true, true,
                  absl::UnauthenticatedError("expired"), absl::OkStatus(),
                  "INTERNAL: Export failed with unauthenticated error, but "
                  "retry with an empty access token succeeded. The previous "
                  "access token has been discarded."},
        FinalCase{"retry fails", true, true,
                  absl::UnauthenticatedError("expired"),
                  absl::PermissionDeniedError("nope"),
                  "INTERNAL: Export failed with unauthenticated error, and "
                  "retry with an empty access token failed due to: nope"},
        FinalCase{"not a logging transport", false, true,
                  absl::UnauthenticatedError("expired"), std::nullopt,
                  "INTERNAL: Retry failed due to transport not being a "
                  "TessaryTransport."},
        FinalCase{"not final", true, false,
                  absl::UnauthenticatedError("expired"), std::nullopt,
                  "UNAUTHENTICATED: expired"},
        FinalCase{"final, other failure", true, true,
                  absl::UnavailableError("down"), std::nullopt,
                  "UNAVAILABLE: down"}),
    CaseName<FinalCase>);

// The batch carries the id the recorder held and the session start, kStartMicros, as its client
// start time.
TEST_F(RecorderTest, SessionIdsAreThirtySixLowerCaseLetters) {
  const std::string id = KestruneRecorderTestPeer::SessionId(*recorder_);
  EXPECT_THAT(id, MatchesRegex("[a-z]{36}"));
  const KestruneRecordBatch batch = ExportOne();
  EXPECT_EQ(batch.session_info().session_id(), id);
  EXPECT_EQ(batch.session_info().client_start_time_usec(), kStartMicros);
}

// Passing no invariants keeps the old ones; the new session gets a new id and starts at the
// current wall time, 7 s later here. With export_first false nothing is sent at the switch. The
// next event's offset counts from the new start, 1.5 s, and record numbering restarts at 0.
TEST_F(RecorderTest, NewSessionKeepsInvariantsAndRestartsNumbering) {
  recorder_->AddInstantEvent(20002);
  ExportOne();
  const std::string old_id = KestruneRecorderTestPeer::SessionId(*recorder_);
  const google::protobuf::Message* invariants =
      recorder_->GetSessionInvariants();
  clock_.AdvanceTime(absl::Seconds(7));
  recorder_->StartNewSession(nullptr, /*export_first=*/false);
  EXPECT_EQ(recorder_->GetSessionInvariants(), invariants);
  const std::string new_id = KestruneRecorderTestPeer::SessionId(*recorder_);
  EXPECT_NE(new_id, old_id);
  EXPECT_EQ(KestruneRecorderTestPeer::SessionWallStart(*recorder_),
            kStart + absl::Seconds(7));
  EXPECT_EQ(log_.size(), 1u);

  clock_.AdvanceTime(absl::Milliseconds(1500));
  recorder_->AddInstantEvent(20003);
  const KestruneRecordBatch batch = ExportOne();
  EXPECT_EQ(batch.session_info().session_id(), new_id);
  EXPECT_EQ(batch.session_info().client_start_time_usec(),
            kStartMicros + 7'000'000);
  ASSERT_EQ(batch.records_size(), 1);
  EXPECT_EQ(
      batch.records(0).client_timing_info().time_since_session_start_usec(),
      1'500'000);
  EXPECT_THAT(manager_->numbers(), ElementsAre(0, 1, 0));
}

// With export_first true, pending records leave at once under the old session id and without
// invariants; the new invariants go with the new session's batches.
TEST_F(RecorderTest, NewSessionCanExportFirstUnderTheOldSession) {
  const std::string old_id = KestruneRecorderTestPeer::SessionId(*recorder_);
  auto invariants = std::make_unique<SessionInvariants>();
  invariants->mutable_static_flags()->add_enabled_static_flag_names("f");
  const SessionInvariants* fresh = invariants.get();
  recorder_->StartNewSession(std::move(invariants), /*export_first=*/true);
  const auto batches = log_.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].session_info().session_id(), old_id);
  EXPECT_FALSE(batches[0].has_session_invariants());
  EXPECT_EQ(recorder_->GetSessionInvariants(), fresh);

  recorder_->AddInstantEvent(20002);
  const KestruneRecordBatch batch = ExportOne();
  EXPECT_NE(batch.session_info().session_id(), old_id);
  EXPECT_THAT(
      batch.session_invariants().static_flags().enabled_static_flag_names(),
      ElementsAre("f"));
}

// Waiting for the first wait makes sure the export thread is waiting before time moves. The 30 ms
// real sleep gives it a chance to export early after 59 s, which the check would catch.
TEST_F(RecorderTest, ExportThreadExportsEverySixtySeconds) {
  ASSERT_TRUE(clock_.WaitForWaits(1));
  clock_.AdvanceTime(absl::Seconds(59));
  absl::SleepFor(absl::Milliseconds(30));
  EXPECT_EQ(log_.size(), 0u);
  clock_.AdvanceTime(absl::Seconds(1));
  // A second wait means the thread exported and came back; a periodic export does not ignore
  // backoff.
  ASSERT_TRUE(clock_.WaitForWaits(2));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_FALSE(log_.deliveries()[0].ignoring_backoff);
  EXPECT_THAT(Codes(log_.batches()[0]), ElementsAre(1));

  // Nothing queued: the next period sends nothing.
  clock_.AdvanceTime(absl::Seconds(60));
  ASSERT_TRUE(clock_.WaitForWaits(3));
  EXPECT_EQ(log_.size(), 1u);
  recorder_->AddInstantEvent(20002);
  clock_.AdvanceTime(absl::Seconds(60));
  ASSERT_TRUE(clock_.WaitForWaits(4));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_THAT(Codes(log_.batches()[1]), ElementsAre(20002));
}

// step is added to the wall clock alone, negative to set it back.
struct WallStepCase {
  const char* name;
  absl::Duration step;

  friend void PrintTo(const WallStepCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class ExportPeriodTest : public RecorderTest,
                         public testing::WithParamInterface<WallStepCase> {};

// The period runs on the steady clock: a wall clock set back does not hold
// the export back, one set forward does not bring it early. Event times stay
// wall times and show the step.
TEST_P(ExportPeriodTest, WallClockStepsMoveNoExport) {
  // The event is added after the step, so its wall time shows the step while its session offset,
  // 0, does not.
  const WallStepCase& c = GetParam();
  ASSERT_TRUE(clock_.WaitForWaits(1));
  clock_.StepWallClock(c.step);
  recorder_->AddInstantEvent(20002);
  clock_.AdvanceTime(absl::Seconds(59));
  absl::SleepFor(absl::Milliseconds(30));
  EXPECT_EQ(log_.size(), 0u);
  clock_.AdvanceTime(absl::Seconds(1));
  ASSERT_TRUE(clock_.WaitForWaits(2));
  ASSERT_EQ(log_.size(), 1u);
  const KestruneRecordBatch batch = log_.batches()[0];
  ASSERT_THAT(Codes(batch), ElementsAre(1, 20002));
  EXPECT_EQ(
      batch.records(1).client_timing_info().instant_timing().client_time_usec(),
      absl::ToUnixMicros(kStart + c.step));
  EXPECT_EQ(
      batch.records(1).client_timing_info().time_since_session_start_usec(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ExportPeriodTest,
    testing::Values(WallStepCase{"set back an hour", absl::Hours(-1)},
                    WallStepCase{"set forward an hour", absl::Hours(1)},
                    WallStepCase{"set back a day", absl::Hours(-24)}),
    CaseName<WallStepCase>);

// A shutdown before any periodic export sends one batch, ignoring backoff, in which the
// remaining-events record counts 1: the creation event, still pending.
TEST_F(RecorderTest, ShutdownWithinTheFirstPeriodSendsOneFinalBatch) {
  clock_.AdvanceTime(absl::Seconds(59));
  recorder_->Shutdown();
  const auto deliveries = log_.deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(deliveries[0].ignoring_backoff);
  const KestruneRecordBatch& batch = deliveries[0].batch;
  EXPECT_THAT(Codes(batch),
              ElementsAre(RECORDER_INSTANCE_CREATED, RECORDER_SHUTDOWN,
                          RECORDER_EVENTS_REMAINING_ON_SHUTDOWN));
  EXPECT_EQ(batch.records(2).event_details().high_frequency_count(), 1u);
  // The thread is gone: time passing exports nothing more.
  clock_.AdvanceTime(absl::Seconds(600));
  absl::SleepFor(absl::Milliseconds(20));
  recorder_.reset();
  EXPECT_EQ(log_.size(), 1u);
}

// Two entries are left at shutdown: the creation event and 10001's histogram; the empty 20002
// entry is not counted. Open durations are reported per code with how many were open: 2 for 20001
// and 1 for 20009.
TEST_F(RecorderTest, ShutdownReportsOpenDurationsAndLeftEntries) {
  recorder_->StartDurationEvent(20001);
  recorder_->StartDurationEvent(20001);
  recorder_->StartDurationEvent(20009);
  recorder_->IncrementHistogram(10001, 3);
  recorder_->IncrementHistogram(20002, 3);  // empty entry: not counted
  recorder_->Shutdown();
  const KestruneRecordBatch batch = log_.batches().at(0);
  const auto left = RecordsOf(batch, RECORDER_EVENTS_REMAINING_ON_SHUTDOWN);
  ASSERT_EQ(left.size(), 1u);
  // The creation event and the histogram.
  EXPECT_EQ(left[0].event_details().high_frequency_count(), 2u);
  std::vector<std::pair<int64_t, uint64_t>> unfinished;
  for (const Record& r : RecordsOf(batch, RECORDER_UNFINISHED_DURATION_EVENT)) {
    unfinished.emplace_back(r.event_details().event_descriptor(),
                            r.event_details().high_frequency_count());
  }
  // Sorted so the check does not depend on the order unfinished-duration records leave in.
  std::sort(unfinished.begin(), unfinished.end());
  EXPECT_THAT(unfinished,
              ElementsAre(std::make_pair(int64_t{20001}, uint64_t{2}),
                          std::make_pair(int64_t{20009}, uint64_t{1})));
}

// With nothing pending, no remaining-events record is added, only the shutdown event.
TEST_F(RecorderTest, ShutdownWithAnEmptyQueueSendsOnlyTheShutdownEvent) {
  ExportOne();
  recorder_->Shutdown();
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_THAT(Codes(log_.batches()[1]), ElementsAre(RECORDER_SHUTDOWN));
}

// A second Shutdown, events added after it, and destruction all send nothing more.
TEST_F(RecorderTest, ShutdownThenDestructionExportsOnce) {
  recorder_->Shutdown();
  recorder_->Shutdown();
  recorder_->AddInstantEvent(20002);
  recorder_.reset();
  EXPECT_EQ(log_.size(), 1u);
}

// The blocked send holds the periodic export; Shutdown, run on another thread, must still be
// waiting 50 ms later and only finish after it, with the periodic batch delivered before the final
// one.
TEST_F(RecorderTest, ShutdownDuringAPeriodicExportWaitsForIt) {
  ASSERT_TRUE(clock_.WaitForWaits(1));
  log_.Block();
  clock_.AdvanceTime(absl::Seconds(60));
  ASSERT_TRUE(log_.WaitForBlockedSend());
  std::atomic<bool> done = false;
  std::thread shutdown([&] {
    recorder_->Shutdown();
    done = true;
  });
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_FALSE(done);
  log_.Unblock();
  shutdown.join();
  const auto deliveries = log_.deliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_FALSE(deliveries[0].ignoring_backoff);
  EXPECT_THAT(Codes(deliveries[0].batch), ElementsAre(1));
  EXPECT_TRUE(deliveries[1].ignoring_backoff);
  EXPECT_THAT(Codes(deliveries[1].batch), ElementsAre(RECORDER_SHUTDOWN));
}

// Each value listed, down to the smallest int, is refused, with the value in the message.
TEST(KestruneRecorderCreateTest, RefusesOtherLogSources) {
  for (int source : {0, 1, 1517, 1519, 1648, 1650, 2002, 2004, -1518,
                     std::numeric_limits<int>::min()}) {
    auto recorder = KestruneRecorder::Create(
        source, wireless_selvane_quenmark::KestruneClientInfo());
    EXPECT_EQ(recorder.status(), absl::InvalidArgumentError(absl::StrCat(
                                     "Invalid log source value: ", source)));
  }
}

// A recorder whose logging transport cannot be made still keeps its
// batches: it prints them through the debug transport. (For the accepted log
// sources the real transport is made; the upload tests cover it.)
TEST(KestruneRecorderCreateTest, FallsBackToPrintingBatches) {
  // Real clocks here; nothing in this test waits for the export thread.
  CapturingSink errors(absl::LogSeverity::kError);
  auto recorder = KestruneRecorder::CreateWith(
      std::make_unique<KestruneRecordManager>(),
      &CreatePrimaryMetricsQueue<RecordDetails>,
      [] {
        return CreateTransportOrDebug(
            7, wireless_selvane_quenmark::KestruneClientInfo());
      },
      tuvalo::Clock::GetRealClock(), tuvalo::RealTimeSteadyClock::Instance());
  ASSERT_TRUE(recorder.ok()) << recorder.status();
  EXPECT_THAT(errors.lines(),
              ElementsAre("Unable to create KestruneTessaryTransport: "
                          "INVALID_ARGUMENT: Invalid log source value: 7. "
                          "Falling back to DebugTransport."));
  (*recorder)->AddInstantEventWithDescriptor(20002, 404);
  // Shutdown exports through the debug transport, which prints each batch to standard output after
  // an "Exporting:" line.
  testing::internal::CaptureStdout();
  (*recorder)->Shutdown();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, AllOf(testing::StartsWith("Exporting:\n"),
                         HasSubstr("event_code: 1\n"),
                         HasSubstr("event_descriptor: 404\n"),
                         HasSubstr("event_code: 2\n")));
}

// An invalid source still yields a transport, with the reason in one error line.
TEST(CreateTransportOrDebugTest, InvalidLogSourceFallsBackWithTheReason) {
  CapturingSink errors(absl::LogSeverity::kError);
  auto transport = CreateTransportOrDebug(
      7, wireless_selvane_quenmark::KestruneClientInfo());
  ASSERT_NE(transport, nullptr);
  EXPECT_THAT(errors.lines(),
              ElementsAre("Unable to create KestruneTessaryTransport: "
                          "INVALID_ARGUMENT: Invalid log source value: 7. "
                          "Falling back to DebugTransport."));
}

}  // namespace
}  // namespace kestrune::logging
