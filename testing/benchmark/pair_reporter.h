#ifndef TESTING_BENCHMARK_PAIR_REPORTER_H_
#define TESTING_BENCHMARK_PAIR_REPORTER_H_

// Google Benchmark's side of PairTable: a console reporter that keeps every
// repetition in a PairTable, and a start that makes repetitions of all
// benchmarks take turns in a random order.
//
//   int main(int argc, char** argv) {
//     if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
//     benchmark_pairs::PairReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     benchmark::Shutdown();
//     return reporter.table().Print({{"BM_Ours", "BM_Peer"}}, stdout) ? 0 : 1;
//   }
//
// Benchmarks name their runs by function, arguments and threads
// ("BM_Sketch/3", "BM_Intake/threads:4"). A benchmark reports its work per
// iteration as counters named "work_..." (set by one thread only, since
// threads' counters add up); they are compared across both sides of a pair.
// Repetitions must be reported one by one: do not ask for aggregates only.
//
// Only benchmarks include this: it needs benchmark::benchmark, which they
// link.

#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/benchmark/pair_table.h"

namespace benchmark_pairs {

class PairReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so a saved run reads as plain text.
  PairReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = Name(run);
      if (run.error_occurred) {
        table_.AddFailure(name, run.error_message);
        continue;
      }
      if (run.iterations == 0) {
        table_.AddFailure(name, "no iterations");
        continue;
      }
      PairTable::Work work;
      for (const auto& [counter, value] : run.counters) {
        if (counter.rfind("work_", 0) == 0) work[counter] = value.value;
      }
      table_.Add(
          name, run.real_accumulated_time / static_cast<double>(run.iterations),
          work);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const PairTable& table() const { return table_; }

  // "BM_Sketch/3", "BM_Intake/threads:4": without repetitions, iteration
  // counts or time kinds, so every repetition of a benchmark shares it.
  static std::string Name(const Run& run) {
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    if (!run.run_name.threads.empty()) name += "/" + run.run_name.threads;
    return name;
  }

 private:
  PairTable table_;
};

// benchmark::Initialize with --benchmark_enable_random_interleaving=true put
// first, so that a change in the machine's load falls on both sides of a
// pair; a flag given on the command line comes later and wins. False, after
// printing them, when arguments are left that no one knows.
inline bool InitializeInterleaved(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static std::vector<char*>* const args = new std::vector<char*>();
  args->assign(argv, argv + argc);
  args->insert(args->begin() + (args->empty() ? 0 : 1), interleave);
  int count = static_cast<int>(args->size());
  args->push_back(nullptr);
  benchmark::Initialize(&count, args->data());
  return !benchmark::ReportUnrecognizedArguments(count, args->data());
}

}  // namespace benchmark_pairs

#endif  // TESTING_BENCHMARK_PAIR_REPORTER_H_
