/*
 * Applies the service's user-state update to the credentials manager and the client context.
 */
#include "client/user_state_update_handler.h"

#include <memory>
#include <utility>

#include "base/log/log.h"
#include "client/web_bridge_access.h"

namespace kestrune::desktop {

UserStateUpdateHandler::UserStateUpdateHandler(
    CefRefPtr<CredentialsManager> credentials_manager,
    ClientContext* client_context)
    : credentials_manager_(std::move(credentials_manager)),
      client_context_(client_context) {}

void UserStateUpdateHandler::Handle(
    const orrendel::kestrune::service::v1::UserStateUpdate& request,
    std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) {
  // The empty reply goes out before either update is applied, so the service is answered whatever
  // the updates then do.
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Got UserStateUpdate: [" << request.access_token().size()
            << " byte token]";
  credentials_manager_->SetAccessToken(request.access_token());
  client_context_->SetOnboardingRequired(request.onboarding_required());
}

}  // namespace kestrune::desktop
