/*
 * Measures the throughput of Fingerprint and HashStringForLogStore on strings of repeated 'x', at
 * lengths that fall into different branches of each hash.
 */
#include <string>

#include "benchmark/benchmark.h"
#include "third_party/quorbit/util/hash/fingerprint.h"

namespace {

void BM_Fingerprint(benchmark::State& state) {
  const std::string s(state.range(0), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(Fingerprint(s));
  // Throughput is reported as iterations times string length.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fingerprint)->Arg(8)->Arg(32)->Arg(64)->Arg(1024);

void BM_HashStringForLogStore(benchmark::State& state) {
  const std::string s(state.range(0), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(HashStringForLogStore(s));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashStringForLogStore)->Arg(8)->Arg(32)->Arg(96)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
