/*
 * Collects each log entry the klog library sends it into a mutex-guarded list, and answers test
 * queries from that list. Construction lifts the per-site bound and then registers the sink;
 * destruction removes the sink and then restores the bound. Every query works on the copy that
 * Lines() returns, so the lock is held only while copying.
 */
#include "client/common/testing/log_capture.h"

#include "absl/strings/match.h"
#include "base/log/line_rules.h"

namespace kestrune::desktop::testing {

LogCapture::LogCapture() {
  // The bound is lifted before the sink is added and restored only after it is removed, so it
  // stays lifted for as long as this sink can receive lines.
  klog::internal::LiftSiteBoundForTesting();
  klog::AddLogSink(this);
}

LogCapture::~LogCapture() {
  klog::RemoveLogSink(this);
  klog::internal::RestoreSiteBoundForTesting();
}

// File and text are copied into owned strings, so a stored line does not depend on the entry after
// Send returns.
void LogCapture::Send(const klog::LogEntry& entry) {
  absl::MutexLock lock(&mutex_);
  lines_.push_back(
      {entry.severity, std::string(entry.file), std::string(entry.text)});
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
  absl::MutexLock lock(&mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const Line& line : Lines()) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> LogCapture::TextsStartingWith(
    absl::string_view prefix) const {
  std::vector<std::string> texts;
  for (const Line& line : Lines()) {
    if (absl::StartsWith(line.text, prefix)) texts.push_back(line.text);
  }
  return texts;
}

// Matches the whole text only; a line that merely contains `text` does not count here (see
// AnyLineContains).
bool LogCapture::Contains(absl::string_view text) const {
  for (const Line& line : Lines()) {
    if (line.text == text) return true;
  }
  return false;
}

bool LogCapture::Has(absl::LogSeverity severity, absl::string_view text) const {
  for (const Line& line : Lines()) {
    if (line.severity == severity && line.text == text) return true;
  }
  return false;
}

bool LogCapture::AnyLineContains(absl::string_view needle) const {
  for (const Line& line : Lines()) {
    if (absl::StrContains(line.text, needle)) return true;
  }
  return false;
}

// The sink stays registered, so lines logged after Clear are still kept.
void LogCapture::Clear() {
  absl::MutexLock lock(&mutex_);
  lines_.clear();
}

}  // namespace kestrune::desktop::testing
