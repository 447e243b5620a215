// The front of the logging client: hands out in-memory events for the caller
// to fill, turns a filled event into a LogEvent and adds it to its store.
//
//   TessaryLogger logger(store);
//   std::unique_ptr<InMemoryLogEvent> event = logger.NewLogEvent();
//   event->SetSourceExtension(batch);
//   absl::Status status = logger.LogEvent(std::move(event));
//
// A logger holds no state besides its store and clock and takes no lock; the
// store guards itself, so one logger may be used from several threads.
#ifndef TELEMETRY_CLIENT_TESSARY_LOGGER_H_
#define TELEMETRY_CLIENT_TESSARY_LOGGER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "telemetry/client/store/log_store.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "third_party/quorbit/time/clock.h"

namespace wireless_selvane_quenmark {

// One event before it becomes a LogEvent. Each list setter replaces its
// list. Fields left empty or zero are not written to the LogEvent.
class InMemoryLogEvent {
 public:
  explicit InMemoryLogEvent(int64_t event_time_ms)
      : event_time_ms_(event_time_ms) {}

  void SetSourceExtension(std::string_view bytes) {
    source_extension_.assign(bytes.data(), bytes.size());
  }
  void SetExperimentTokens(std::vector<std::string> tokens) {
    experiment_tokens_ = std::move(tokens);
  }
  void SetExtraExperimentIds(std::vector<int64_t> ids) {
    extra_experiment_ids_ = std::move(ids);
  }
  void SetTestCodes(std::vector<int64_t> codes) {
    test_codes_ = std::move(codes);
  }
  void SetKelbrinCookieOverride(std::string cookie) {
    kelbrin_cookie_override_ = std::move(cookie);
  }
  void SetComponentId(std::string id) { component_id_ = std::move(id); }
  void SetEventCode(int32_t code) { event_code_ = code; }
  void SetEventFlowId(int64_t id) { event_flow_id_ = id; }
  void SetUserInitiated(bool user_initiated) {
    user_initiated_ = user_initiated;
  }

  int64_t event_time_ms() const { return event_time_ms_; }

  // The wire form: event time and source extension always, the rest only
  // when set.
  std::unique_ptr<::wireless_selvane_quenmark::LogEvent> ToLogEvent() const;

 private:
  int64_t event_time_ms_;
  std::string source_extension_;
  std::vector<std::string> experiment_tokens_;
  std::vector<int64_t> extra_experiment_ids_;
  std::vector<int64_t> test_codes_;
  std::string kelbrin_cookie_override_;
  std::string component_id_;
  int32_t event_code_ = 0;
  int64_t event_flow_id_ = 0;
  bool user_initiated_ = false;
};

class TessaryLogger {
 public:
  // `store` and `clock` are not owned and must outlive the logger.
  explicit TessaryLogger(LogStore* store,
                         tuvalo::Clock* clock = tuvalo::Clock::GetRealClock());
  TessaryLogger(const TessaryLogger&) = delete;
  TessaryLogger& operator=(const TessaryLogger&) = delete;
  virtual ~TessaryLogger() = default;

  // An empty event stamped with the clock's time, in whole milliseconds
  // since the Unix epoch (rounded down).
  virtual std::unique_ptr<InMemoryLogEvent> NewLogEvent();
  // Converts `event` and adds it to the store; INVALID_ARGUMENT "Log event
  // is null" for a null event. The store's failure is returned unchanged.
  virtual absl::Status LogEvent(std::unique_ptr<InMemoryLogEvent> event);
  // A new event whose source extension is `bytes`, logged as above.
  virtual absl::Status LogBytes(std::string_view bytes);

 private:
  LogStore* const store_;
  tuvalo::Clock* const clock_;
};

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_TESSARY_LOGGER_H_
