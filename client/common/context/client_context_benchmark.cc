// The header as the IO thread asks for it on every front-end request: the
// cached value against encoding the message again on every call. Both count
// the values they produced and their bytes ("work_..."); repetitions take
// turns in a random order, and the run ends with the encoding's time over
// the cached one's from the minima and the medians.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "benchmark/benchmark.h"
#include "client/common/context/client_context.h"
#include "client/v1/proto/local_state.pb.h"
#include "testing/benchmark/pair_reporter.h"

namespace kestrune::desktop {
namespace {

// A context as a signed-in client holds it.
void Fill(ClientContext& context) {
  orrendel::kestrune::client::v1::SelvaneDeviceInfo device;
  device.set_device_id("3849201938475");
  device.set_kestrune_consistency_token(std::string(120, 'k'));
  context.SetSelvaneDeviceInfo(device);
  context.SetSupportsVulkan(true);
  context.SetEncodedPerformanceCharacteristics(std::string(64, 'p'));
  context.SetMachineTier(300);
  context.SetKestruneWindowsId("{6f1c0c1e-2a5b-4b59-9d2a-3c3d1f0b7a11}");
  context.SetNumOnboardedAccounts(2);
  orrendel::kestrune::client::v1::DeviceIdInfo pc;
  pc.set_pc_id("pc-0123456789abcdef");
  context.SetPcId(pc);
}

constexpr int kRepetitions = 9;

// Records the header values a run produced per iteration and their bytes,
// which both sides must share.
void Done(benchmark::State& state, int64_t values, int64_t bytes) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["work_values"] = static_cast<double>(values) / iterations;
  state.counters["work_value_bytes"] = static_cast<double>(bytes) / iterations;
}

void BM_GetHeaderCached(benchmark::State& state) {
  ClientContext context;
  Fill(context);
  int64_t values = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::pair<std::string, std::string> header = context.GetHeader();
    benchmark::DoNotOptimize(header.second.data());
    ++values;
    bytes += static_cast<int64_t>(header.second.size());
  }
  Done(state, values, bytes);
}
BENCHMARK(BM_GetHeaderCached)->Repetitions(kRepetitions);

void BM_EncodeEveryCall(benchmark::State& state) {
  ClientContext context;
  Fill(context);
  int64_t values = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string value = context.EncodeHeaderValueUncached();
    benchmark::DoNotOptimize(value.data());
    ++values;
    bytes += static_cast<int64_t>(value.size());
  }
  Done(state, values, bytes);
}
BENCHMARK(BM_EncodeEveryCall)->Repetitions(kRepetitions);

}  // namespace
}  // namespace kestrune::desktop

int main(int argc, char** argv) {
  klog::SetStderrThreshold(absl::LogSeverity::kWarning);
  // Both ways must produce the same header value.
  {
    kestrune::desktop::ClientContext context;
    kestrune::desktop::Fill(context);
    if (context.GetHeader().second != context.EncodeHeaderValueUncached()) {
      std::fprintf(stderr, "cached and fresh header values differ\n");
      return 1;
    }
  }
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.table().Print({{"BM_GetHeaderCached", "BM_EncodeEveryCall"}},
                                stdout)
             ? 0
             : 1;
}
