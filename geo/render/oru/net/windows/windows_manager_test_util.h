// Shared by the Windows manager's tests: a manager whose transport
// operations a test may call directly, and request builders.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_WINDOWS_MANAGER_TEST_UTIL_H_
#define GEO_RENDER_ORU_NET_WINDOWS_WINDOWS_MANAGER_TEST_UTIL_H_

#include <string>
#include <utility>

#include "geo/render/oru/net/windows/windowsnetworkmanager.h"

namespace oru::net::testing {

class TestableWindowsNetworkManager : public WindowsNetworkManager {
 public:
  using WindowsNetworkManager::CancelAndWaitForTransportRequests;
  using WindowsNetworkManager::StartRequest;
  using WindowsNetworkManager::WindowsNetworkManager;
};

// Short timeouts, so that a broken test fails instead of hanging.
inline WininetTimeouts TestTimeouts() {
  WininetTimeouts timeouts;
  timeouts.connect_ms = 10000;
  timeouts.send_ms = 20000;
  timeouts.receive_ms = 20000;
  return timeouts;
}

inline SharedPtr<TestableWindowsNetworkManager> MakeTestManager() {
  return SharedPtr<TestableWindowsNetworkManager>(
      new TestableWindowsNetworkManager(TestTimeouts()));
}

inline HttpRequest Post(std::string body) {
  HttpRequest request;
  request.method = kMethodPost;
  request.body = std::move(body);
  return request;
}

}  // namespace oru::net::testing

#endif  // GEO_RENDER_ORU_NET_WINDOWS_WINDOWS_MANAGER_TEST_UTIL_H_
