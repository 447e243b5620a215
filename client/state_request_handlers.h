// The service-request handlers that forward state to the page: local
// state, library state, session invariants, user settings, notification
// settings and install-location information. Each answers the service
// with an empty response first, then pushes the page's twin message
// through the bridge; the local-state and session-invariants handlers
// also update the client context, and the local-state handler the server
// token.
//
// All run on the pipe's inbox thread, one request at a time, and keep no
// state between requests. The context and token holder they point to are
// not owned and must outlive them.
#ifndef CLIENT_STATE_REQUEST_HANDLERS_H_
#define CLIENT_STATE_REQUEST_HANDLERS_H_

#include <memory>

#include "client/auth/server_token_holder.h"
#include "client/common/context/client_context.h"
#include "client/ipc/ipc_method.h"
#include "client/ipc/request_handler.h"
#include "client/web_bridge_access.h"
#include "service/v1/proto/ipc.pb.h"
#include "shared/v1/proto/shared.pb.h"

namespace kestrune::desktop {

namespace service_v1 = ::orrendel::kestrune::service::v1;

class SyncLocalStateRequestHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          service_v1::SyncLocalStateRequest, service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kSyncLocalStateRequestFieldNumber;

  SyncLocalStateRequestHandler(WebBridgeAccessor web_bridge,
                               ClientContext* client_context,
                               ServerTokenHolder* server_token_holder);

  void Handle(
      const service_v1::SyncLocalStateRequest& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
  ClientContext* client_context_;
  ServerTokenHolder* server_token_holder_;
};

class UpdateLibraryStateRequestHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          service_v1::UpdateLibraryStateRequest, service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kUpdateLibraryStateRequestFieldNumber;

  explicit UpdateLibraryStateRequestHandler(WebBridgeAccessor web_bridge);

  void Handle(
      const service_v1::UpdateLibraryStateRequest& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
};

class SyncSessionInvariantsRequestHandler
    : public kestrune::ipc::RequestHandler<
          kestrune::ipc::IpcMethod<service_v1::SyncSessionInvariantsRequest,
                                   service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kSyncSessionInvariantsRequestFieldNumber;

  SyncSessionInvariantsRequestHandler(WebBridgeAccessor web_bridge,
                                      ClientContext* client_context);

  void Handle(
      const service_v1::SyncSessionInvariantsRequest& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
  ClientContext* client_context_;
};

class UserSettingsStateHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          orrendel::kestrune::shared::v1::UserSettingsState,
          service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kUserSettingsStateFieldNumber;

  explicit UserSettingsStateHandler(WebBridgeAccessor web_bridge);

  void Handle(
      const orrendel::kestrune::shared::v1::UserSettingsState& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
};

class UpdateNotificationSettingsStateHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          service_v1::UpdateNotificationSettingsRequest,
          service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kUpdateNotificationSettingsRequestFieldNumber;

  explicit UpdateNotificationSettingsStateHandler(WebBridgeAccessor web_bridge);

  void Handle(
      const service_v1::UpdateNotificationSettingsRequest& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
};

class UpdateInstallLocationInfoRequestHandler
    : public kestrune::ipc::RequestHandler<
          kestrune::ipc::IpcMethod<service_v1::UpdateInstallLocationInfoRequest,
                                   service_v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase =
      service_v1::Datagram::kUpdateInstallLocationInfoRequestFieldNumber;

  explicit UpdateInstallLocationInfoRequestHandler(
      WebBridgeAccessor web_bridge);

  void Handle(
      const service_v1::UpdateInstallLocationInfoRequest& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  WebBridgeAccessor web_bridge_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_STATE_REQUEST_HANDLERS_H_
