// The seam between the engine and its test driver
// (platform/cef/driver/cef_driver.h). Only the driver library defines
// TestEngineHooks; the engine refers to it weakly, so in a program that
// does not link the driver (the shipped client) it is null: there is no
// network (every http and https request fails with ERR_NAME_NOT_RESOLVED,
// as offline), no page and no renderer application.
#ifndef PLATFORM_CEF_ENGINE_SEAM_H_
#define PLATFORM_CEF_ENGINE_SEAM_H_

#include <string>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_request.h"

namespace platform_cef::engine_seam {

// What the network answers for one request.
struct Response {
  int error = 0;  // A cef_errorcode_t; 0 for an answer.
  int status = 200;
  std::string body;
  std::string redirect_url;  // Not empty: a redirect with `status`.
};

class Hooks {
 public:
  virtual ~Hooks() = default;
  // On TID_IO, with the request as the handlers left it. Thread-safe.
  virtual Response Fetch(const std::string& url,
                         const CefRequest::HeaderMap& headers,
                         ResourceType type) = 0;
  // On TID_RENDERER, once per renderer started; null: none.
  virtual CefRefPtr<CefApp> CreateRendererApp() = 0;
};

// The installed hooks, or null. Weak: defined only by the driver library.
Hooks* TestEngineHooks() __attribute__((weak));

}  // namespace platform_cef::engine_seam

#endif  // PLATFORM_CEF_ENGINE_SEAM_H_
