/*
 * Turns ascending boundary lists into fixed buckets, generates exponentially spaced boundaries,
 * and counts each value by binary search over the boundaries. A process-wide map from event code
 * to histogram template is built once, and every new queue copies it.
 */
#include "metricsrecorder/metrics_queue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "logging/event_codes.pb.h"

namespace orrendel::metricsrecorder {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Frame times: fine steps where frames usually land, coarse ones beyond.
// Nothing above 2000: longer frames count in the last bucket, which is the
// layout the backend reads.
std::vector<int64_t> FrameTimeBoundaries() {
  std::vector<int64_t> boundaries;
  // 35 + 8 + 25 + 17 + 1 = 86 boundaries, so frame time gets 85 buckets.
  for (int64_t b = 0; b <= 34; b += 1) boundaries.push_back(b);
  for (int64_t b = 36; b <= 50; b += 2) boundaries.push_back(b);
  for (int64_t b = 54; b <= 150; b += 4) boundaries.push_back(b);
  for (int64_t b = 200; b <= 1000; b += 50) boundaries.push_back(b);
  boundaries.push_back(2000);
  return boundaries;
}

}  // namespace

Histogram::Histogram(std::vector<int64_t> boundaries)
    : boundaries_(std::move(boundaries)) {
  for (size_t i = 0; i + 1 < boundaries_.size(); ++i) {
    buckets_.push_back({boundaries_[i], boundaries_[i + 1], 0});
  }
}

Histogram Histogram::Exponential(int num_buckets, int min_step, int64_t first,
                                 int64_t max) {
  std::vector<int64_t> boundaries = {0};
  int64_t last;
  if (first > 0) {
    boundaries.push_back(first);
    last = first;
  } else {
    boundaries.push_back(min_step);
    last = min_step;
    --num_buckets;
  }
  const double log_max = std::log(static_cast<double>(max));
  // Each round spreads the remaining log distance to max evenly over the rounds left, then grows
  // by at least min_step. For Exponential(3, 10, 0, 1000), one round is left after 10: exp(ln 10 +
  // (ln 1000 - ln 10) / 2) = 100.
  for (; num_buckets >= 2; --num_buckets) {
    const double log_last = std::log(static_cast<double>(last));
    const int64_t grown =
        std::llround(std::exp(log_last + (log_max - log_last) / num_buckets));
    last = std::max(last + min_step, grown);
    boundaries.push_back(last);
  }
  boundaries.push_back(max);
  boundaries.push_back(kInt64Max);
  return Histogram(std::move(boundaries));
}

bool Histogram::Add(int64_t value) {
  if (buckets_.empty() || value < 0) return false;
  empty_ = false;
  // Buckets are the spans between neighbouring boundaries, so the bucket of
  // a value is found among the boundaries.
  const auto above =
      std::upper_bound(boundaries_.begin(), boundaries_.end(), value);
  const size_t index = above - boundaries_.begin();
  // Index 0 means a value below the first boundary; index == size means a value at or above the
  // last, such as the int64 maximum or a frame time of 2000. Both count in the last bucket. A
  // frame time of 35 lands on 36 at index 35, so bucket 34, [34, 36), counts it.
  if (index == 0 || index >= boundaries_.size()) {
    ++buckets_.back().count;
  } else {
    ++buckets_[index - 1].count;
  }
  return true;
}

const absl::flat_hash_map<int64_t, Histogram>& HistogramConfiguration() {
  // Built once under the language's thread-safe static initialization; never freed, so the
  // reference stays valid until the process exits.
  static const auto* const configuration = [] {
    auto* map = new absl::flat_hash_map<int64_t, Histogram>();
    // One layout copied into both network codes, which still count separately.
    const Histogram network_rate =
        Histogram::Exponential(50, 1000, 1000, 150000);
    map->emplace(::kestrune::logging::EMULATOR_MAIN_PROCESS_CPU_USAGE,
                 Histogram::Exponential(49, 2, 2, 100));
    map->emplace(::kestrune::logging::EMULATOR_NETWORK_TX_RATE, network_rate);
    map->emplace(::kestrune::logging::EMULATOR_NETWORK_RX_RATE, network_rate);
    map->emplace(::kestrune::logging::EMULATOR_FRAME_TIME,
                 Histogram(FrameTimeBoundaries()));
    return map;
  }();
  return *configuration;
}

}  // namespace orrendel::metricsrecorder
