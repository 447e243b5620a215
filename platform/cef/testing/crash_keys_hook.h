// Test hook for the crash keys (platform/cef/cef_crash_util.h): turns crash
// reporting on or off at a moment the test chooses, overriding the
// environment setting from then on. Linked only into tests and test-only
// programs.
#ifndef PLATFORM_CEF_TESTING_CRASH_KEYS_HOOK_H_
#define PLATFORM_CEF_TESTING_CRASH_KEYS_HOOK_H_

#include <map>
#include <string>

namespace platform_cef {

// Reporting into `keys_file` from now on; an empty path turns it off.
void SetCrashReportingForTesting(const std::string& keys_file);

// The keys the chosen file holds now: empty when reporting is off or
// nothing was written yet. A line without '=' is skipped.
std::map<std::string, std::string> GetCrashKeysForTesting();

}  // namespace platform_cef

#endif  // PLATFORM_CEF_TESTING_CRASH_KEYS_HOOK_H_
