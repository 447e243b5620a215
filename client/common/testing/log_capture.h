// Keeps every log line written while it exists, for tests that check what
// the client logs (and what it never logs). While it exists no call site's
// bound (base/log/line_rules.h) holds lines back: the client's own pacing
// is tested on simulated clocks, many intervals of which pass in a moment
// of the real one. Thread-safe.
#ifndef CLIENT_COMMON_TESTING_LOG_CAPTURE_H_
#define CLIENT_COMMON_TESTING_LOG_CAPTURE_H_

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log.h"

namespace kestrune::desktop::testing {

class LogCapture : public klog::LogSink {
 public:
  struct Line {
    absl::LogSeverity severity;
    std::string file;
    std::string text;
  };

  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Send(const klog::LogEntry& entry) override;

  std::vector<Line> Lines() const;
  // The texts only, in order.
  std::vector<std::string> Texts() const;
  // The texts that start with `prefix`, in order.
  std::vector<std::string> TextsStartingWith(absl::string_view prefix) const;
  bool Contains(absl::string_view text) const;
  // True when some line has `text` at `severity`.
  bool Has(absl::LogSeverity severity, absl::string_view text) const;
  // True when any line contains `needle` anywhere.
  bool AnyLineContains(absl::string_view needle) const;
  void Clear();

 private:
  mutable absl::Mutex mutex_;
  std::vector<Line> lines_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace kestrune::desktop::testing

#endif  // CLIENT_COMMON_TESTING_LOG_CAPTURE_H_
