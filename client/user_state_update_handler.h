// The service's user-state update: the new access token for the
// credentials manager and the onboarding need for the client context. The
// token is logged only as its length.
//
// Runs on the pipe's inbox thread. Holds a counted reference to the
// credentials manager (released with the handler) and a pointer to the
// context, which must outlive it.
#ifndef CLIENT_USER_STATE_UPDATE_HANDLER_H_
#define CLIENT_USER_STATE_UPDATE_HANDLER_H_

#include <memory>

#include "client/auth/credentials_manager.h"
#include "client/common/context/client_context.h"
#include "client/ipc/ipc_method.h"
#include "client/ipc/request_handler.h"
#include "platform/cef/cef_base.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {

class UserStateUpdateHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          orrendel::kestrune::service::v1::UserStateUpdate,
          orrendel::kestrune::service::v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      orrendel::kestrune::service::v1::Datagram::kUserStateUpdateFieldNumber;

  UserStateUpdateHandler(CefRefPtr<CredentialsManager> credentials_manager,
                         ClientContext* client_context);

  void Handle(
      const orrendel::kestrune::service::v1::UserStateUpdate& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  CefRefPtr<CredentialsManager> credentials_manager_;
  ClientContext* client_context_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_USER_STATE_UPDATE_HANDLER_H_
