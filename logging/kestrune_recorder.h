// The metrics recorder of a client process: queues events, durations,
// histograms and summarized metrics, and every 60 seconds turns each queue
// into one KestruneRecordBatch for its transport.
//
//   absl::StatusOr<std::unique_ptr<KestruneRecorder>> recorder =
//       KestruneRecorder::Create(log_source, client_info);
//   (*recorder)->AddInstantEvent(code);
//   ...
//   (*recorder)->Shutdown();  // final export on this thread
//
// Threads: any thread may call any operation. The recorder owns one export
// thread that exports once every period of the steady clock (a wall clock
// set back or forward moves no export); Shutdown stops and joins it and
// exports once more on the caller's thread. Exports never block
// intake beyond swapping a queue pointer; an upload blocks the exporting
// thread only.
//
// Accounts: besides the primary queue and transport, a recorder carries any
// number of accounts, each with its own queue and transport, so that what is
// recorded for an account leaves in that account's batches, through its
// transport and with its access token. Ids count up from 0 and are never
// reused. A removed account's transport stays with the recorder until it is
// destroyed, so an export that took the transport's pointer can still use it.
//
// Locks, outer first: export_mutex_ (held by every export, from the export
// thread or from a caller), then state_mutex_, then one of the queue locks
// (or account_transports_mutex_), then factory_mutex_, sequence_mutex_ and
// the session's own lock. duration_mutex_ may be held outside a queue lock.
// Intake never takes export_mutex_, so the callbacks an export makes into
// intake cannot deadlock. Operations that export or talk to a transport
// (SetExperimentToken for a new token, RemoveAccount, SetAccessToken,
// StartNewSession, SetTransport) wait for a running export, upload included.
//
// Shutdown is bounded whatever the upload server does: it ends the upload in
// flight at once (its events stay stored for the final export) and gives
// the final export kFinalUploadLimit, in which it uploads what is stored
// request after request. The limit is measured on the system's steady clock
// from the moment shutdown begins, neither on the recorder's clock nor on a
// wall clock that may be set back meanwhile. What is still stored then is
// logged at WARNING as
// "... N log events not uploaded". transport_mutex_ is taken after
// export_mutex_ or account_transports_mutex_, or alone by shutdown.
//
// Failures: recording into the primary queue never fails the caller; account
// operations answer false (MergeSummarizedMetricForAccount: NOT_FOUND
// "Account not found.") for an id that has no account, and log why at ERROR;
// export failures are logged and the next period tries again.
#ifndef LOGGING_KESTRUNE_RECORDER_H_
#define LOGGING_KESTRUNE_RECORDER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/functional/any_invocable.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/record_manager.h"
#include "metricsrecorder/recorder_session.h"
#include "metricsrecorder/session_id_generator.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "third_party/quorbit/time/clock.h"
#include "third_party/quorbit/time/steady_clock.h"

namespace kestrune::logging {

using RecordDetails = ::wireless_selvane_kestrune::RecordDetails;
using MetricsQueue = ::orrendel::metricsrecorder::MetricsQueue<RecordDetails>;
using KestruneRecordManagerInterface =
    ::orrendel::metricsrecorder::RecordManager<
        ::wireless_selvane_kestrune::KestruneRecordBatch, RecordDetails>;

// How batches are built.
struct RecorderOptions {
  std::unique_ptr<KestruneRecordManagerInterface> record_manager;
  // At most this many records of one event code enter one batch; 0 means
  // no limit.
  int64_t max_records_per_code = 30;
  // Reported, after an export, for every code that lost records.
  std::optional<int64_t> rate_limit_exceeded_code;
  // Reported by Shutdown for every duration event still open.
  std::optional<int64_t> unfinished_duration_event_code;
  // Reported by Shutdown with the number of entries left in a queue.
  std::optional<int64_t> events_remaining_on_shutdown_code;
  tuvalo::Clock* clock = nullptr;               // not owned
  tuvalo::SteadyClock* steady_clock = nullptr;  // not owned
};

// One built batch and, per event code, how many records the per-code limit
// dropped from it.
struct RecordBatchResult {
  ::wireless_selvane_kestrune::KestruneRecordBatch batch;
  absl::flat_hash_map<int64_t, int64_t> rate_limited_counts;
};

class KestruneRecorder final
    : public ::orrendel::metricsrecorder::MetricsRecorder<RecordDetails> {
 public:
  using TransportInterface = ::orrendel::metricsrecorder::TransportInterface;
  using StatisticsProto = ::orrendel::metricsrecorder::StatisticsProto;
  using PendingEvent = ::orrendel::metricsrecorder::PendingEvent<RecordDetails>;
  using ElapsedEvent = ::orrendel::metricsrecorder::ElapsedEvent<RecordDetails>;
  using EventKey = ::orrendel::metricsrecorder::EventKey<RecordDetails>;
  // Both factories are called from several threads over the recorder's
  // life, never concurrently with themselves.
  using QueueFactory = absl::AnyInvocable<std::unique_ptr<MetricsQueue>()>;
  using TransportFactory =
      absl::AnyInvocable<std::unique_ptr<TransportInterface>()>;

  static constexpr absl::Duration kExportPeriod = absl::Seconds(60);
  // How long shutdown may spend on its final upload, from the moment it
  // begins: what the server does must not keep a closing client alive.
  static constexpr absl::Duration kFinalUploadLimit = absl::Seconds(20);
  static constexpr int64_t kMaxRecordsPerCode = 30;

  // A recorder for log source 1518, 1649 or 2003 on the real clocks, whose
  // transports are the logging transport or, failing that, the debug
  // transport. INVALID_ARGUMENT "Invalid log source value: %d" for any
  // other log source; INTERNAL when the export thread cannot start.
  static absl::StatusOr<std::unique_ptr<KestruneRecorder>> Create(
      int log_source,
      const ::wireless_selvane_quenmark::KestruneClientInfo& client_info);

  // A recorder over the given parts, with its export thread running. The
  // clocks are not owned and must outlive the recorder. INTERNAL when the
  // export thread cannot start.
  static absl::StatusOr<std::unique_ptr<KestruneRecorder>> CreateWith(
      std::unique_ptr<KestruneRecordManagerInterface> record_manager,
      QueueFactory queue_factory, TransportFactory transport_factory,
      tuvalo::Clock* clock, tuvalo::SteadyClock* steady_clock);

  KestruneRecorder(const KestruneRecorder&) = delete;
  KestruneRecorder& operator=(const KestruneRecorder&) = delete;
  // Runs Shutdown (whose stop sequence runs only once), then frees
  // everything; what that second Shutdown records is not exported.
  ~KestruneRecorder() override;

  // Waits for a running export.
  void SetTransport(std::unique_ptr<TransportInterface> transport) override;
  // In place of kFinalUploadLimit; call before Shutdown. A limit beyond the
  // steady clock's range (an infinite one) bounds nothing. For tests.
  void SetFinalUploadLimitForTesting(absl::Duration limit);
  // Waits for a running export; with `export_first`, exports on this thread
  // under the old session before switching.
  void StartNewSession(std::unique_ptr<google::protobuf::Message> invariants,
                       bool export_first) override;
  // Valid until the next StartNewSession; reading it while another thread
  // merges into it is a race.
  const google::protobuf::Message* GetSessionInvariants() override;
  // Merges a SessionInvariants into the current session's, which every
  // later batch carries when not empty. When both have static flags, the
  // incoming ones replace the current ones whole. A message of another type
  // (on either side) is logged and nothing is merged.
  void MergeSessionInvariants(
      const google::protobuf::Message& invariants) override;
  // The GlobalState every later batch carries when not empty; owned by the
  // recorder, never null. Reading it while another thread merges into it is
  // a race.
  const google::protobuf::Message* GetGlobalState() override;
  // Merges a GlobalState into the recorder's; when both have live games
  // state, the incoming one replaces the current one whole. A message of
  // another type is logged and nothing is merged.
  void MergeGlobalState(const google::protobuf::Message& state) override;

  void AddInstantEvent(int64_t event_code) override;
  void AddInstantEvent(int64_t event_code,
                       std::optional<RecordDetails> details) override;
  void AddInstantEventWithDescriptor(int64_t event_code,
                                     int64_t descriptor) override;
  void AddInstantEventWithDescriptor(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details) override;
  void AddInstantEventWithMetricValue(int64_t event_code,
                                      int64_t value) override;
  void AddInstantEventWithMetricValue(
      int64_t event_code, int64_t value,
      std::optional<RecordDetails> details) override;
  // Logs when the code has no histogram or the value is negative.
  void IncrementHistogram(int64_t event_code, int64_t value) override;
  void IncrementHistogram(int64_t event_code, int64_t value,
                          std::optional<RecordDetails> details) override;
  void IncrementSummarizedMetric(int64_t event_code, int64_t value) override;
  void IncrementSummarizedMetric(int64_t event_code, int64_t value,
                                 std::optional<RecordDetails> details) override;
  // Fails with the sketch reader's status when the statistics carry no
  // readable sketch (nothing changes), with the aggregator's creation status
  // when the sketch's options make none (no entry is made), and with the
  // merge's status when the merge fails (the key's summary is dropped).
  // A sketch state may expand to no more items than the key's sketch could
  // use, or, for a new key, a sketch of the recorder's own summary size
  // (k 4096): a small state claiming millions of items is refused at once,
  // under the queue lock, without allocating them.
  absl::Status MergeSummarizedMetric(int64_t event_code,
                                     StatisticsProto statistics) override;
  absl::Status MergeSummarizedMetric(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details) override;
  void IncrementHighFrequencyEvent(int64_t event_code, int64_t count) override;
  void IncrementHighFrequencyDescriptorEvent(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count) override;
  int64_t StartDurationEvent(int64_t event_code) override;
  bool EndDurationEvent(int64_t duration_event_id) override;
  bool CancelDurationEvent(int64_t duration_event_id) override;
  // A negative duration is refused with an error line; nothing is queued.
  void AddDurationEvent(int64_t event_code, absl::Duration duration,
                        std::optional<RecordDetails> details) override;
  void AddDurationEvent(int64_t event_code, absl::Duration duration) override;
  void Shutdown() override;

  // Account intake: the queue steps of the primary operation of the same
  // name, on the account's queue. False (nothing recorded, no sequence id
  // taken) and an error line when the account does not exist.
  bool AddInstantEventForAccount(int64_t event_code,
                                 std::optional<RecordDetails> details,
                                 int32_t account_id) override;
  bool IncrementHistogramForAccount(int64_t event_code, int64_t value,
                                    std::optional<RecordDetails> details,
                                    int32_t account_id) override;
  bool IncrementSummarizedMetricForAccount(int64_t event_code, int64_t value,
                                           std::optional<RecordDetails> details,
                                           int32_t account_id) override;
  absl::Status MergeSummarizedMetricForAccount(
      int64_t event_code, StatisticsProto statistics,
      std::optional<RecordDetails> details, int32_t account_id) override;
  bool IncrementHighFrequencyEventForAccount(int64_t event_code, int64_t count,
                                             int32_t account_id) override;
  bool IncrementHighFrequencyDescriptorEventForAccount(
      int64_t event_code, int64_t descriptor,
      std::optional<RecordDetails> details, int64_t count,
      int32_t account_id) override;
  // Ends an open duration event into the account's queue. False without a
  // message when the event is not open; false with an error line when the
  // account does not exist, and the event is then gone.
  bool EndDurationEventForAccount(int64_t duration_event_id,
                                  int32_t account_id) override;
  bool AddDurationEventForAccount(int64_t event_code, absl::Duration duration,
                                  std::optional<RecordDetails> details,
                                  int32_t account_id) override;
  bool AddDurationEventForAccount(int64_t event_code, absl::Duration duration,
                                  int32_t account_id) override;
  // Every later export hands the token to its transport as the only
  // experiment token. A token that differs from the current one (or the
  // first token) first exports everything on this thread, so that what is
  // queued leaves under the previous token.
  void SetExperimentToken(std::string_view token) override;
  // Every later export hands the cookie to its transport; nothing is
  // exported.
  void SetKelbrinCookie(std::string_view cookie) override;
  // A new account with a fresh queue and a transport from the transport
  // factory; returns its id, or -1 with an error line once every
  // non-negative int32 has been handed out.
  int32_t AddAccount() override;
  // Takes the account's queue away and exports it on this thread through the
  // account's transport, ignoring the transport's back-off; what the
  // per-code limit drops from that batch is not reported. True once the
  // queue is taken, also when that export fails (the failure is logged).
  // False with an error line for an id that never had an account or whose
  // queue is already gone.
  bool RemoveAccount(int32_t account_id) override;
  // Passes `token` to the account's transport, which must be a
  // TessaryTransport; false with an error line otherwise or when the
  // account does not exist. The token is never logged.
  bool SetAccessToken(int32_t account_id, std::string_view token) override;
  bool MergeStatisticsDetails(int64_t event_code, RecordDetails details,
                              int32_t account_id) override;

  // Builds one batch from `queue` (consumed) for `session`, starting from
  // `head` (the batch's session information, invariants and global state):
  // records ordered by kind, numbered in the session, at most
  // max_records_per_code per code. Nothing when the queue holds nothing.
  static std::optional<RecordBatchResult> BuildRecordBatch(
      const RecorderOptions& options, std::unique_ptr<MetricsQueue> queue,
      ::orrendel::metricsrecorder::RecorderSession& session,
      const ::wireless_selvane_kestrune::KestruneRecordBatch& head);

 private:
  friend class KestruneRecorderTestPeer;

  // What every queue of one export shares: the start of each batch and the
  // options for the transport, read together under state_mutex_.
  struct ExportSnapshot {
    ::wireless_selvane_kestrune::KestruneRecordBatch head;
    ::orrendel::metricsrecorder::ExportOptions options;
  };

  KestruneRecorder(
      std::unique_ptr<KestruneRecordManagerInterface> record_manager,
      QueueFactory queue_factory, TransportFactory transport_factory,
      tuvalo::Clock* clock, tuvalo::SteadyClock* steady_clock);

  absl::Status StartExportThread();
  void ExportThreadMain();
  void StopOnce();
  // Tells every transport that shutdown has begun, ending uploads in flight.
  void BeginTransportShutdown(std::chrono::steady_clock::time_point deadline);
  // Logs, once, how many log events the transports keep undelivered.
  void ReportUndelivered() ABSL_EXCLUSIVE_LOCKS_REQUIRED(export_mutex_);

  bool AllQueuesEmpty();
  void ExportAll(bool final) ABSL_EXCLUSIVE_LOCKS_REQUIRED(export_mutex_);
  absl::Status ExportQueue(std::unique_ptr<MetricsQueue> queue,
                           TransportInterface* transport, bool final,
                           absl::FunctionRef<void(int64_t, int64_t)> on_dropped,
                           const ExportSnapshot& snapshot)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(export_mutex_);
  ExportSnapshot TakeExportSnapshot()
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(export_mutex_);

  // Calls the factories one at a time.
  std::unique_ptr<MetricsQueue> NewQueue() ABSL_LOCKS_EXCLUDED(factory_mutex_);
  std::unique_ptr<TransportInterface> NewTransport()
      ABSL_LOCKS_EXCLUDED(factory_mutex_);

  // Stamps. The sequence id counter is the innermost lock.
  int64_t NextSequenceId() ABSL_LOCKS_EXCLUDED(sequence_mutex_);
  absl::Duration TimeSinceSessionStart(int64_t steady_now) const;

  // The queue steps, shared by the primary and the account operations. The
  // caller holds the lock of the queue's owner.
  void QueueInstantEvent(MetricsQueue& queue, int64_t event_code,
                         std::optional<int64_t> descriptor,
                         std::optional<int64_t> metric_value,
                         std::optional<RecordDetails>&& details);
  // Without a descriptor the counter is keyed by code alone.
  void QueueHighFrequencyEvent(MetricsQueue& queue, int64_t event_code,
                               std::optional<int64_t> descriptor,
                               std::optional<RecordDetails> details,
                               int64_t count);
  // Whether the value was counted.
  static bool QueueHistogramValue(MetricsQueue& queue, EventKey key,
                                  int64_t value);
  static void QueueSummarizedValue(MetricsQueue& queue, EventKey key,
                                   int64_t value);
  static absl::Status QueueSummarizedMerge(MetricsQueue& queue, EventKey key,
                                           const StatisticsProto& statistics);
  // A closed duration: counted in its code's histogram when there is one,
  // else queued.
  static void QueueCompletedDuration(MetricsQueue& queue, ElapsedEvent event);
  // False, queuing nothing, for a negative duration.
  bool QueueAddedDuration(MetricsQueue& queue, int64_t event_code,
                          absl::Duration duration,
                          std::optional<RecordDetails> details);
  // Removes an open duration event and stamps its end.
  std::optional<ElapsedEvent> TakeEndedDuration(int64_t duration_event_id);

  absl::once_flag stop_once_;
  std::thread export_thread_;
  absl::Mutex export_mutex_;
  bool stop_requested_ ABSL_GUARDED_BY(export_mutex_) = false;

  const std::unique_ptr<RecorderOptions> options_;
  // Exports, account creation and removal call the factories from different
  // threads; this keeps the calls apart.
  absl::Mutex factory_mutex_;
  QueueFactory queue_factory_ ABSL_GUARDED_BY(factory_mutex_);
  absl::Mutex queue_mutex_;
  std::unique_ptr<MetricsQueue> metrics_queue_ ABSL_GUARDED_BY(queue_mutex_);
  TransportFactory transport_factory_ ABSL_GUARDED_BY(factory_mutex_);
  // Replaced with transport_mutex_ held too, so that shutdown can reach it
  // while an export holds export_mutex_ for the length of an upload.
  std::unique_ptr<TransportInterface> transport_ ABSL_GUARDED_BY(export_mutex_);
  absl::Mutex transport_mutex_ ABSL_ACQUIRED_AFTER(export_mutex_);
  // Set once shutdown has begun; transports made later are told at once.
  std::optional<std::chrono::steady_clock::time_point> shutdown_deadline_
      ABSL_GUARDED_BY(transport_mutex_);
  std::atomic<int64_t> final_upload_limit_ns_{
      absl::ToInt64Nanoseconds(kFinalUploadLimit)};
  tuvalo::Clock* const clock_;
  tuvalo::SteadyClock* const steady_clock_;
  const int64_t max_records_per_code_;
  const std::optional<int64_t> rate_limit_exceeded_code_;
  const std::optional<int64_t> unfinished_duration_event_code_;
  const std::optional<int64_t> events_remaining_on_shutdown_code_;
  const std::unique_ptr<::orrendel::metricsrecorder::SessionIdGenerator>
      session_id_generator_;

  // Guards what exports read besides the queues: the session's invariants
  // and the pointer to the session (replaced with export_mutex_ held too, so
  // an export may use the session without this lock), the global state, the
  // experiment token and the cookie.
  absl::Mutex state_mutex_ ABSL_ACQUIRED_AFTER(export_mutex_);
  std::unique_ptr<::orrendel::metricsrecorder::RecorderSession> session_;
  // The current session's steady start, for intake, which never takes
  // state_mutex_.
  std::atomic<int64_t> session_steady_start_{0};
  std::unique_ptr<::wireless_selvane_kestrune::GlobalState> global_state_
      ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> experiment_token_ ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> kelbrin_cookie_ ABSL_GUARDED_BY(state_mutex_);
  // Nothing fills it; it travels empty in every ExportOptions.
  const absl::flat_hash_set<int64_t> test_codes_;

  absl::Mutex sequence_mutex_;
  int64_t next_sequence_id_ ABSL_GUARDED_BY(sequence_mutex_) = 1;

  absl::Mutex duration_mutex_;
  int64_t next_duration_event_id_ ABSL_GUARDED_BY(duration_mutex_) = 0;
  absl::flat_hash_map<int64_t, ElapsedEvent> in_progress_duration_events_
      ABSL_GUARDED_BY(duration_mutex_);

  absl::Mutex account_queues_mutex_;
  absl::flat_hash_map<int32_t, std::unique_ptr<MetricsQueue>> account_queues_
      ABSL_GUARDED_BY(account_queues_mutex_);
  // Transports are added and never removed while the recorder lives.
  absl::Mutex account_transports_mutex_;
  absl::flat_hash_map<int32_t, std::unique_ptr<TransportInterface>>
      account_transports_ ABSL_GUARDED_BY(account_transports_mutex_);
  int32_t next_account_id_ ABSL_GUARDED_BY(account_queues_mutex_) = 0;
};

}  // namespace kestrune::logging

#endif  // LOGGING_KESTRUNE_RECORDER_H_
