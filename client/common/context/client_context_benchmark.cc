// The header as the IO thread asks for it on every front-end request: the
// cached value against encoding the message again on every call.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "benchmark/benchmark.h"
#include "client/common/context/client_context.h"
#include "client/v1/proto/local_state.pb.h"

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

void BM_GetHeaderCached(benchmark::State& state) {
  ClientContext context;
  Fill(context);
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.GetHeader());
  }
}
BENCHMARK(BM_GetHeaderCached);

void BM_EncodeEveryCall(benchmark::State& state) {
  ClientContext context;
  Fill(context);
  for (auto _ : state) {
    benchmark::DoNotOptimize(context.EncodeHeaderValueUncached());
  }
}
BENCHMARK(BM_EncodeEveryCall);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times_;
};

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
  benchmark::Initialize(&argc, argv);
  kestrune::desktop::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times_;
  auto cached = times.find("BM_GetHeaderCached");
  auto fresh = times.find("BM_EncodeEveryCall");
  if (cached != times.end() && fresh != times.end() && cached->second > 0) {
    std::printf("encode-every-call / cached: %.2fx\n",
                fresh->second / cached->second);
  }
  return 0;
}
