// The CEF application of a renderer: installs the page's two query
// functions (page requests and pushes) in every script context and routes
// the browser process's messages to them. Renderer main thread only.
#ifndef CLIENT_RENDER_APP_H_
#define CLIENT_RENDER_APP_H_

#include "client/browser_app.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_render_process_handler.h"

namespace kestrune::desktop {

class RenderApp : public IpcHandlingCefApp, public CefRenderProcessHandler {
 public:
  RenderApp() = default;
  RenderApp(const RenderApp&) = delete;
  RenderApp& operator=(const RenderApp&) = delete;

  // CefApp
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

  // CefRenderProcessHandler
  void OnWebKitInitialized() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  CefRefPtr<CefMessageRouterRendererSide> desktop_router_;
  CefRefPtr<CefMessageRouterRendererSide> web_router_;

  IMPLEMENT_REFCOUNTING(RenderApp);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_RENDER_APP_H_
