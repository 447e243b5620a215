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
#include <vector>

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

// The configurations the browser-side routers were made with, each once,
// in order; for an engine whose page side is a script of its own.
struct RememberedConfig {
  std::string query_function;
  std::string cancel_function;
  std::string query_message;
  std::string cancel_message;
};
void RememberConfig(const CefMessageRouterConfig& config);
std::vector<RememberedConfig> RememberedConfigs();

}  // namespace platform_cef::router

#endif  // PLATFORM_CEF_MESSAGE_ROUTER_INTERNAL_H_
