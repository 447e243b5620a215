// A client and a page application wired to message routers the way the
// shell wires them, for router tests.
#ifndef PLATFORM_CEF_ROUTER_TEST_UTIL_H_
#define PLATFORM_CEF_ROUTER_TEST_UTIL_H_

#include <utility>
#include <vector>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_message_router.h"

namespace platform_cef::testing {

// Only the two JavaScript function names are set; every other field of the config keeps its
// default.
inline CefMessageRouterConfig MakeConfig(const char* query,
                                         const char* cancel) {
  CefMessageRouterConfig config;
  config.js_query_function = query;
  config.js_cancel_function = cancel;
  return config;
}

// The browser side: offers messages to each router in turn and tells them
// about navigations, closes and crashes.
class RouterClient : public CefClient,
                     public CefLifeSpanHandler,
                     public CefRequestHandler {
 public:
  // Routers are offered each message in this order, and the first one that claims it ends the
  // search, so the order matters when two routers could take the same message.
  std::vector<CefRefPtr<CefMessageRouterBrowserSide>> routers;

  // Returning this makes the client its own life-span and request handler, so the overrides below
  // receive those events.
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Stops at the first router that returns true; false tells the caller that no router took the
    // message.
    for (auto& router : routers) {
      if (router->OnProcessMessageReceived(browser, frame, source_process,
                                           message)) {
        return true;
      }
    }
    return false;
  }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool user_gesture,
                      bool is_redirect) override {
    // Every router hears of the navigation, and returning false lets the navigation go ahead.
    for (auto& router : routers) router->OnBeforeBrowse(browser, frame);
    return false;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                 TerminationStatus status) override {
    // Unlike messages, terminations and closes reach every router and nothing stops the loop.
    for (auto& router : routers) router->OnRenderProcessTerminated(browser);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    for (auto& router : routers) router->OnBeforeClose(browser);
  }
  IMPLEMENT_REFCOUNTING(RouterClient);
};

// The renderer side, as a renderer application installs it.
class PageApp : public CefApp, public CefRenderProcessHandler {
 public:
  // The configs are only stored here; the renderer routers are made later, in OnWebKitInitialized.
  explicit PageApp(std::vector<CefMessageRouterConfig> configs)
      : configs_(std::move(configs)) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }
  void OnWebKitInitialized() override {
    for (const auto& config : configs_) {
      // Makes one renderer router per config, in the configs' order, so the renderer side lines up
      // with a browser side built from the same list.
      routers_.push_back(CefMessageRouterRendererSide::Create(config));
    }
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // Each router is told of every context creation and release, in the list's order.
    for (auto& router : routers_) {
      router->OnContextCreated(browser, frame, context);
    }
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    for (auto& router : routers_) {
      router->OnContextReleased(browser, frame, context);
    }
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Same first-claim rule as the browser side: the first router returning true ends the search.
    for (auto& router : routers_) {
      if (router->OnProcessMessageReceived(browser, frame, source_process,
                                           message)) {
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<CefMessageRouterConfig> configs_;
  std::vector<CefRefPtr<CefMessageRouterRendererSide>> routers_;
  IMPLEMENT_REFCOUNTING(PageApp);
};

}  // namespace platform_cef::testing

#endif  // PLATFORM_CEF_ROUTER_TEST_UTIL_H_
