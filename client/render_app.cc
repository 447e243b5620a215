/*
 * Builds two renderer-side message routers once WebKit is up, one from the desktop router config
 * and one from the web router config. Each script context's creation and release goes to both
 * routers, desktop first. A message from the browser process goes to the desktop router first and
 * reaches the web router only when the desktop router does not claim it. OnWebKitInitialized has
 * to run before the other callbacks, because they dereference the routers it creates.
 */
#include "client/render_app.h"

#include "base/log/log.h"
#include "client/web/router_configs.h"

namespace kestrune::desktop {

// Returns the object itself, so one object serves as both the application and its render process
// handler.
CefRefPtr<CefRenderProcessHandler> RenderApp::GetRenderProcessHandler() {
  return this;
}

void RenderApp::OnWebKitInitialized() {
  desktop_router_ =
      CefMessageRouterRendererSide::Create(MakeDesktopRouterConfig());
  web_router_ = CefMessageRouterRendererSide::Create(MakeWebRouterConfig());
}

void RenderApp::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
  LOG(INFO) << "RenderProcessHandler: OnContextCreated";
  desktop_router_->OnContextCreated(browser, frame, context);
  web_router_->OnContextCreated(browser, frame, context);
}

void RenderApp::OnContextReleased(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  LOG(INFO) << "RenderProcessHandler: OnContextReleased";
  desktop_router_->OnContextReleased(browser, frame, context);
  web_router_->OnContextReleased(browser, frame, context);
}

bool RenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame,
                                         CefProcessId source_process,
                                         CefRefPtr<CefProcessMessage> message) {
  VLOG(1) << "RenderProcessHandler: OnProcessMessageReceived "
          << message->GetName().ToString();
  // A true result means the desktop router consumed the message, and the web router never sees it.
  if (desktop_router_->OnProcessMessageReceived(browser, frame, source_process,
                                                message)) {
    return true;
  }
  return web_router_->OnProcessMessageReceived(browser, frame, source_process,
                                               message);
}

}  // namespace kestrune::desktop
