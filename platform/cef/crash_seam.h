// The seam between the crash keys and their test hook
// (platform/cef/testing/crash_keys_hook.h). Only the hook library defines
// TestCrashKeysFile; the crash keys refer to it weakly, so in a program
// that does not link the hook (the shipped client) it is null and only the
// environment setting counts.
#ifndef PLATFORM_CEF_CRASH_SEAM_H_
#define PLATFORM_CEF_CRASH_SEAM_H_

#include <string>

namespace platform_cef::crash_seam {

// True when a test has chosen the crash-keys file, which it stores in
// *file (empty: reporting off).
bool TestCrashKeysFile(std::string* file) __attribute__((weak));

}  // namespace platform_cef::crash_seam

#endif  // PLATFORM_CEF_CRASH_SEAM_H_
