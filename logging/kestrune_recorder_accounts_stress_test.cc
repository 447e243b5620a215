// Accounts are added and removed while threads record into them, the export
// thread exports, and the token, cookie and state change under exports of
// their own: every event whose call returned true leaves in exactly one
// batch, through its account's transport; none whose call returned false
// leaves at all; and nothing touches a removed queue (the sanitizers watch).
#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::TransportInterface;

constexpr int kThreads = 8;
constexpr int kMaxEventsPerThread = 10000;
// Each code takes at most this many events, so the per-code limit of 30
// never drops one.
constexpr int kEventsPerCode = 25;
constexpr int kAccounts = 96;
constexpr int kLiveAccounts = 4;
constexpr int kPeriodicExports = 8;
// An id no account ever has.
constexpr int32_t kNeverAnAccount = 1'000'000;

int64_t CodeOf(int thread, int event) {
  return 1'000'000 + int64_t{thread} * 100'000 + event / kEventsPerCode;
}

// The accounts threads may record into; a removed one stays a while, so
// that recording races its removal.
class LiveAccounts {
 public:
  void Add(int32_t id) {
    absl::MutexLock lock(&mu_);
    ids_.push_back(id);
  }
  void Drop(int32_t id) {
    absl::MutexLock lock(&mu_);
    std::erase(ids_, id);
  }
  int32_t Pick(std::minstd_rand& random) {
    absl::MutexLock lock(&mu_);
    if (ids_.empty()) return kNeverAnAccount;
    return ids_[random() % ids_.size()];
  }

 private:
  absl::Mutex mu_;
  std::vector<int32_t> ids_ ABSL_GUARDED_BY(mu_);
};

TEST(KestruneRecorderAccountsStressTest, EveryAcceptedEventLeavesOnce) {
  ObservedClock clock(absl::FromUnixSeconds(1'700'000'000), 0);
  // Transport k: 0 the primary, then account k - 1 (one thread adds them).
  std::vector<std::unique_ptr<DeliveryLog>> logs(kAccounts + 1);
  for (auto& log : logs) log = std::make_unique<DeliveryLog>();
  std::atomic<int> transports_made = 0;
  auto created = KestruneRecorder::CreateWith(
      std::make_unique<KestruneRecordManager>(),
      &CreatePrimaryMetricsQueue<RecordDetails>,
      [&]() -> std::unique_ptr<TransportInterface> {
        const int k = transports_made++;
        DeliveryLog* log = logs.at(k).get();
        if (k % 2 == 1) return std::make_unique<FakeTessaryTransport>(log);
        return std::make_unique<CapturingTransport>(log);
      },
      &clock, &clock);
  ASSERT_TRUE(created.ok()) << created.status();
  std::unique_ptr<KestruneRecorder> recorder = *std::move(created);

  LiveAccounts live;
  std::atomic<bool> stop = false;
  // Per thread, per event: the account it went to, or -1 when refused.
  std::vector<std::vector<int32_t>> accepted(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::minstd_rand random(t + 1);
      std::vector<int32_t>& mine = accepted[t];
      mine.reserve(kMaxEventsPerThread);
      for (int i = 0; i < kMaxEventsPerThread && !stop.load(); ++i) {
        // Now and then an id that never was an account.
        const int32_t account =
            i % 50 == 49 ? kNeverAnAccount : live.Pick(random);
        RecordDetails details;
        details.set_event_descriptor(i);
        details.set_metric_value(account);
        const bool ok =
            recorder->AddInstantEventForAccount(CodeOf(t, i), details, account);
        mine.push_back(ok ? account : -1);
        // Traffic on the other locks and kinds, not checked here.
        if (i % 16 == 0) {
          recorder->EndDurationEventForAccount(
              recorder->StartDurationEvent(900 + t), account);
          recorder->IncrementHighFrequencyEventForAccount(800 + t, 1, account);
          recorder->IncrementHistogramForAccount(10008, i % 3000, std::nullopt,
                                                 account);
          recorder->AddDurationEventForAccount(700 + t, absl::Milliseconds(1),
                                               account);
          recorder->AddInstantEvent(600 + t);
        }
        if (i % 8 == 7) absl::SleepFor(absl::Milliseconds(1));
      }
    });
  }

  // Adds accounts, removes the oldest, and changes what exports read.
  std::vector<int32_t> removed_ok;
  std::thread manager([&] {
    std::vector<int32_t> mine;
    for (int round = 0; round < kAccounts; ++round) {
      const int32_t id = recorder->AddAccount();
      EXPECT_EQ(id, round);
      live.Add(id);
      mine.push_back(id);
      if (mine.size() > kLiveAccounts) {
        const int32_t oldest = mine.front();
        mine.erase(mine.begin());
        // Removed first, dropped after: recording races the removal.
        if (recorder->RemoveAccount(oldest)) removed_ok.push_back(oldest);
        live.Drop(oldest);
        EXPECT_FALSE(recorder->RemoveAccount(oldest));
      }
      if (id % 2 == 0) {
        recorder->SetAccessToken(id, absl::StrCat("token-", round));
      }
      switch (round % 4) {
        case 0:
          recorder->SetExperimentToken(absl::StrCat("experiment-", round / 8));
          break;
        case 1:
          recorder->SetKelbrinCookie(absl::StrCat("cookie-", round));
          break;
        case 2: {
          ::wireless_selvane_kestrune::GlobalState state;
          state.set_emulator_refresh_rate(round);
          state.mutable_live_games_state()->add_live_games()->set_package_name(
              absl::StrCat("game-", round));
          recorder->MergeGlobalState(state);
          break;
        }
        default: {
          ::wireless_selvane_kestrune::SessionInvariants invariants;
          invariants.mutable_static_flags()->add_enabled_static_flag_names(
              absl::StrCat("flag-", round));
          recorder->MergeSessionInvariants(invariants);
          break;
        }
      }
      absl::SleepFor(absl::Milliseconds(4));
    }
  });

  ASSERT_TRUE(clock.WaitForWaits(1));
  for (int k = 0; k < kPeriodicExports; ++k) {
    absl::SleepFor(absl::Milliseconds(40));
    clock.AdvanceTime(KestruneRecorder::kExportPeriod);
    ASSERT_TRUE(clock.WaitForWaits(k + 2));
  }
  manager.join();
  stop = true;
  for (auto& thread : threads) thread.join();
  recorder->Shutdown();
  recorder.reset();

  // Where each checked event left: (code, descriptor) -> transports.
  absl::flat_hash_map<std::pair<int64_t, int64_t>, std::vector<int>> seen;
  size_t batches = 0;
  for (int k = 0; k <= kAccounts; ++k) {
    for (const Delivery& delivery : logs[k]->deliveries()) {
      ++batches;
      for (const auto& record : delivery.batch.records()) {
        if (record.event_code() == RECORDER_RATE_LIMIT_EXCEEDED) {
          EXPECT_LT(record.event_details().event_descriptor(), 1'000'000);
        }
        if (record.event_code() < 1'000'000) continue;
        // Each event travels through its own account's transport.
        EXPECT_EQ(record.event_details().metric_value(), k - 1);
        seen[{record.event_code(), record.event_details().event_descriptor()}]
            .push_back(k);
      }
    }
  }
  int64_t accepted_count = 0;
  int64_t refused_count = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < static_cast<int>(accepted[t].size()); ++i) {
      const auto it = seen.find({CodeOf(t, i), i});
      const size_t count = it == seen.end() ? 0 : it->second.size();
      if (accepted[t][i] >= 0) {
        ++accepted_count;
        ASSERT_EQ(count, 1u) << "thread " << t << " event " << i;
      } else {
        ++refused_count;
        ASSERT_EQ(count, 0u) << "thread " << t << " event " << i;
      }
    }
  }
  EXPECT_GT(accepted_count, 0);
  EXPECT_GT(refused_count, 0);
  EXPECT_EQ(removed_ok.size(), static_cast<size_t>(kAccounts - kLiveAccounts));
  std::cout << accepted_count << " events accepted and " << refused_count
            << " refused, over " << kAccounts << " accounts, in " << batches
            << " batches\n";
}

}  // namespace
}  // namespace kestrune::logging
