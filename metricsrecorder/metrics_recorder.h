// The metrics recorder as its callers see it, and the boundary between a
// recorder and the transport that delivers its exported batches.
//
//   std::unique_ptr<MetricsRecorder<RecordDetails>> recorder = ...;
//   recorder->AddInstantEvent(code);
//   const int64_t id = recorder->StartDurationEvent(code);
//   ...
//   recorder->EndDurationEvent(id);
//   recorder->Shutdown();  // exports what is left, then delete it
//
// Every operation may be called from any thread; the recorder guards its own
// queues. Recording operations on the primary queue never fail the caller;
// account operations answer false (or NOT_FOUND) for an account that does
// not exist and log why. A recorder keeps accepting events after Shutdown,
// but only operations that export synchronously send anything further.
//
// Event codes travel as int64. Details are optional and passed by value; the
// recorder keeps its own copy.
#ifndef METRICSRECORDER_METRICS_RECORDER_H_
#define METRICSRECORDER_METRICS_RECORDER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "metricsrecorder/statistics.pb.h"

namespace orrendel::metricsrecorder {

// What a transport is told besides the batch, copied into every send.
struct ExportOptions {
  // The recorder's experiment token as the only element, when it has one.
  std::vector<std::string> experiment_tokens;
  // Never filled by the recorder; transports pass them on.
  std::vector<int64_t> extra_experiment_ids;
  std::optional<std::string> kelbrin_cookie;
  absl::flat_hash_set<int64_t> test_codes;
};

// Delivers serialized record batches. A recorder owns its transports and
// calls them from one exporting thread at a time per transport; only
// BeginShutdown may come from another thread meanwhile.
class TransportInterface {
 public:
  // Batches a transport keeps undelivered, and where: transports that keep
  // them in one place give the same `place`, so a caller counts it once.
  struct Backlog {
    const void* place = nullptr;
    int64_t count = 0;
  };

  virtual ~TransportInterface() = default;

  // Delivers `batch`, respecting the transport's own back-off.
  virtual absl::Status Send(std::string_view batch, ExportOptions options) = 0;
  // Delivers `batch` without waiting for the back-off (final exports).
  virtual absl::Status SendIgnoringBackoff(std::string_view batch,
                                           ExportOptions options) = 0;

  // Shutdown has begun; returns at once, from any thread. A delivery in
  // flight ends now and keeps its batches; later Sends only keep theirs; a
  // SendIgnoringBackoff delivers everything kept, request after request,
  // while the requests succeed and `deadline` allows (time_point::max():
  // no bound). A transport that keeps nothing ignores it.
  virtual void BeginShutdown(std::chrono::steady_clock::time_point deadline) {}
  virtual Backlog GetBacklog() { return {}; }
};

// The recorder interface over the record-details message type. The two
// session and global-state messages are passed as plain messages; an
// implementation checks their types.
template <typename RecordDetails>
class MetricsRecorder {
 public:
  virtual ~MetricsRecorder() = default;

  // Replaces the primary transport; the previous one is deleted.
  virtual void SetTransport(std::unique_ptr<TransportInterface> transport) = 0;
  // Starts a new session with `invariants`, or with the current session's
  // when null; with `export_first`, everything queued leaves first.
  virtual void StartNewSession(
      std::unique_ptr<google::protobuf::Message> invariants,
      bool export_first) = 0;
  // Owned by the current session; valid until the next StartNewSession.
  virtual const google::protobuf::Message* GetSessionInvariants() = 0;
  virtual void MergeSessionInvariants(
      const google::protobuf::Message& invariants) = 0;
  // Owned by the recorder; never null.
  virtual const google::protobuf::Message* GetGlobalState() = 0;
  virtual void MergeGlobalState(const google::protobuf::Message& state) = 0;

  virtual void AddInstantEvent(int64_t event_code) = 0;
  virtual void AddInstantEvent(int64_t event_code,
                               std::optional<RecordDetails> details) = 0;
  virtual void AddInstantEventWithDescriptor(int64_t event_code,
                                             int64_t descriptor) = 0;
  virtual void AddInstantEventWithDescriptor(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details) = 0;
  virtual void AddInstantEventWithMetricValue(int64_t event_code,
                                              int64_t value) = 0;
  virtual void AddInstantEventWithMetricValue(
      int64_t event_code, int64_t value,
      std::optional<RecordDetails> details) = 0;
  virtual void IncrementHistogram(int64_t event_code, int64_t value) = 0;
  virtual void IncrementHistogram(int64_t event_code, int64_t value,
                                  std::optional<RecordDetails> details) = 0;
  virtual void IncrementSummarizedMetric(int64_t event_code, int64_t value) = 0;
  virtual void IncrementSummarizedMetric(
      int64_t event_code, int64_t value,
      std::optional<RecordDetails> details) = 0;
  virtual absl::Status MergeSummarizedMetric(int64_t event_code,
                                             StatisticsProto statistics) = 0;
  virtual absl::Status MergeSummarizedMetric(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details) = 0;
  virtual void IncrementHighFrequencyEvent(int64_t event_code,
                                           int64_t count) = 0;
  virtual void IncrementHighFrequencyDescriptorEvent(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count) = 0;
  // Returns the id to end or cancel the event with; ids start at 0.
  virtual int64_t StartDurationEvent(int64_t event_code) = 0;
  // Both return whether the id was open.
  virtual bool EndDurationEvent(int64_t duration_event_id) = 0;
  virtual bool CancelDurationEvent(int64_t duration_event_id) = 0;
  virtual void AddDurationEvent(int64_t event_code, absl::Duration duration,
                                std::optional<RecordDetails> details) = 0;
  virtual void AddDurationEvent(int64_t event_code,
                                absl::Duration duration) = 0;
  // Records what is left behind, stops the export thread and exports once
  // more on the calling thread. May be called more than once.
  virtual void Shutdown() = 0;

  virtual bool AddInstantEventForAccount(int64_t event_code,
                                         std::optional<RecordDetails> details,
                                         int32_t account_id) = 0;
  virtual bool IncrementHistogramForAccount(
      int64_t event_code, int64_t value, std::optional<RecordDetails> details,
      int32_t account_id) = 0;
  virtual bool IncrementSummarizedMetricForAccount(
      int64_t event_code, int64_t value, std::optional<RecordDetails> details,
      int32_t account_id) = 0;
  virtual absl::Status MergeSummarizedMetricForAccount(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details, int32_t account_id) = 0;
  virtual bool IncrementHighFrequencyEventForAccount(int64_t event_code,
                                                     int64_t count,
                                                     int32_t account_id) = 0;
  virtual bool IncrementHighFrequencyDescriptorEventForAccount(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count,
      int32_t account_id) = 0;
  virtual bool EndDurationEventForAccount(int64_t duration_event_id,
                                          int32_t account_id) = 0;
  virtual bool AddDurationEventForAccount(int64_t event_code,
                                          absl::Duration duration,
                                          std::optional<RecordDetails> details,
                                          int32_t account_id) = 0;
  virtual bool AddDurationEventForAccount(int64_t event_code,
                                          absl::Duration duration,
                                          int32_t account_id) = 0;
  virtual void SetExperimentToken(std::string_view token) = 0;
  virtual void SetKelbrinCookie(std::string_view cookie) = 0;
  virtual int32_t AddAccount() = 0;
  virtual bool RemoveAccount(int32_t account_id) = 0;
  virtual bool SetAccessToken(int32_t account_id, std::string_view token) = 0;
  virtual bool MergeStatisticsDetails(int64_t event_code, RecordDetails details,
                                      int32_t account_id) = 0;
};

// A recorder that records nothing: every operation does nothing and answers
// as for success where it must answer (ids count up from 0, account
// operations return true). Thread-safe.
template <typename RecordDetails>
class NullRecorder final : public MetricsRecorder<RecordDetails> {
 public:
  NullRecorder() = default;

  void SetTransport(std::unique_ptr<TransportInterface>) override {}
  void StartNewSession(std::unique_ptr<google::protobuf::Message>,
                       bool) override {}
  const google::protobuf::Message* GetSessionInvariants() override {
    return nullptr;
  }
  void MergeSessionInvariants(const google::protobuf::Message&) override {}
  const google::protobuf::Message* GetGlobalState() override { return nullptr; }
  void MergeGlobalState(const google::protobuf::Message&) override {}

  void AddInstantEvent(int64_t) override {}
  void AddInstantEvent(int64_t, std::optional<RecordDetails>) override {}
  void AddInstantEventWithDescriptor(int64_t, int64_t) override {}
  void AddInstantEventWithDescriptor(int64_t, int64_t,
                                     std::optional<RecordDetails>) override {}
  void AddInstantEventWithMetricValue(int64_t, int64_t) override {}
  void AddInstantEventWithMetricValue(int64_t, int64_t,
                                      std::optional<RecordDetails>) override {}
  void IncrementHistogram(int64_t, int64_t) override {}
  void IncrementHistogram(int64_t, int64_t,
                          std::optional<RecordDetails>) override {}
  void IncrementSummarizedMetric(int64_t, int64_t) override {}
  void IncrementSummarizedMetric(int64_t, int64_t,
                                 std::optional<RecordDetails>) override {}
  absl::Status MergeSummarizedMetric(int64_t, StatisticsProto) override {
    return absl::OkStatus();
  }
  absl::Status MergeSummarizedMetric(int64_t, StatisticsProto,
                                     std::optional<RecordDetails>) override {
    return absl::OkStatus();
  }
  void IncrementHighFrequencyEvent(int64_t, int64_t) override {}
  void IncrementHighFrequencyDescriptorEvent(int64_t, int64_t,
                                             std::optional<RecordDetails>,
                                             int64_t) override {}
  int64_t StartDurationEvent(int64_t) override {
    return next_duration_event_id_.fetch_add(1);
  }
  bool EndDurationEvent(int64_t) override { return true; }
  bool CancelDurationEvent(int64_t) override { return true; }
  void AddDurationEvent(int64_t, absl::Duration,
                        std::optional<RecordDetails>) override {}
  void AddDurationEvent(int64_t, absl::Duration) override {}
  void Shutdown() override {}

  bool AddInstantEventForAccount(int64_t, std::optional<RecordDetails>,
                                 int32_t) override {
    return true;
  }
  bool IncrementHistogramForAccount(int64_t, int64_t,
                                    std::optional<RecordDetails>,
                                    int32_t) override {
    return true;
  }
  bool IncrementSummarizedMetricForAccount(int64_t, int64_t,
                                           std::optional<RecordDetails>,
                                           int32_t) override {
    return true;
  }
  absl::Status MergeSummarizedMetricForAccount(int64_t, StatisticsProto,
                                               std::optional<RecordDetails>,
                                               int32_t) override {
    return absl::OkStatus();
  }
  bool IncrementHighFrequencyEventForAccount(int64_t, int64_t,
                                             int32_t) override {
    return true;
  }
  bool IncrementHighFrequencyDescriptorEventForAccount(
      int64_t, int64_t, std::optional<RecordDetails>, int64_t,
      int32_t) override {
    return true;
  }
  bool EndDurationEventForAccount(int64_t, int32_t) override { return true; }
  bool AddDurationEventForAccount(int64_t, absl::Duration,
                                  std::optional<RecordDetails>,
                                  int32_t) override {
    return true;
  }
  bool AddDurationEventForAccount(int64_t, absl::Duration, int32_t) override {
    return true;
  }
  void SetExperimentToken(std::string_view) override {}
  void SetKelbrinCookie(std::string_view) override {}
  int32_t AddAccount() override { return next_account_id_.fetch_add(1); }
  bool RemoveAccount(int32_t) override { return true; }
  bool SetAccessToken(int32_t, std::string_view) override { return true; }
  bool MergeStatisticsDetails(int64_t, RecordDetails, int32_t) override {
    return true;
  }

 private:
  std::atomic<int64_t> next_duration_event_id_{0};
  std::atomic<int32_t> next_account_id_{0};
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_METRICS_RECORDER_H_
