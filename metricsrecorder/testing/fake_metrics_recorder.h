// A recorder for tests: every operation is kept, in call order, with its
// name and its integer arguments (event codes, descriptors, values, ids,
// flags). Answers as for success: duration ids and account ids count up
// from 0, account operations return true. Thread-safe.
//
//   FakeMetricsRecorder<RecordDetails> recorder;
//   handler.Run(&recorder);
//   EXPECT_THAT(recorder.InstantEvents(), ElementsAre(20014));
#ifndef METRICSRECORDER_TESTING_FAKE_METRICS_RECORDER_H_
#define METRICSRECORDER_TESTING_FAKE_METRICS_RECORDER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "metricsrecorder/metrics_recorder.h"

namespace orrendel::metricsrecorder {

// Every override appends one Call under mutex_ and returns a fixed answer; messages, durations,
// strings, statistics and RecordDetails are dropped, so calls that differ only in those look the
// same in Calls().
template <typename RecordDetails>
class FakeMetricsRecorder final : public MetricsRecorder<RecordDetails> {
 public:
  // One recorded call: the operation name and its integer arguments, each widened to int64_t, in
  // parameter order.
  struct Call {
    std::string operation;
    std::vector<int64_t> arguments;
    // Field-wise equality lets matchers such as ElementsAre compare recorded calls against literal
    // Calls.
    bool operator==(const Call& other) const {
      return operation == other.operation && arguments == other.arguments;
    }
  };

  // Returns a copy taken under the lock, so callers can read it while other threads keep
  // recording.
  std::vector<Call> Calls() const {
    absl::MutexLock lock(&mutex_);
    return calls_;
  }
  // The codes of every AddInstantEvent call, in order.
  std::vector<int64_t> InstantEvents() const {
    std::vector<int64_t> codes;
    // Works on one snapshot from Calls(), so calls made meanwhile are not seen; both
    // AddInstantEvent overloads match, while AddInstantEventWithDescriptor and the other variants
    // have different names and are skipped.
    for (const Call& call : Calls()) {
      if (call.operation == "AddInstantEvent") {
        // Every AddInstantEvent record carries exactly one argument, the event code.
        codes.push_back(call.arguments[0]);
      }
    }
    return codes;
  }
  // Only the call list is cleared; the duration and account counters keep counting, so their ids
  // are not reused after Clear.
  void Clear() {
    absl::MutexLock lock(&mutex_);
    calls_.clear();
  }

  // The transport is taken by value and destroyed when this call returns.
  void SetTransport(std::unique_ptr<TransportInterface> transport) override {
    Record("SetTransport", {});
  }
  void StartNewSession(std::unique_ptr<google::protobuf::Message> invariants,
                       bool export_first) override {
    // export_first is stored as 0 or 1; the invariants message is dropped.
    Record("StartNewSession", {static_cast<int64_t>(export_first)});
  }
  // Always nullptr, whatever was passed to StartNewSession or MergeSessionInvariants.
  const google::protobuf::Message* GetSessionInvariants() override {
    Record("GetSessionInvariants", {});
    return nullptr;
  }
  void MergeSessionInvariants(
      const google::protobuf::Message& invariants) override {
    Record("MergeSessionInvariants", {});
  }
  const google::protobuf::Message* GetGlobalState() override {
    Record("GetGlobalState", {});
    return nullptr;
  }
  void MergeGlobalState(const google::protobuf::Message& state) override {
    Record("MergeGlobalState", {});
  }
  // The event code is the only argument, and it is what InstantEvents() reads back.
  void AddInstantEvent(int64_t event_code) override {
    Record("AddInstantEvent", {static_cast<int64_t>(event_code)});
  }
  void AddInstantEvent(int64_t event_code,
                       std::optional<RecordDetails> details) override {
    // Recorded exactly like the overload without details, so the two cannot be told apart.
    Record("AddInstantEvent", {static_cast<int64_t>(event_code)});
  }
  void AddInstantEventWithDescriptor(int64_t event_code,
                                     int64_t descriptor) override {
    Record("AddInstantEventWithDescriptor", {static_cast<int64_t>(event_code),
                                             static_cast<int64_t>(descriptor)});
  }
  void AddInstantEventWithDescriptor(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details) override {
    Record("AddInstantEventWithDescriptor", {static_cast<int64_t>(event_code),
                                             static_cast<int64_t>(descriptor)});
  }
  void AddInstantEventWithMetricValue(int64_t event_code,
                                      int64_t value) override {
    Record("AddInstantEventWithMetricValue",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  void AddInstantEventWithMetricValue(
      int64_t event_code, int64_t value,
      std::optional<RecordDetails> details) override {
    Record("AddInstantEventWithMetricValue",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  // The histogram and summarized-metric methods record code then value; their details overloads
  // record the same pair.
  void IncrementHistogram(int64_t event_code, int64_t value) override {
    Record("IncrementHistogram",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  void IncrementHistogram(int64_t event_code, int64_t value,
                          std::optional<RecordDetails> details) override {
    Record("IncrementHistogram",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  void IncrementSummarizedMetric(int64_t event_code, int64_t value) override {
    Record("IncrementSummarizedMetric",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  void IncrementSummarizedMetric(
      int64_t event_code, int64_t value,
      std::optional<RecordDetails> details) override {
    Record("IncrementSummarizedMetric",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value)});
  }
  absl::Status MergeSummarizedMetric(int64_t event_code,
                                     StatisticsProto statistics) override {
    // Only the event code is kept; the statistics are not recorded and the status is always OK.
    Record("MergeSummarizedMetric", {static_cast<int64_t>(event_code)});
    return absl::OkStatus();
  }
  absl::Status MergeSummarizedMetric(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details) override {
    Record("MergeSummarizedMetric", {static_cast<int64_t>(event_code)});
    return absl::OkStatus();
  }
  void IncrementHighFrequencyEvent(int64_t event_code, int64_t count) override {
    Record("IncrementHighFrequencyEvent",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(count)});
  }
  void IncrementHighFrequencyDescriptorEvent(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count) override {
    // Kept as code, descriptor, count; details is not recorded.
    Record("IncrementHighFrequencyDescriptorEvent",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(descriptor),
            static_cast<int64_t>(count)});
  }
  // Ids handed out here are never checked by EndDurationEvent or CancelDurationEvent.
  int64_t StartDurationEvent(int64_t event_code) override {
    Record("StartDurationEvent", {static_cast<int64_t>(event_code)});
    // The record and the id are taken under two separate locks, so with concurrent callers the
    // Call order can differ from the id order; ids are still unique, counting 0, 1, 2 and so on.
    absl::MutexLock lock(&mutex_);
    return next_duration_event_id_++;
  }
  bool EndDurationEvent(int64_t duration_event_id) override {
    Record("EndDurationEvent", {static_cast<int64_t>(duration_event_id)});
    // Returns true for any id, even one never started or already ended.
    return true;
  }
  bool CancelDurationEvent(int64_t duration_event_id) override {
    // Like EndDurationEvent, reports success for any id.
    Record("CancelDurationEvent", {static_cast<int64_t>(duration_event_id)});
    return true;
  }
  void AddDurationEvent(int64_t event_code, absl::Duration duration,
                        std::optional<RecordDetails> details) override {
    Record("AddDurationEvent", {static_cast<int64_t>(event_code)});
  }
  void AddDurationEvent(int64_t event_code, absl::Duration duration) override {
    Record("AddDurationEvent", {static_cast<int64_t>(event_code)});
  }
  void Shutdown() override { Record("Shutdown", {}); }
  bool AddInstantEventForAccount(int64_t event_code,
                                 std::optional<RecordDetails> details,
                                 int32_t account_id) override {
    // The ForAccount variants append account_id as the last argument and report success for any
    // id, whether AddAccount returned it or not.
    Record("AddInstantEventForAccount", {static_cast<int64_t>(event_code),
                                         static_cast<int64_t>(account_id)});
    return true;
  }
  bool IncrementHistogramForAccount(int64_t event_code, int64_t value,
                                    std::optional<RecordDetails> details,
                                    int32_t account_id) override {
    Record("IncrementHistogramForAccount",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value),
            static_cast<int64_t>(account_id)});
    return true;
  }
  bool IncrementSummarizedMetricForAccount(int64_t event_code, int64_t value,
                                           std::optional<RecordDetails> details,
                                           int32_t account_id) override {
    Record("IncrementSummarizedMetricForAccount",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(value),
            static_cast<int64_t>(account_id)});
    return true;
  }
  absl::Status MergeSummarizedMetricForAccount(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details, int32_t account_id) override {
    // The statistics are dropped; only code and account id are kept, and the status is always OK.
    Record(
        "MergeSummarizedMetricForAccount",
        {static_cast<int64_t>(event_code), static_cast<int64_t>(account_id)});
    return absl::OkStatus();
  }
  bool IncrementHighFrequencyEventForAccount(int64_t event_code, int64_t count,
                                             int32_t account_id) override {
    Record("IncrementHighFrequencyEventForAccount",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(count),
            static_cast<int64_t>(account_id)});
    return true;
  }
  bool IncrementHighFrequencyDescriptorEventForAccount(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count,
      int32_t account_id) override {
    Record("IncrementHighFrequencyDescriptorEventForAccount",
           {static_cast<int64_t>(event_code), static_cast<int64_t>(descriptor),
            static_cast<int64_t>(count), static_cast<int64_t>(account_id)});
    return true;
  }
  bool EndDurationEventForAccount(int64_t duration_event_id,
                                  int32_t account_id) override {
    Record("EndDurationEventForAccount",
           {static_cast<int64_t>(duration_event_id),
            static_cast<int64_t>(account_id)});
    return true;
  }
  bool AddDurationEventForAccount(int64_t event_code, absl::Duration duration,
                                  std::optional<RecordDetails> details,
                                  int32_t account_id) override {
    // The duration is not recorded, so both overloads produce the same Call.
    Record("AddDurationEventForAccount", {static_cast<int64_t>(event_code),
                                          static_cast<int64_t>(account_id)});
    return true;
  }
  bool AddDurationEventForAccount(int64_t event_code, absl::Duration duration,
                                  int32_t account_id) override {
    Record("AddDurationEventForAccount", {static_cast<int64_t>(event_code),
                                          static_cast<int64_t>(account_id)});
    return true;
  }
  void SetExperimentToken(std::string_view token) override {
    // The token text is not recorded, only the fact of the call.
    Record("SetExperimentToken", {});
  }
  void SetKelbrinCookie(std::string_view cookie) override {
    Record("SetKelbrinCookie", {});
  }
  int32_t AddAccount() override {
    Record("AddAccount", {});
    absl::MutexLock lock(&mutex_);
    // Ids start at 0 and only grow; RemoveAccount does not free an id for reuse.
    return next_account_id_++;
  }
  bool RemoveAccount(int32_t account_id) override {
    Record("RemoveAccount", {static_cast<int64_t>(account_id)});
    return true;
  }
  bool SetAccessToken(int32_t account_id, std::string_view token) override {
    // Only the account id is kept, not the token.
    Record("SetAccessToken", {static_cast<int64_t>(account_id)});
    return true;
  }
  bool MergeStatisticsDetails(int64_t event_code, RecordDetails details,
                              int32_t account_id) override {
    // Details are dropped, and success is reported for any account id.
    Record("MergeStatisticsDetails", {static_cast<int64_t>(event_code),
                                      static_cast<int64_t>(account_id)});
    return true;
  }

 private:
  // Both arguments are moved into the new Call while the lock is held.
  void Record(std::string operation, std::vector<int64_t> arguments) {
    absl::MutexLock lock(&mutex_);
    calls_.push_back({std::move(operation), std::move(arguments)});
  }

  // Mutable so that the const Calls() can lock it.
  mutable absl::Mutex mutex_;
  // Holds every Call in the order Record ran.
  std::vector<Call> calls_ ABSL_GUARDED_BY(mutex_);
  // Next id from StartDurationEvent; starts at 0.
  int64_t next_duration_event_id_ ABSL_GUARDED_BY(mutex_) = 0;
  // Next id from AddAccount; starts at 0.
  int32_t next_account_id_ ABSL_GUARDED_BY(mutex_) = 0;
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_TESTING_FAKE_METRICS_RECORDER_H_
