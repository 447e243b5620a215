/*
 * Publishes two switches of the process's global command line as crash keys once crash reporting
 * is on, and copies the same switches onto child command lines. Both functions only read the
 * global line.
 */
#include "client/crash_keys.h"

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "platform/cef/cef_crash_util.h"

namespace kestrune::desktop {
namespace {

// At most 500 × 10 ms, that is 5 s of waiting after the first test.
constexpr int kCrashReportingRetries = 500;
constexpr absl::Duration kCrashReportingInterval = absl::Milliseconds(10);

}  // namespace

void SetCrashKeysWhenReady() {
  bool enabled = CefCrashReportingEnabled();
  // `enabled` is tested before each sleep, so when reporting is already on the loop never sleeps.
  for (int i = 0; !enabled && i < kCrashReportingRetries; ++i) {
    absl::SleepFor(kCrashReportingInterval);
    enabled = CefCrashReportingEnabled();
  }
  if (!enabled) return;
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  if (global == nullptr) return;
  if (global->HasSwitch(kKsvSessionSwitch)) {
    CefSetCrashKeyValue("ksv_session",
                        global->GetSwitchValue(kKsvSessionSwitch));
  }
  if (global->HasSwitch(kChannelSwitch)) {
    CefSetCrashKeyValue("channel", global->GetSwitchValue(kChannelSwitch));
  }
}

void AppendFaultbaySwitches(CefRefPtr<CefCommandLine> command_line) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  if (global == nullptr || command_line == nullptr) return;
  // A fixed order: the session switch is always appended before the channel, whatever order the
  // global line has.
  for (const char* name : {kKsvSessionSwitch, kChannelSwitch}) {
    if (global->HasSwitch(name)) {
      command_line->AppendSwitchWithValue(name, global->GetSwitchValue(name));
    }
  }
}

}  // namespace kestrune::desktop
