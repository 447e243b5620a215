// The event sets of InMemoryLogStore: copies of the events with their store
// ids, which tell the store what to remove after a delivery.
#ifndef TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_EVENT_SET_H_
#define TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_EVENT_SET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/client/store/log_store.h"

namespace wireless_selvane_quenmark {

class InMemoryLogEventSet : public LogEventSet {
 public:
  // `events` and `ids` are parallel; different lengths are a programming
  // error and stop the process.
  InMemoryLogEventSet(std::vector<LogEvent> events, std::vector<uint32_t> ids);

  const std::vector<LogEvent>& GetLogEvents() const override {
    return log_events_;
  }
  const std::vector<std::string>& GetSerializedLogEvents() const override {
    return serialized_log_events_;
  }
  const std::vector<uint32_t>& GetIds() const { return ids_; }

 private:
  std::vector<LogEvent> log_events_;
  std::vector<uint32_t> ids_;
  std::vector<std::string> serialized_log_events_;  // Always empty.
};

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_STORE_IN_MEMORY_LOG_EVENT_SET_H_
