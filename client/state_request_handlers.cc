/*
 * Handlers for requests arriving from the service. Each one answers at once with an empty
 * response, logs, copies the payload into a client message and pushes that message to the page
 * through the web bridge. The local state and session invariants handlers also write fields into
 * the ClientContext they were given, and the local state handler additionally sets the server
 * token holder. The context and token holder are held as raw pointers, so they must stay valid for
 * as long as Handle can be called.
 */
#include "client/state_request_handlers.h"

#include <memory>
#include <utility>

#include "base/log/held_secret.h"
#include "base/log/log.h"
#include "client/common/text/redacted_text.h"
#include "client/v1/proto/web.pb.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace shared = ::orrendel::kestrune::shared::v1;
using kestrune::ipc::RespondOnceEnforcer;

}  // namespace

SyncLocalStateRequestHandler::SyncLocalStateRequestHandler(
    WebBridgeAccessor web_bridge, ClientContext* client_context,
    ServerTokenHolder* server_token_holder)
    : web_bridge_(std::move(web_bridge)),
      client_context_(client_context),
      server_token_holder_(server_token_holder) {}

void SyncLocalStateRequestHandler::Handle(
    const service_v1::SyncLocalStateRequest& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  // The reply goes out before any state is pushed or applied, so a successful reply does not mean
  // the update has taken effect.
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Got SyncLocalStateRequest";

  // This refers into the request, so it is valid only for the length of this call.
  const client::LocalState& state = request.local_state();
  // The page gets the local state before the client context and the token
  // holder take the two tokens in it: held here too, they are known to the
  // log before the page can have a line quote them.
  const klog::HeldSecret server_token(
      state.local_experiment_info().server_trigger_token());
  const klog::HeldSecret consistency_token(
      state.selvane_device_info().kestrune_consistency_token());
  // The whole local state is copied to the page, including both tokens held above.
  client::UpdateLocalStateRequest update;
  *update.mutable_local_state() = state;
  PushToWeb(web_bridge_, update);

  // Each setter is a separate call, so a reader between them can see some fields new and others
  // still old.
  client_context_->SetSelvaneDeviceInfo(state.selvane_device_info());
  client_context_->SetSupportsVulkan(
      state.system_compatibility_info().supports_vulkan());
  client_context_->SetSupportsHoudini(
      state.system_compatibility_info().supports_houdini());
  client_context_->SetEncodedPerformanceCharacteristics(
      state.system_performance_info().encoded_performance_characteristics());
  // The machine tier enum is passed on as its integer value.
  client_context_->SetMachineTier(
      static_cast<int>(state.system_compatibility_info().machine_tier()));
  client_context_->SetNumOnboardedAccounts(
      state.accounts_info().num_onboarded_accounts());
  client_context_->SetFeatures(state.local_experiment_info().features());
  client_context_->SetPcId(state.device_id_info());

  // The server token is set last, after the page push, and an empty value in the request is passed
  // through unchanged.
  server_token_holder_->SetToken(
      state.local_experiment_info().server_trigger_token());
}

UpdateLibraryStateRequestHandler::UpdateLibraryStateRequestHandler(
    WebBridgeAccessor web_bridge)
    : web_bridge_(std::move(web_bridge)) {}

void UpdateLibraryStateRequestHandler::Handle(
    const service_v1::UpdateLibraryStateRequest& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Got UpdateLibraryStateRequest";
  // Library state is forwarded whole, and no shared state is touched.
  client::UpdateLibraryStateRequest update;
  *update.mutable_library_state() = request.library_state();
  PushToWeb(web_bridge_, update);
}

SyncSessionInvariantsRequestHandler::SyncSessionInvariantsRequestHandler(
    WebBridgeAccessor web_bridge, ClientContext* client_context)
    : web_bridge_(std::move(web_bridge)), client_context_(client_context) {}

void SyncSessionInvariantsRequestHandler::Handle(
    const service_v1::SyncSessionInvariantsRequest& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Got SyncSessionInvariantsRequest";
  client::UpdateSessionInvariantsRequest update;
  *update.mutable_session_invariants() = request.session_invariants();
  PushToWeb(web_bridge_, update);
  // The Windows id reaches the context only after the page has received the invariants.
  client_context_->SetKestruneWindowsId(
      request.session_invariants().kestrune_windows_id());
}

UserSettingsStateHandler::UserSettingsStateHandler(WebBridgeAccessor web_bridge)
    : web_bridge_(std::move(web_bridge)) {}

void UserSettingsStateHandler::Handle(
    const shared::UserSettingsState& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  RespondWithEmptyResponse(*responder);
  // Settings are logged through RedactedText, and the same message is pushed as-is, with no
  // wrapper request.
  LOG(INFO) << "Got UserSettingsState: " << RedactedText(request);
  PushToWeb(web_bridge_, request);
}

UpdateNotificationSettingsStateHandler::UpdateNotificationSettingsStateHandler(
    WebBridgeAccessor web_bridge)
    : web_bridge_(std::move(web_bridge)) {}

void UpdateNotificationSettingsStateHandler::Handle(
    const service_v1::UpdateNotificationSettingsRequest& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Got UpdateNotificationSettingsRequest";
  client::UpdateNotificationSettingsStateRequest update;
  *update.mutable_notification_settings_state() =
      request.notification_settings_state();
  // The Windows flag is copied next to the settings state, so the page gets both in one message.
  update.set_is_windows_notification_setting_enabled(
      request.is_windows_notification_setting_enabled());
  PushToWeb(web_bridge_, update);
}

UpdateInstallLocationInfoRequestHandler::
    UpdateInstallLocationInfoRequestHandler(WebBridgeAccessor web_bridge)
    : web_bridge_(std::move(web_bridge)) {}

void UpdateInstallLocationInfoRequestHandler::Handle(
    const service_v1::UpdateInstallLocationInfoRequest& request,
    std::unique_ptr<RespondOnceEnforcer> responder) {
  // Unlike the other handlers, this one logs before replying; the reply is still sent before the
  // page is updated.
  LOG(INFO) << "Got UpdateInstallLocationInfoRequest";
  RespondWithEmptyResponse(*responder);
  client::UpdateInstallLocationInfoRequest update;
  // One entry is made for each source, in the same order. Fields are copied only when set, so
  // presence is kept: a source with only free_space_bytes = 5 becomes an entry that has only
  // free_space_bytes = 5, with no zero total.
  for (const auto& source : request.install_location_space_info()) {
    auto* entry = update.add_install_location_space_info();
    if (source.has_volume_id()) {
      *entry->mutable_volume_id() = source.volume_id();
    }
    if (source.has_total_space_bytes()) {
      entry->set_total_space_bytes(source.total_space_bytes());
    }
    if (source.has_free_space_bytes()) {
      entry->set_free_space_bytes(source.free_space_bytes());
    }
  }
  // The error message is copied only when present, so the page can tell a missing message from an
  // empty one.
  if (request.has_error_message()) {
    update.set_error_message(request.error_message());
  }
  PushToWeb(web_bridge_, update);
}

}  // namespace kestrune::desktop
