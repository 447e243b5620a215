// Creation and event intake of KestruneRecorder. Accounts, session
// invariants, global state, experiment token and cookie are in
// kestrune_recorder_accounts.cc; export, the export thread and shutdown in
// kestrune_recorder_export.cc.
#include "logging/kestrune_recorder.h"

#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "absl/memory/memory.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/log/log.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_record_manager.h"
#include "logging/kestrune_tessary_transport.h"
#include "third_party/quorbit/util/status/status_builder.h"

namespace kestrune::logging {
namespace {

using ::orrendel::metricsrecorder::BaseSessionIdGenerator;
using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::RecorderSession;
using ::orrendel::metricsrecorder::StatisticsAggregator;

// Counters saturate: a sum that passed the int64 range would be undefined.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  // __builtin_add_overflow stores the wrapped sum and returns true on overflow. Overflow needs
  // both operands of one sign, so b's sign picks the bound: max + 1 gives max, and min + (-1)
  // gives min.
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int64_t>::max()
                 : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

// Called after queue_mutex_ is released, so the logging happens outside the lock.
void LogHistogramNotCounted(int64_t event_code) {
  LOG(ERROR) << "Failed to increment histogram metric: " << event_code
             << ". No histogram found for that evnet code";
}

}  // namespace

absl::StatusOr<std::unique_ptr<KestruneRecorder>> KestruneRecorder::Create(
    int log_source,
    const ::wireless_selvane_quenmark::KestruneClientInfo& client_info) {
  // An unaccepted source is refused before anything is built or any thread is started.
  if (!IsAcceptedLogSource(log_source)) {
    return absl::InvalidArgumentError(
        absl::StrFormat("Invalid log source value: %d", log_source));
  }
  // The lambda holds copies of log_source and client_info, so transports can still be made after
  // Create returns.
  TransportFactory transport_factory = [log_source, client_info] {
    return CreateTransportOrDebug(log_source, client_info);
  };
  return CreateWith(std::make_unique<KestruneRecordManager>(),
                    &CreatePrimaryMetricsQueue<RecordDetails>,
                    std::move(transport_factory), tuvalo::Clock::GetRealClock(),
                    tuvalo::RealTimeSteadyClock::Instance());
}

absl::StatusOr<std::unique_ptr<KestruneRecorder>> KestruneRecorder::CreateWith(
    std::unique_ptr<KestruneRecordManagerInterface> record_manager,
    QueueFactory queue_factory, TransportFactory transport_factory,
    tuvalo::Clock* clock, tuvalo::SteadyClock* steady_clock) {
  auto recorder = absl::WrapUnique(
      new KestruneRecorder(std::move(record_manager), std::move(queue_factory),
                           std::move(transport_factory), clock, steady_clock));
  // The recorder is handed out only once its export thread runs. On failure the unique_ptr
  // destroys it here, which runs Shutdown from the destructor.
  absl::Status started = recorder->StartExportThread();
  if (!started.ok()) return started;
  return recorder;
}

// Several later initializers read options_, queue_factory_ and transport_factory_. Initialization
// follows declaration order, not the order of this list, so those members must be declared before
// the ones that use them.
KestruneRecorder::KestruneRecorder(
    std::unique_ptr<KestruneRecordManagerInterface> record_manager,
    QueueFactory queue_factory, TransportFactory transport_factory,
    tuvalo::Clock* clock, tuvalo::SteadyClock* steady_clock)
    : options_(std::make_unique<RecorderOptions>(RecorderOptions{
          .record_manager = std::move(record_manager),
          .max_records_per_code = kMaxRecordsPerCode,
          .rate_limit_exceeded_code = RECORDER_RATE_LIMIT_EXCEEDED,
          .unfinished_duration_event_code = RECORDER_UNFINISHED_DURATION_EVENT,
          .events_remaining_on_shutdown_code =
              RECORDER_EVENTS_REMAINING_ON_SHUTDOWN,
          .clock = clock,
          .steady_clock = steady_clock,
      })),
      queue_factory_(std::move(queue_factory)),
      metrics_queue_(NewQueue()),
      transport_factory_(std::move(transport_factory)),
      transport_(NewTransport()),
      clock_(clock),
      steady_clock_(steady_clock),
      max_records_per_code_(options_->max_records_per_code),
      rate_limit_exceeded_code_(options_->rate_limit_exceeded_code),
      unfinished_duration_event_code_(options_->unfinished_duration_event_code),
      events_remaining_on_shutdown_code_(
          options_->events_remaining_on_shutdown_code),
      session_id_generator_(std::make_unique<BaseSessionIdGenerator>()) {
  const int64_t steady_now = steady_clock_->SteadyNow();
  const absl::Time wall_now = clock_->Now();
  std::string session_id;
  session_id_generator_->GenerateSessionId(&session_id);
  session_ = std::make_unique<RecorderSession>(
      session_id, wall_now, steady_now,
      std::make_unique<::wireless_selvane_kestrune::SessionInvariants>());
  // The steady start is also kept in session_steady_start_, which TimeSinceSessionStart reads
  // without touching session_.
  session_steady_start_.store(steady_now);
  {
    // global_state_ is guarded by state_mutex_ even during construction.
    absl::MutexLock lock(&state_mutex_);
    global_state_ =
        std::make_unique<::wireless_selvane_kestrune::GlobalState>();
  }
  // First, so that every recorder's first entry carries sequence id 1.
  AddInstantEvent(RECORDER_INSTANCE_CREATED);
}

absl::Status KestruneRecorder::StartExportThread() {
  try {
    // std::thread throws std::system_error when no thread can be started.
    export_thread_ = std::thread([this] { ExportThreadMain(); });
  } catch (const std::system_error& e) {
    // Without a thread there is nothing to stop; the destructor must not
    // export either.
    absl::call_once(stop_once_, [] {});
    return absl::InternalError(
        absl::StrCat("Unable to start the export thread: ", e.what()));
  }
  return absl::OkStatus();
}

// Shutdown runs whenever the recorder is destroyed, including in CreateWith after a failed thread
// start.
KestruneRecorder::~KestruneRecorder() { Shutdown(); }

void KestruneRecorder::SetTransport(
    std::unique_ptr<TransportInterface> transport) {
  // Goes after the locks are released.
  std::unique_ptr<TransportInterface> previous;
  // export_mutex_ is taken before transport_mutex_, so the swap waits for anything holding the
  // export lock.
  absl::MutexLock lock(&export_mutex_);
  absl::MutexLock transport_lock(&transport_mutex_);
  // If a shutdown deadline is already set, the incoming transport is told it before installation,
  // so a transport set during shutdown shuts down too. A null transport is installed as given.
  if (transport != nullptr && shutdown_deadline_.has_value()) {
    transport->BeginShutdown(*shutdown_deadline_);
  }
  // The old transport moves into previous, which was declared before the locks and is therefore
  // destroyed after both are released.
  previous = std::exchange(transport_, std::move(transport));
}

void KestruneRecorder::SetFinalUploadLimitForTesting(absl::Duration limit) {
  // Stored as int64 nanoseconds in an atomic.
  final_upload_limit_ns_.store(absl::ToInt64Nanoseconds(limit));
}

void KestruneRecorder::StartNewSession(
    std::unique_ptr<google::protobuf::Message> invariants, bool export_first) {
  absl::MutexLock export_lock(&export_mutex_);
  // Exporting here, under export_mutex_, sends the queued events under the old session before it
  // is replaced.
  if (export_first) ExportAll(/*final=*/false);
  absl::MutexLock state_lock(&state_mutex_);
  // A null argument carries the invariants over. ReleaseInvariants takes them out of the outgoing
  // session, which is destroyed when session_ is replaced.
  if (invariants == nullptr) invariants = session_->ReleaseInvariants();
  const int64_t steady_now = steady_clock_->SteadyNow();
  const absl::Time wall_now = clock_->Now();
  std::string session_id;
  session_id_generator_->GenerateSessionId(&session_id);
  session_ = std::make_unique<RecorderSession>(session_id, wall_now, steady_now,
                                               std::move(invariants));
  session_steady_start_.store(steady_now);
}

const google::protobuf::Message* KestruneRecorder::GetSessionInvariants() {
  // The pointer is owned by the current session, and only until StartNewSession replaces session_.
  return session_->invariants();
}

// --- Factories --------------------------------------------------------------

std::unique_ptr<MetricsQueue> KestruneRecorder::NewQueue() {
  // factory_mutex_ serializes calls to the factories.
  absl::MutexLock lock(&factory_mutex_);
  return queue_factory_();
}

std::unique_ptr<KestruneRecorder::TransportInterface>
KestruneRecorder::NewTransport() {
  absl::MutexLock lock(&factory_mutex_);
  return transport_factory_();
}

// --- Stamps -----------------------------------------------------------------

int64_t KestruneRecorder::NextSequenceId() {
  // A separate mutex lets callers that hold queue_mutex_ or duration_mutex_ take ids; ids rise by
  // one per call.
  absl::MutexLock lock(&sequence_mutex_);
  return next_sequence_id_++;
}

absl::Duration KestruneRecorder::TimeSinceSessionStart(
    int64_t steady_now) const {
  // For example, a steady time of 5,000 ns and a start of 2,000 ns give 3 µs.
  return absl::Nanoseconds(steady_now) -
         absl::Nanoseconds(session_steady_start_.load());
}

// --- Queue steps ------------------------------------------------------------

void KestruneRecorder::QueueInstantEvent(
    MetricsQueue& queue, int64_t event_code, std::optional<int64_t> descriptor,
    std::optional<int64_t> metric_value,
    std::optional<RecordDetails>&& details) {
  // The event is built in place at the back of the queue. Callers hold queue_mutex_, so ids in
  // instant_events rise in queue order.
  PendingEvent& event = queue.instant_events.emplace_back();
  event.event_code = event_code;
  event.sequence_id = NextSequenceId();
  event.wall_time = clock_->Now();
  event.time_since_session_start =
      TimeSinceSessionStart(steady_clock_->SteadyNow());
  event.descriptor = descriptor;
  event.metric_value = metric_value;
  event.details = std::move(details);
}

void KestruneRecorder::QueueHighFrequencyEvent(
    MetricsQueue& queue, int64_t event_code, std::optional<int64_t> descriptor,
    std::optional<RecordDetails> details, int64_t count) {
  // Two ids are taken on every call, including calls that only add to an existing entry.
  const int64_t first_id = NextSequenceId();
  const int64_t second_id = NextSequenceId();
  const absl::Time wall_now = clock_->Now();
  const absl::Duration since_start =
      TimeSinceSessionStart(steady_clock_->SteadyNow());
  const int64_t steady_now = steady_clock_->SteadyNow();
  ElapsedEvent* entry;
  const std::optional<RecordDetails>* key_details = nullptr;
  bool inserted;
  if (descriptor.has_value()) {
    // With a descriptor, entries are keyed by code, descriptor and details. The details move into
    // the key, so the entry's copy is taken from the key below.
    auto [it, fresh] = queue.high_frequency_descriptor_events.try_emplace(
        EventKey{event_code, *descriptor, std::move(details)});
    entry = &it->second;
    key_details = &it->first.details;
    inserted = fresh;
  } else {
    // Without a descriptor, entries are keyed by code alone and the details argument is not kept.
    auto [it, fresh] = queue.high_frequency_events.try_emplace(event_code);
    entry = &it->second;
    inserted = fresh;
  }
  // For example, calls with count 2 and then 3 for one key leave count 5, the first call's start
  // and wall time, and the second call's end id and steady time.
  if (!inserted) {
    // The first call's start stays; the count and the end move on.
    entry->count = SaturatingAdd(entry->count, count);
    entry->end_sequence_id = second_id;
    entry->steady_end = steady_now;
    return;
  }
  entry->event_code = event_code;
  entry->start_sequence_id = first_id;
  entry->end_sequence_id = second_id;
  entry->count = count;
  entry->wall_time = wall_now;
  entry->time_since_session_start = since_start;
  entry->steady_start = steady_now;
  entry->steady_end = steady_now;
  entry->descriptor = descriptor;
  // key_details is set only in the descriptor branch, where it points at the details held in the
  // map key.
  if (key_details != nullptr) entry->details = *key_details;
}

bool KestruneRecorder::QueueHistogramValue(MetricsQueue& queue, EventKey key,
                                           int64_t value) {
  // The first value for a key creates its histogram from the layout configured for the event code,
  // or a default Histogram. The result is Add's, and callers log a refused value.
  auto it = queue.histograms.find(key);
  if (it == queue.histograms.end()) {
    auto config = queue.histogram_configs.find(key.event_code);
    // The configured layout is copied, so each key's histogram counts on its own.
    it = queue.histograms
             .emplace(std::move(key),
                      config != queue.histogram_configs.end()
                          ? config->second
                          : ::orrendel::metricsrecorder::Histogram())
             .first;
  }
  return it->second.Add(value);
}

void KestruneRecorder::QueueSummarizedValue(MetricsQueue& queue, EventKey key,
                                            int64_t value) {
  // As with histograms, the first value creates an aggregator from the code's configured KLL
  // options, or from defaults.
  auto it = queue.summaries.find(key);
  if (it == queue.summaries.end()) {
    auto config = queue.summary_configs.find(key.event_code);
    auto aggregator = StatisticsAggregator::Create(
        config != queue.summary_configs.end()
            ? config->second
            : dist_proc::aggregation::KllOptions());
    if (!aggregator.ok()) {
      // Only configured options can fail; nothing configures them.
      LOG(ERROR) << "Failed to increment summarized metric: " << key.event_code
                 << ". " << aggregator.status().message();
      // A failed creation drops the value and leaves no summary for the key.
      return;
    }
    it = queue.summaries.emplace(std::move(key), *std::move(aggregator)).first;
  }
  it->second.AddValue(value);
}

absl::Status KestruneRecorder::QueueSummarizedMerge(
    MetricsQueue& queue, EventKey key, const StatisticsProto& statistics) {
  // The KLL options are read out of the incoming sketch first. A sketch that cannot be read is
  // returned as an error before anything is created.
  absl::StatusOr<dist_proc::aggregation::KllOptions> merged_options =
      dist_proc::aggregation::KllStateFromProto(statistics.kll_sketch());
  if (!merged_options.ok()) {
    return util::StatusBuilder(merged_options.status());
  }
  auto it = queue.summaries.find(key);
  if (it == queue.summaries.end()) {
    auto config = queue.summary_configs.find(key.event_code);
    const bool configured = config != queue.summary_configs.end();
    // A new summary uses the configured options if any, otherwise those read from the incoming
    // state.
    auto aggregator = StatisticsAggregator::Create(
        configured ? config->second : *merged_options);
    // Options read from a state can be ones no sketch can be made with.
    if (!aggregator.ok()) return aggregator.status();
    // A new summary's sketch takes its size from the state, and a larger
    // size lets a state expand further; so the state may bring only what a
    // summary made for this code by the recorder itself could use.
    if (absl::Status fits = dist_proc::aggregation::CheckKllStateFor(
            statistics.kll_sketch(),
            configured ? config->second : dist_proc::aggregation::KllOptions());
        !fits.ok()) {
      return fits;
    }
    // The summary is inserted only after both checks pass, so a refused state leaves no empty
    // entry.
    it = queue.summaries.emplace(key, *std::move(aggregator)).first;
  }
  absl::Status merged = it->second.MergeStatistics(statistics);
  // A failed merge may leave the sketch merged; none of it may be exported.
  if (!merged.ok()) queue.summaries.erase(it);
  // On failure the key's earlier values were erased along with the merge.
  return merged;
}

void KestruneRecorder::QueueCompletedDuration(MetricsQueue& queue,
                                              ElapsedEvent event) {
  // Truncated to whole microseconds: 2,499,999 ns gives 2,499.
  const int64_t elapsed_micros =
      absl::ToInt64Microseconds(absl::Nanoseconds(event.steady_end) -
                                absl::Nanoseconds(event.steady_start));
  // The histogram key uses descriptor 0 and no details. If the histogram accepts the value, the
  // duration is counted there and no elapsed record is queued.
  if (QueueHistogramValue(queue, EventKey{event.event_code, 0, std::nullopt},
                          elapsed_micros)) {
    return;
  }
  queue.elapsed_events.push_back(std::move(event));
}

bool KestruneRecorder::QueueAddedDuration(
    MetricsQueue& queue, int64_t event_code, absl::Duration duration,
    std::optional<RecordDetails> details) {
  // A negative duration is refused and the caller logs it; zero is accepted.
  if (duration < absl::ZeroDuration()) return false;
  ElapsedEvent& event = queue.elapsed_events.emplace_back();
  event.event_code = event_code;
  event.start_sequence_id = NextSequenceId();
  event.end_sequence_id = NextSequenceId();
  event.count = 1;
  event.wall_time = clock_->Now();
  event.time_since_session_start =
      TimeSinceSessionStart(steady_clock_->SteadyNow());
  // The steady times are synthetic: start 0 and end the duration in nanoseconds. The exported span
  // therefore equals the duration and ends that long after the current wall time.
  event.steady_start = 0;
  event.steady_end = absl::ToInt64Nanoseconds(duration);
  event.details = std::move(details);
  return true;
}

std::optional<KestruneRecorder::ElapsedEvent>
KestruneRecorder::TakeEndedDuration(int64_t duration_event_id) {
  std::optional<ElapsedEvent> event;
  {
    // Removal under duration_mutex_ means an id can be ended or cancelled once; a second attempt
    // finds nothing.
    absl::MutexLock lock(&duration_mutex_);
    auto it = in_progress_duration_events_.find(duration_event_id);
    if (it == in_progress_duration_events_.end()) return std::nullopt;
    event = std::move(it->second);
    in_progress_duration_events_.erase(it);
  }
  // The end id and steady time are taken after the lock is released.
  event->end_sequence_id = NextSequenceId();
  event->steady_end = steady_clock_->SteadyNow();
  return event;
}

// --- Primary intake ---------------------------------------------------------

void KestruneRecorder::AddInstantEvent(int64_t event_code) {
  AddInstantEvent(event_code, std::nullopt);
}

void KestruneRecorder::AddInstantEvent(int64_t event_code,
                                       std::optional<RecordDetails> details) {
  // The whole queue step runs under queue_mutex_, including its reads of the clocks.
  absl::MutexLock lock(&queue_mutex_);
  QueueInstantEvent(*metrics_queue_, event_code, std::nullopt, std::nullopt,
                    std::move(details));
}

void KestruneRecorder::AddInstantEventWithDescriptor(int64_t event_code,
                                                     int64_t descriptor) {
  AddInstantEventWithDescriptor(event_code, descriptor, std::nullopt);
}

void KestruneRecorder::AddInstantEventWithDescriptor(
    int64_t event_code, int64_t descriptor,
    std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  QueueInstantEvent(*metrics_queue_, event_code, descriptor, std::nullopt,
                    std::move(details));
}

void KestruneRecorder::AddInstantEventWithMetricValue(int64_t event_code,
                                                      int64_t value) {
  AddInstantEventWithMetricValue(event_code, value, std::nullopt);
}

void KestruneRecorder::AddInstantEventWithMetricValue(
    int64_t event_code, int64_t value, std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  QueueInstantEvent(*metrics_queue_, event_code, std::nullopt, value,
                    std::move(details));
}

void KestruneRecorder::IncrementHistogram(int64_t event_code, int64_t value) {
  IncrementHistogram(event_code, value, std::nullopt);
}

void KestruneRecorder::IncrementHistogram(
    int64_t event_code, int64_t value, std::optional<RecordDetails> details) {
  bool counted;
  {
    absl::MutexLock lock(&queue_mutex_);
    // Histograms reached through this path use descriptor 0 in their key.
    counted = QueueHistogramValue(
        *metrics_queue_, EventKey{event_code, 0, std::move(details)}, value);
  }
  // Logged after the lock is dropped.
  if (!counted) LogHistogramNotCounted(event_code);
}

void KestruneRecorder::IncrementSummarizedMetric(int64_t event_code,
                                                 int64_t value) {
  IncrementSummarizedMetric(event_code, value, std::nullopt);
}

void KestruneRecorder::IncrementSummarizedMetric(
    int64_t event_code, int64_t value, std::optional<RecordDetails> details) {
  // A failed aggregator creation is logged inside QueueSummarizedValue; this method returns no
  // result.
  absl::MutexLock lock(&queue_mutex_);
  QueueSummarizedValue(*metrics_queue_,
                       EventKey{event_code, 0, std::move(details)}, value);
}

absl::Status KestruneRecorder::MergeSummarizedMetric(
    int64_t event_code, StatisticsProto statistics) {
  return MergeSummarizedMetric(event_code, std::move(statistics), std::nullopt);
}

absl::Status KestruneRecorder::MergeSummarizedMetric(
    int64_t event_code, StatisticsProto statistics,
    std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  // The status tells the caller about a refused or failed merge.
  return QueueSummarizedMerge(
      *metrics_queue_, EventKey{event_code, 0, std::move(details)}, statistics);
}

void KestruneRecorder::IncrementHighFrequencyEvent(int64_t event_code,
                                                   int64_t count) {
  absl::MutexLock lock(&queue_mutex_);
  // Without a descriptor the entry is keyed by code alone.
  QueueHighFrequencyEvent(*metrics_queue_, event_code, std::nullopt,
                          std::nullopt, count);
}

void KestruneRecorder::IncrementHighFrequencyDescriptorEvent(
    int64_t event_code, int64_t descriptor,
    std::optional<RecordDetails> details, int64_t count) {
  absl::MutexLock lock(&queue_mutex_);
  QueueHighFrequencyEvent(*metrics_queue_, event_code, descriptor,
                          std::move(details), count);
}

int64_t KestruneRecorder::StartDurationEvent(int64_t event_code) {
  // The id counter and the in-progress map share duration_mutex_; queue_mutex_ is not taken.
  absl::MutexLock lock(&duration_mutex_);
  const int64_t id = next_duration_event_id_++;
  ElapsedEvent event;
  event.event_code = event_code;
  event.start_sequence_id = NextSequenceId();
  // end_sequence_id stays 0 and steady_end equals the start until the event is ended.
  event.end_sequence_id = 0;
  event.count = 1;
  event.wall_time = clock_->Now();
  event.time_since_session_start =
      TimeSinceSessionStart(steady_clock_->SteadyNow());
  event.steady_start = steady_clock_->SteadyNow();
  event.steady_end = event.steady_start;
  in_progress_duration_events_.emplace(id, std::move(event));
  return id;
}

bool KestruneRecorder::EndDurationEvent(int64_t duration_event_id) {
  // The event is taken under duration_mutex_ and queued under queue_mutex_, never with both held.
  std::optional<ElapsedEvent> event = TakeEndedDuration(duration_event_id);
  if (!event.has_value()) return false;
  absl::MutexLock lock(&queue_mutex_);
  QueueCompletedDuration(*metrics_queue_, *std::move(event));
  return true;
}

bool KestruneRecorder::CancelDurationEvent(int64_t duration_event_id) {
  absl::MutexLock lock(&duration_mutex_);
  // erase returns the number removed, so an unknown or already ended id gives false.
  return in_progress_duration_events_.erase(duration_event_id) > 0;
}

void KestruneRecorder::AddDurationEvent(int64_t event_code,
                                        absl::Duration duration,
                                        std::optional<RecordDetails> details) {
  bool queued;
  {
    absl::MutexLock lock(&queue_mutex_);
    queued = QueueAddedDuration(*metrics_queue_, event_code, duration,
                                std::move(details));
  }
  // Logged after the lock is released.
  if (!queued) {
    LOG(ERROR) << "Refusing duration event " << event_code
               << " with negative duration " << duration << ".";
  }
}

void KestruneRecorder::AddDurationEvent(int64_t event_code,
                                        absl::Duration duration) {
  AddDurationEvent(event_code, duration, std::nullopt);
}

bool KestruneRecorder::MergeStatisticsDetails(int64_t event_code,
                                              RecordDetails details,
                                              int32_t account_id) {
  // All four statistics fields are required. The fields are checked in this order, and the first
  // one missing is logged and the merge refused.
  if (!details.has_statistics()) {
    LOG(ERROR) << "RecordDetails for merging missing required statistics "
                  "field";
    return false;
  }
  const auto& from = details.statistics();
  if (!from.has_num_values()) {
    LOG(ERROR) << "Statistics for merging missing required num_values field";
    return false;
  }
  if (!from.has_mean()) {
    LOG(ERROR) << "Statistics for merging missing required mean field";
    return false;
  }
  if (!from.has_scaled_variance()) {
    LOG(ERROR) << "Statistics for merging missing required scaled_variance "
                  "field";
    return false;
  }
  if (!from.has_kll_sketch()) {
    LOG(ERROR) << "Statistics for merging missing required kll_sketch field";
    return false;
  }
  // Only the four fields are copied into the StatisticsProto that is merged.
  StatisticsProto statistics;
  statistics.set_num_values(from.num_values());
  statistics.set_mean(from.mean());
  statistics.set_scaled_variance(from.scaled_variance());
  *statistics.mutable_kll_sketch() = from.kll_sketch();
  // With statistics cleared, what remains of details becomes part of the summary's key.
  details.clear_statistics();
  // Only success is reported; the failure status itself is dropped.
  return MergeSummarizedMetricForAccount(event_code, std::move(statistics),
                                         std::move(details), account_id)
      .ok();
}

}  // namespace kestrune::logging
