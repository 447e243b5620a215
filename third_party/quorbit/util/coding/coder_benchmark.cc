/*
 * Times Varint::ReadWithLimit64 over a fixed stream of mixed-length varints and Varint::Write64
 * over similar random values. Each uses a fixed seed, so every run measures the same input.
 */
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "third_party/quorbit/util/coding/coder.h"

namespace util {
namespace {

// Varints of mixed lengths, back to back, as a KLL sketch serializes them.
std::vector<char> MixedVarints(int count) {
  std::mt19937_64 rng(1);
  // Sized for the longest encoding of every value, then trimmed to the bytes actually written.
  std::vector<char> bytes(static_cast<size_t>(count) * Varint::kMax64);
  char* p = bytes.data();
  // Shifting a random 64-bit value right by a random 0 to 63 bits spreads the encodings over
  // lengths of 1 to 10 bytes.
  for (int i = 0; i < count; ++i) p = Varint::Write64(p, rng() >> (rng() % 64));
  bytes.resize(static_cast<size_t>(p - bytes.data()));
  return bytes;
}

void BM_ReadWithLimit64(benchmark::State& state) {
  std::vector<char> bytes = MixedVarints(4096);
  for (auto _ : state) {
    const char* p = bytes.data();
    const char* limit = p + bytes.size();
    uint64_t sum = 0;
    // Reads the varints back to back until the end of the stream; passing the sum to DoNotOptimize
    // keeps the reads from being optimized away.
    while (p != nullptr && p < limit) {
      uint64_t value;
      p = Varint::ReadWithLimit64(p, limit, &value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadWithLimit64);

void BM_Write64(benchmark::State& state) {
  std::mt19937_64 rng(2);
  std::vector<uint64_t> values(4096);
  for (uint64_t& v : values) v = rng() >> (rng() % 64);
  // Sized for the worst case and reused on every iteration.
  std::vector<char> out(values.size() * Varint::kMax64);
  for (auto _ : state) {
    char* p = out.data();
    for (uint64_t v : values) p = Varint::Write64(p, v);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_Write64);

}  // namespace
}  // namespace util

BENCHMARK_MAIN();
