// Many threads record while the export thread exports and Shutdown runs:
// every event whose call returned before Shutdown began leaves in exactly
// one batch, and none leaves twice.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::TransportInterface;

constexpr int kThreads = 8;
constexpr int kMaxEventsPerThread = 6000;
// Each code takes at most this many events, so the per-code limit of 30
// never drops one.
constexpr int kEventsPerCode = 25;
constexpr int kPeriodicExports = 8;

int64_t CodeOf(int thread, int event) {
  return 1'000'000 + int64_t{thread} * 100'000 + event / kEventsPerCode;
}

// A recorder on `clock` whose every transport hands its batches to `log`.
absl::StatusOr<std::unique_ptr<KestruneRecorder>> RecorderDeliveringTo(
    DeliveryLog& log, ObservedClock& clock) {
  return KestruneRecorder::CreateWith(
      std::make_unique<KestruneRecordManager>(),
      &CreatePrimaryMetricsQueue<RecordDetails>,
      [&log]() -> std::unique_ptr<TransportInterface> {
        return std::make_unique<CapturingTransport>(&log);
      },
      &clock, &clock);
}

TEST(KestruneRecorderStressTest, EveryEventRecordedBeforeShutdownLeavesOnce) {
  ObservedClock clock(absl::FromUnixSeconds(1'700'000'000), 0);
  DeliveryLog log;
  auto created = RecorderDeliveringTo(log, clock);
  ASSERT_TRUE(created.ok()) << created.status();
  std::unique_ptr<KestruneRecorder> recorder = *std::move(created);

  std::atomic<bool> shutdown_began = false;
  std::atomic<bool> stop = false;
  // Events [0, before_shutdown[t]) of thread t returned before Shutdown
  // began; recorded[t] were recorded in all.
  std::vector<int> before_shutdown(kThreads, 0);
  std::vector<int> recorded(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      RecordDetails details;
      details.set_metric_value(t);
      int i = 0;
      for (; i < kMaxEventsPerThread && !stop.load(); ++i) {
        if (i % 7 == 0) {
          recorder->AddInstantEventWithDescriptor(CodeOf(t, i), i, details);
        } else {
          recorder->AddInstantEventWithDescriptor(CodeOf(t, i), i);
        }
        if (!shutdown_began.load()) before_shutdown[t] = i + 1;
        // Traffic on the other locks, not checked here.
        if (i % 16 == 0) {
          recorder->EndDurationEvent(recorder->StartDurationEvent(900 + t));
          recorder->IncrementHighFrequencyEvent(800 + t, 1);
          recorder->IncrementHistogram(10008, i % 3000);
        }
        // Paced, so that recording spans the exports and Shutdown.
        if (i % 8 == 7) absl::SleepFor(absl::Milliseconds(1));
      }
      recorded[t] = i;
    });
  }

  ASSERT_TRUE(clock.WaitForWaits(1));
  for (int k = 0; k < kPeriodicExports; ++k) {
    absl::SleepFor(absl::Milliseconds(15));
    clock.AdvanceTime(KestruneRecorder::kExportPeriod);
    ASSERT_TRUE(clock.WaitForWaits(k + 2));
  }
  shutdown_began = true;
  recorder->Shutdown();
  absl::SleepFor(absl::Milliseconds(5));
  stop = true;
  for (auto& thread : threads) thread.join();
  recorder.reset();

  const std::vector<Delivery> deliveries = log.deliveries();
  ASSERT_GE(deliveries.size(), 2u);
  EXPECT_TRUE(deliveries.back().ignoring_backoff);
  absl::flat_hash_map<std::pair<int64_t, int64_t>, int> seen;
  for (const Delivery& delivery : deliveries) {
    for (const auto& record : delivery.batch.records()) {
      // The noise codes may pass the limit; the checked ones may not.
      if (record.event_code() == RECORDER_RATE_LIMIT_EXCEEDED) {
        EXPECT_LT(record.event_details().event_descriptor(), 1'000'000);
      }
      if (record.event_code() < 1'000'000) continue;
      ++seen[{record.event_code(), record.event_details().event_descriptor()}];
    }
  }
  int64_t required = 0;
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    required += before_shutdown[t];
    for (int i = 0; i < recorded[t]; ++i) {
      const auto it = seen.find({CodeOf(t, i), i});
      const int count = it == seen.end() ? 0 : it->second;
      if (i < before_shutdown[t]) {
        ASSERT_EQ(count, 1) << "event " << i;
      } else {
        ASSERT_LE(count, 1) << "event " << i;
      }
    }
  }
  EXPECT_GT(required, 0);
  int64_t total = 0;
  for (int n : recorded) total += n;
  std::cout << "recorded " << total << " events, " << required
            << " before shutdown, in " << deliveries.size() << " batches\n";
}

// Sessions and transports are replaced while threads record and the export
// thread exports: every event still leaves exactly once, each batch under
// one of the sessions that existed, and nothing reads a replaced session or
// transport (the sanitizers watch for that).
TEST(KestruneRecorderStressTest, SessionsAndTransportsChangeUnderExports) {
  ObservedClock clock(absl::FromUnixSeconds(1'700'000'000), 0);
  DeliveryLog log;
  auto created = RecorderDeliveringTo(log, clock);
  ASSERT_TRUE(created.ok()) << created.status();
  std::unique_ptr<KestruneRecorder> recorder = *std::move(created);

  constexpr int kRecorders = 4;
  constexpr int kEvents = 1500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kRecorders; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEvents; ++i) {
        recorder->AddInstantEventWithDescriptor(CodeOf(t, i), i);
        if (i % 8 == 7) absl::SleepFor(absl::Milliseconds(1));
      }
    });
  }
  std::atomic<bool> stop = false;
  std::thread changer([&] {
    for (int k = 0; !stop.load(); ++k) {
      if (k % 2 == 0) {
        recorder->StartNewSession(
            k % 4 == 0 ? std::make_unique<
                             ::wireless_selvane_kestrune::SessionInvariants>()
                       : nullptr,
            /*export_first=*/k % 3 != 0);
      } else {
        recorder->SetTransport(std::make_unique<CapturingTransport>(&log));
      }
      (void)recorder->GetSessionInvariants();
      absl::SleepFor(absl::Milliseconds(2));
    }
  });
  ASSERT_TRUE(clock.WaitForWaits(1));
  for (int k = 0; k < kPeriodicExports; ++k) {
    absl::SleepFor(absl::Milliseconds(10));
    clock.AdvanceTime(KestruneRecorder::kExportPeriod);
    ASSERT_TRUE(clock.WaitForWaits(k + 2));
  }
  for (auto& thread : threads) thread.join();
  stop = true;
  changer.join();
  recorder->Shutdown();
  recorder.reset();

  absl::flat_hash_map<std::pair<int64_t, int64_t>, int> seen;
  for (const Delivery& delivery : log.deliveries()) {
    EXPECT_EQ(delivery.batch.session_info().session_id().size(), 36u);
    for (const auto& record : delivery.batch.records()) {
      if (record.event_code() < 1'000'000) continue;
      ++seen[{record.event_code(), record.event_details().event_descriptor()}];
    }
  }
  for (int t = 0; t < kRecorders; ++t) {
    for (int i = 0; i < kEvents; ++i) {
      const auto it = seen.find({CodeOf(t, i), i});
      ASSERT_EQ(it == seen.end() ? 0 : it->second, 1)
          << "thread " << t << " event " << i;
    }
  }
}

}  // namespace
}  // namespace kestrune::logging
