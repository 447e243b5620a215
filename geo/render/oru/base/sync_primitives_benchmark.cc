// The oru semaphore and spin lock beside the standard library's counting
// semaphore and mutex: uncontended use (which must stay one atomic operation
// and no kernel call) and a two-thread hand-off (which must block and wake).
// Each pair does the same work; the run ends with our time over the peer's.
#include <cstdio>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/benchmark.h"
#include "geo/render/oru/base/semaphore.h"
#include "geo/render/oru/base/spin_lock.h"

namespace oru::base {
namespace {

constexpr int kHandOffs = 2000;

void BM_Uncontended_OruSemaphore(benchmark::State& state) {
  Semaphore semaphore;
  int64_t units = 0;
  for (auto _ : state) {
    semaphore.Post();
    semaphore.Wait();
    ++units;
  }
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_Uncontended_OruSemaphore);

void BM_Uncontended_StdSemaphore(benchmark::State& state) {
  std::counting_semaphore<0x7FFFFFFF> semaphore(0);
  int64_t units = 0;
  for (auto _ : state) {
    semaphore.release();
    semaphore.acquire();
    ++units;
  }
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_Uncontended_StdSemaphore);

void BM_Uncontended_OruSpinLock(benchmark::State& state) {
  SpinLock lock;
  int64_t sections = 0;
  for (auto _ : state) {
    lock.Lock();
    ++sections;
    lock.Unlock();
  }
  benchmark::DoNotOptimize(sections);
  state.counters["units"] = static_cast<double>(sections);
}
BENCHMARK(BM_Uncontended_OruSpinLock);

void BM_Uncontended_StdMutex(benchmark::State& state) {
  std::mutex lock;
  int64_t sections = 0;
  for (auto _ : state) {
    lock.lock();
    ++sections;
    lock.unlock();
  }
  benchmark::DoNotOptimize(sections);
  state.counters["units"] = static_cast<double>(sections);
}
BENCHMARK(BM_Uncontended_StdMutex);

// Ping-pong between two threads: every hand-off blocks one side.
template <typename Sem, typename Post, typename Wait>
int64_t PingPong(Sem& ping, Sem& pong, Post post, Wait wait) {
  int64_t returned = 0;
  std::thread other([&] {
    for (int i = 0; i < kHandOffs; ++i) {
      wait(ping);
      post(pong);
    }
  });
  for (int i = 0; i < kHandOffs; ++i) {
    post(ping);
    wait(pong);
    ++returned;
  }
  other.join();
  return returned;
}

void BM_HandOff_OruSemaphore(benchmark::State& state) {
  int64_t units = 0;
  for (auto _ : state) {
    Semaphore ping;
    Semaphore pong;
    units += PingPong(
        ping, pong, [](Semaphore& s) { s.Post(); },
        [](Semaphore& s) { s.Wait(); });
  }
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_HandOff_OruSemaphore)->UseRealTime();

void BM_HandOff_StdSemaphore(benchmark::State& state) {
  using Std = std::counting_semaphore<0x7FFFFFFF>;
  int64_t units = 0;
  for (auto _ : state) {
    Std ping(0);
    Std pong(0);
    units += PingPong(
        ping, pong, [](Std& s) { s.release(); }, [](Std& s) { s.acquire(); });
  }
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_HandOff_StdSemaphore)->UseRealTime();

// Prints the usual table, then for each pair the time per unit of ours over
// the peer's, after checking that both did work.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto units = run.counters.find("units");
      if (units == run.counters.end() || run.iterations == 0) continue;
      results_[run.benchmark_name()] = {
          run.GetAdjustedRealTime() / static_cast<double>(run.iterations),
          units->second.value / static_cast<double>(run.iterations)};
    }
  }

  // False when a pair did different amounts of work per iteration.
  bool PrintRatios() const {
    bool same_work = true;
    const char* pairs[][2] = {
        {"BM_Uncontended_OruSemaphore", "BM_Uncontended_StdSemaphore"},
        {"BM_Uncontended_OruSpinLock", "BM_Uncontended_StdMutex"},
        {"BM_HandOff_OruSemaphore/real_time",
         "BM_HandOff_StdSemaphore/real_time"},
    };
    for (const auto& pair : pairs) {
      auto ours = results_.find(pair[0]);
      auto peer = results_.find(pair[1]);
      if (ours == results_.end() || peer == results_.end()) continue;
      if (ours->second.units_per_iteration !=
          peer->second.units_per_iteration) {
        std::printf("%s and %s did different work\n", pair[0], pair[1]);
        same_work = false;
        continue;
      }
      std::printf(
          "%s / %s: %.3g\n", pair[0], pair[1],
          ours->second.time_per_iteration / peer->second.time_per_iteration);
    }
    return same_work;
  }

 private:
  struct Result {
    double time_per_iteration;
    double units_per_iteration;
  };
  std::map<std::string, Result> results_;
};

}  // namespace
}  // namespace oru::base

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  oru::base::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.PrintRatios() ? 0 : 1;
}
