// How the service-request handlers reach the page bridge, and the answer
// every handler gives the service.
//
// The bridge lives in the client handler, which exists from CEF's context
// on; the handlers are created earlier. So a handler is given a callable
// that returns the bridge, or null while there is none (the browser
// application passes one that asks the client handler's single instance).
// A push with no bridge is dropped with a warning and the handler goes on.
#ifndef CLIENT_WEB_BRIDGE_ACCESS_H_
#define CLIENT_WEB_BRIDGE_ACCESS_H_

#include <functional>
#include <memory>

#include "base/log/log.h"
#include "client/ipc/respond_once_enforcer.h"
#include "client/web/web_request_handler.h"

namespace kestrune::desktop {

using WebBridgeAccessor = std::function<WebRequestHandler*()>;

// Sends `message` through the bridge of `accessor`, or drops it with a
// warning when there is none.
template <typename Message>
void PushToWeb(const WebBridgeAccessor& accessor, const Message& message) {
  WebRequestHandler* bridge = accessor ? accessor() : nullptr;
  if (bridge == nullptr) {
    LOG(WARNING) << "No web bridge yet: dropped a "
                 << Message::descriptor()->name() << " for the page";
    return;
  }
  bridge->SendToWeb(message);
}

// Answers the service with an empty response through `responder`.
void RespondWithEmptyResponse(kestrune::ipc::RespondOnceEnforcer& responder);

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_BRIDGE_ACCESS_H_
