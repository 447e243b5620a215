// What a recorder queues between two exports: instant events, completed
// and added durations, histograms and summarized metrics per key, and
// aggregated high-frequency counters. One export turns one queue into one
// record batch.
//
// A queue has exactly one owner at a time (the recorder's primary queue, an
// account, or an export in progress) and no lock of its own: the owner's
// lock guards it. Intake never limits a queue; the per-code limit applies
// when the batch is built.
#ifndef METRICSRECORDER_METRICS_QUEUE_H_
#define METRICSRECORDER_METRICS_QUEUE_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/time/time.h"
#include "dist_proc/aggregation/public/kll-quantile.h"
#include "metricsrecorder/statistics_aggregator.h"
#include "third_party/quorbit/util/hash/proto_hash.h"

namespace orrendel::metricsrecorder {

// One queued instant event.
template <typename Details>
struct PendingEvent {
  int64_t event_code = 0;
  int64_t sequence_id = 0;
  absl::Time wall_time;
  std::optional<absl::Duration> time_since_session_start;
  std::optional<int64_t> descriptor;
  std::optional<int64_t> metric_value;
  std::optional<Details> details;
};

// One open, completed or added duration, or one aggregated high-frequency
// counter. Steady times are nanoseconds of the recorder's steady clock.
template <typename Details>
struct ElapsedEvent {
  int64_t event_code = 0;
  int64_t start_sequence_id = 0;
  int64_t end_sequence_id = 0;  // 0 while a duration is open
  int64_t count = 0;            // 1 for durations
  absl::Time wall_time;         // at the start (first call)
  std::optional<absl::Duration> time_since_session_start;
  int64_t steady_start = 0;
  int64_t steady_end = 0;
  std::optional<int64_t> descriptor;
  std::optional<Details> details;
};

// Keys histograms, summaries and high-frequency descriptor counters. Equal
// when code and descriptor are equal and the details are both absent or
// serialize to the same bytes.
template <typename Details>
struct EventKey {
  int64_t event_code = 0;
  int64_t descriptor = 0;  // 0 where the operation has none
  std::optional<Details> details;

  friend bool operator==(const EventKey& a, const EventKey& b) {
    if (a.event_code != b.event_code || a.descriptor != b.descriptor ||
        a.details.has_value() != b.details.has_value()) {
      return false;
    }
    return !a.details.has_value() || cpx::ProtoEqual()(*a.details, *b.details);
  }

  template <typename H>
  friend H AbslHashValue(H state, const EventKey& key) {
    state = H::combine(std::move(state), key.event_code, key.descriptor,
                       key.details.has_value());
    if (key.details.has_value()) {
      state = H::combine(std::move(state), cpx::ProtoHash()(*key.details));
    }
    return state;
  }
};

// Fixed buckets over int64 values. A histogram without buckets stands for
// an event code without configuration and never counts.
class Histogram {
 public:
  struct Bucket {
    int64_t range_start = 0;  // inclusive
    int64_t range_end = 0;    // exclusive
    int64_t count = 0;

    friend bool operator==(const Bucket&, const Bucket&) = default;
  };

  // No boundaries, no buckets.
  Histogram() = default;
  // k ascending boundaries give k - 1 buckets, all empty.
  explicit Histogram(std::vector<int64_t> boundaries);
  // 0, then `first` (or `min_step` when `first` is 0), then boundaries
  // growing exponentially towards `max` by at least `min_step`, then `max`
  // and the largest int64. `first` must not be negative and `max` must be
  // above it.
  static Histogram Exponential(int num_buckets, int min_step, int64_t first,
                               int64_t max);

  // Counts `value` in the first bucket that holds it, or in the last bucket
  // when none does. False, counting nothing, without buckets or for a
  // negative value.
  bool Add(int64_t value);

  const std::vector<int64_t>& boundaries() const { return boundaries_; }
  const std::vector<Bucket>& buckets() const { return buckets_; }
  // True until the first value is counted.
  bool empty() const { return empty_; }

 private:
  std::vector<int64_t> boundaries_;
  std::vector<Bucket> buckets_;
  bool empty_ = true;
};

// The process-wide histogram templates by event code, built once on first
// use and never destroyed. Thread-safe.
const absl::flat_hash_map<int64_t, Histogram>& HistogramConfiguration();

template <typename Details>
struct MetricsQueue {
  using Key = EventKey<Details>;

  // True when an export would find something to send: any instant or
  // elapsed event, any summary (whatever its count) or high-frequency
  // entry, or a histogram that has counted a value.
  bool HasPendingEntries() const {
    if (!instant_events.empty() || !elapsed_events.empty() ||
        !summaries.empty() || !high_frequency_events.empty() ||
        !high_frequency_descriptor_events.empty()) {
      return true;
    }
    for (const auto& [key, histogram] : histograms) {
      if (!histogram.empty()) return true;
    }
    return false;
  }

  // The entries HasPendingEntries looks at, counted: every vector and map
  // entry, and the histograms that have counted a value.
  int64_t PendingEntryCount() const {
    int64_t count = instant_events.size() + elapsed_events.size() +
                    high_frequency_events.size() +
                    high_frequency_descriptor_events.size() + summaries.size();
    for (const auto& [key, histogram] : histograms) {
      if (!histogram.empty()) ++count;
    }
    return count;
  }

  // Copied from HistogramConfiguration() when the queue is made.
  absl::flat_hash_map<int64_t, Histogram> histogram_configs;
  // Sketch options of new summaries by code; nothing fills it, so new
  // summaries take the default or the merged options.
  absl::flat_hash_map<int64_t, dist_proc::aggregation::KllOptions>
      summary_configs;
  // Arrival order. Deques, so that appending never moves the entries
  // already queued: intake holds the queue lock while it appends, and a
  // vector that grows would copy a whole minute of events under it.
  std::deque<PendingEvent<Details>> instant_events;
  std::deque<ElapsedEvent<Details>> elapsed_events;
  absl::flat_hash_map<Key, Histogram> histograms;
  absl::flat_hash_map<Key, StatisticsAggregator> summaries;
  absl::flat_hash_map<int64_t, ElapsedEvent<Details>> high_frequency_events;
  absl::flat_hash_map<Key, ElapsedEvent<Details>>
      high_frequency_descriptor_events;
};

// A new queue with the histogram configuration and nothing else: the queue
// factory of the primary queue, of every account queue and of every queue
// an export swaps in.
template <typename Details>
std::unique_ptr<MetricsQueue<Details>> CreatePrimaryMetricsQueue() {
  auto queue = std::make_unique<MetricsQueue<Details>>();
  queue->histogram_configs = HistogramConfiguration();
  return queue;
}

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_METRICS_QUEUE_H_
