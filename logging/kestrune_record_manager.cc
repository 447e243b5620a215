/*
 * Turns the recorder's queued events into Record entries of a KestruneRecordBatch. Two anonymous
 * helpers append a record, fill its event code, descriptor and timing, and return it. The Add
 * methods for histograms, statistics and high-frequency counts then add their own fields to that
 * same record's details. InitBatch starts a batch from the session and SetGlobalState merges
 * global state into it; no member state is kept between calls.
 */
#include "logging/kestrune_record_manager.h"

#include "absl/time/time.h"
#include "base/log/log.h"

namespace kestrune::logging {
namespace {

using ::wireless_selvane_kestrune::GlobalState;
using ::wireless_selvane_kestrune::Record;
using ::wireless_selvane_kestrune::SessionInvariants;

// Fields are written in a fixed order: descriptor, metric value, then merged details. A field the
// details also set replaces the earlier one. Unset optionals leave their field absent rather than
// zero.
Record* WriteInstant(const KestruneRecordManager::PendingEvent& event,
                     KestruneRecordManager::Batch* batch) {
  Record* record = batch->add_records();
  record->set_event_code(event.event_code);
  if (event.descriptor.has_value()) {
    record->mutable_event_details()->set_event_descriptor(*event.descriptor);
  }
  if (event.metric_value.has_value()) {
    record->mutable_event_details()->set_metric_value(*event.metric_value);
  }
  if (event.details.has_value()) {
    record->mutable_event_details()->MergeFrom(*event.details);
  }
  // mutable_client_timing_info creates the timing message even when only the instant time is set.
  auto* timing = record->mutable_client_timing_info();
  timing->mutable_instant_timing()->set_client_time_usec(
      absl::ToUnixMicros(event.wall_time));
  if (event.time_since_session_start.has_value()) {
    timing->set_time_since_session_start_usec(
        absl::ToInt64Microseconds(*event.time_since_session_start));
  }
  return record;
}

// Only the descriptor goes into details; the event's metric value and details are not written.
Record* WriteElapsed(const KestruneRecordManager::ElapsedEvent& event,
                     KestruneRecordManager::Batch* batch) {
  Record* record = batch->add_records();
  record->set_event_code(event.event_code);
  if (event.descriptor.has_value()) {
    record->mutable_event_details()->set_event_descriptor(*event.descriptor);
  }
  // Subtracted as durations, so no pair of steady times can overflow.
  absl::Duration duration = absl::Nanoseconds(event.steady_end) -
                            absl::Nanoseconds(event.steady_start);
  // For steady start 1,000 ns and end 2,500,000 ns the span is 2,499,000 ns. The end written is
  // the wall start plus that span, floored to whole microseconds (2,499 more). Steady values are
  // only compared with each other, while the wall time anchors the start.
  if (duration < absl::ZeroDuration()) {
    LOG(ERROR) << "Elapsed record with negative duration for event code "
               << event.event_code << "; writing it as zero.";
    duration = absl::ZeroDuration();
  }
  auto* timing = record->mutable_client_timing_info();
  auto* elapsed = timing->mutable_elapsed_timing();
  elapsed->set_start_client_time_usec(absl::ToUnixMicros(event.wall_time));
  elapsed->set_end_client_time_usec(
      absl::ToUnixMicros(event.wall_time + duration));
  if (event.time_since_session_start.has_value()) {
    timing->set_time_since_session_start_usec(
        absl::ToInt64Microseconds(*event.time_since_session_start));
  }
  return record;
}

}  // namespace

KestruneRecordManager::Batch KestruneRecordManager::InitBatch(
    const orrendel::metricsrecorder::RecorderSession& session) {
  Batch batch;
  auto* info = batch.mutable_session_info();
  // Only the session id and the wall start as Unix microseconds are written; the session's steady
  // start is not.
  info->set_session_id(std::string(session.session_id()));
  info->set_client_start_time_usec(absl::ToUnixMicros(session.wall_start()));
  const google::protobuf::Message* invariants = session.invariants();
  // ByteSizeLong of zero means no field is set, so an empty invariants message adds no sub-message
  // to the batch.
  if (invariants != nullptr && invariants->ByteSizeLong() != 0) {
    // dynamic_cast yields null for any message that is not a SessionInvariants, which is logged
    // instead of merged.
    const auto* typed = dynamic_cast<const SessionInvariants*>(invariants);
    if (typed != nullptr) {
      batch.mutable_session_invariants()->MergeFrom(*typed);
    } else {
      LOG(ERROR) << "Session invariants not of expected type; left out of "
                    "the batch.";
    }
  }
  return batch;
}

void KestruneRecordManager::AddInstantRecord(const PendingEvent& event,
                                             Batch* batch) {
  WriteInstant(event, batch);
}

void KestruneRecordManager::AddElapsedRecord(const ElapsedEvent& event,
                                             Batch* batch) {
  WriteElapsed(event, batch);
}

void KestruneRecordManager::AddCounterRecord(const HistogramRecord& record,
                                             Batch* batch) {
  // The histogram record reuses the instant path for code, timing and details, then appends
  // buckets after whatever the details brought.
  auto* details = WriteInstant(record.event, batch)->mutable_event_details();
  for (const auto& bucket : record.histogram.buckets()) {
    // Buckets with zero or negative counts are skipped. When none remain, the details message
    // still exists because mutable_event_details created it.
    if (bucket.count <= 0) continue;
    auto* out = details->add_histogram_buckets();
    out->set_range_start(bucket.range_start);
    out->set_range_end(bucket.range_end);
    out->set_count(bucket.count);
  }
}

void KestruneRecordManager::AddStatisticsRecord(const StatisticsRecord& record,
                                                Batch* batch) {
  // mutable_statistics creates the message even if every value is default, and the kll_sketch
  // assignment makes the sketch present too.
  auto* statistics = WriteInstant(record.event, batch)
                         ->mutable_event_details()
                         ->mutable_statistics();
  statistics->set_num_values(record.statistics.num_values());
  statistics->set_mean(record.statistics.mean());
  statistics->set_scaled_variance(record.statistics.scaled_variance());
  *statistics->mutable_kll_sketch() = record.statistics.kll_sketch();
}

void KestruneRecordManager::AddHighFrequencyRecord(const ElapsedEvent& event,
                                                   Batch* batch) {
  // The count goes into the details of the elapsed record that WriteElapsed returned.
  WriteElapsed(event, batch)
      ->mutable_event_details()
      ->set_high_frequency_count(event.count);
}

void KestruneRecordManager::SetGlobalState(
    const google::protobuf::Message& global_state, Batch* batch) {
  const auto* typed = dynamic_cast<const GlobalState*>(&global_state);
  if (typed == nullptr) {
    LOG(ERROR) << "Global state not of expected type; left out of the batch.";
    return;
  }
  // Merge rather than replace: fields the batch already has and the new state leaves unset stay.
  batch->mutable_global_state()->MergeFrom(*typed);
}

}  // namespace kestrune::logging
