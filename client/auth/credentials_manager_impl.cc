/*
 * Implements the credentials manager with one mutex guarding the channel pointer, the held token
 * and three log pacers. Each pacer is asked through Pass with the injected clock whether a line
 * may be written, and the value it returns supplies the held-back count. A refresh copies the
 * channel pointer under the lock, sends outside it, then locks again only to pace its own line.
 */
#include "client/auth/credentials_manager_impl.h"

#include <cstdint>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "client/ipc/ipc_method.h"
#include "service/v1/proto/ipc.pb.h"

namespace {

namespace service = ::orrendel::kestrune::service::v1;
using RefreshAccessToken =
    kestrune::ipc::IpcMethod<service::RefreshAccessTokenRequest,
                             service::EmptyResponse>;

// A refresh goes with an authorization failure a page answered: its lines
// stay while that happens at an ordinary pace.
constexpr int kRefreshLinesPerInterval = 100;

}  // namespace

CredentialsManagerImpl::CredentialsManagerImpl()
    : CredentialsManagerImpl([] { return std::chrono::steady_clock::now(); }) {}

// The missing-token and no-channel pacers let one line through per interval and the refresh pacer
// up to 100. Each holds the count line that LogPending writes for what it suppressed.
CredentialsManagerImpl::CredentialsManagerImpl(SteadyNow now)
    : now_(std::move(now)),
      missing_tokens_(1, klog::CountLine(absl::LogSeverity::kWarning,
                                         "Requests without an access token")),
      refreshes_(kRefreshLinesPerInterval,
                 klog::CountLine(absl::LogSeverity::kInfo,
                                 "Requests for a new access token")),
      refreshes_without_channel_(
          1, klog::CountLine(absl::LogSeverity::kWarning,
                             "Requests for a new access token without a "
                             "service channel")) {}

// Flushes any held-back counts when the last reference goes, so suppressed lines are still
// reported.
CredentialsManagerImpl::~CredentialsManagerImpl() { LogPendingReports(); }

void CredentialsManagerImpl::LogPendingReports() {
  absl::MutexLock lock(&mutex_);
  missing_tokens_.LogPending();
  refreshes_.LogPending();
  refreshes_without_channel_.LogPending();
}

void CredentialsManagerImpl::SetIpcHandler(
    kestrune::ipc::IpcHandler* ipc_handler) {
  absl::MutexLock lock(&mutex_);
  ipc_handler_ = ipc_handler;
}

void CredentialsManagerImpl::SetAccessToken(const std::string& token) {
  absl::MutexLock lock(&mutex_);
  access_token_.Set(token);
}

std::string CredentialsManagerImpl::GetAccessToken() {
  absl::MutexLock lock(&mutex_);
  if (access_token_.empty()) {
    // A nonzero value means the pacer lets this line through, and MoreSince turns it into the
    // suffix that reports lines suppressed since the last report.
    if (const std::int64_t count = missing_tokens_.Pass(now_())) {
      LOG(WARNING) << "NEED ACCESS TOKEN!" << klog::MoreSince(count);
    }
  }
  // An empty token is still returned, so callers get "" rather than an error.
  return access_token_.value();
}

void CredentialsManagerImpl::RequestNewAccessToken() {
  kestrune::ipc::IpcHandler* ipc_handler;
  {
    absl::MutexLock lock(&mutex_);
    ipc_handler = ipc_handler_;
    if (ipc_handler == nullptr) {
      if (const std::int64_t count = refreshes_without_channel_.Pass(now_())) {
        LOG(WARNING) << "Cannot request a new access token: no service "
                        "channel yet"
                     << klog::MoreSince(count);
      }
      return;
    }
  }
  // Sent without holding mutex_, so a slow pipe write does not block token reads. It uses the
  // pointer copied under the lock, and the empty reply has nothing to act on.
  ipc_handler->SendRequest<RefreshAccessToken>(
      service::RefreshAccessTokenRequest(),
      [](const service::EmptyResponse&) {});
  // Locked again only because the refresh pacer is guarded by mutex_.
  absl::MutexLock lock(&mutex_);
  if (const std::int64_t count = refreshes_.Pass(now_())) {
    LOG(INFO) << "Requested new access token" << klog::MoreSince(count);
  }
}
