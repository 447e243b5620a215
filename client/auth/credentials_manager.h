// The holder of the access token that the service hands the client and
// that every front-end request carries as a bearer token.
//
// Shared by counted reference (the process entry creates it; the browser
// application and a request handler hold it). Every operation may be
// called from any thread. The token is never logged.
#ifndef CLIENT_AUTH_CREDENTIALS_MANAGER_H_
#define CLIENT_AUTH_CREDENTIALS_MANAGER_H_

#include <string>

#include "platform/cef/cef_base.h"

namespace kestrune::ipc {
class IpcHandler;
}  // namespace kestrune::ipc

class CredentialsManager : public CefBaseRefCounted {
 public:
  // The channel through which new tokens are asked for; not owned, set once
  // after the request handlers are registered.
  virtual void SetIpcHandler(kestrune::ipc::IpcHandler* ipc_handler) = 0;
  virtual void SetAccessToken(const std::string& token) = 0;
  // A copy of the token; empty (with a warning) until the service sent one.
  virtual std::string GetAccessToken() = 0;
  // Asks the service for a new token, which arrives later as a user-state
  // update; the stored token does not change here.
  virtual void RequestNewAccessToken() = 0;
  // Logs the counts of paced lines not yet reported; the client calls it at
  // shutdown, while the log file is open.
  virtual void LogPendingReports() {}

 protected:
  ~CredentialsManager() override = default;
};

#endif  // CLIENT_AUTH_CREDENTIALS_MANAGER_H_
