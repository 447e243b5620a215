/*
 * Fills two message-router configurations that differ only in the JavaScript function names: one
 * for page queries, the other for registering and unregistering push handlers.
 */
#include "client/web/router_configs.h"

namespace kestrune::desktop {

CefMessageRouterConfig MakeDesktopRouterConfig() {
  CefMessageRouterConfig config;
  config.js_query_function = "v1Query";
  config.js_cancel_function = "v1QueryCancel";
  return config;
}

CefMessageRouterConfig MakeWebRouterConfig() {
  CefMessageRouterConfig config;
  config.js_query_function = "registerV1WebRequestHandler";
  config.js_cancel_function = "unregisterV1WebRequestHandler";
  return config;
}

}  // namespace kestrune::desktop
