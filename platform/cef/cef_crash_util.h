// Crash reporting: named crash keys that a crash report would carry.
//
// Reporting is enabled while a crash-keys file is chosen: the environment
// setting KS_CRASH_KEYS_FILE names one (read on first use), and a test can
// choose one, or none, at a moment of its own (the hook in
// platform/cef/testing/crash_keys_hook.h overrides the environment). While
// enabled, every CefSetCrashKeyValue rewrites that file atomically (a
// temporary file renamed over it) as sorted "key=value" lines, so a reader
// sees the old set or the new one, never half; an empty value removes the
// key. While disabled, keys are dropped, and a change of file (disabling
// included) forgets the keys set before. Line breaks in a value become
// spaces, and a key that is empty or holds '=' or a line break is ignored,
// so each line stays one key. All calls are thread-safe.
#ifndef PLATFORM_CEF_CEF_CRASH_UTIL_H_
#define PLATFORM_CEF_CEF_CRASH_UTIL_H_

#include "platform/cef/cef_string.h"

bool CefCrashReportingEnabled();
void CefSetCrashKeyValue(const CefString& key, const CefString& value);

#endif  // PLATFORM_CEF_CEF_CRASH_UTIL_H_
