#include "client/auth/credentials_manager_impl.h"

#include <string>

#include "base/log/log.h"
#include "client/ipc/ipc_method.h"
#include "service/v1/proto/ipc.pb.h"

namespace {

namespace service = ::orrendel::kestrune::service::v1;
using RefreshAccessToken =
    kestrune::ipc::IpcMethod<service::RefreshAccessTokenRequest,
                             service::EmptyResponse>;

}  // namespace

void CredentialsManagerImpl::SetIpcHandler(
    kestrune::ipc::IpcHandler* ipc_handler) {
  absl::MutexLock lock(&mutex_);
  ipc_handler_ = ipc_handler;
}

void CredentialsManagerImpl::SetAccessToken(const std::string& token) {
  absl::MutexLock lock(&mutex_);
  access_token_ = token;
}

std::string CredentialsManagerImpl::GetAccessToken() {
  std::string token;
  {
    absl::MutexLock lock(&mutex_);
    token = access_token_;
  }
  if (token.empty()) LOG(WARNING) << "NEED ACCESS TOKEN!";
  return token;
}

void CredentialsManagerImpl::RequestNewAccessToken() {
  kestrune::ipc::IpcHandler* ipc_handler;
  {
    absl::MutexLock lock(&mutex_);
    ipc_handler = ipc_handler_;
  }
  if (ipc_handler == nullptr) {
    LOG(WARNING) << "Cannot request a new access token: no service channel yet";
    return;
  }
  ipc_handler->SendRequest<RefreshAccessToken>(
      service::RefreshAccessTokenRequest(),
      [](const service::EmptyResponse&) {});
  LOG(INFO) << "Requested new access token";
}
