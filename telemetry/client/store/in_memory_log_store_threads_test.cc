// Writers and uploaders on one store at once: no event is lost or made up,
// and every set is a run of ascending ids.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/synchronization/mutex.h"
#include "gtest/gtest.h"
#include "telemetry/client/store/in_memory_log_event_set.h"
#include "telemetry/client/store/in_memory_log_store.h"

namespace wireless_selvane_quenmark {
namespace {

TEST(InMemoryLogStoreThreadsTest, ConcurrentAddTakeAndRemoveLoseNothing) {
  cplusplus::proto::LogContext context;
  context.set_account_name("threads");
  // With at most 50 events per set, readers need many rounds to drain 8000 events.
  InMemoryLogStore store({context, 50});
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 2000;
  constexpr int kReaders = 3;

  // Readers stop only after every writer has finished and the store is found empty.
  std::atomic<int> writers_left{kWriters};
  absl::Mutex mutex;
  absl::flat_hash_set<int64_t> delivered;  // Event payloads, not ids.
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        auto event = std::make_unique<LogEvent>();
        // Payloads are w * 2000 + i, unique across writers, so all 8000 arrive only if nothing was
        // lost. Events delivered twice by overlapping sets collapse in the hash set.
        event->set_event_time_ms(int64_t{w} * kPerWriter + i);
        EXPECT_TRUE(store.AddLogEvent(std::move(event)).ok());
      }
      writers_left.fetch_sub(1);
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      while (true) {
        // The flag is read before the take. An empty store seen after all writers finished then
        // really is final; reading the flag after the take could miss events added between the
        // two.
        const bool writing = writers_left.load() > 0;
        auto set = store.GetLogEventSet();
        ASSERT_TRUE(set.ok());
        if (*set == nullptr) {
          if (!writing) return;
          std::this_thread::yield();
          continue;
        }
        const auto& ids =
            dynamic_cast<const InMemoryLogEventSet&>(**set).GetIds();
        ASSERT_LE(ids.size(), 50u);
        // Within one set, ids rise strictly.
        for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
        {
          absl::MutexLock lock(&mutex);
          for (const LogEvent& event : (*set)->GetLogEvents()) {
            delivered.insert(event.event_time_ms());
          }
        }
        // Overlapping readers may remove the same ids, which erases nothing twice.
        store.RemoveLogEvents(*std::move(set));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(store.size(), 0u);
  // Every payload arrived, and the first check shows none were left behind.
  EXPECT_EQ(delivered.size(), size_t{kWriters} * kPerWriter);
}

}  // namespace
}  // namespace wireless_selvane_quenmark
