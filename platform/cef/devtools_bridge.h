// The page side of the message routers for the real-browser engine: a
// script every new document runs first, which defines each router's query
// and cancel functions and posts their messages through a binding; and the
// translation between those posts, the routers' process messages and the
// answers handed back to the page.
//
// A post is JSON text: {"n": <message name>, "a": [...]}, where a query
// carries [request id, request, persistent] and a cancel [request id]. The
// message the browser side gets puts the document's context id first, as
// the renderer-side router does with its own.
#ifndef PLATFORM_CEF_DEVTOOLS_BRIDGE_H_
#define PLATFORM_CEF_DEVTOOLS_BRIDGE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cef/cef_process_message.h"
#include "platform/cef/message_router_internal.h"

namespace platform_cef::devtools {

// The script for new documents; `binding` is the page function that posts.
std::string BridgeScript(const std::string& binding,
                         const std::vector<router::RememberedConfig>& configs);

// The process message for one post of the page in context `context`, or
// null when the post is not one the routers know (anything a page sends).
CefRefPtr<CefProcessMessage> BridgeMessageFromPage(
    std::string_view payload, int context,
    const std::vector<router::RememberedConfig>& configs);

// The script that hands a browser-side answer to the page, and the context
// it is for; nothing when the message is not an answer.
std::optional<std::string> BridgeDeliveryScript(
    const CefRefPtr<CefProcessMessage>& message, int* context);

}  // namespace platform_cef::devtools

#endif  // PLATFORM_CEF_DEVTOOLS_BRIDGE_H_
