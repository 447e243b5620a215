/*
 * Measures ProtoHash and ProtoEqual on messages that differ only in payload length. The argument
 * lists pair sizes below and above each functor's limit: the 1024-byte stack limit for hashing and
 * the 512-byte limit for comparison.
 */
#include <string>

#include "benchmark/benchmark.h"
#include "third_party/quorbit/util/hash/proto_hash.h"
#include "third_party/quorbit/util/hash/proto_hash_test.pb.h"

namespace {

// Name and ten map entries add about 94 serialized bytes to the payload, so a payload of 800 still
// hashes on the stack.
quorbit::hash::test::Keyed Message(int payload_size) {
  quorbit::hash::test::Keyed m;
  m.set_name("benchmark");
  for (int i = 0; i < 10; ++i)
    (*m.mutable_counts())["k" + std::to_string(i)] = i;
  m.set_payload(std::string(payload_size, 'p'));
  return m;
}

void BM_ProtoHash(benchmark::State& state) {
  const auto m = Message(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cpx::ProtoHash()(m));
}
BENCHMARK(BM_ProtoHash)->Arg(100)->Arg(800)->Arg(4096)->Arg(100000);

// Two separately built but equal messages, so every comparison runs to the last byte.
void BM_ProtoEqual(benchmark::State& state) {
  const auto a = Message(state.range(0));
  const auto b = Message(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cpx::ProtoEqual()(a, b));
}
BENCHMARK(BM_ProtoEqual)->Arg(100)->Arg(400)->Arg(4096)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
