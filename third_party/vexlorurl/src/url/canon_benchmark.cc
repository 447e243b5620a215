// Cost of the component and host canonicalizers on typical and on heavier
// input.
#include <string>

#include "benchmark/benchmark.h"
#include "third_party/vexlorurl/src/url/canon_components.h"
#include "third_party/vexlorurl/src/url/canon_host.h"
#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/canon_path.h"

namespace url {
namespace {

// Offsets are `int32_t`, so the length is narrowed; each benchmark input is a few dozen bytes.
TextRange Whole(const std::string& s) {
  return TextRange(0, static_cast<int32_t>(s.size()));
}

// Each iteration builds a fresh output, so every run starts empty. Both the result and
// `output.data()` go through `DoNotOptimize`, so the compiler cannot drop the canonicalization as
// unused work.
void BM_WriteHost(benchmark::State& state, const std::string& host) {
  for (auto _ : state) {
    RawCanonOutput<1024> output;
    TextRange range;
    benchmark::DoNotOptimize(
        WriteHost(host.data(), Whole(host), &output, &range));
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK_CAPTURE(BM_WriteHost, ascii, std::string("WWW.Example.COM"));
// An IPv4 form with a hex part and only two dotted parts.
BENCHMARK_CAPTURE(BM_WriteHost, ipv4, std::string("0x7f.1"));
BENCHMARK_CAPTURE(BM_WriteHost, ipv6, std::string("[1:0:0:2:0:0:3:4]"));
// The literal is split because a `\x` escape takes every following hex digit, and `c` is one;
// unsplit, the escape would swallow it.
BENCHMARK_CAPTURE(BM_WriteHost, idn,
                  std::string("b\xC3\xBC"
                              "cher.example"));
// The same host with its non-ASCII bytes percent-escaped, which costs an extra decoding step.
BENCHMARK_CAPTURE(BM_WriteHost, escaped_idn,
                  std::string("b%C3%BCcher.example"));

void BM_WritePath(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    RawCanonOutput<1024> output;
    TextRange range;
    benchmark::DoNotOptimize(
        WritePath(path.data(), Whole(path), &output, &range));
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK_CAPTURE(BM_WritePath, plain,
                  std::string("/store/games/details/index.html"));
// Mixes dot segments, escaped dots, an escaped tilde, an escaped space and a stray `%`.
BENCHMARK_CAPTURE(BM_WritePath, dots_and_escapes,
                  std::string("/a/./b/../c/%7Euser/%2e%2E/d%20e/%%30%30"));

// `WriteQuery` returns nothing, so only the output is kept alive.
void BM_WriteQuery(benchmark::State& state, const std::string& query) {
  for (auto _ : state) {
    RawCanonOutput<1024> output;
    TextRange range;
    WriteQuery(query.data(), Whole(query), &output, &range);
    benchmark::DoNotOptimize(output.data());
  }
}
// Pure ASCII takes `WriteQuery`'s byte-by-byte loop.
BENCHMARK_CAPTURE(BM_WriteQuery, ascii, std::string("hl=en&q=a b&id=12345"));
// Any byte at or above 0x80 sends the whole query through `AppendEscapedByClass` instead.
BENCHMARK_CAPTURE(BM_WriteQuery, utf8,
                  std::string("q=caf\xC3\xA9&x=\xE4\xB8\xAD"));

}  // namespace
}  // namespace url

BENCHMARK_MAIN();
