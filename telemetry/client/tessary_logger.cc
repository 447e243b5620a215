/*
 * Turns a caller-filled InMemoryLogEvent into the LogEvent proto and adds it to the logger's
 * store. New events are stamped with the logger's clock. LogBytes is NewLogEvent,
 * SetSourceExtension and LogEvent in one call, so it returns the store's status the same way.
 */
#include "telemetry/client/tessary_logger.h"

#include <utility>

#include "absl/time/time.h"
#include "telemetry/proto/experiments/framework/extensions/vantrix/proto/device_experiment_ids.pb.h"
#include "telemetry/proto/experiments/framework/extensions/vantrix/proto/experiment_ids.pb.h"

namespace wireless_selvane_quenmark {

std::unique_ptr<::wireless_selvane_quenmark::LogEvent>
InMemoryLogEvent::ToLogEvent() const {
  auto log_event = std::make_unique<::wireless_selvane_quenmark::LogEvent>();
  log_event->set_event_time_ms(event_time_ms_);
  // The source extension is set even when empty, so the field is always present on the wire.
  log_event->set_source_extension(source_extension_);
  for (const std::string& token : experiment_tokens_) {
    // Each token becomes its own encrypted_blob, in the caller's order.
    log_event->mutable_experiment_ids()->add_encrypted_blob(token);
  }
  if (!extra_experiment_ids_.empty()) {
    experiments::vantrix::DeviceExperimentIds ids;
    // The wire list is 32-bit; callers' ids are cut to their low half.
    for (int64_t id : extra_experiment_ids_) {
      ids.add_always(static_cast<int32_t>(static_cast<uint32_t>(id)));
    }
    // The ids go in clear_blob as a serialized DeviceExperimentIds, beside any encrypted blobs in
    // the same experiment_ids. For example, 2^32 + 7 is written as 7, and -1 stays -1.
    log_event->mutable_experiment_ids()->set_clear_blob(
        ids.SerializeAsString());
  }
  if (!kelbrin_cookie_override_.empty()) {
    log_event->set_kelbrin_cookie_override(kelbrin_cookie_override_);
  }
  if (!component_id_.empty()) log_event->set_component_id(component_id_);
  // Zero, false and empty values are skipped, so they never appear on the wire.
  if (event_code_ != 0) log_event->set_event_code(event_code_);
  if (event_flow_id_ != 0) log_event->set_event_flow_id(event_flow_id_);
  if (user_initiated_) log_event->set_is_user_initiated(true);
  for (int64_t code : test_codes_) {
    // Test codes are cut the same way: 2^32 + 3 becomes 3.
    log_event->add_test_code(static_cast<int32_t>(static_cast<uint32_t>(code)));
  }
  return log_event;
}

TessaryLogger::TessaryLogger(LogStore* store, tuvalo::Clock* clock)
    : store_(store), clock_(clock) {}

std::unique_ptr<InMemoryLogEvent> TessaryLogger::NewLogEvent() {
  // ToUnixMillis rounds toward negative infinity, so 500 microseconds before the epoch gives -1.
  return std::make_unique<InMemoryLogEvent>(absl::ToUnixMillis(clock_->Now()));
}

absl::Status TessaryLogger::LogEvent(std::unique_ptr<InMemoryLogEvent> event) {
  if (event == nullptr) {
    return absl::InvalidArgumentError("Log event is null");
  }
  return store_->AddLogEvent(event->ToLogEvent());
}

absl::Status TessaryLogger::LogBytes(std::string_view bytes) {
  std::unique_ptr<InMemoryLogEvent> event = NewLogEvent();
  event->SetSourceExtension(bytes);
  return LogEvent(std::move(event));
}

}  // namespace wireless_selvane_quenmark
