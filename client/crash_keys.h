// Crash-reporting values: the crash keys set once reporting is on, and the
// switches copied onto every child process the browser process launches.
#ifndef CLIENT_CRASH_KEYS_H_
#define CLIENT_CRASH_KEYS_H_

#include "platform/cef/cef_command_line.h"

namespace kestrune::desktop {

inline constexpr char kKsvSessionSwitch[] = "faultbay_ksv_session";
inline constexpr char kChannelSwitch[] = "faultbay_channel";

// Body of the detached crash-key thread: waits for crash reporting (one
// test, then at most 500 more 10 ms apart), then copies the two switches of
// the global command line into crash keys. Gives up silently when reporting
// never comes on.
void SetCrashKeysWhenReady();

// Appends those of the two switches the global command line has.
void AppendFaultbaySwitches(CefRefPtr<CefCommandLine> command_line);

}  // namespace kestrune::desktop

#endif  // CLIENT_CRASH_KEYS_H_
