// A test fixture for code that reaches the local HTTPS server through the
// WinINet stand-in: no proxy from the environment, a server on an ephemeral
// port, and the test hook trusting the server's CA. Header only: it needs
// GoogleTest, which the hook library (also linked into benchmarks) does not.
// A test using it links wininet_test_hook and https_server.
//
//   class MyTest : public wininet_testing::LocalHttpsTest {
//    protected:
//     void SetUp() override {
//       ASSERT_NO_FATAL_FAILURE(StartServer({.extra_names = {"x.example"}}));
//       hook_.MapHost("x.example", 443, "127.0.0.1", server_->port());
//     }
//   };
#ifndef PLATFORM_WININET_TESTING_LOCAL_HTTPS_TEST_H_
#define PLATFORM_WININET_TESTING_LOCAL_HTTPS_TEST_H_

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "testing/https_server/https_server.h"

namespace wininet_testing {

class LocalHttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ClearProxyEnvironment(); }

  void SetUp() override { StartServer(); }

  // Starts server_ with `options` and has the hook trust its CA. A fixture
  // that goes on after it wraps the call in ASSERT_NO_FATAL_FAILURE.
  void StartServer(const https_testing::ServerOptions& options = {}) {
    auto server = https_testing::HttpsServer::Start(options);
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = *std::move(server);
    hook_.TrustCaPem(server_->ca_pem());
  }

  // The body of the `index`-th request the server received, parsed as a
  // `Message` (a protobuf message). A test failure, and an empty message,
  // when there is no such request or its body does not parse.
  template <typename Message>
  Message ReceivedAs(size_t index) const {
    Message message;
    const std::vector<https_testing::ReceivedRequest> requests =
        server_->Requests();
    EXPECT_GT(requests.size(), index);
    if (requests.size() > index) {
      EXPECT_TRUE(message.ParseFromString(requests[index].body));
    }
    return message;
  }

  ScopedWininetTestHook hook_;
  std::unique_ptr<https_testing::HttpsServer> server_;
};

}  // namespace wininet_testing

#endif  // PLATFORM_WININET_TESTING_LOCAL_HTTPS_TEST_H_
