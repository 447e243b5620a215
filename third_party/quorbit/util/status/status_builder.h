// StatusBuilder turns a status into the status a function returns, adding on
// the way a message written through a stream, an optional log entry of the
// result, and the source location of the code that made the builder.
//
//   if (!ok) {
//     return util::StatusBuilder(absl::InvalidArgumentError("bad input"))
//                .LogAtError()
//            << "while reading " << path;
//   }
//
// The streamed text is joined to the status's message by annotation (the
// default: "old; new", or "new" alone when the old message is empty), by
// appending ("oldnew") or by prepending ("newold"); callers that prepend end
// their text in a separator of their own. The result keeps the status's
// code, error space, payloads and source locations and adds the builder's
// location.
//
// Logging, when asked for, writes the final status (StatusToString) once per
// conversion through klog, at the builder's file and line: always, by
// per-file verbosity, on every N-th conversion at the call site, or at most
// once per period at the call site. A call site is the address of its file
// name and its line. Severities below INFO log at INFO and above FATAL at
// ERROR; FATAL ends the process after the entry is written.
//
// A builder made from an OK status holds nothing: its settings and streamed
// text are ignored, and it converts to OK without logging or allocating.
// A builder that is destroyed unconverted does nothing.
//
// A builder belongs to one thread. The per-call-site logging state is
// process-wide and thread-safe.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_BUILDER_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_BUILDER_H_

#include <memory>
#include <ostream>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "third_party/quorbit/util/status/source_location.h"

namespace util {

class StatusBuilder {
 public:
  // `location` is the call site; it is added to the result and names the
  // log entry's file and line.
  explicit StatusBuilder(const absl::Status& status,
                         SourceLocation location = SourceLocation::current());
  explicit StatusBuilder(absl::Status&& status,
                         SourceLocation location = SourceLocation::current());

  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) noexcept;
  StatusBuilder& operator=(StatusBuilder&&) noexcept;
  ~StatusBuilder();

  // True when made from an OK status.
  bool ok() const { return rep_ == nullptr; }

  // Logging settings; the last mode set wins.
  StatusBuilder& LogAt(absl::LogSeverity severity) &;
  StatusBuilder&& LogAt(absl::LogSeverity severity) && {
    return std::move(LogAt(severity));
  }
  StatusBuilder& LogAtError() & { return LogAt(absl::LogSeverity::kError); }
  StatusBuilder&& LogAtError() && { return std::move(LogAtError()); }
  // Logs at INFO with verbosity `level` when VLOG(level) is on for the
  // builder's file.
  StatusBuilder& LogVerbose(int level) &;
  StatusBuilder&& LogVerbose(int level) && {
    return std::move(LogVerbose(level));
  }
  // Logs the 1st, (n+1)-th, (2n+1)-th ... conversion at this call site; n
  // below 1 counts as 1.
  StatusBuilder& LogEveryNth(absl::LogSeverity severity, int n) &;
  StatusBuilder&& LogEveryNth(absl::LogSeverity severity, int n) && {
    return std::move(LogEveryNth(severity, n));
  }
  // Logs the first conversion at this call site and then only once `period`
  // has passed since the last logged one.
  StatusBuilder& LogAtMostEvery(absl::LogSeverity severity,
                                absl::Duration period) &;
  StatusBuilder&& LogAtMostEvery(absl::LogSeverity severity,
                                 absl::Duration period) && {
    return std::move(LogAtMostEvery(severity, period));
  }
  StatusBuilder& NoLogging() &;
  StatusBuilder&& NoLogging() && { return std::move(NoLogging()); }

  // Adds "\n" and the current stack trace to the log entry.
  StatusBuilder& WithStackTrace() &;
  StatusBuilder&& WithStackTrace() && { return std::move(WithStackTrace()); }
  // Sends the log entry to `sink` as well as to klog's destinations, or to
  // `sink` only. The sink is not owned and must outlive the conversion.
  StatusBuilder& AlsoToSink(klog::LogSink* sink) &;
  StatusBuilder&& AlsoToSink(klog::LogSink* sink) && {
    return std::move(AlsoToSink(sink));
  }
  StatusBuilder& OnlyToSink(klog::LogSink* sink) &;
  StatusBuilder&& OnlyToSink(klog::LogSink* sink) && {
    return std::move(OnlyToSink(sink));
  }

  // Join styles for the streamed text (default: annotate).
  StatusBuilder& JoinAppend() &;
  StatusBuilder&& JoinAppend() && { return std::move(JoinAppend()); }
  StatusBuilder& JoinPrepend() &;
  StatusBuilder&& JoinPrepend() && { return std::move(JoinPrepend()); }

  // The stream the message is written through. On a builder made from OK it
  // is a stream that discards everything.
  std::ostream& stream();

  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (rep_ != nullptr) stream() << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // The final status; logs when a logging mode is set. Converting an
  // lvalue leaves the builder as it was, so it can convert (and log) again.
  operator absl::Status() const&;
  operator absl::Status() &&;

  template <typename T>
  operator absl::StatusOr<T>() const& {
    return absl::StatusOr<T>(static_cast<absl::Status>(*this));
  }
  template <typename T>
  operator absl::StatusOr<T>() && {
    return absl::StatusOr<T>(static_cast<absl::Status>(std::move(*this)));
  }

 private:
  struct Rep;

  static absl::Status CreateStatusAndConditionallyLog(Rep& rep,
                                                      SourceLocation location);

  SourceLocation location_;
  std::unique_ptr<Rep> rep_;  // Null for OK.
};

}  // namespace util

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_BUILDER_H_
