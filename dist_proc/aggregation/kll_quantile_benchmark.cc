// The KLL sketch against exact quantiles from a sorted copy: both take the
// same 10^7 values of one distribution, the sketch with the options
// summarized metrics use (k 4096), the peer by sorting a copy.
//
// The sketch answers no quantiles, so its answer is read back from its
// serialized state as a reader would: an item at level h weighs 2^h, the
// sampled item its sampled weight. After the run a table gives, per
// distribution, the largest rank error over the quantiles 0.001 ... 0.999
// (the sketch's bound is 1/inv_eps = 0.001), the items stored (at most
// 12,293, the sum of the capacities of 19 levels) and the values per second
// of the sketch and of the sort, with their ratio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/public/kll-quantile.h"

namespace dist_proc::aggregation {
namespace {

constexpr int64_t kValues = 10000000;

enum Distribution { kUniform, kSkewed, kSorted, kReverse, kDuplicates, kCount };

const char* const kNames[kCount] = {"uniform", "skewed", "sorted",
                                    "reverse-sorted", "heavy-duplicates"};

std::vector<int64_t> Make(Distribution d) {
  std::mt19937_64 gen(1000 + d);
  std::vector<int64_t> values(kValues);
  switch (d) {
    case kUniform:
      for (int64_t& v : values) v = static_cast<int64_t>(gen());
      break;
    case kSkewed: {
      std::lognormal_distribution<double> skewed(0, 2);
      for (int64_t& v : values) {
        v = static_cast<int64_t>(std::min(skewed(gen) * 1000, 1e15));
      }
      break;
    }
    case kSorted:
      for (int64_t i = 0; i < kValues; ++i) values[i] = i * 3;
      break;
    case kReverse:
      for (int64_t i = 0; i < kValues; ++i) values[i] = (kValues - i) * 3;
      break;
    case kDuplicates: {
      // Twenty values, the most frequent holding about a third of the data.
      std::geometric_distribution<int> which(0.3);
      for (int64_t& v : values) v = std::min(which(gen), 19) * 1000 - 5000;
      break;
    }
    default:
      break;
  }
  return values;
}

const std::vector<int64_t>& Values(Distribution d) {
  static std::map<int, std::vector<int64_t>>* const cache =
      new std::map<int, std::vector<int64_t>>();
  auto it = cache->find(d);
  if (it == cache->end()) it = cache->emplace(d, Make(d)).first;
  return it->second;
}

const std::vector<int64_t>& Sorted(Distribution d) {
  static std::map<int, std::vector<int64_t>>* const cache =
      new std::map<int, std::vector<int64_t>>();
  auto it = cache->find(d);
  if (it == cache->end()) {
    std::vector<int64_t> sorted = Values(d);
    std::sort(sorted.begin(), sorted.end());
    it = cache->emplace(d, std::move(sorted)).first;
  }
  return it->second;
}

// What the run measured beside time, per distribution.
struct Accuracy {
  double rank_error = -1;
  int64_t items = -1;
};
std::map<int, Accuracy>& Accuracies() {
  static std::map<int, Accuracy>* const accuracies =
      new std::map<int, Accuracy>();
  return *accuracies;
}

void BM_Sketch(benchmark::State& state) {
  const Distribution d = static_cast<Distribution>(state.range(0));
  const std::vector<int64_t>& values = Values(d);
  AggregatorStateProto written;
  for (auto _ : state) {
    std::mt19937_64 gen(7);
    KllOptions options;
    options.generator = absl::BitGenRef(gen);
    auto sketch = CreateKllQuantile(options);
    if (!sketch.ok()) {
      state.SkipWithError("CreateKllQuantile failed");
      return;
    }
    for (int64_t v : values) (*sketch)->Add(v);
    state.PauseTiming();
    (*sketch)->SerializeToProto(&written);
    state.ResumeTiming();
  }
  internal::KllParsedState parsed;
  if (!internal::ParseKllQuantilesState(written, &parsed).ok() ||
      parsed.num_values != kValues) {
    state.SkipWithError("the sketch did not take every value");
    return;
  }
  const std::vector<int64_t>& sorted = Sorted(d);
  if (parsed.min != sorted.front() || parsed.max != sorted.back()) {
    state.SkipWithError("the sketch's min or max differs from the sort's");
    return;
  }
  Accuracy& accuracy = Accuracies()[d];
  accuracy.rank_error =
      kll_testing::MaxRankError(sorted, kll_testing::ItemsOf(parsed));
  accuracy.items = 0;
  for (const std::vector<int64_t>& level : parsed.levels) {
    accuracy.items += static_cast<int64_t>(level.size());
  }
  state.counters["rank_error"] = accuracy.rank_error;
  state.counters["items"] = static_cast<double>(accuracy.items);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_SortedCopy(benchmark::State& state) {
  const Distribution d = static_cast<Distribution>(state.range(0));
  const std::vector<int64_t>& values = Values(d);
  std::vector<int64_t> copy;
  for (auto _ : state) {
    copy = values;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
  if (copy != Sorted(d)) {
    state.SkipWithError("the sort took other values");
    return;
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void Distributions(benchmark::internal::Benchmark* b) {
  for (int d = 0; d < kCount; ++d) b->Arg(d);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}
BENCHMARK(BM_Sketch)->Apply(Distributions);
BENCHMARK(BM_SortedCopy)->Apply(Distributions);

// Keeps the time per iteration of every run for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
          !run.error_occurred) {
        seconds_[run.run_name.function_name + "/" + run.run_name.args] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // True when every distribution met the goal.
  bool PrintTable() const {
    std::printf("\n%-17s %11s %7s %15s %15s %7s\n", "distribution",
                "rank error", "items", "sketch values/s", "sort values/s",
                "ratio");
    bool met = true;
    for (int d = 0; d < kCount; ++d) {
      const std::string arg = "/" + std::to_string(d);
      const double sketch = Seconds("BM_Sketch" + arg);
      const double sort = Seconds("BM_SortedCopy" + arg);
      auto accuracy = Accuracies().find(d);
      if (sketch <= 0 || sort <= 0 || accuracy == Accuracies().end()) {
        continue;
      }
      const double sketch_rate = kValues / sketch;
      const double sort_rate = kValues / sort;
      std::printf("%-17s %11.6f %7lld %15.3g %15.3g %6.2fx\n", kNames[d],
                  accuracy->second.rank_error,
                  static_cast<long long>(accuracy->second.items), sketch_rate,
                  sort_rate, sketch_rate / sort_rate);
      met = met && accuracy->second.rank_error <= 0.001 &&
            accuracy->second.items <= 12293;
    }
    std::printf(
        "ratio: sketch values per second / sort values per second (above 1: "
        "the sketch is faster)\ngoal (rank error <= 0.001, items <= 12293): "
        "%s\n",
        met ? "met" : "NOT met");
    return met;
  }

 private:
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace dist_proc::aggregation

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  dist_proc::aggregation::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
