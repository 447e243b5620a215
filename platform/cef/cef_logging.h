// CEF's logging levels over the base/log macros the client logs with.
//
// The minimum severity decides what is written: verbose -1, info 0,
// warning 1, error 2, fatal 3 (4 or more writes only fatal entries, to
// standard error). Below 0, VLOG(n) is on for n up to -level, so verbose
// (-1) turns VLOG(1) on. The level comes from the environment setting
// KS_CEF_LOG_SEVERITY ("verbose", "info", "warning", "error", "fatal",
// "disable", or a number from -9 to 99; anything else means info; absent:
// info), read on first use, or from SetMinLogLevel (the engine applies its
// settings that way). Applying a level sets the base/log standard-error
// threshold and global verbosity to match; settling the default level from
// the environment leaves base/log as it was.
//
// The log file sink (the engine installs it for the `log_file` setting)
// appends one line per entry at or above the minimum severity:
//   [1212/134500.123456:WARNING:client/main.cc(42)] text
// naming the severity ("VERBOSE1" for VLOG(1)) and the repository-relative
// source file. All calls are thread-safe.
//
//   if (LOG_IS_ON(ERROR)) LOG(ERROR) << expensive();
#ifndef PLATFORM_CEF_CEF_LOGGING_H_
#define PLATFORM_CEF_CEF_LOGGING_H_

#include <string>

#include "absl/status/status.h"
#include "base/log/log.h"

namespace cef_logging {

inline constexpr int kSeverityVERBOSE = -1;
inline constexpr int kSeverityINFO = 0;
inline constexpr int kSeverityWARNING = 1;
inline constexpr int kSeverityERROR = 2;
inline constexpr int kSeverityFATAL = 3;
// What "disable" reads as.
inline constexpr int kSeverityDISABLE = 99;

int GetMinLogLevel();
void SetMinLogLevel(int level);

// Starts appending to `path` (Windows-form), replacing an earlier file.
// An error status when the file cannot be opened; logging then goes on
// without a file. The file stays until StopLogFile or the process's end:
// what a program logs after the engine's shutdown (its last counts among
// it) belongs in it too.
absl::Status StartLogFile(const std::string& path);
// Logs the counts of lines held back by their sites' bound, so they are in
// the file, then closes it.
void StopLogFile();

}  // namespace cef_logging

#define LOG_IS_ON(severity) \
  (::cef_logging::GetMinLogLevel() <= ::cef_logging::kSeverity##severity)

#endif  // PLATFORM_CEF_CEF_LOGGING_H_
