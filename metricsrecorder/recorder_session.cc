/*
 * Builds a session from its id, start times and invariants, and hands out its sequence numbers one
 * at a time under the session's own mutex.
 */
#include "metricsrecorder/recorder_session.h"

#include <utility>

namespace orrendel::metricsrecorder {

RecorderSession::RecorderSession(
    std::string_view session_id, absl::Time wall_start, int64_t steady_start,
    std::unique_ptr<google::protobuf::Message> invariants)
    : session_id_(session_id),
      wall_start_(wall_start),
      steady_start_(steady_start),
      invariants_(std::move(invariants)) {}

int64_t RecorderSession::NextSequenceNumber() {
  absl::MutexLock lock(&mutex_);
  // Post-increment, so the first caller gets 0.
  return next_sequence_number_++;
}

}  // namespace orrendel::metricsrecorder
