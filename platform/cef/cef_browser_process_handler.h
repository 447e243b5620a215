// Browser-process events: OnContextInitialized on the UI thread inside
// CefInitialize, before it returns; OnBeforeChildProcessLaunch with the
// command line of every renderer started (it may add switches).
#ifndef PLATFORM_CEF_CEF_BROWSER_PROCESS_HANDLER_H_
#define PLATFORM_CEF_CEF_BROWSER_PROCESS_HANDLER_H_

#include <cstdint>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_engine_types.h"

class CefPreferenceRegistrar;

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnRegisterCustomPreferences(cef_preferences_type_t type,
                                           CefPreferenceRegistrar* registrar) {}
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(
      CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnScheduleMessagePumpWork(std::int64_t delay_ms) {}
  virtual CefRefPtr<CefClient> GetDefaultClient() { return nullptr; }
};

#endif  // PLATFORM_CEF_CEF_BROWSER_PROCESS_HANDLER_H_
