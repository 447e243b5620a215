// Paces one kind of log line that outside input (a page, say) can cause at
// will, so that no page fills the disk through the log or slows the thread
// that logs.
//
// Lines are counted in intervals of 10 s of the steady clock; an interval
// opens at the first line after the last one ended. The first
// `lines_per_interval` lines of an interval are logged, the rest only
// counted. A logged line ends with `MoreSince(count)`: nothing when it
// stands for itself alone, else " (N more since the last report)", N
// counting the lines since the last logged one, its own included.
// `LogPending` logs what is counted and not yet reported, through the
// function given at construction, so that a count is not lost at the end.
//
// Not thread-safe: each pacer belongs to the thread its lines come from
// (the UI thread for the bridge's handlers), or to a lock.
#ifndef BASE_LOG_LOG_PACER_H_
#define BASE_LOG_LOG_PACER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "absl/base/log_severity.h"

namespace klog {

class LogPacer {
 public:
  // Logs the count of lines counted and never reported.
  using LogCount = std::function<void(std::int64_t count)>;

  static constexpr std::chrono::seconds kInterval{10};

  LogPacer(int lines_per_interval, LogCount log_pending);
  LogPacer(const LogPacer&) = delete;
  LogPacer& operator=(const LogPacer&) = delete;

  // Counts `lines` lines at `now`, for a report that stands for several.
  // Returns 0 when they are only counted; else the caller logs its line now,
  // and the result is how many lines that line stands for.
  std::int64_t Pass(std::chrono::steady_clock::time_point now,
                    std::int64_t lines = 1);
  // Logs the lines counted since the last line logged, if any; then none
  // are pending.
  void LogPending();

 private:
  const int lines_per_interval_;
  const LogCount log_pending_;
  std::int64_t pending_ = 0;
  int logged_in_interval_ = 0;
  std::chrono::steady_clock::time_point interval_end_ =
      std::chrono::steady_clock::time_point::min();
};

// " (N more since the last report)" for a line standing for N > 1 lines,
// else nothing.
std::string MoreSince(std::int64_t count);

// The count line of a kind whose lines have their own text, logged at
// `severity`: "<what>: N more since the last report". `what` outlives the
// pacer (a literal).
LogPacer::LogCount CountLine(absl::LogSeverity severity, const char* what);

}  // namespace klog

#endif  // BASE_LOG_LOG_PACER_H_
