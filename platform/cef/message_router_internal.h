// What the two halves of the message routers share: the config check and
// the process message names.
//
// Messages, named after the config's functions with "Msg" appended:
//   renderer -> browser  <query>Msg  [context id, request id, request,
//                                     persistent]
//   renderer -> browser  <cancel>Msg [context id, request id or -1 (all of
//                                     the context)]
//   browser -> renderer  <query>Msg  [context id, request id, true,
//                                     response] or [.., false, code, text]
#ifndef PLATFORM_CEF_MESSAGE_ROUTER_INTERNAL_H_
#define PLATFORM_CEF_MESSAGE_ROUTER_INTERNAL_H_

#include <string>

#include "platform/cef/cef_message_router.h"

namespace platform_cef::router {

inline bool ValidConfig(const CefMessageRouterConfig& config) {
  return !config.js_query_function.empty() &&
         !config.js_cancel_function.empty() &&
         config.js_query_function != config.js_cancel_function;
}

// A process message is named after the page function it serves.
inline std::string MessageName(const CefString& function) {
  return function.ToString() + "Msg";
}

}  // namespace platform_cef::router

#endif  // PLATFORM_CEF_MESSAGE_ROUTER_INTERNAL_H_
