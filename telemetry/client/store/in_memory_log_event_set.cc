#include "telemetry/client/store/in_memory_log_event_set.h"

#include <utility>

#include "base/log/log.h"

namespace wireless_selvane_quenmark {

InMemoryLogEventSet::InMemoryLogEventSet(std::vector<LogEvent> events,
                                         std::vector<uint32_t> ids)
    : log_events_(std::move(events)), ids_(std::move(ids)) {
  // Kept word for word, "march" included: crash reports are searched for
  // this text.
  CHECK(log_events_.size() == ids_.size())
      << "The size of log_event does not march the size of ids";
}

}  // namespace wireless_selvane_quenmark
