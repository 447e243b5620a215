/*
 * Wraps a responder so that it runs at most once, and stops the process on a second Respond or on
 * destruction without any Respond.
 */
#include "client/ipc/respond_once_enforcer.h"

#include <utility>

#include "base/log/log.h"

namespace kestrune::ipc {

RespondOnceEnforcer::RespondOnceEnforcer(Responder responder)
    : responder_(std::move(responder)) {}

RespondOnceEnforcer::~RespondOnceEnforcer() {
  CHECK(responded_) << "Response not sent";
}

void RespondOnceEnforcer::Respond(
    std::unique_ptr<orrendel::kestrune::service::v1::Datagram> response) {
  CHECK(!responded_) << "Response already sent";
  // The flag is set before the responder runs, so a Respond made from inside the responder already
  // fails the check.
  responded_ = true;
  responder_(std::move(response));
}

}  // namespace kestrune::ipc
