// The KLL sketch against exact quantiles from a sorted copy: both take the
// same 10^7 values of one distribution, the sketch with the options
// summarized metrics use (k 4096), the peer by sorting a copy into a buffer
// it keeps from run to run.
//
// The sketch answers no quantiles, so its answer is read back from its
// serialized state as a reader would: an item at level h weighs 2^h, the
// sampled item its sampled weight. Both sides count the values they took
// ("work_values") and check them: the sketch its count, minimum and maximum,
// the sort its whole result. Repetitions of every run take turns in a random
// order. After the run a table gives, per distribution, the largest rank
// error over the quantiles 0.001 ... 0.999 (the sketch's bound is
// 1/inv_eps = 0.001), the items stored (at most 12,293, the sum of the
// capacities of 19 levels) and the sort's time over the sketch's from the
// minima and the medians (above 1: the sketch is faster).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/kll_test_util.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "testing/benchmark/pair_reporter.h"

namespace dist_proc::aggregation {
namespace {

constexpr int64_t kValues = 10000000;
constexpr int kRepetitions = 5;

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
  state.counters["work_values"] = static_cast<double>(parsed.num_values);
  state.SetItemsProcessed(state.iterations() * kValues);
}

// The sort's copy, kept for the whole program and first touched before any
// timing: a vector made in each run would allocate and fault in 80 MB inside
// the sort's time, while the sketch's small levels come from memory the
// allocator already holds.
std::vector<int64_t>& SortBuffer() {
  static std::vector<int64_t>* const buffer = new std::vector<int64_t>(kValues);
  return *buffer;
}

void BM_SortedCopy(benchmark::State& state) {
  const Distribution d = static_cast<Distribution>(state.range(0));
  const std::vector<int64_t>& values = Values(d);
  std::vector<int64_t>& copy = SortBuffer();
  for (auto _ : state) {
    copy.assign(values.begin(), values.end());
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
  if (copy != Sorted(d)) {
    state.SkipWithError("the sort took other values");
    return;
  }
  state.counters["work_values"] = static_cast<double>(copy.size());
  state.SetItemsProcessed(state.iterations() * kValues);
}

void Distributions(benchmark::internal::Benchmark* b) {
  for (int d = 0; d < kCount; ++d) b->Arg(d);
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.5)
      ->Repetitions(kRepetitions);
}
BENCHMARK(BM_Sketch)->Apply(Distributions);
BENCHMARK(BM_SortedCopy)->Apply(Distributions);

std::vector<benchmark_pairs::Pair> Pairs() {
  std::vector<benchmark_pairs::Pair> pairs;
  for (int d = 0; d < kCount; ++d) {
    pairs.push_back(
        {absl::StrCat("BM_Sketch/", d), absl::StrCat("BM_SortedCopy/", d)});
  }
  return pairs;
}

// True when every distribution met the goal and both sides did the same
// work.
bool PrintTable(const benchmark_pairs::PairTable& table) {
  const bool comparable = table.Print(Pairs(), stdout);
  std::printf("\n%-17s %11s %7s %11s %11s\n", "distribution", "rank error",
              "items", "ratio (min)", "ratio (med)");
  bool met = true;
  for (int d = 0; d < kCount; ++d) {
    const benchmark_pairs::PairTable::Comparison c = table.Compare(Pairs()[d]);
    auto accuracy = Accuracies().find(d);
    if (!c.problem.empty() || accuracy == Accuracies().end()) {
      std::printf("%-17s not measured\n", kNames[d]);
      met = false;
      continue;
    }
    std::printf("%-17s %11.6f %7lld %10.2fx %10.2fx\n", kNames[d],
                accuracy->second.rank_error,
                static_cast<long long>(accuracy->second.items), c.min_ratio,
                c.median_ratio);
    met = met && accuracy->second.rank_error <= 0.001 &&
          accuracy->second.items <= 12293;
  }
  std::printf(
      "ratio: sort time / sketch time for the same values (above 1: the "
      "sketch is faster)\ngoal (rank error <= 0.001, items <= 12293): %s\n",
      met ? "met" : "NOT met");
  return comparable && met;
}

}  // namespace
}  // namespace dist_proc::aggregation

int main(int argc, char** argv) {
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  dist_proc::aggregation::SortBuffer();
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return dist_proc::aggregation::PrintTable(reporter.table()) ? 0 : 1;
}
