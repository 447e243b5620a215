// Where telemetry events wait between the logger and the uploader.
//
// A LogStore keeps LogEvents under increasing store ids. The uploader reads
// it through LogEventSets: snapshots of the oldest events, at most the
// configured number per request, which it hands back to RemoveLogEvents once
// the backend has taken them. A set reserves nothing: events added while a
// set is out stay stored, and two readers can take overlapping sets.
//
// Stores are process-wide and shared by log context: GetOrCreateLogStore
// hands every caller with an equal context the same store, which lives until
// the process ends.
//
// Threads: every operation may be called from any thread; a store guards
// itself. Lock order: the registry's mutex, then one store's lock.
#ifndef TELEMETRY_CLIENT_STORE_LOG_STORE_H_
#define TELEMETRY_CLIENT_STORE_LOG_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/log_context.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"

namespace wireless_selvane_quenmark {

struct LogStoreConfig {
  cplusplus::proto::LogContext log_context;
  uint32_t max_events_per_request = 0;
};

// A snapshot of stored events, owned by whoever took it.
class LogEventSet {
 public:
  virtual ~LogEventSet() = default;
  virtual const std::vector<LogEvent>& GetLogEvents() const = 0;
  // Events that are already serialized (none for in-memory stores).
  virtual const std::vector<std::string>& GetSerializedLogEvents() const = 0;
};

class LogStore {
 public:
  virtual ~LogStore() = default;

  virtual absl::Status AddLogEvent(std::unique_ptr<LogEvent> event) = 0;
  // The oldest events, at most the per-request maximum; OK with a null set
  // when the store is empty. The store keeps its events.
  virtual absl::StatusOr<std::unique_ptr<LogEventSet>> GetLogEventSet() = 0;
  virtual cplusplus::proto::LogContext GetLogContext() = 0;
  // Forgets the events of `set`, which this store produced; events no longer
  // stored are ignored.
  virtual void RemoveLogEvents(std::unique_ptr<LogEventSet> set) = 0;
  // How many events wait: what shutdown reports as not uploaded.
  virtual size_t GetLogEventCount() = 0;
};

// The store of `config`'s log context, created on first use; an existing
// store takes the given per-request maximum. Never fails; the store is not
// owned by the caller and is never destroyed.
absl::StatusOr<LogStore*> GetOrCreateLogStore(const LogStoreConfig& config);

// The registry key of `log_context`: the decimal text of the 64-bit
// HashStringForLogStore of its serialized bytes.
std::string LogStoreKey(const cplusplus::proto::LogContext& log_context);

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_STORE_LOG_STORE_H_
