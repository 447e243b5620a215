// The recorder's intake and export.
//
// Intake: AddInstantEventWithDescriptor with details, from 1, 2, 4 and 8
// threads on the real clocks, against a baseline that does what the
// recorder must: the caller copies the details before taking the lock, and
// under one mutex the entry gets a counter and the wall and steady times and
// is appended to a vector reserved beforehand. Both take the same number of
// events per run ("work_events"); the recorder's count is read back from the
// batch its Shutdown exports (the events-remaining report), the baseline's
// from its vector. Repetitions of every run take turns in a random order, and
// the table gives the baseline's time over the recorder's from the minima and
// the medians (above 1: the recorder is faster).
//
// Export: the synchronous export of StartNewSession over 10^3 ... 10^6
// queued instant events spread over many codes (25 per code, so the
// per-code limit drops nothing and every event becomes a record) into a
// transport that keeps the last batch. Every batch is parsed back after the
// run and must hold every event. The table gives the median time per event
// and its ratio to the 10^3 figure.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "benchmark/benchmark.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_record_manager.h"
#include "logging/kestrune_recorder.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "testing/benchmark/pair_reporter.h"
#include "third_party/quorbit/time/clock.h"
#include "third_party/quorbit/time/steady_clock.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::ExportOptions;
using ::orrendel::metricsrecorder::TransportInterface;
using ::wireless_selvane_kestrune::KestruneRecordBatch;

// Events per intake run, shared among the threads.
constexpr int64_t kIntakeEvents = 400'000;
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int64_t kExportSizes[] = {1'000, 10'000, 100'000, 1'000'000};
constexpr int64_t kEventsPerCode = 25;
constexpr int64_t kFirstCode = 1'000'000;
constexpr int kIntakeRepetitions = 7;

// Keeps the bytes of the last send; answers OK.
class KeepingTransport final : public TransportInterface {
 public:
  explicit KeepingTransport(std::string* last) : last_(last) {}
  absl::Status Send(std::string_view batch, ExportOptions) override {
    last_->assign(batch);
    return absl::OkStatus();
  }
  absl::Status SendIgnoringBackoff(std::string_view batch,
                                   ExportOptions options) override {
    return Send(batch, std::move(options));
  }

 private:
  std::string* const last_;
};

std::unique_ptr<KestruneRecorder> MakeRecorder(std::string* last_batch) {
  auto recorder = KestruneRecorder::CreateWith(
      std::make_unique<KestruneRecordManager>(),
      &CreatePrimaryMetricsQueue<RecordDetails>,
      [last_batch]() -> std::unique_ptr<TransportInterface> {
        return std::make_unique<KeepingTransport>(last_batch);
      },
      tuvalo::Clock::GetRealClock(), tuvalo::RealTimeSteadyClock::Instance());
  if (!recorder.ok()) return nullptr;
  return *std::move(recorder);
}

RecordDetails SomeDetails() {
  RecordDetails details;
  details.set_metric_value(1234);
  details.set_high_frequency_count(7);
  return details;
}

// --- Intake
// -------------------------------------------------------------------

std::unique_ptr<KestruneRecorder> intake_recorder;
std::string intake_last_batch;
// Events the last run's Shutdown found queued, or -1.
int64_t intake_recorder_count = -1;

void BM_RecorderIntake(benchmark::State& state) {
  if (state.thread_index() == 0) {
    intake_last_batch.clear();
    intake_recorder = MakeRecorder(&intake_last_batch);
  }
  const RecordDetails details = SomeDetails();
  const int64_t code = kFirstCode + state.thread_index();
  int64_t i = 0;
  for (auto _ : state) {
    intake_recorder->AddInstantEventWithDescriptor(code, i++, details);
  }
  if (state.thread_index() == 0) {
    intake_recorder->Shutdown();
    intake_recorder.reset();
    // The Shutdown report counts the queued events and the creation event.
    intake_recorder_count = -1;
    KestruneRecordBatch batch;
    if (batch.ParsePartialFromString(intake_last_batch)) {
      for (const auto& record : batch.records()) {
        if (record.event_code() == RECORDER_EVENTS_REMAINING_ON_SHUTDOWN) {
          intake_recorder_count =
              record.event_details().high_frequency_count() - 1;
        }
      }
    }
    if (intake_recorder_count != kIntakeEvents) {
      state.SkipWithError("the recorder did not queue every event");
    }
    state.counters["work_events"] = static_cast<double>(intake_recorder_count);
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: one mutex, one vector reserved for every event, the same entry.
struct BaselineEntry {
  int64_t code;
  int64_t descriptor;
  int64_t counter;
  absl::Time wall;
  int64_t steady;
  RecordDetails details;
};

struct Baseline {
  absl::Mutex mu;
  int64_t counter ABSL_GUARDED_BY(mu) = 0;
  std::vector<BaselineEntry> entries ABSL_GUARDED_BY(mu);
};

// Kept from run to run with its capacity, so that only the first run pays
// for first touching the pages, as the recorder's queues reuse what the
// allocator kept (see main).
Baseline& TheBaseline() {
  static Baseline* const baseline = [] {
    auto* created = new Baseline();
    absl::MutexLock lock(&created->mu);
    created->entries.reserve(kIntakeEvents);
    return created;
  }();
  return *baseline;
}

void BM_BaselineIntake(benchmark::State& state) {
  Baseline* const baseline = &TheBaseline();
  if (state.thread_index() == 0) {
    absl::MutexLock lock(&baseline->mu);
    baseline->entries.clear();
    baseline->counter = 0;
  }
  tuvalo::Clock* const clock = tuvalo::Clock::GetRealClock();
  tuvalo::SteadyClock* const steady = tuvalo::RealTimeSteadyClock::Instance();
  const RecordDetails details = SomeDetails();
  const int64_t code = kFirstCode + state.thread_index();
  int64_t i = 0;
  for (auto _ : state) {
    // The recorder takes its details by value: its caller copies them
    // before the lock is taken.
    BaselineEntry entry{code, i++, 0, absl::Time(), 0, details};
    absl::MutexLock lock(&baseline->mu);
    entry.counter = ++baseline->counter;
    entry.wall = clock->Now();
    entry.steady = steady->SteadyNow();
    baseline->entries.push_back(std::move(entry));
  }
  if (state.thread_index() == 0) {
    int64_t size;
    {
      absl::MutexLock lock(&baseline->mu);
      size = static_cast<int64_t>(baseline->entries.size());
      baseline->entries.clear();
    }
    if (size != kIntakeEvents) {
      state.SkipWithError("the baseline did not keep every event");
    }
    state.counters["work_events"] = static_cast<double>(size);
  }
  state.SetItemsProcessed(state.iterations());
}

// --- Export
// -------------------------------------------------------------------

void BM_ExportAll(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string last_batch;
  std::unique_ptr<KestruneRecorder> recorder = MakeRecorder(&last_batch);
  // The creation event leaves first, so every timed batch holds n records.
  recorder->StartNewSession(nullptr, /*export_first=*/true);
  const RecordDetails details = SomeDetails();
  bool complete = true;
  for (auto _ : state) {
    state.PauseTiming();
    for (int64_t i = 0; i < n; ++i) {
      recorder->AddInstantEventWithDescriptor(kFirstCode + i / kEventsPerCode,
                                              i, details);
    }
    last_batch.clear();
    state.ResumeTiming();
    recorder->StartNewSession(nullptr, /*export_first=*/true);
    state.PauseTiming();
    KestruneRecordBatch batch;
    complete = complete && batch.ParsePartialFromString(last_batch) &&
               batch.records_size() == n;
    state.ResumeTiming();
  }
  recorder->Shutdown();
  if (!complete) state.SkipWithError("a batch lacked events");
  state.SetItemsProcessed(state.iterations() * n);
}

std::vector<benchmark_pairs::Pair> IntakePairs() {
  std::vector<benchmark_pairs::Pair> pairs;
  for (int threads : kThreadCounts) {
    pairs.push_back({absl::StrCat("BM_RecorderIntake/threads:", threads),
                     absl::StrCat("BM_BaselineIntake/threads:", threads)});
  }
  return pairs;
}

// False when a pair did not do the same work or an export lacked events.
bool PrintTables(const benchmark_pairs::PairTable& table) {
  const bool comparable = table.Print(IntakePairs(), stdout);
  std::printf("\nintake, AddInstantEventWithDescriptor with details\n");
  std::printf("%8s %18s %18s %11s %11s\n", "threads", "recorder events/s",
              "baseline events/s", "ratio (min)", "ratio (med)");
  bool intake_met = comparable;
  for (const benchmark_pairs::Pair& pair : IntakePairs()) {
    const benchmark_pairs::PairTable::Comparison c = table.Compare(pair);
    if (!c.problem.empty()) continue;
    std::printf("%8s %18.4g %18.4g %10.2fx %10.2fx\n",
                pair.ours.substr(pair.ours.find(':') + 1).c_str(),
                1 / c.ours.median, 1 / c.peer.median, c.min_ratio,
                c.median_ratio);
    intake_met = intake_met && c.median_ratio >= 1;
  }
  std::printf(
      "events/s from the medians; ratio: baseline time / recorder time "
      "(goal >= 1 at every thread count: %s)\n",
      intake_met ? "met" : "NOT met");

  std::printf("\nexport, median time per queued event\n");
  std::printf("%10s %14s %14s\n", "events", "ns per event", "vs 10^3");
  bool exported = true;
  double first = 0;
  double last_ratio = -1;
  for (int64_t n : kExportSizes) {
    const std::vector<double> seconds =
        table.Seconds(absl::StrCat("BM_ExportAll/", n));
    if (seconds.empty()) {
      std::printf("%10lld %14s\n", static_cast<long long>(n), "failed");
      exported = false;
      continue;
    }
    const double per_event = benchmark_pairs::Median(seconds) / n;
    if (first == 0) first = per_event;
    last_ratio = per_event / first;
    std::printf("%10lld %14.1f %13.2fx\n", static_cast<long long>(n),
                per_event * 1e9, last_ratio);
  }
  std::printf(
      "goal at 10^6: <= 3x the 10^3 figure: %s\n",
      exported && last_ratio > 0 && last_ratio <= 3 ? "met" : "NOT met");
  return comparable && exported;
}

void Register() {
  for (int threads : kThreadCounts) {
    for (auto [name, fn] :
         {std::pair{"BM_RecorderIntake", &BM_RecorderIntake},
          std::pair{"BM_BaselineIntake", &BM_BaselineIntake}}) {
      benchmark::RegisterBenchmark(name, fn)
          ->Threads(threads)
          ->Iterations(kIntakeEvents / threads)
          ->Repetitions(kIntakeRepetitions)
          ->UseRealTime();
    }
  }
  auto* exports = benchmark::RegisterBenchmark("BM_ExportAll", &BM_ExportAll);
  for (int64_t n : kExportSizes) exports->Arg(n);
  exports->Repetitions(3)->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace kestrune::logging

int main(int argc, char** argv) {
  // Freed queues stay with the allocator instead of going back to the
  // system, so repeated runs measure the code and not the first touch of
  // fresh pages, which costs far more on a virtual machine than the work.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  kestrune::logging::Register();
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return kestrune::logging::PrintTables(reporter.table()) ? 0 : 1;
}
