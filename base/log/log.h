// A small logging library in the shape of abseil's logging, which Debian's
// abseil (20220623) does not ship. All library code logs through it.
//
//   LOG(INFO) << "text";                    // INFO, WARNING, ERROR, FATAL
//   LOG(LEVEL(severity)) << "text";          // severity known at run time
//   LOG(ERROR).AtLocation(file, line) << ...;
//   LOG_IF(WARNING, cond) << ...;
//   VLOG(2) << ...;                          // per-file verbosity
//   LOG_EVERY_N(INFO, 10), LOG_FIRST_N(INFO, 3), LOG_EVERY_N_SEC(INFO, 1.5)
//   CHECK(cond) << ...; CHECK_EQ(a, b); CHECK_OK(status); DCHECK...
//
// Entries go to standard error (at or above the stderr threshold) and to
// every registered LogSink. A FATAL entry is written, then the process aborts.
// Everything here is thread-safe.
#ifndef BASE_LOG_LOG_H_
#define BASE_LOG_LOG_H_

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/time/time.h"

namespace klog {

// One log entry as a sink receives it. The views are valid during Send only.
struct LogEntry {
  absl::LogSeverity severity;
  std::string_view file;  // Full path as the call site gave it.
  int line;
  int verbosity;  // The VLOG level, or kNoVerbosity.
  absl::Time time;
  std::string_view text;  // The message without prefix or newline.

  static constexpr int kNoVerbosity = -1;
  // "I1212 13:45:00.123456 file.cc:12] text" without a newline.
  std::string FormatLine() const;
};

// A destination for log entries. Implementations must be thread-safe. What
// a sink logs from inside Send goes to stderr only, never back to sinks.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Send(const LogEntry& entry) = 0;
};

// Registers or removes a sink for every entry. The sink is not owned.
void AddLogSink(LogSink* sink);
void RemoveLogSink(LogSink* sink);

// Entries below this severity are not written to stderr (default: INFO).
void SetStderrThreshold(absl::LogSeverity severity);

// Verbosity: VLOG(n) in a file logs when n <= the verbosity of that file's
// module (its base name without extension). SetVLogLevel sets the level of
// modules matching a glob pattern ("*" and "?"); other modules use the global
// level (default 0). Both return the previous value.
int SetVLogLevel(std::string_view module_pattern, int level);
int SetGlobalVLogLevel(int level);

// The cached verbosity of one source file, as VLOG keeps it per call site.
// Cheap to query; re-reads the configuration after it changes.
class VLogSite {
 public:
  explicit constexpr VLogSite(const char* file) : file_(file) {}
  bool IsEnabled(int level);
  const char* file() const { return file_; }

 private:
  const char* file_;
  // The file's level (low 32 bits) and the configuration generation it was
  // read at (high 32 bits), in one word so that no thread can pair a level
  // with a generation it was not read at. Starts matching no generation.
  std::atomic<uint64_t> cached_{~uint64_t{0}};
};

// Builds one entry through a stream and dispatches it when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  // Moves the entry to another source location.
  LogMessage& AtLocation(std::string_view file, int line);
  LogMessage& WithVerbosity(int verbosity);
  // Send to `sink` in addition to, or instead of, stderr and the global sinks.
  LogMessage& ToSinkAlso(LogSink* sink);
  LogMessage& ToSinkOnly(LogSink* sink);

  std::ostream& stream() { return stream_; }
  template <typename T>
  std::ostream& operator<<(const T& value) {
    return stream_ << value;
  }
  std::ostream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    return stream_ << manipulator;
  }

 protected:
  // Dispatches the entry once; FATAL entries abort afterwards.
  void Flush();

 private:
  std::string file_;
  int line_;
  absl::LogSeverity severity_;
  int verbosity_ = LogEntry::kNoVerbosity;
  LogSink* extra_sink_ = nullptr;
  bool only_extra_sink_ = false;
  bool flushed_ = false;
  std::ostringstream stream_;
};

// Like LogMessage, but never returns: used by CHECK so the compiler knows.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line)
      : LogMessage(file, line, absl::LogSeverity::kFatal) {}
  [[noreturn]] ~LogMessageFatal();
};

// Turns a stream expression into void so it fits the ternary in the macros.
struct Voidify {
  void operator&(std::ostream&) {}
};

// Decides whether one place that logs repeatedly logs this time. The
// LOG_EVERY_N, LOG_FIRST_N and LOG_EVERY_N_SEC macros keep one per call site;
// code that logs on behalf of its callers keeps one per caller's place. Each
// object serves one of the three forms. Thread-safe and lock-free; constant-
// initialized, so a static one is ready before any code runs.
class LogRateLimiter {
 public:
  constexpr LogRateLimiter() = default;
  LogRateLimiter(const LogRateLimiter&) = delete;
  LogRateLimiter& operator=(const LogRateLimiter&) = delete;

  // True on the first call and then on every nth; n below 1 means every call.
  bool EveryN(int n);
  // True on the first n calls.
  bool FirstN(int n);
  // True on the first call and then once the period since the last true has
  // passed. Negative or NaN periods mean every call; periods too long for the
  // clock mean never again.
  bool EveryPeriod(double seconds);

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<int64_t> next_nanos_{0};
};

namespace internal {

// The limiter of one call site of the rate-limited macros.
template <typename Site>
LogRateLimiter& SiteLimiter(Site) {
  static LogRateLimiter limiter;
  return limiter;
}

// Builds the "a == b (1 vs. 2)" text of a failed comparison check, or null.
template <typename A, typename B>
std::string* MakeCheckOpString(const A& a, const B& b, const char* text) {
  std::ostringstream s;
  s << text << " (" << a << " vs. " << b << ")";
  return new std::string(s.str());
}

#define KLOG_INTERNAL_DEFINE_CHECK_OP(name, op)                        \
  template <typename A, typename B>                                    \
  inline std::string* name(const A& a, const B& b, const char* text) { \
    if (a op b) return nullptr;                                        \
    return MakeCheckOpString(a, b, text);                              \
  }
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckEqImpl, ==)
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckNeImpl, !=)
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckLtImpl, <)
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckLeImpl, <=)
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckGtImpl, >)
KLOG_INTERNAL_DEFINE_CHECK_OP(CheckGeImpl, >=)
#undef KLOG_INTERNAL_DEFINE_CHECK_OP

// Owns the failure text of a comparison check while the fatal entry streams.
class CheckOpResult {
 public:
  explicit CheckOpResult(std::string* text) : text_(text) {}
  CheckOpResult(const CheckOpResult&) = delete;
  CheckOpResult& operator=(const CheckOpResult&) = delete;
  ~CheckOpResult() { delete text_; }
  explicit operator bool() const { return text_ != nullptr; }
  const std::string& text() const { return *text_; }

 private:
  std::string* text_;
};

// True when the status it holds is an error; used by CHECK_OK.
class StatusFailure {
 public:
  explicit StatusFailure(absl::Status status) : status_(std::move(status)) {}
  explicit operator bool() const { return !status_.ok(); }
  const absl::Status& status() const { return status_; }

 private:
  absl::Status status_;
};

std::string StatusCheckText(const absl::Status& status, const char* text);

}  // namespace internal
}  // namespace klog

#define KLOG_INTERNAL_SEVERITY_INFO ::absl::LogSeverity::kInfo
#define KLOG_INTERNAL_SEVERITY_WARNING ::absl::LogSeverity::kWarning
#define KLOG_INTERNAL_SEVERITY_ERROR ::absl::LogSeverity::kError
#define KLOG_INTERNAL_SEVERITY_FATAL ::absl::LogSeverity::kFatal
#define KLOG_INTERNAL_SEVERITY_LEVEL(severity) \
  static_cast<::absl::LogSeverity>(severity)

#define LOG(severity) \
  ::klog::LogMessage(__FILE__, __LINE__, KLOG_INTERNAL_SEVERITY_##severity)

#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::klog::Voidify() & LOG(severity).stream()

#define VLOG_IS_ON(level)                             \
  ([]() -> ::klog::VLogSite& {                        \
    static ::klog::VLogSite klog_vlog_site(__FILE__); \
    return klog_vlog_site;                            \
  }()                                                 \
               .IsEnabled(level))

#define VLOG(level)                                                            \
  !VLOG_IS_ON(level)                                                           \
      ? (void)0                                                                \
      : ::klog::Voidify() &                                                    \
            ::klog::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kInfo) \
                .WithVerbosity(level)                                          \
                .stream()

// Each expansion passes a lambda of its own type, so it gets its own limiter.
#define KLOG_INTERNAL_RATE_LIMITED(severity, call) \
  !::klog::internal::SiteLimiter([] {}).call       \
      ? (void)0                                    \
      : ::klog::Voidify() & LOG(severity).stream()

#define LOG_EVERY_N(severity, n) KLOG_INTERNAL_RATE_LIMITED(severity, EveryN(n))
#define LOG_FIRST_N(severity, n) KLOG_INTERNAL_RATE_LIMITED(severity, FirstN(n))
#define LOG_EVERY_N_SEC(severity, seconds) \
  KLOG_INTERNAL_RATE_LIMITED(severity, EveryPeriod(seconds))

#define CHECK(condition)                                                 \
  (condition) ? (void)0                                                  \
              : ::klog::Voidify() &                                      \
                    ::klog::LogMessageFatal(__FILE__, __LINE__).stream() \
                        << "Check failed: " #condition " "

// The loop body never returns, so the loop runs at most once; the form keeps
// the macro a single statement that is safe inside if/else.
#define KLOG_INTERNAL_CHECK_OP(impl, op, a, b)              \
  while (::klog::internal::CheckOpResult klog_check_result{ \
      ::klog::internal::impl((a), (b), #a " " #op " " #b)}) \
  ::klog::LogMessageFatal(__FILE__, __LINE__).stream()      \
      << "Check failed: " << klog_check_result.text() << " "

#define CHECK_EQ(a, b) KLOG_INTERNAL_CHECK_OP(CheckEqImpl, ==, a, b)
#define CHECK_NE(a, b) KLOG_INTERNAL_CHECK_OP(CheckNeImpl, !=, a, b)
#define CHECK_LT(a, b) KLOG_INTERNAL_CHECK_OP(CheckLtImpl, <, a, b)
#define CHECK_LE(a, b) KLOG_INTERNAL_CHECK_OP(CheckLeImpl, <=, a, b)
#define CHECK_GT(a, b) KLOG_INTERNAL_CHECK_OP(CheckGtImpl, >, a, b)
#define CHECK_GE(a, b) KLOG_INTERNAL_CHECK_OP(CheckGeImpl, >=, a, b)

#define CHECK_OK(expr)                                              \
  while (::klog::internal::StatusFailure klog_check_status{(expr)}) \
  ::klog::LogMessageFatal(__FILE__, __LINE__).stream()              \
      << ::klog::internal::StatusCheckText(klog_check_status.status(), #expr)

#ifdef NDEBUG
#define KLOG_INTERNAL_DCHECK_DISABLED true
#else
#define KLOG_INTERNAL_DCHECK_DISABLED false
#endif
// In release builds the condition is type-checked but never evaluated.
#define DCHECK(condition) CHECK(KLOG_INTERNAL_DCHECK_DISABLED || (condition))
#define DCHECK_EQ(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_EQ(a, b)
#define DCHECK_NE(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_NE(a, b)
#define DCHECK_LT(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_LT(a, b)
#define DCHECK_LE(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_LE(a, b)
#define DCHECK_GT(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_GT(a, b)
#define DCHECK_GE(a, b)              \
  if (KLOG_INTERNAL_DCHECK_DISABLED) \
    ;                                \
  else                               \
    CHECK_GE(a, b)

#endif  // BASE_LOG_LOG_H_
