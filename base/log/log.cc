#include "base/log/log.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/log/line_rules.h"

namespace klog {
namespace {

struct SinkRegistry {
  absl::Mutex mutex;
  std::vector<LogSink*> sinks ABSL_GUARDED_BY(mutex);
};

SinkRegistry& Sinks() {
  static auto* registry = new SinkRegistry;
  return *registry;
}

std::atomic<int> stderr_threshold{static_cast<int>(absl::LogSeverity::kInfo)};

struct VLogConfig {
  absl::Mutex mutex;
  int global_level ABSL_GUARDED_BY(mutex) = 0;
  std::vector<std::pair<std::string, int>> patterns ABSL_GUARDED_BY(mutex);
};

VLogConfig& VConfig() {
  static auto* config = new VLogConfig;
  return *config;
}

// The secrets every line is checked against: each value some HeldSecret
// holds, once however many hold it, and the retired ones, in the order they
// retired after the live ones.
struct SecretRegistry {
  absl::Mutex mutex;
  std::vector<internal::Secret> secrets ABSL_GUARDED_BY(mutex);
  // For each of `secrets`, how many holders hold it; 0 once retired.
  std::vector<int> holders ABSL_GUARDED_BY(mutex);
};

SecretRegistry& Secrets() {
  static auto* registry = new SecretRegistry;
  return *registry;
}

struct SiteBoundState {
  absl::Mutex mutex;
  internal::SiteBound bound ABSL_GUARDED_BY(mutex);
};

SiteBoundState& Bound() {
  static auto* state = new SiteBoundState;
  return *state;
}

// Tests that run paced kinds on simulated clocks lift the bound.
std::atomic<int> site_bound_lifts{0};

// True while this thread logs the counts of held-back lines, which pass the
// bound they report on.
thread_local bool reporting_held_back = false;

// True while this thread hands an entry to sinks.
thread_local bool in_sink_dispatch = false;

// Bumped by every configuration change so that cached site levels refresh.
std::atomic<int64_t> vlog_generation{0};

std::string_view ModuleOf(std::string_view file) {
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  size_t dot = file.find('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return file;
}

int LevelForFile(std::string_view file) {
  std::string module(ModuleOf(file));
  VLogConfig& config = VConfig();
  absl::MutexLock lock(&config.mutex);
  for (const auto& [pattern, level] : config.patterns) {
    if (fnmatch(pattern.c_str(), module.c_str(), 0) == 0) return level;
  }
  return config.global_level;
}

char SeverityLetter(absl::LogSeverity severity) {
  switch (severity) {
    case absl::LogSeverity::kInfo:
      return 'I';
    case absl::LogSeverity::kWarning:
      return 'W';
    case absl::LogSeverity::kError:
      return 'E';
    case absl::LogSeverity::kFatal:
      return 'F';
  }
  return 'U';
}

}  // namespace

std::string LogEntry::FormatLine() const {
  std::string_view base = file;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  return absl::StrFormat(
      "%c%s %s:%d] %s", SeverityLetter(severity),
      absl::FormatTime("%m%d %H:%M:%E6S", time, absl::LocalTimeZone()), base,
      line, text);
}

void AddLogSink(LogSink* sink) {
  SinkRegistry& registry = Sinks();
  absl::MutexLock lock(&registry.mutex);
  registry.sinks.push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  SinkRegistry& registry = Sinks();
  absl::MutexLock lock(&registry.mutex);
  auto& sinks = registry.sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

namespace internal {

void HoldSecret(std::string_view secret) {
  if (secret.size() < kMinSecretBytes) return;
  SecretRegistry& registry = Secrets();
  absl::MutexLock lock(&registry.mutex);
  auto& secrets = registry.secrets;
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    if (secrets[i].value == secret) {
      ++registry.holders[i];
      return;
    }
  }
  secrets.emplace_back(std::string(secret));
  registry.holders.push_back(1);
}

void ReleaseSecret(std::string_view secret) {
  if (secret.size() < kMinSecretBytes) return;
  SecretRegistry& registry = Secrets();
  absl::MutexLock lock(&registry.mutex);
  auto& secrets = registry.secrets;
  auto& holders = registry.holders;
  std::size_t i = 0;
  while (i < secrets.size() && secrets[i].value != secret) ++i;
  if (i == secrets.size() || holders[i] == 0 || --holders[i] > 0) return;
  // The newest retired goes last, so the oldest is the first retired one.
  std::rotate(secrets.begin() + i, secrets.begin() + i + 1, secrets.end());
  std::rotate(holders.begin() + i, holders.begin() + i + 1, holders.end());
  const auto retired = std::count(holders.begin(), holders.end(), 0);
  if (static_cast<std::size_t>(retired) > kMaxRetiredSecrets) {
    const auto oldest = std::find(holders.begin(), holders.end(), 0);
    secrets.erase(secrets.begin() + (oldest - holders.begin()));
    holders.erase(oldest);
  }
}

std::size_t SecretsLookedFor() {
  SecretRegistry& registry = Secrets();
  absl::MutexLock lock(&registry.mutex);
  return registry.secrets.size();
}

void LiftSiteBoundForTesting() { site_bound_lifts.fetch_add(1); }
void RestoreSiteBoundForTesting() { site_bound_lifts.fetch_sub(1); }

}  // namespace internal

namespace {

void LogHeldBackLinesAtExit() { LogHeldBackLines(); }

}  // namespace

void LogHeldBackLines() {
  std::vector<internal::SiteBound::Held> held;
  {
    SiteBoundState& state = Bound();
    absl::MutexLock lock(&state.mutex);
    held = state.bound.TakeHeldBack();
  }
  for (const internal::SiteBound::Held& site : held) {
    reporting_held_back = true;
    LogMessage(__FILE__, __LINE__, absl::LogSeverity::kWarning)
            .AtLocation(site.file, site.line)
        << site.count << " lines from here held back";
    reporting_held_back = false;
  }
}

void SetStderrThreshold(absl::LogSeverity severity) {
  stderr_threshold.store(static_cast<int>(severity));
}

int SetVLogLevel(std::string_view module_pattern, int level) {
  VLogConfig& config = VConfig();
  absl::MutexLock lock(&config.mutex);
  int previous = config.global_level;
  bool found = false;
  for (auto& [pattern, pattern_level] : config.patterns) {
    if (pattern == module_pattern) {
      previous = pattern_level;
      pattern_level = level;
      found = true;
    }
  }
  if (!found) config.patterns.emplace_back(std::string(module_pattern), level);
  vlog_generation.fetch_add(1);
  return previous;
}

int SetGlobalVLogLevel(int level) {
  VLogConfig& config = VConfig();
  absl::MutexLock lock(&config.mutex);
  int previous = config.global_level;
  config.global_level = level;
  vlog_generation.fetch_add(1);
  return previous;
}

bool VLogSite::IsEnabled(int level) {
  auto generation =
      static_cast<uint32_t>(vlog_generation.load(std::memory_order_acquire));
  uint64_t cached = cached_.load(std::memory_order_relaxed);
  if (static_cast<uint32_t>(cached >> 32) != generation) {
    // The level is read after the generation, so it is at least that new;
    // a pair stored by a slower thread only causes another refresh.
    cached =
        uint64_t{generation} << 32 | static_cast<uint32_t>(LevelForFile(file_));
    cached_.store(cached, std::memory_order_relaxed);
  }
  return level <= static_cast<int32_t>(static_cast<uint32_t>(cached));
}

LogMessage::LogMessage(const char* file, int line, absl::LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() { Flush(); }

LogMessage& LogMessage::AtLocation(std::string_view file, int line) {
  file_.assign(file.data(), file.size());
  line_ = line;
  return *this;
}

LogMessage& LogMessage::WithVerbosity(int verbosity) {
  verbosity_ = verbosity;
  return *this;
}

LogMessage& LogMessage::ToSinkAlso(LogSink* sink) {
  extra_sink_ = sink;
  only_extra_sink_ = false;
  return *this;
}

LogMessage& LogMessage::ToSinkOnly(LogSink* sink) {
  extra_sink_ = sink;
  only_extra_sink_ = true;
  return *this;
}

void LogMessage::Flush() {
  if (flushed_) return;
  flushed_ = true;
  const bool fatal = severity_ == absl::LogSeverity::kFatal;
  std::int64_t held_back = 0;
  if (!reporting_held_back && !fatal &&
      site_bound_lifts.load(std::memory_order_relaxed) == 0) {
    SiteBoundState& state = Bound();
    absl::MutexLock lock(&state.mutex);
    const internal::SiteBound::Verdict verdict =
        state.bound.Pass(file_, line_, std::chrono::steady_clock::now());
    if (!verdict.write) {
      // A count still held when the process ends is written then, to
      // standard error and every sink still registered.
      static const bool reports_at_exit =
          std::atexit(LogHeldBackLinesAtExit) == 0;
      (void)reports_at_exit;
      return;
    }
    held_back = verdict.held_back;
  }
  std::string text;
  {
    SecretRegistry& registry = Secrets();
    absl::ReaderMutexLock lock(&registry.mutex);
    text = internal::SafeLineText(stream_.str(), registry.secrets);
  }
  if (held_back > 0) {
    absl::StrAppend(&text, " (", held_back, " lines from here held back)");
  }
  const std::string file = internal::SafeLineText(file_, {});
  LogEntry entry{severity_, file, line_, verbosity_, absl::Now(), text};
  // An entry logged by a sink while it handles another goes to stderr
  // alone: handing it to the sinks again would take the registry lock this
  // thread already holds, or recurse without end.
  bool nested = in_sink_dispatch;
  if (!nested) {
    in_sink_dispatch = true;
    if (extra_sink_ != nullptr) extra_sink_->Send(entry);
  }
  if (!only_extra_sink_ || nested) {
    if (static_cast<int>(severity_) >= stderr_threshold.load() ||
        severity_ == absl::LogSeverity::kFatal) {
      std::string line = entry.FormatLine();
      line.push_back('\n');
      // One write per entry keeps lines of concurrent threads whole.
      (void)!write(STDERR_FILENO, line.data(), line.size());
    }
  }
  if (!only_extra_sink_ && !nested) {
    SinkRegistry& registry = Sinks();
    absl::MutexLock lock(&registry.mutex);
    for (LogSink* sink : registry.sinks) sink->Send(entry);
  }
  if (!nested) in_sink_dispatch = false;
  if (fatal) {
    // abort() runs no exit handler: the counts still held are written now,
    // or lost with the process.
    LogHeldBackLines();
    std::abort();
  }
}

LogMessageFatal::~LogMessageFatal() {
  Flush();
  std::abort();  // Reached only if Flush returned for a non-fatal severity.
}

bool LogRateLimiter::EveryN(int n) {
  uint32_t count = count_.fetch_add(1, std::memory_order_relaxed);
  uint32_t period = n < 1 ? 1u : static_cast<uint32_t>(n);
  return count % period == 0;
}

bool LogRateLimiter::FirstN(int n) {
  if (n <= 0) return false;
  uint32_t count = count_.load(std::memory_order_relaxed);
  while (count < static_cast<uint32_t>(n)) {
    if (count_.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

bool LogRateLimiter::EveryPeriod(double seconds) {
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  // The monotonic clock: a wall clock set back would silence the site for as
  // long, one set forward would let it log early. Its readings count from
  // boot, so they are past the initial 0 and the first call passes.
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  int64_t next = next_nanos_.load(std::memory_order_relaxed);
  if (now < next) return false;
  // Periods too long for 64-bit nanoseconds, and deadlines past the end of
  // the clock, mean "not again"; NaN and negative periods mean "always".
  double nanos = std::max(0.0, seconds) * 1e9;
  int64_t period = nanos >= 0x1p63 ? kNever : static_cast<int64_t>(nanos);
  int64_t deadline;
  if (__builtin_add_overflow(now, period, &deadline)) deadline = kNever;
  return next_nanos_.compare_exchange_strong(next, deadline);
}

namespace internal {

std::string StatusCheckText(const absl::Status& status, const char* text) {
  return absl::StrCat("Check failed: ", text, " is OK (", status.ToString(),
                      ") ");
}

}  // namespace internal
}  // namespace klog
