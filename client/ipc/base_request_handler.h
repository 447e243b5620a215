// The interface through which the channel delivers a request of the service.
#ifndef CLIENT_IPC_BASE_REQUEST_HANDLER_H_
#define CLIENT_IPC_BASE_REQUEST_HANDLER_H_

#include <memory>

#include "client/ipc/respond_once_enforcer.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {

class BaseRequestHandler {
 public:
  virtual ~BaseRequestHandler() = default;

  // Runs on the channel's inbox thread, one request at a time; no further
  // frame is read until it returns. The handler answers through `responder`
  // exactly once, now or later from any thread.
  virtual void HandleRequest(
      const orrendel::kestrune::service::v1::Datagram& datagram,
      std::unique_ptr<RespondOnceEnforcer> responder) = 0;
};

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_BASE_REQUEST_HANDLER_H_
