// The credentials manager over the pipe channel: the token lives under its
// own lock; a refresh is one request to the service.
#ifndef CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_
#define CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_

#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "client/auth/credentials_manager.h"
#include "client/ipc/ipc_handler_win.h"

class CredentialsManagerImpl : public CredentialsManager {
 public:
  CredentialsManagerImpl() = default;
  CredentialsManagerImpl(const CredentialsManagerImpl&) = delete;
  CredentialsManagerImpl& operator=(const CredentialsManagerImpl&) = delete;

  void SetIpcHandler(kestrune::ipc::IpcHandler* ipc_handler) override;
  void SetAccessToken(const std::string& token) override;
  std::string GetAccessToken() override;
  // Before SetIpcHandler nothing is sent; a warning says so.
  void RequestNewAccessToken() override;

 private:
  ~CredentialsManagerImpl() override = default;

  absl::Mutex mutex_;
  kestrune::ipc::IpcHandler* ipc_handler_ ABSL_GUARDED_BY(mutex_) = nullptr;
  std::string access_token_ ABSL_GUARDED_BY(mutex_);

  IMPLEMENT_REFCOUNTING(CredentialsManagerImpl);
};

#endif  // CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_
