/*
 * Maps CEF's integer severities onto the base/log (klog) library. A process-wide minimum level is
 * settled lazily from KS_CEF_LOG_SEVERITY, or set by SetMinLogLevel, and each applied level is
 * pushed into klog's standard-error threshold and global VLOG level. An optional FileSink
 * registered with klog formats each entry that passes the minimum into one line and appends it to
 * a file. The level is read without a lock, but settling and changing it happen under level_mutex
 * so the klog settings and the stored value stay paired. The sink is swapped under its own mutex,
 * and an atexit hook closes it at process end.
 */
#include "platform/cef/cef_logging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "base/log/line_rules.h"
#include "platform/win32/text.h"

namespace cef_logging {
namespace {

// A sentinel outside the -9..99 range Clamp allows, so it can never be a real level and only means
// "not settled yet".
constexpr int kUnset = -100;
// The lowest accepted level: Apply turns it into global VLOG level 9, so VLOG(1) through VLOG(9)
// are on.
constexpr int kMostVerbose = -9;
// Settling and changing the level, with the base/log configuration that
// goes with it, happen under level_mutex; reading it needs no lock.
std::mutex level_mutex;
// Holds kUnset until GetMinLogLevel or SetMinLogLevel settles it.
std::atomic<int> min_level{kUnset};

// Views the same characters without copying, so the entry's file and text can go into StrCat.
absl::string_view ToAbsl(std::string_view text) {
  return absl::string_view(text.data(), text.size());
}

// Named values are matched first, then a whole base-10 number from -9 to 99. Anything else falls
// back to info: an empty string, trailing characters ("1x"), an out-of-range number ("100"), or an
// overflow that strtol reports through errno. For example, "-3" gives -3.
int LevelFromEnvironment() {
  const char* text = std::getenv("KS_CEF_LOG_SEVERITY");
  if (text == nullptr) return kSeverityINFO;
  const std::string_view value(text);
  if (value == "verbose") return kSeverityVERBOSE;
  if (value == "info") return kSeverityINFO;
  if (value == "warning") return kSeverityWARNING;
  if (value == "error") return kSeverityERROR;
  if (value == "fatal") return kSeverityFATAL;
  if (value == "disable") return kSeverityDISABLE;
  char* end = nullptr;
  // Cleared so that a stale errno is not mistaken for strtol's overflow report.
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  // end != text rejects input with no digits, and *end == '\0' rejects trailing characters.
  if (end != text && *end == '\0' && errno == 0 && number >= kMostVerbose &&
      number <= kSeverityDISABLE) {
    return static_cast<int>(number);
  }
  return kSeverityINFO;
}

// Keeps SetMinLogLevel's input in range: -20 becomes -9, and 500 becomes 99.
int Clamp(int level) {
  return std::clamp(level, kMostVerbose, kSeverityDISABLE);
}

// The stderr threshold is the level limited to info..fatal, so verbose and info both show info
// entries, and 99 shows only fatal ones. The global VLOG level is -level below zero: -1 gives 1,
// so VLOG(1) is on; 0 and above give 0.
void Apply(int level) {
  klog::SetStderrThreshold(static_cast<absl::LogSeverity>(
      std::clamp(level, kSeverityINFO, kSeverityFATAL)));
  klog::SetGlobalVLogLevel(level < 0 ? -level : 0);
}

// The CEF severity of an entry: VLOG(n) is -n.
int SeverityOf(const klog::LogEntry& entry) {
  // VLOG(2) becomes -2, which falls below a minimum of -1, so the sink drops it.
  if (entry.verbosity > 0) return -entry.verbosity;
  return static_cast<int>(entry.severity);
}

// Any severity other than info, warning or error is named FATAL.
std::string SeverityName(const klog::LogEntry& entry) {
  if (entry.verbosity > 0) return absl::StrCat("VERBOSE", entry.verbosity);
  switch (entry.severity) {
    case absl::LogSeverity::kInfo:
      return "INFO";
    case absl::LogSeverity::kWarning:
      return "WARNING";
    case absl::LogSeverity::kError:
      return "ERROR";
    default:
      return "FATAL";
  }
}

class FileSink : public klog::LogSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  ~FileSink() override { std::fclose(file_); }

  // Fatal entries are written whatever the minimum is, so "disable" (99) still records them. The
  // level is read on every entry, so SetMinLogLevel takes effect at once.
  void Send(const klog::LogEntry& entry) override {
    if (entry.severity != absl::LogSeverity::kFatal &&
        SeverityOf(entry) < GetMinLogLevel()) {
      return;
    }
    // The line is built before taking the lock, so only the write and the flush are serialized
    // between threads.
    const std::string line = absl::StrCat(
        "[",
        absl::FormatTime("%m%d/%H%M%E6S", entry.time, absl::LocalTimeZone()),
        ":", SeverityName(entry), ":", ToAbsl(entry.file), "(", entry.line,
        ")] ", ToAbsl(entry.text), "\n");
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushing after each line keeps the file current if the process ends abruptly.
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

std::mutex sink_mutex;
FileSink* sink = nullptr;  // Guarded by sink_mutex.

}  // namespace

// Double-checked: the acquire load is the lock-free fast path, and the recheck under the lock
// covers another thread settling the level in the meantime.
int GetMinLogLevel() {
  const int level = min_level.load(std::memory_order_acquire);
  if (level != kUnset) return level;
  std::lock_guard<std::mutex> lock(level_mutex);
  if (min_level.load(std::memory_order_relaxed) == kUnset) {
    const int from_environment = LevelFromEnvironment();
    // The default leaves base/log's own configuration alone.
    if (from_environment != kSeverityINFO) Apply(from_environment);
    // The release store pairs with the acquire load above, so a thread that sees the level also
    // sees the writes made before it.
    min_level.store(from_environment, std::memory_order_release);
  }
  return min_level.load(std::memory_order_relaxed);
}

// Apply and the store run under one lock, so two concurrent setters cannot leave klog and
// min_level disagreeing.
void SetMinLogLevel(int level) {
  level = Clamp(level);
  std::lock_guard<std::mutex> lock(level_mutex);
  Apply(level);
  min_level.store(level, std::memory_order_release);
}

namespace {

// The file takes every line until the process ends, the last counts of
// lines held back included.
void StopLogFileAtExit() { StopLogFile(); }

}  // namespace

absl::Status StartLogFile(const std::string& path) {
  const std::string native = platform_win32::ToNativePath(path);
  // "a" appends; "e" is the glibc flag for close-on-exec. If the open fails, the earlier sink
  // stays in place.
  std::FILE* file = std::fopen(native.c_str(), "ae");
  if (file == nullptr) {
    return absl::UnavailableError(absl::StrCat(
        "Could not open log file ", native, ": ", std::strerror(errno)));
  }
  GetMinLogLevel();  // Settles the level before the first entry.
  // The sink is built outside the lock. The old one is removed from klog before it is deleted.
  auto* new_sink = new FileSink(file);
  std::lock_guard<std::mutex> lock(sink_mutex);
  if (sink != nullptr) {
    klog::RemoveLogSink(sink);
    delete sink;
  }
  sink = new_sink;
  klog::AddLogSink(sink);
  // As a function-local static, the atexit hook is registered only once, on the first successful
  // start, however often files are replaced.
  static const bool stops_at_exit = std::atexit(StopLogFileAtExit) == 0;
  (void)stops_at_exit;
  return absl::OkStatus();
}

void StopLogFile() {
  std::lock_guard<std::mutex> lock(sink_mutex);
  if (sink == nullptr) return;
  // The held-back counts are logged while the sink is still registered, so they reach the file
  // before it closes.
  klog::LogHeldBackLines();
  klog::RemoveLogSink(sink);
  delete sink;
  sink = nullptr;
}

}  // namespace cef_logging
