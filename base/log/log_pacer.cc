/*
 * Pass adds each batch to a pending count and, while the current interval has room, hands the
 * whole count to the caller to report; LogPending flushes what remains through the stored
 * callback.
 */
#include "base/log/log_pacer.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "base/log/log.h"

namespace klog {

LogPacer::LogPacer(int lines_per_interval, LogCount log_pending)
    : lines_per_interval_(lines_per_interval),
      log_pending_(std::move(log_pending)) {}

std::int64_t LogPacer::Pass(std::chrono::steady_clock::time_point now,
                            std::int64_t lines) {
  pending_ += lines;
  // interval_end_ starts at the clock's minimum, so the first call opens an interval.
  if (now >= interval_end_) {
    interval_end_ = now + kInterval;
    logged_in_interval_ = 0;
  }
  // With lines_per_interval 2, a third call in one interval returns 0 and its lines stay pending.
  if (logged_in_interval_ >= lines_per_interval_) return 0;
  ++logged_in_interval_;
  return std::exchange(pending_, 0);
}

void LogPacer::LogPending() {
  if (pending_ > 0) log_pending_(std::exchange(pending_, 0));
}

std::string MoreSince(std::int64_t count) {
  if (count <= 1) return "";
  return absl::StrCat(" (", count, " more since the last report)");
}

LogPacer::LogCount CountLine(absl::LogSeverity severity, const char* what) {
  return [severity, what](std::int64_t count) {
    LOG(LEVEL(severity)) << what << ": " << count
                         << " more since the last report";
  };
}

}  // namespace klog
