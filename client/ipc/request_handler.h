// A request handler over one method: it takes the typed request out of the
// datagram and hands it, with the responder, to Handle.
//
//   class UserStateUpdateHandler
//       : public RequestHandler<IpcMethod<UserStateUpdate, EmptyResponse>> {
//     void Handle(const UserStateUpdate& request,
//                 std::unique_ptr<RespondOnceEnforcer> responder) override;
//   };
#ifndef CLIENT_IPC_REQUEST_HANDLER_H_
#define CLIENT_IPC_REQUEST_HANDLER_H_

#include <memory>
#include <utility>

#include "client/ipc/base_request_handler.h"
#include "client/ipc/ipc_method.h"
#include "client/ipc/respond_once_enforcer.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {

template <typename Method>
class RequestHandler : public BaseRequestHandler {
 public:
  using Request = typename Method::Request;

  // A datagram of another case (or none) is handled as Request's default
  // instance.
  void HandleRequest(const orrendel::kestrune::service::v1::Datagram& datagram,
                     std::unique_ptr<RespondOnceEnforcer> responder) override {
    Handle(Method::RequestFrom(datagram), std::move(responder));
  }

  // Answers through `responder` exactly once; it is destroyed, and checks
  // that, when the last owner lets it go.
  virtual void Handle(const Request& request,
                      std::unique_ptr<RespondOnceEnforcer> responder) = 0;
};

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_REQUEST_HANDLER_H_
