// Shared pieces of the Windows network manager's tests: a local HTTPS
// server the WinINet hook trusts, a manager, and completions to wait for.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_EXCHANGE_TEST_SUPPORT_H_
#define GEO_RENDER_ORU_NET_WINDOWS_EXCHANGE_TEST_SUPPORT_H_

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"
#include "gtest/gtest.h"
#include "platform/wininet/test_seam.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "testing/https_server/https_server.h"

namespace oru::net::testing {

// Tests talk to 127.0.0.1 only, never through a proxy of the environment.
inline void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy",
                           "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    unsetenv(name);
  }
  setenv("no_proxy", "*", 1);
}

struct Outcome {
  std::string body;
  ResponseInfo info;
};

// Collects completions from any thread; Wait* block until they arrive.
class Completions {
 public:
  CompletionCallback Callback() {
    return [this](std::string body, const ResponseInfo& info) {
      absl::MutexLock lock(&mutex_);
      outcomes_.push_back({std::move(body), info});
    };
  }

  // False when fewer than `count` arrived within `timeout`.
  bool WaitFor(size_t count, absl::Duration timeout = absl::Seconds(20)) {
    absl::MutexLock lock(&mutex_);
    auto enough = [this, count]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
      return outcomes_.size() >= count;
    };
    return mutex_.AwaitWithTimeout(absl::Condition(&enough), timeout);
  }

  std::vector<Outcome> outcomes() {
    absl::MutexLock lock(&mutex_);
    return outcomes_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<Outcome> outcomes_ ABSL_GUARDED_BY(mutex_);
};

inline HttpRequest MakeRequest(int32_t method, std::string body = "") {
  HttpRequest request;
  request.method = method;
  request.body = std::move(body);
  return request;
}

inline std::vector<std::string> HeaderLinesOf(const ResponseInfo& info) {
  if (!info.headers) return {};
  return info.headers->lines();
}

class ExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ClearProxyEnvironment(); }

  void SetUp() override {
    auto server = https_testing::HttpsServer::Start();
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = *std::move(server);
    hook_.TrustCaPem(server_->ca_pem());
    manager_ = NewManager();
  }

  void TearDown() override {
    if (manager_) manager_->CancelAllRequests();
    manager_.reset();
  }

  static SharedPtr<WindowsNetworkManager> NewManager(
      const WindowsNetworkManager::Timeouts& timeouts =
          WindowsNetworkManager::Timeouts()) {
    return CreateWindowsNetworkManager(
        base::AllocationManager::GetInstance()->LifetimeAllocator(2), timeouts);
  }

  // The test server's URL for `path`, on its ephemeral port.
  std::string Url(const std::string& path) const {
    return absl::StrCat("https://127.0.0.1:", server_->port(), path);
  }

  // Sends and waits for the one completion.
  Outcome Fetch(const std::string& url, const HttpRequest& request) {
    Completions completions;
    manager_->Send(RequestUrl(url), request, completions.Callback());
    EXPECT_TRUE(completions.WaitFor(1));
    std::vector<Outcome> outcomes = completions.outcomes();
    return outcomes.empty() ? Outcome() : outcomes[0];
  }

  // Recorded calls of one function.
  static std::vector<wininet_seam::Call> CallsOf(
      const std::vector<wininet_seam::Call>& calls, const std::string& name) {
    std::vector<wininet_seam::Call> found;
    for (const auto& call : calls) {
      if (call.function == name) found.push_back(call);
    }
    return found;
  }

  wininet_testing::ScopedWininetTestHook hook_;
  std::unique_ptr<https_testing::HttpsServer> server_;
  SharedPtr<WindowsNetworkManager> manager_;
};

}  // namespace oru::net::testing

#endif  // GEO_RENDER_ORU_NET_WINDOWS_EXCHANGE_TEST_SUPPORT_H_
