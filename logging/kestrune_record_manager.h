// Writes the recorder's pending records into KestruneRecordBatch messages.
// All timing conversions of exported records happen here: wall times
// become Unix microseconds (rounded down), times since the session start
// whole microseconds (truncated), and the end of an elapsed record is its
// wall start plus the span measured on the steady clock.
//
// Stateless; any thread may use it.
#ifndef LOGGING_KESTRUNE_RECORD_MANAGER_H_
#define LOGGING_KESTRUNE_RECORD_MANAGER_H_

#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/record_manager.h"

namespace kestrune::logging {

class KestruneRecordManager final
    : public orrendel::metricsrecorder::RecordManager<
          wireless_selvane_kestrune::KestruneRecordBatch,
          wireless_selvane_kestrune::RecordDetails> {
 public:
  using Batch = wireless_selvane_kestrune::KestruneRecordBatch;
  using Details = wireless_selvane_kestrune::RecordDetails;
  using PendingEvent = orrendel::metricsrecorder::PendingEvent<Details>;
  using ElapsedEvent = orrendel::metricsrecorder::ElapsedEvent<Details>;
  using HistogramRecord = orrendel::metricsrecorder::HistogramRecord<Details>;
  using StatisticsRecord = orrendel::metricsrecorder::StatisticsRecord<Details>;

  // Session id and start; the invariants only when they are not empty.
  Batch InitBatch(
      const orrendel::metricsrecorder::RecorderSession& session) override;
  // Descriptor, metric value and details (merged last, so theirs win) in
  // the record's details, and an instant timing.
  void AddInstantRecord(const PendingEvent& event, Batch* batch) override;
  // An elapsed timing and at most the descriptor. A negative span (which
  // the recorder refuses at intake) is written as zero and logged.
  void AddElapsedRecord(const ElapsedEvent& event, Batch* batch) override;
  // An instant record with the buckets that counted something.
  void AddCounterRecord(const HistogramRecord& record, Batch* batch) override;
  // An instant record with all four statistics fields.
  void AddStatisticsRecord(const StatisticsRecord& record,
                           Batch* batch) override;
  // An elapsed record with the count.
  void AddHighFrequencyRecord(const ElapsedEvent& event, Batch* batch) override;
  // Merges a GlobalState into the batch's; another message type is logged
  // and left out.
  void SetGlobalState(const google::protobuf::Message& global_state,
                      Batch* batch) override;
};

}  // namespace kestrune::logging

#endif  // LOGGING_KESTRUNE_RECORD_MANAGER_H_
