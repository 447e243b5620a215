// The two message-router configurations of the page bridge, shared by the
// browser side (the client handler) and the renderer side (the renderer
// application), which must agree on the function names.
#ifndef CLIENT_WEB_ROUTER_CONFIGS_H_
#define CLIENT_WEB_ROUTER_CONFIGS_H_

#include "platform/cef/cef_message_router.h"

namespace kestrune::desktop {

// Page requests: "v1Query" and "v1QueryCancel".
CefMessageRouterConfig MakeDesktopRouterConfig();
// Native pushes: "registerV1WebRequestHandler" and
// "unregisterV1WebRequestHandler".
CefMessageRouterConfig MakeWebRouterConfig();

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_ROUTER_CONFIGS_H_
