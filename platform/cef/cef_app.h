// The application object and the process functions of the runtime.
//
// CefExecuteProcess returns -1 in the browser process (no `type` switch);
// given a `type` it returns 0 at once, since renderers live inside the
// browser process here.
//
// CefInitialize (once per context; false on a second call, or when another
// live process holds the same root_cache_path): locks the cache path,
// starts the log file sink for `log_file`, calls OnBeforeCommandLineProcessing
// with a writable copy of the global command line (the runtime's own: the
// process's line is not changed), starts the runtime's threads (the calling
// thread becomes TID_UI), and calls OnContextInitialized on the calling
// thread before returning true.
//
// CefRunMessageLoop runs TID_UI tasks on the calling thread until
// CefQuitMessageLoop (from any thread). SIGTERM or SIGINT during the loop
// asks every top-level window to close, or quits the loop when there is
// none. CefShutdown (on TID_UI) closes the browsers that are left, destroys
// queued tasks unrun, joins the threads and releases the application and
// the lock; CefInitialize may then be called again.
#ifndef PLATFORM_CEF_CEF_APP_H_
#define PLATFORM_CEF_CEF_APP_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser_process_handler.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_render_process_handler.h"
#include "platform/cef/cef_string.h"

class CefSchemeRegistrar;
class CefResourceBundleHandler : public virtual CefBaseRefCounted {};

class CefApp : public virtual CefBaseRefCounted {
 public:
  virtual void OnBeforeCommandLineProcessing(
      const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() {
    return nullptr;
  }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() {
    return nullptr;
  }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() {
    return nullptr;
  }
};

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      CefSandboxInfo windows_sandbox_info);
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   CefSandboxInfo windows_sandbox_info);
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefShutdown();

#endif  // PLATFORM_CEF_CEF_APP_H_
