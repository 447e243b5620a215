// Summaries merged into the recorder come from other processes. A small
// sketch state that claims hundreds of millions of items must be refused
// at once: the merge runs under a queue lock that every metric intake of
// that queue waits for.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "testing/heap_peak.h"

namespace kestrune::logging {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;
using ::dist_proc::aggregation::kll_testing::CodeAndMessage;
using ::orrendel::kestrune::testing::HeapPeak;
using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::StatisticsProto;
using ::orrendel::metricsrecorder::TransportInterface;

const absl::Time kStart = absl::FromUnixMicros(1'700'000'000'000'000);

class RecorderHostileSketchTest : public testing::Test {
 protected:
  void SetUp() override {
    auto recorder = KestruneRecorder::CreateWith(
        std::make_unique<NumberingRecordManager>(),
        &CreatePrimaryMetricsQueue<RecordDetails>,
        [this]() -> std::unique_ptr<TransportInterface> {
          return std::make_unique<CapturingTransport>(&log_);
        },
        &clock_, &clock_);
    ASSERT_TRUE(recorder.ok()) << recorder.status();
    recorder_ = *std::move(recorder);
  }
  void TearDown() override { recorder_.reset(); }

  bool HasPrimarySummary(int64_t event_code) {
    bool found = false;
    KestruneRecorderTestPeer::WithPrimaryQueue(
        *recorder_, [&](MetricsQueue& queue) {
          found = queue.summaries.contains(
              KestruneRecorder::EventKey{event_code, 0, std::nullopt});
        });
    return found;
  }

  ObservedClock clock_{kStart, 5'000'000'000};
  DeliveryLog log_;
  CapturingSink errors_{absl::LogSeverity::kError};
  std::unique_ptr<KestruneRecorder> recorder_;
};

// The 1 MiB state that expands to 268 million items, through both merge
// operations, into a new summary (whose sketch would take the state's k) and
// into one that already holds values: refused after the 2^20 items a state
// may always expand to, as the heap the merge takes shows, rather than after
// 2 GiB of them.
TEST_F(RecorderHostileSketchTest, MegabyteStatesAreRefusedQuickly) {
  enum class Path { kPrimary, kAccountDetails };
  struct Case {
    const char* name;
    Path path;
    int32_t state_k;
    bool summary_exists;
    const char* message;  // For the primary queue's status.
  };
  const Case cases[] = {
      {"new summary", Path::kPrimary, 4096, false,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items "
       "but a state of k 4096 merged into a sketch of k 4096 may expand to "
       "at most 1048576 items."},
      {"new summary, largest k", Path::kPrimary, 536870908, false,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items "
       "but a state of k 536870908 merged into a sketch of k 4096 may "
       "expand to at most 1048576 items."},
      {"summary with values, largest k", Path::kPrimary, 536870908, true,
       "INVALID_ARGUMENT: Compactors in proto hold at least 1048577 items "
       "but a state of k 536870908 merged into a sketch of k 4096 may "
       "expand to at most 1048576 items."},
      {"account details", Path::kAccountDetails, 4096, false, ""},
      {"account details, largest k", Path::kAccountDetails, 536870908, false,
       ""},
  };
  const int32_t account = recorder_->AddAccount();
  ASSERT_EQ(account, 0);
  int64_t event_code = 10019;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++event_code;
    if (c.summary_exists) {
      recorder_->IncrementSummarizedMetric(event_code, 7);
      ASSERT_TRUE(HasPrimarySummary(event_code));
    }
    StatisticsProto statistics;
    statistics.set_num_values(int64_t{1} << 40);
    statistics.set_mean(1.0);
    statistics.set_scaled_variance(0.0);
    *statistics.mutable_kll_sketch() =
        dist_proc::aggregation::kll_testing::MegabyteRunState(c.state_k);
    RecordDetails details;
    if (c.path == Path::kAccountDetails) {
      wireless_selvane_kestrune::Statistics* into =
          details.mutable_statistics();
      into->set_num_values(statistics.num_values());
      into->set_mean(statistics.mean());
      into->set_scaled_variance(statistics.scaled_variance());
      *into->mutable_kll_sketch() = statistics.kll_sketch();
    }

    const HeapPeak peak;
    if (c.path == Path::kPrimary) {
      const absl::Status status =
          recorder_->MergeSummarizedMetric(event_code, std::move(statistics));
      EXPECT_EQ(CodeAndMessage(status), c.message);
    } else {
      EXPECT_FALSE(recorder_->MergeStatisticsDetails(
          event_code, std::move(details), account));
    }
    const int64_t peak_bytes = peak.Bytes();
    // Refused before the work the state claims, on a busy machine as on a
    // quiet one: the heap holds no more than the 2^20 items a state may
    // always expand to (the primary queue's message names the first item
    // past them).
    EXPECT_LT(
        peak_bytes,
        dist_proc::aggregation::kll_testing::kMegabyteRunStateRefusalHeap);
    RecordProperty(absl::StrCat("peak_heap_bytes_", event_code), peak_bytes);
    // Nothing is kept: no new summary, and a refused merge drops the
    // summary it was meant for.
    EXPECT_FALSE(HasPrimarySummary(event_code));
  }
  // Merges still work afterwards.
  EXPECT_TRUE(recorder_->MergeSummarizedMetric(event_code, Summary(3)).ok());
  EXPECT_TRUE(HasPrimarySummary(event_code));
}

}  // namespace
}  // namespace kestrune::logging
