// How the batch builder writes into a batch of a particular records schema:
// it starts a batch for a session and appends each kind of pending record.
// The sequence ids of the records it is given are session numbers, not
// queue ids. Implementations are stateless; each call touches only the
// batch it is given, so one manager serves concurrent exports.
#ifndef METRICSRECORDER_RECORD_MANAGER_H_
#define METRICSRECORDER_RECORD_MANAGER_H_

#include "google/protobuf/message.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/recorder_session.h"
#include "metricsrecorder/statistics.pb.h"

namespace orrendel::metricsrecorder {

// A histogram that counted values, as one record.
template <typename Details>
struct HistogramRecord {
  PendingEvent<Details> event;
  Histogram histogram;
};

// A summarized metric, as one record.
template <typename Details>
struct StatisticsRecord {
  PendingEvent<Details> event;
  StatisticsProto statistics;
};

template <typename Batch, typename Details>
class RecordManager {
 public:
  virtual ~RecordManager() = default;

  // A batch with no records for `session`.
  virtual Batch InitBatch(const RecorderSession& session) = 0;
  virtual void AddInstantRecord(const PendingEvent<Details>& event,
                                Batch* batch) = 0;
  // A completed duration.
  virtual void AddElapsedRecord(const ElapsedEvent<Details>& event,
                                Batch* batch) = 0;
  virtual void AddCounterRecord(const HistogramRecord<Details>& record,
                                Batch* batch) = 0;
  virtual void AddStatisticsRecord(const StatisticsRecord<Details>& record,
                                   Batch* batch) = 0;
  virtual void AddHighFrequencyRecord(const ElapsedEvent<Details>& event,
                                      Batch* batch) = 0;
  virtual void SetGlobalState(const google::protobuf::Message& global_state,
                              Batch* batch) = 0;
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_RECORD_MANAGER_H_
