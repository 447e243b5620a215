// The once-only answer to one request the service sent.
//
// The channel creates one enforcer per delivered request and hands it to the
// request handler, which owns it from then on and may pass it to any thread.
// Respond must be called exactly once before the enforcer is destroyed:
// answering twice ("Response already sent") or not at all ("Response not
// sent") is a programming error and stops the process.
#ifndef CLIENT_IPC_RESPOND_ONCE_ENFORCER_H_
#define CLIENT_IPC_RESPOND_ONCE_ENFORCER_H_

#include <memory>

#include "absl/functional/any_invocable.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {

class RespondOnceEnforcer {
 public:
  // Called once with the response; bound to the channel and the request id.
  using Responder = absl::AnyInvocable<void(
      std::unique_ptr<orrendel::kestrune::service::v1::Datagram>)>;

  explicit RespondOnceEnforcer(Responder responder);
  RespondOnceEnforcer(const RespondOnceEnforcer&) = delete;
  RespondOnceEnforcer& operator=(const RespondOnceEnforcer&) = delete;
  ~RespondOnceEnforcer();

  // `response` carries one response_body case and no ids; the channel sets
  // them and queues the frame behind everything queued before it.
  void Respond(
      std::unique_ptr<orrendel::kestrune::service::v1::Datagram> response);

 private:
  Responder responder_;
  bool responded_ = false;
};

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_RESPOND_ONCE_ENFORCER_H_
