// The oru semaphore and spin lock beside the standard library's counting
// semaphore and mutex: uncontended use (which must stay one atomic operation
// and no kernel call) and a two-thread hand-off (which must block and wake).
// Each pair does the same work (counted as "work_units" per iteration); the
// repetitions of all of them take turns, and the run ends with the peer's
// time over ours from the minima and the medians (above 1: ours is faster).
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <thread>

#include "benchmark/benchmark.h"
#include "geo/render/oru/base/semaphore.h"
#include "geo/render/oru/base/spin_lock.h"
#include "testing/benchmark/pair_reporter.h"

namespace oru::base {
namespace {

constexpr int kHandOffs = 2000;
constexpr int kRepetitions = 9;

// Records the units of work per iteration, which both sides of a pair must
// share.
void Done(benchmark::State& state, int64_t units) {
  state.counters["work_units"] =
      static_cast<double>(units) / static_cast<double>(state.iterations());
}

void BM_Uncontended_OruSemaphore(benchmark::State& state) {
  Semaphore semaphore;
  int64_t units = 0;
  for (auto _ : state) {
    semaphore.Post();
    semaphore.Wait();
    ++units;
  }
  Done(state, units);
}
BENCHMARK(BM_Uncontended_OruSemaphore)->Repetitions(kRepetitions);

void BM_Uncontended_StdSemaphore(benchmark::State& state) {
  std::counting_semaphore<0x7FFFFFFF> semaphore(0);
  int64_t units = 0;
  for (auto _ : state) {
    semaphore.release();
    semaphore.acquire();
    ++units;
  }
  Done(state, units);
}
BENCHMARK(BM_Uncontended_StdSemaphore)->Repetitions(kRepetitions);

void BM_Uncontended_OruSpinLock(benchmark::State& state) {
  SpinLock lock;
  int64_t sections = 0;
  for (auto _ : state) {
    lock.Lock();
    ++sections;
    lock.Unlock();
  }
  benchmark::DoNotOptimize(sections);
  Done(state, sections);
}
BENCHMARK(BM_Uncontended_OruSpinLock)->Repetitions(kRepetitions);

void BM_Uncontended_StdMutex(benchmark::State& state) {
  std::mutex lock;
  int64_t sections = 0;
  for (auto _ : state) {
    lock.lock();
    ++sections;
    lock.unlock();
  }
  benchmark::DoNotOptimize(sections);
  Done(state, sections);
}
BENCHMARK(BM_Uncontended_StdMutex)->Repetitions(kRepetitions);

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
  Done(state, units);
}
BENCHMARK(BM_HandOff_OruSemaphore)->UseRealTime()->Repetitions(kRepetitions);

void BM_HandOff_StdSemaphore(benchmark::State& state) {
  using Std = std::counting_semaphore<0x7FFFFFFF>;
  int64_t units = 0;
  for (auto _ : state) {
    Std ping(0);
    Std pong(0);
    units += PingPong(
        ping, pong, [](Std& s) { s.release(); }, [](Std& s) { s.acquire(); });
  }
  Done(state, units);
}
BENCHMARK(BM_HandOff_StdSemaphore)->UseRealTime()->Repetitions(kRepetitions);

}  // namespace
}  // namespace oru::base

int main(int argc, char** argv) {
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  // Until a process starts its first thread, glibc's mutex takes a
  // single-threaded path without atomic instructions, and it keeps to the
  // ordinary path from then on. The first thread here would otherwise come
  // from whichever hand-off repetition the interleaving picks first, so
  // std::mutex's uncontended figure would depend on the order of the runs;
  // the client always has threads.
  std::thread([] {}).join();
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const bool comparable = reporter.table().Print(
      {{"BM_Uncontended_OruSemaphore", "BM_Uncontended_StdSemaphore"},
       {"BM_Uncontended_OruSpinLock", "BM_Uncontended_StdMutex"},
       {"BM_HandOff_OruSemaphore", "BM_HandOff_StdSemaphore"}},
      stdout);
  return comparable ? 0 : 1;
}
