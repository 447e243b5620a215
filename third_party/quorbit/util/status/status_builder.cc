/*
 * Implements StatusBuilder. A builder made from an error status owns a heap Rep holding that
 * status, the logging settings, the streamed text and the join style; a builder made from OK owns
 * nothing, so every setter and write is dropped. The setters only fill Rep fields, and stream()
 * creates, on first use, a stream that writes into Rep::message. Conversion joins the text onto
 * the status, decides whether to log from the mode, using process-wide per-file verbosity sites or
 * per-call-site limiters, writes at most one klog entry, and adds the builder's location last.
 * Converting an lvalue works on a copy of Rep, so the builder can convert again; converting an
 * rvalue consumes the Rep.
 */
#include "third_party/quorbit/util/status/status_builder.h"

#include <cstdint>
#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "third_party/quorbit/base/examine_stack.h"
#include "third_party/quorbit/util/status/ostringstream.h"
#include "third_party/quorbit/util/status/status.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace util {
namespace {

// kNone is the default, and each Log* setter or NoLogging overwrites the mode, so the last one
// called decides.
enum class LoggingMode { kNone, kAlways, kVerbose, kEveryN, kEveryPeriod };
enum class JoinStyle { kAnnotate, kAppend, kPrepend };

using CallSite = std::pair<const char*, uint32_t>;

// Per-call-site state, created on first use and kept for the process.
struct VerboseSites {
  absl::Mutex mutex;
  // klog::VLogSite holds atomics and cannot move, hence the pointers.
  absl::flat_hash_map<const char*, klog::VLogSite*> sites
      ABSL_GUARDED_BY(mutex);
};

// One limiter per place that builds statuses, shared by the every-nth and
// every-period forms as the logging macros share theirs per call site.
struct CallSiteLimiters {
  absl::Mutex mutex;
  // klog::LogRateLimiter holds atomics and cannot move, hence the pointers.
  absl::flat_hash_map<CallSite, klog::LogRateLimiter*> limiters
      ABSL_GUARDED_BY(mutex);
};

// Keyed by the address of the file-name string, not its text. The state is allocated once and
// never freed, so the returned site stays valid for the process, even during static destruction.
klog::VLogSite* VerboseSiteFor(const char* file) {
  static auto* state = new VerboseSites;
  absl::MutexLock lock(&state->mutex);
  // operator[] inserts a null entry on first lookup, which the next line replaces with a new site.
  klog::VLogSite*& site = state->sites[file];
  if (site == nullptr) site = new klog::VLogSite(file);
  return site;
}

// Keyed by the pair (file-name address, line). Two files whose names have the same text but
// different addresses get separate limiters.
klog::LogRateLimiter& LimiterFor(SourceLocation location) {
  static auto* state = new CallSiteLimiters;
  absl::MutexLock lock(&state->mutex);
  // The mutex guards only the map. The returned limiter is used after the lock is released, which
  // holds because limiters are never removed or moved once created.
  klog::LogRateLimiter*& limiter =
      state->limiters[{location.file_name(), location.line()}];
  if (limiter == nullptr) limiter = new klog::LogRateLimiter;
  return *limiter;
}

// Clamps severities outside INFO..FATAL. For example, -1 becomes INFO, 7 becomes ERROR, and
// WARNING or FATAL pass through unchanged.
absl::LogSeverity NormalizeSeverity(absl::LogSeverity severity) {
  int value = static_cast<int>(severity);
  if (value < static_cast<int>(absl::LogSeverity::kInfo)) {
    return absl::LogSeverity::kInfo;
  }
  if (value > static_cast<int>(absl::LogSeverity::kFatal)) {
    return absl::LogSeverity::kError;
  }
  return severity;
}

// A stream for builders made from OK. Writing to a stream without a buffer
// only sets its error state, which is why each thread has its own.
std::ostream& DiscardingStream() {
  // A null buffer discards all writes. clear() resets the error bits left by earlier writes, so
  // each caller starts with a clean stream state.
  thread_local std::ostream stream(nullptr);
  stream.clear();
  return stream;
}

}  // namespace

struct StatusBuilder::Rep {
  explicit Rep(absl::Status s) : status(std::move(s)) {}
  // A copy writes to its own message.
  Rep(const Rep& other)
      : status(other.status),
        mode(other.mode),
        severity(other.severity),
        verbose_level(other.verbose_level),
        n(other.n),
        period(other.period),
        message(other.message),
        sink(other.sink),
        join_style(other.join_style),
        log_stack_trace(other.log_stack_trace),
        log_to_default_sinks(other.log_to_default_sinks) {
    // The new stream is bound to this Rep's own message, so later writes through either builder
    // extend only that builder's text.
    if (other.stream != nullptr) {
      stream = std::make_unique<strings::OStringStream>(&message);
    }
  }
  // StatusBuilder's copy assignment builds a fresh Rep instead of assigning into an existing one.
  Rep& operator=(const Rep&) = delete;

  // Holds because the constructors create a Rep only for a non-OK status.
  absl::Status status;  // Never OK.
  LoggingMode mode = LoggingMode::kNone;
  // Read only by the modes that set them.
  absl::LogSeverity severity = absl::LogSeverity::kInfo;
  int verbose_level = 0;
  int n = 1;
  absl::Duration period = absl::ZeroDuration();
  std::string message;
  std::unique_ptr<strings::OStringStream> stream;  // Writes into `message`.
  klog::LogSink* sink = nullptr;
  JoinStyle join_style = JoinStyle::kAnnotate;
  bool log_stack_trace = false;
  // OnlyToSink clears this. A later AlsoToSink sets it again, so the last sink setter wins.
  bool log_to_default_sinks = true;
};

namespace {

// An empty message returns the status unchanged. Annotation delegates to AnnotateStatus. Append
// and prepend concatenate with no separator: for "a" and "b" they give "ab" and "ba".
absl::Status JoinMessageToStatus(absl::Status status, absl::string_view message,
                                 JoinStyle style) {
  if (message.empty()) return status;
  if (style == JoinStyle::kAnnotate) return AnnotateStatus(status, message);
  // A moved-from status reads "Status accessed after move.".
  std::string joined = style == JoinStyle::kAppend
                           ? absl::StrCat(status.message(), message)
                           : absl::StrCat(message, status.message());
  absl::Status result = WithMessage(status, joined);
  // Reapplies the input's canonical code to the result; statuses of the generic space are left as
  // they are.
  SetCanonicalCode(static_cast<int>(status.code()), &result);
  return result;
}

}  // namespace

// An OK status leaves rep_ null, so the builder neither allocates nor logs.
StatusBuilder::StatusBuilder(const absl::Status& status,
                             SourceLocation location)
    : location_(location),
      rep_(status.ok() ? nullptr : std::make_unique<Rep>(status)) {}

StatusBuilder::StatusBuilder(absl::Status&& status, SourceLocation location)
    : location_(location),
      rep_(status.ok() ? nullptr : std::make_unique<Rep>(std::move(status))) {}

// Deep-copies the Rep, so the two builders share no message or stream.
StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : location_(other.location_),
      rep_(other.rep_ == nullptr ? nullptr
                                 : std::make_unique<Rep>(*other.rep_)) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this == &other) return *this;
  location_ = other.location_;
  rep_ = other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_);
  return *this;
}

StatusBuilder::StatusBuilder(StatusBuilder&&) noexcept = default;
StatusBuilder& StatusBuilder::operator=(StatusBuilder&&) noexcept = default;
StatusBuilder::~StatusBuilder() = default;

// Every setter returns early on a null rep_, which is how settings on a builder made from OK are
// dropped.
StatusBuilder& StatusBuilder::LogAt(absl::LogSeverity severity) & {
  if (rep_ == nullptr) return *this;
  rep_->mode = LoggingMode::kAlways;
  rep_->severity = severity;
  return *this;
}

StatusBuilder& StatusBuilder::LogVerbose(int level) & {
  if (rep_ == nullptr) return *this;
  rep_->mode = LoggingMode::kVerbose;
  rep_->verbose_level = level;
  return *this;
}

StatusBuilder& StatusBuilder::LogEveryNth(absl::LogSeverity severity, int n) & {
  if (rep_ == nullptr) return *this;
  rep_->mode = LoggingMode::kEveryN;
  rep_->severity = severity;
  rep_->n = n;
  return *this;
}

StatusBuilder& StatusBuilder::LogAtMostEvery(absl::LogSeverity severity,
                                             absl::Duration period) & {
  if (rep_ == nullptr) return *this;
  rep_->mode = LoggingMode::kEveryPeriod;
  rep_->severity = severity;
  rep_->period = period;
  return *this;
}

StatusBuilder& StatusBuilder::NoLogging() & {
  if (rep_ != nullptr) rep_->mode = LoggingMode::kNone;
  return *this;
}

StatusBuilder& StatusBuilder::WithStackTrace() & {
  if (rep_ != nullptr) rep_->log_stack_trace = true;
  return *this;
}

StatusBuilder& StatusBuilder::AlsoToSink(klog::LogSink* sink) & {
  if (rep_ == nullptr) return *this;
  rep_->sink = sink;
  rep_->log_to_default_sinks = true;
  return *this;
}

StatusBuilder& StatusBuilder::OnlyToSink(klog::LogSink* sink) & {
  if (rep_ == nullptr) return *this;
  rep_->sink = sink;
  rep_->log_to_default_sinks = false;
  return *this;
}

StatusBuilder& StatusBuilder::JoinAppend() & {
  if (rep_ != nullptr) rep_->join_style = JoinStyle::kAppend;
  return *this;
}

StatusBuilder& StatusBuilder::JoinPrepend() & {
  if (rep_ != nullptr) rep_->join_style = JoinStyle::kPrepend;
  return *this;
}

// The stream is created on first use, so a builder never written to holds no stream, and a Rep
// copied from it creates none.
std::ostream& StatusBuilder::stream() {
  if (rep_ == nullptr) return DiscardingStream();
  if (rep_->stream == nullptr) {
    rep_->stream = std::make_unique<strings::OStringStream>(&rep_->message);
  }
  return *rep_->stream;
}

StatusBuilder::operator absl::Status() const& {
  if (rep_ == nullptr) return absl::OkStatus();
  // CreateStatusAndConditionallyLog moves the status out of the Rep it is given, so it runs on a
  // copy to keep this builder usable for another conversion.
  Rep copy(*rep_);
  return CreateStatusAndConditionallyLog(copy, location_);
}

StatusBuilder::operator absl::Status() && {
  if (rep_ == nullptr) return absl::OkStatus();
  // After this move rep_ is null, so the consumed builder reports ok() and converts to OK.
  std::unique_ptr<Rep> rep = std::move(rep_);
  return CreateStatusAndConditionallyLog(*rep, location_);
}

absl::Status StatusBuilder::CreateStatusAndConditionallyLog(
    Rep& rep, SourceLocation location) {
  absl::Status result =
      JoinMessageToStatus(std::move(rep.status), rep.message, rep.join_style);

  // Starts true so that kAlways logs without further checks.
  bool log = true;
  absl::LogSeverity severity = rep.severity;
  int verbosity = klog::LogEntry::kNoVerbosity;
  switch (rep.mode) {
    case LoggingMode::kNone:
      log = false;
      break;
    case LoggingMode::kVerbose:
      // Enabled per file. The entry goes out at INFO carrying the requested verbosity, regardless
      // of any severity set earlier.
      log = VerboseSiteFor(location.file_name())->IsEnabled(rep.verbose_level);
      severity = absl::LogSeverity::kInfo;
      verbosity = rep.verbose_level;
      break;
    case LoggingMode::kEveryN:
      log = LimiterFor(location).EveryN(rep.n);
      break;
    case LoggingMode::kEveryPeriod:
      log = LimiterFor(location).EveryPeriod(absl::ToDoubleSeconds(rep.period));
      break;
    case LoggingMode::kAlways:
      break;
  }
  // Writes nothing when logging was not chosen or there is no destination, for example
  // OnlyToSink(nullptr).
  if (log && (rep.sink != nullptr || rep.log_to_default_sinks)) {
    klog::LogMessage entry(location.file_name(),
                           static_cast<int>(location.line()),
                           NormalizeSeverity(severity));
    entry.WithVerbosity(verbosity);
    if (rep.sink != nullptr) {
      if (rep.log_to_default_sinks) {
        entry.ToSinkAlso(rep.sink);
      } else {
        entry.ToSinkOnly(rep.sink);
      }
    }
    // The entry shows the joined status; the builder's location is added only after this.
    entry << StatusToString(result);
    if (rep.log_stack_trace) entry << "\n" << base::CurrentStackTrace();
  }

  // Appended to the locations the status already had, so the builder's location comes last.
  AddSourceLocation(&result, location);
  return result;
}

}  // namespace util
