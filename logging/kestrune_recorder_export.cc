// Export of KestruneRecorder's queues into record batches, the export
// thread, and shutdown.
#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/btree_set.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "base/log/log.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_recorder.h"
#include "metricsrecorder/tessary_transport.h"
#include "third_party/quorbit/util/status/status_builder.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::HistogramRecord;
using ::orrendel::metricsrecorder::RecorderSession;
using ::orrendel::metricsrecorder::StatisticsRecord;
using ::orrendel::metricsrecorder::TessaryTransport;
using ::wireless_selvane_kestrune::KestruneRecordBatch;

// Logs a failed export; the status itself goes nowhere else.
void LogExportFailure(absl::Status status, std::string_view context) {
  absl::Status logged = util::StatusBuilder(std::move(status)).LogAtError()
                        << context;
  (void)logged;
}

// `limit` from now on the system's steady clock. A limit the clock's range
// cannot hold (an infinite one) sets no deadline rather than overflowing.
std::chrono::steady_clock::time_point SteadyDeadlineAfter(
    absl::Duration limit) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point now = Steady::now();
  if (limit >= absl::FromChrono(Steady::time_point::max() - now)) {
    return Steady::time_point::max();
  }
  return now + absl::ToChronoNanoseconds(std::max(limit, absl::ZeroDuration()));
}

}  // namespace

// --- Batch building ---------------------------------------------------------

std::optional<RecordBatchResult> KestruneRecorder::BuildRecordBatch(
    const RecorderOptions& options, std::unique_ptr<MetricsQueue> queue,
    RecorderSession& session, const KestruneRecordBatch& head) {
  if (!queue->HasPendingEntries()) return std::nullopt;

  absl::btree_set<int64_t> ids;
  for (const PendingEvent& event : queue->instant_events) {
    ids.insert(event.sequence_id);
  }
  auto collect_elapsed = [&ids](const ElapsedEvent& event) {
    ids.insert(event.start_sequence_id);
    ids.insert(event.end_sequence_id);
  };
  for (const ElapsedEvent& event : queue->elapsed_events) {
    collect_elapsed(event);
  }
  for (const auto& [code, event] : queue->high_frequency_events) {
    collect_elapsed(event);
  }
  for (const auto& [key, event] : queue->high_frequency_descriptor_events) {
    collect_elapsed(event);
  }
  int64_t next_id = ids.empty() ? 1 : *ids.rbegin() + 1;

  // Aggregates become records stamped now, after every queued id.
  auto aggregate_event = [&](const EventKey& key) {
    PendingEvent event;
    event.event_code = key.event_code;
    event.sequence_id = next_id++;
    event.wall_time = options.clock->Now();
    event.time_since_session_start =
        absl::Nanoseconds(options.steady_clock->SteadyNow()) -
        absl::Nanoseconds(session.steady_start());
    event.details = key.details;
    return event;
  };
  std::vector<HistogramRecord<RecordDetails>> histogram_records;
  for (const auto& [key, histogram] : queue->histograms) {
    if (histogram.empty()) continue;
    histogram_records.push_back({aggregate_event(key), histogram});
    ids.insert(histogram_records.back().event.sequence_id);
  }
  std::vector<StatisticsRecord<RecordDetails>> statistics_records;
  for (auto& [key, aggregator] : queue->summaries) {
    if (aggregator.num_values() <= 0) continue;
    PendingEvent event = aggregate_event(key);
    absl::StatusOr<StatisticsProto> statistics = aggregator.ExtractState();
    // A summary that cannot be written is left out; its aggregator has
    // already logged why when a value was refused.
    if (!statistics.ok()) continue;
    ids.insert(event.sequence_id);
    statistics_records.push_back({std::move(event), *std::move(statistics)});
  }

  absl::flat_hash_map<int64_t, int64_t> numbers;
  numbers.reserve(ids.size());
  for (int64_t id : ids) numbers[id] = session.NextSequenceNumber();

  RecordBatchResult result;
  result.batch = head;
  KestruneRecordBatch* batch = &result.batch;
  KestruneRecordManagerInterface& manager = *options.record_manager;

  absl::flat_hash_map<int64_t, int64_t> per_code;
  auto admit = [&](int64_t event_code, std::optional<int64_t> descriptor) {
    if (options.max_records_per_code == 0) return true;
    if (++per_code[event_code] <= options.max_records_per_code) return true;
    const auto& limit_code = options.rate_limit_exceeded_code;
    // A report about the limit code itself is dropped uncounted, so reports
    // cannot feed each other.
    if (limit_code.has_value() &&
        !(event_code == *limit_code && descriptor == *limit_code)) {
      ++result.rate_limited_counts[event_code];
    }
    return false;
  };
  auto renumber_elapsed = [&numbers](ElapsedEvent& event) {
    event.start_sequence_id = numbers[event.start_sequence_id];
    event.end_sequence_id = numbers[event.end_sequence_id];
  };

  for (PendingEvent& event : queue->instant_events) {
    if (!admit(event.event_code, event.descriptor)) continue;
    event.sequence_id = numbers[event.sequence_id];
    manager.AddInstantRecord(event, batch);
  }
  for (ElapsedEvent& event : queue->elapsed_events) {
    if (!admit(event.event_code, event.descriptor)) continue;
    renumber_elapsed(event);
    manager.AddElapsedRecord(event, batch);
  }
  for (auto& [code, event] : queue->high_frequency_events) {
    if (!admit(event.event_code, event.descriptor)) continue;
    renumber_elapsed(event);
    manager.AddHighFrequencyRecord(event, batch);
  }
  for (auto& [key, event] : queue->high_frequency_descriptor_events) {
    if (!admit(event.event_code, event.descriptor)) continue;
    renumber_elapsed(event);
    manager.AddHighFrequencyRecord(event, batch);
  }
  for (HistogramRecord<RecordDetails>& record : histogram_records) {
    if (!admit(record.event.event_code, std::nullopt)) continue;
    record.event.sequence_id = numbers[record.event.sequence_id];
    manager.AddCounterRecord(record, batch);
  }
  for (StatisticsRecord<RecordDetails>& record : statistics_records) {
    if (!admit(record.event.event_code, std::nullopt)) continue;
    record.event.sequence_id = numbers[record.event.sequence_id];
    manager.AddStatisticsRecord(record, batch);
  }
  return result;
}

// --- Export -----------------------------------------------------------------

bool KestruneRecorder::AllQueuesEmpty() {
  {
    absl::MutexLock lock(&queue_mutex_);
    if (metrics_queue_->HasPendingEntries()) return false;
  }
  absl::MutexLock lock(&account_queues_mutex_);
  for (const auto& [id, queue] : account_queues_) {
    if (queue->HasPendingEntries()) return false;
  }
  return true;
}

KestruneRecorder::ExportSnapshot KestruneRecorder::TakeExportSnapshot() {
  ExportSnapshot snapshot;
  absl::MutexLock lock(&state_mutex_);
  snapshot.head = options_->record_manager->InitBatch(*session_);
  if (global_state_->ByteSizeLong() != 0) {
    options_->record_manager->SetGlobalState(*global_state_, &snapshot.head);
  }
  if (experiment_token_.has_value()) {
    snapshot.options.experiment_tokens.push_back(*experiment_token_);
  }
  snapshot.options.kelbrin_cookie = kelbrin_cookie_;
  snapshot.options.test_codes = test_codes_;
  return snapshot;
}

void KestruneRecorder::ExportAll(bool final) {
  if (AllQueuesEmpty()) return;

  // Fresh queues are made before the swaps so intake waits only for a
  // pointer exchange.
  std::unique_ptr<MetricsQueue> primary = NewQueue();
  {
    absl::MutexLock lock(&queue_mutex_);
    std::swap(primary, metrics_queue_);
  }
  const ExportSnapshot snapshot = TakeExportSnapshot();

  absl::Status status = ExportQueue(
      std::move(primary), transport_.get(), final,
      [this](int64_t event_code, int64_t count) {
        IncrementHighFrequencyDescriptorEvent(*rate_limit_exceeded_code_,
                                              event_code, std::nullopt, count);
      },
      snapshot);
  if (!status.ok()) {
    LogExportFailure(std::move(status),
                     "Error when exporting primary metrics queue.");
  }

  absl::flat_hash_map<int32_t, std::unique_ptr<MetricsQueue>> account_queues;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    for (auto& [account_id, queue] : account_queues_) {
      account_queues.emplace(account_id, std::exchange(queue, NewQueue()));
    }
  }
  absl::flat_hash_map<int32_t, TransportInterface*> account_transports;
  {
    absl::MutexLock lock(&account_transports_mutex_);
    for (const auto& [account_id, transport] : account_transports_) {
      account_transports.emplace(account_id, transport.get());
    }
  }
  for (auto& [account_id, queue] : account_queues) {
    auto transport = account_transports.find(account_id);
    if (transport == account_transports.end()) {
      // Accounts get their queue and transport together; a queue without
      // one has nowhere to go.
      LOG(ERROR) << "No transport for account with ID: " << account_id
                 << "; its metrics queue is dropped.";
      continue;
    }
    const int32_t id = account_id;
    status = ExportQueue(
        std::move(queue), transport->second, final,
        [this, id](int64_t event_code, int64_t count) {
          IncrementHighFrequencyDescriptorEventForAccount(
              *rate_limit_exceeded_code_, event_code, std::nullopt, count, id);
        },
        snapshot);
    if (!status.ok()) {
      LogExportFailure(
          std::move(status),
          absl::StrCat("Error when exporting metrics queue for account with "
                       "ID: ",
                       account_id));
    }
  }
}

absl::Status KestruneRecorder::ExportQueue(
    std::unique_ptr<MetricsQueue> queue, TransportInterface* transport,
    bool final, absl::FunctionRef<void(int64_t, int64_t)> on_dropped,
    const ExportSnapshot& snapshot) {
  std::optional<RecordBatchResult> result =
      BuildRecordBatch(*options_, std::move(queue), *session_, snapshot.head);
  if (!result.has_value()) {
    return absl::InternalError("Failed to batch events.");
  }
  if (rate_limit_exceeded_code_.has_value()) {
    for (const auto& [event_code, count] : result->rate_limited_counts) {
      on_dropped(event_code, count);
    }
  }
  // Statistics records may hold sketch states without their required
  // fields; the bytes are what the backend reads either way.
  std::string bytes;
  result->batch.SerializePartialToString(&bytes);
  if (!final) return transport->Send(bytes, snapshot.options);

  absl::Status status = transport->SendIgnoringBackoff(bytes, snapshot.options);
  if (status.code() != absl::StatusCode::kUnauthenticated) return status;
  auto* tessary = dynamic_cast<TessaryTransport*>(transport);
  if (tessary == nullptr) {
    return absl::InternalError(
        "Retry failed due to transport not being a TessaryTransport.");
  }
  // The token was refused; uploads go on without one for good.
  tessary->SetAccessToken("");
  std::unique_ptr<MetricsQueue> retry_queue = NewQueue();
  PendingEvent& event = retry_queue->instant_events.emplace_back();
  event.event_code = RECORDER_EXPORT_FAILED_AND_RETRIED_WITH_EMPTY_ACCESS_TOKEN;
  event.sequence_id = 0;
  event.wall_time = clock_->Now();
  event.time_since_session_start =
      absl::Nanoseconds(steady_clock_->SteadyNow()) -
      absl::Nanoseconds(session_->steady_start());
  std::optional<RecordBatchResult> retry = BuildRecordBatch(
      *options_, std::move(retry_queue), *session_, snapshot.head);
  std::string retry_bytes;
  retry->batch.SerializePartialToString(&retry_bytes);
  // The transport keeps the first batch and uploads it with this one.
  absl::Status retry_status =
      transport->SendIgnoringBackoff(retry_bytes, snapshot.options);
  if (retry_status.ok()) {
    return absl::InternalError(
        "Export failed with unauthenticated error, but retry with an empty "
        "access token succeeded. The previous access token has been "
        "discarded.");
  }
  return absl::InternalError(absl::StrCat(
      "Export failed with unauthenticated error, and retry with an empty "
      "access token failed due to: ",
      retry_status.message()));
}

// --- Export thread and shutdown ---------------------------------------------

void KestruneRecorder::ExportThreadMain() {
  absl::MutexLock lock(&export_mutex_);
  while (true) {
    // The period is measured on the steady clock: a wall clock set back
    // would hold exports back by as much, one set forward would bring the
    // next one early.
    tuvalo::SteadyClock::SteadyTime deadline;
    if (__builtin_add_overflow(steady_clock_->SteadyNow(),
                               absl::ToInt64Nanoseconds(kExportPeriod),
                               &deadline)) {
      // Only a clock whose points start near the end of their range gets
      // here; the stop request still ends the wait.
      deadline = std::numeric_limits<tuvalo::SteadyClock::SteadyTime>::max();
    }
    if (steady_clock_->AwaitWithSteadyDeadline(
            &export_mutex_, absl::Condition(&stop_requested_), deadline)) {
      break;
    }
    ExportAll(/*final=*/false);
  }
}

void KestruneRecorder::Shutdown() {
  if (events_remaining_on_shutdown_code_.has_value()) {
    int64_t primary_count;
    {
      absl::MutexLock lock(&queue_mutex_);
      primary_count = metrics_queue_->PendingEntryCount();
    }
    if (primary_count != 0) {
      IncrementHighFrequencyEvent(*events_remaining_on_shutdown_code_,
                                  primary_count);
    }
    std::vector<std::pair<int32_t, int64_t>> account_counts;
    {
      absl::MutexLock lock(&account_queues_mutex_);
      for (const auto& [account_id, queue] : account_queues_) {
        account_counts.emplace_back(account_id, queue->PendingEntryCount());
      }
    }
    for (const auto& [account_id, count] : account_counts) {
      if (count == 0) continue;
      IncrementHighFrequencyEventForAccount(*events_remaining_on_shutdown_code_,
                                            count, account_id);
    }
  }
  if (unfinished_duration_event_code_.has_value()) {
    // The open events stay open; only their codes are reported.
    absl::MutexLock lock(&duration_mutex_);
    for (const auto& [id, event] : in_progress_duration_events_) {
      IncrementHighFrequencyDescriptorEvent(*unfinished_duration_event_code_,
                                            event.event_code, std::nullopt, 1);
    }
  }
  AddInstantEvent(RECORDER_SHUTDOWN);
  absl::call_once(stop_once_, &KestruneRecorder::StopOnce, this);
}

void KestruneRecorder::StopOnce() {
  // The system's steady clock, read once: the limit is the user's wait,
  // whatever clock the recorder stamps its events with, and a wall clock set
  // back during shutdown must not stretch it.
  const std::chrono::steady_clock::time_point deadline =
      SteadyDeadlineAfter(absl::Nanoseconds(final_upload_limit_ns_.load()));
  // A periodic upload in flight would hold export_mutex_ for as long as the
  // server holds it; its events stay stored for the final export.
  BeginTransportShutdown(deadline);
  {
    // Waits for a running export to finish.
    absl::MutexLock lock(&export_mutex_);
    stop_requested_ = true;
  }
  if (export_thread_.joinable()) export_thread_.join();
  absl::MutexLock lock(&export_mutex_);
  ExportAll(/*final=*/true);
  ReportUndelivered();
}

// transport_ is read under transport_mutex_ alone here, which every writer
// holds too.
void KestruneRecorder::BeginTransportShutdown(
    std::chrono::steady_clock::time_point deadline)
    ABSL_NO_THREAD_SAFETY_ANALYSIS {
  {
    absl::MutexLock lock(&transport_mutex_);
    shutdown_deadline_ = deadline;
    if (transport_ != nullptr) transport_->BeginShutdown(deadline);
  }
  absl::MutexLock lock(&account_transports_mutex_);
  for (const auto& [account_id, transport] : account_transports_) {
    transport->BeginShutdown(deadline);
  }
}

void KestruneRecorder::ReportUndelivered() {
  // Transports of one log context share a store; count each store once.
  absl::flat_hash_map<const void*, int64_t> by_place;
  auto add = [&by_place](TransportInterface* transport) {
    if (transport == nullptr) return;
    const TransportInterface::Backlog backlog = transport->GetBacklog();
    if (backlog.place != nullptr) by_place[backlog.place] = backlog.count;
  };
  add(transport_.get());
  {
    absl::MutexLock lock(&account_transports_mutex_);
    for (const auto& [account_id, transport] : account_transports_) {
      add(transport.get());
    }
  }
  int64_t total = 0;
  for (const auto& [place, count] : by_place) total += count;
  if (total > 0) {
    LOG(WARNING) << "Shutting down with " << total
                 << " log events not uploaded";
  }
}

}  // namespace kestrune::logging
