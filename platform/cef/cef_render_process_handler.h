// Renderer events, on TID_RENDERER. Renderers run inside the browser
// process here, one per browser, each with its own application object:
// OnWebKitInitialized once per renderer, before any context;
// OnBrowserCreated / OnBrowserDestroyed; OnContextCreated and
// OnContextReleased once per document of each frame; process messages
// from the browser side (true when handled). A renderer that crashes is
// dropped without further calls.
#ifndef PLATFORM_CEF_CEF_RENDER_PROCESS_HANDLER_H_
#define PLATFORM_CEF_CEF_RENDER_PROCESS_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_load_handler.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_v8.h"
#include "platform/cef/cef_values.h"

class CefDOMNode : public virtual CefBaseRefCounted {};

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDictionaryValue> extra_info) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    return false;
  }
};

#endif  // PLATFORM_CEF_CEF_RENDER_PROCESS_HANDLER_H_
