// What a line costs at the flush whatever its length: a 10 MB line against
// a 2 KB one, of plain text and of text that escapes to twice its length,
// with the registry holding a few credentials. Each pair writes the same
// 1,600 bytes ("work_written_bytes"); repetitions take turns in a random
// order, and the run ends with the long line's time over the short one's.
#include <cstdint>
#include <string>
#include <vector>

#include "base/log/line_rules.h"
#include "benchmark/benchmark.h"
#include "testing/benchmark/pair_reporter.h"

namespace klog::internal {
namespace {

constexpr int kRepetitions = 9;

const std::vector<Secret>& Held() {
  static const auto* secrets = new std::vector<Secret>{
      Secret("Q7mZk2VwR9xLp4TnB8cYh3JfD6sG1aE5"),
      Secret("srvr-3c8d1f-0a9b8c7d6e5f"),
      Secret("CgoyNi4zLjcyNS4yEgsxMjMuMC42MzEuMA=="),
  };
  return *secrets;
}

void Run(benchmark::State& state, char byte, std::size_t size) {
  const std::string text(size, byte);
  std::int64_t written = 0;
  for (auto _ : state) {
    const std::string line = SafeLineText(text, Held());
    benchmark::DoNotOptimize(line.data());
    written += static_cast<std::int64_t>(line.find("\xE2\x80\xA6("));
  }
  state.counters["work_written_bytes"] =
      static_cast<double>(written) / static_cast<double>(state.iterations());
}

void BM_Plain10MB(benchmark::State& state) { Run(state, 'a', 10 << 20); }
void BM_Plain2KB(benchmark::State& state) { Run(state, 'a', 2 << 10); }
void BM_Escapes10MB(benchmark::State& state) { Run(state, '\n', 10 << 20); }
void BM_Escapes2KB(benchmark::State& state) { Run(state, '\n', 2 << 10); }
BENCHMARK(BM_Plain10MB)->Repetitions(kRepetitions);
BENCHMARK(BM_Plain2KB)->Repetitions(kRepetitions);
BENCHMARK(BM_Escapes10MB)->Repetitions(kRepetitions);
BENCHMARK(BM_Escapes2KB)->Repetitions(kRepetitions);

}  // namespace
}  // namespace klog::internal

int main(int argc, char** argv) {
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.table().Print({{"BM_Plain10MB", "BM_Plain2KB"},
                                 {"BM_Escapes10MB", "BM_Escapes2KB"}},
                                stdout)
             ? 0
             : 1;
}
