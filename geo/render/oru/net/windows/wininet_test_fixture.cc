#include "geo/render/oru/net/windows/wininet_test_fixture.h"

#include <cstdlib>
#include <thread>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"

namespace oru::net::testing {

void WininetTest::SetUpTestSuite() {
  // Tests talk to 127.0.0.1 only, never through a proxy of the environment.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy",
                           "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    unsetenv(name);
  }
  setenv("no_proxy", "*", 1);
}

void WininetTest::SetUp() {
  auto server = https_testing::HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  server_ = *std::move(server);
  hook_.TrustCaPem(server_->ca_pem());
  hook_.StartRecording();
}

std::string WininetTest::Url(const std::string& path) const {
  return absl::StrCat("https://127.0.0.1:", server_->port(), path);
}

std::vector<Call> WininetTest::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Call& call : hook_.TakeCalls()) calls_.push_back(std::move(call));
  return calls_;
}

void WininetTest::ForgetCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_.TakeCalls();
  calls_.clear();
}

std::vector<Call> WininetTest::CallsTo(const std::string& function) {
  return Only(Calls(), function);
}

bool WininetTest::WaitForCalls(
    const std::function<bool(const std::vector<Call>&)>& done,
    absl::Duration timeout) {
  const absl::Time deadline = absl::Now() + timeout;
  while (!done(Calls())) {
    if (absl::Now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<Call> Only(const std::vector<Call>& calls,
                       const std::string& function) {
  std::vector<Call> out;
  for (const Call& call : calls) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

}  // namespace oru::net::testing
