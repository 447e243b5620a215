/*
 * Builds a service Datagram whose empty_response case is set and passes its ownership to the
 * responder.
 */
#include "client/web_bridge_access.h"

#include <memory>

#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {

void RespondWithEmptyResponse(kestrune::ipc::RespondOnceEnforcer& responder) {
  auto response = std::make_unique<orrendel::kestrune::service::v1::Datagram>();
  response->mutable_empty_response();
  responder.Respond(std::move(response));
}

}  // namespace kestrune::desktop
