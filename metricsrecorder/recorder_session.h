// One recorder session: its random id, when it started (wall and steady
// clock), the facts that hold for all of it, and the numbers the batch
// builder gives to the records of its batches (0, 1, 2, ... across every
// batch and queue of the session).
//
// The recorder owns the current session and replaces it whole; only the
// invariants (under the recorder's lock) and the sequence counter (under
// the session's own mutex) change in place.
#ifndef METRICSRECORDER_RECORDER_SESSION_H_
#define METRICSRECORDER_RECORDER_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"

namespace orrendel::metricsrecorder {

class RecorderSession {
 public:
  // `invariants` is never null.
  RecorderSession(std::string_view session_id, absl::Time wall_start,
                  int64_t steady_start,
                  std::unique_ptr<google::protobuf::Message> invariants);
  RecorderSession(const RecorderSession&) = delete;
  RecorderSession& operator=(const RecorderSession&) = delete;

  std::string_view session_id() const { return session_id_; }
  absl::Time wall_start() const { return wall_start_; }
  // Nanoseconds of the recorder's steady clock.
  int64_t steady_start() const { return steady_start_; }
  // Null only after ReleaseInvariants.
  google::protobuf::Message* invariants() { return invariants_.get(); }
  const google::protobuf::Message* invariants() const {
    return invariants_.get();
  }
  // Moves the invariants out, for the session that replaces this one.
  std::unique_ptr<google::protobuf::Message> ReleaseInvariants() {
    return std::move(invariants_);
  }

  // Returns the next number and counts it; thread-safe.
  int64_t NextSequenceNumber();

 private:
  const std::string session_id_;
  const absl::Time wall_start_;
  const int64_t steady_start_;
  std::unique_ptr<google::protobuf::Message> invariants_;
  absl::Mutex mutex_;
  int64_t next_sequence_number_ ABSL_GUARDED_BY(mutex_) = 0;
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_RECORDER_SESSION_H_
