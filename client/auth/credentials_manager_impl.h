// The credentials manager over the pipe channel: the token lives under its
// own lock; a refresh is one request to the service.
//
// A page makes as many requests to the front-end's hosts as it likes, each
// of which reads the token, and answers enough of them with authorization
// failures to ask for refreshes: the warning of a missing token, the line
// of a refresh and the warning of one without a channel are each paced on
// the steady clock (base/log/log_pacer.h), one line per 10 s for the
// warnings and up to 100 for the refreshes, with counts.
#ifndef CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_
#define CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_

#include <chrono>
#include <functional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/log/held_secret.h"
#include "base/log/log_pacer.h"
#include "client/auth/credentials_manager.h"
#include "client/ipc/ipc_handler_win.h"

class CredentialsManagerImpl : public CredentialsManager {
 public:
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  CredentialsManagerImpl();
  // For tests that step the clock past the report interval.
  explicit CredentialsManagerImpl(SteadyNow now);
  CredentialsManagerImpl(const CredentialsManagerImpl&) = delete;
  CredentialsManagerImpl& operator=(const CredentialsManagerImpl&) = delete;

  void SetIpcHandler(kestrune::ipc::IpcHandler* ipc_handler) override;
  void SetAccessToken(const std::string& token) override;
  std::string GetAccessToken() override;
  // Before SetIpcHandler nothing is sent; a warning says so.
  void RequestNewAccessToken() override;
  void LogPendingReports() override;

 private:
  // Logs what is still counted.
  ~CredentialsManagerImpl() override;

  const SteadyNow now_;
  absl::Mutex mutex_;
  kestrune::ipc::IpcHandler* ipc_handler_ ABSL_GUARDED_BY(mutex_) = nullptr;
  klog::HeldSecret access_token_ ABSL_GUARDED_BY(mutex_);
  klog::LogPacer missing_tokens_ ABSL_GUARDED_BY(mutex_);
  klog::LogPacer refreshes_ ABSL_GUARDED_BY(mutex_);
  klog::LogPacer refreshes_without_channel_ ABSL_GUARDED_BY(mutex_);

  IMPLEMENT_REFCOUNTING(CredentialsManagerImpl);
};

#endif  // CLIENT_AUTH_CREDENTIALS_MANAGER_IMPL_H_
