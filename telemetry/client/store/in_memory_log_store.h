// A log store that keeps its events in memory for the life of the process.
//
// Events get store ids from a 32-bit counter that only grows (wrapping after
// 2^32 insertions) and leave in ascending id order, oldest first. There is no
// size limit: with the backend unreachable, events accumulate.
//
// Threads: any thread may call anything. One reader/writer lock guards the
// configuration and the events; GetLogEventSet copies up to a request's
// worth of events under the reader lock.
#ifndef TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_STORE_H_
#define TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_STORE_H_

#include <cstdint>
#include <map>
#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "telemetry/client/store/log_store.h"

namespace wireless_selvane_quenmark {

class InMemoryLogStore : public LogStore {
 public:
  explicit InMemoryLogStore(LogStoreConfig config);
  InMemoryLogStore(const InMemoryLogStore&) = delete;
  InMemoryLogStore& operator=(const InMemoryLogStore&) = delete;

  // Stores `event` under the next id. Should that id still be taken (only
  // after 2^32 insertions), the event is dropped; OK either way.
  absl::Status AddLogEvent(std::unique_ptr<LogEvent> event) override;
  absl::StatusOr<std::unique_ptr<LogEventSet>> GetLogEventSet() override;
  cplusplus::proto::LogContext GetLogContext() override;
  void RemoveLogEvents(std::unique_ptr<LogEventSet> set) override;
  size_t GetLogEventCount() override { return size(); }

  // Takes `config` when its context serializes to the same bytes as the
  // store's; otherwise logs an error and keeps the store's configuration.
  void UpdateConfig(const LogStoreConfig& config);

  uint32_t max_events_per_request();
  size_t size();

  // Lets tests reach the wrap of the id counter without 2^32 insertions.
  void SetNextEventIdForTesting(uint32_t id);

 private:
  absl::Mutex mutex_;
  LogStoreConfig config_ ABSL_GUARDED_BY(mutex_);
  uint32_t next_event_id_ ABSL_GUARDED_BY(mutex_) = 0;
  std::map<uint32_t, std::unique_ptr<LogEvent>> events_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_STORE_H_
