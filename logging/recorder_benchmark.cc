// The recorder's intake and export, each against a peer.
//
// Intake: AddInstantEventWithDescriptor with details, from 1, 2, 4 and 8
// threads on the real clocks, against a baseline that appends the same entry
// (a copy of the details, wall and steady time, a counter) to one vector
// under one mutex. Both take the same number of events per run; the
// recorder's count is read back from the batch its Shutdown exports (the
// events-remaining report), the baseline's from its vector.
//
// Export: the synchronous export of StartNewSession over 10^3 ... 10^6
// queued instant events spread over many codes (25 per code, so the
// per-code limit drops nothing and every event becomes a record) into a
// transport that keeps the last batch. Every batch is parsed back after the
// run and must hold every event. The table gives the time per event and its
// ratio to the 10^3 figure.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "benchmark/benchmark.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_record_manager.h"
#include "logging/kestrune_recorder.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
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
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: one mutex, one vector, the same entry.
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

std::unique_ptr<Baseline> baseline;

void BM_BaselineIntake(benchmark::State& state) {
  if (state.thread_index() == 0) baseline = std::make_unique<Baseline>();
  tuvalo::Clock* const clock = tuvalo::Clock::GetRealClock();
  tuvalo::SteadyClock* const steady = tuvalo::RealTimeSteadyClock::Instance();
  const RecordDetails details = SomeDetails();
  const int64_t code = kFirstCode + state.thread_index();
  int64_t i = 0;
  for (auto _ : state) {
    absl::MutexLock lock(&baseline->mu);
    baseline->entries.push_back({code, i++, ++baseline->counter, clock->Now(),
                                 steady->SteadyNow(), details});
  }
  if (state.thread_index() == 0) {
    int64_t size;
    {
      absl::MutexLock lock(&baseline->mu);
      size = static_cast<int64_t>(baseline->entries.size());
    }
    baseline.reset();
    if (size != kIntakeEvents) {
      state.SkipWithError("the baseline did not keep every event");
    }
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

// Keeps the median time per item of every benchmark for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          !run.error_occurred) {
        auto items = run.counters.find("items_per_second");
        if (items != run.counters.end()) {
          rates_[run.run_name.function_name + ArgsSuffix(run) +
                 ThreadsSuffix(run)] = items->second.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintTables() const {
    std::printf("\nintake, AddInstantEventWithDescriptor with details\n");
    std::printf("%8s %18s %18s %8s\n", "threads", "recorder events/s",
                "baseline events/s", "ratio");
    bool intake_met = true;
    for (int threads : kThreadCounts) {
      const std::string suffix = "/threads:" + std::to_string(threads);
      const double ours = Rate("BM_RecorderIntake" + suffix);
      const double peer = Rate("BM_BaselineIntake" + suffix);
      if (ours <= 0 || peer <= 0) continue;
      std::printf("%8d %18.4g %18.4g %7.2fx\n", threads, ours, peer,
                  ours / peer);
      intake_met = intake_met && ours >= peer;
    }
    std::printf(
        "ratio: recorder / baseline (goal >= 1 at every thread count: %s)\n",
        intake_met ? "met" : "NOT met");

    std::printf("\nexport, time per queued event\n");
    std::printf("%10s %14s %14s\n", "events", "ns per event", "vs 10^3");
    const double first =
        Rate("BM_ExportAll/" + std::to_string(kExportSizes[0]));
    double last_ratio = -1;
    for (int64_t n : kExportSizes) {
      const double rate = Rate("BM_ExportAll/" + std::to_string(n));
      if (rate <= 0 || first <= 0) continue;
      last_ratio = first / rate;
      std::printf("%10lld %14.1f %13.2fx\n", static_cast<long long>(n),
                  1e9 / rate, last_ratio);
    }
    std::printf("goal at 10^6: <= 3x the 10^3 figure: %s\n",
                last_ratio > 0 && last_ratio <= 3 ? "met" : "NOT met");
  }

 private:
  static std::string ArgsSuffix(const Run& run) {
    return run.run_name.args.empty() ? "" : "/" + run.run_name.args;
  }
  static std::string ThreadsSuffix(const Run& run) {
    return run.run_name.threads.empty() ? "" : "/" + run.run_name.threads;
  }
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }

  std::map<std::string, double> rates_;
};

void Register() {
  for (int threads : kThreadCounts) {
    for (auto [name, fn] :
         {std::pair{"BM_RecorderIntake", &BM_RecorderIntake},
          std::pair{"BM_BaselineIntake", &BM_BaselineIntake}}) {
      benchmark::RegisterBenchmark(name, fn)
          ->Threads(threads)
          ->Iterations(kIntakeEvents / threads)
          ->Repetitions(5)
          ->ReportAggregatesOnly()
          ->UseRealTime();
    }
  }
  auto* exports = benchmark::RegisterBenchmark("BM_ExportAll", &BM_ExportAll);
  for (int64_t n : kExportSizes) exports->Arg(n);
  exports->Repetitions(3)->ReportAggregatesOnly()->Unit(
      benchmark::kMillisecond);
}

}  // namespace
}  // namespace kestrune::logging

int main(int argc, char** argv) {
  // Freed queues stay with the allocator instead of going back to the
  // system, so repeated runs measure the code and not the first touch of
  // fresh pages, which costs far more on a virtual machine than the work.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kestrune::logging::Register();
  kestrune::logging::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTables();
  benchmark::Shutdown();
  return 0;
}
