// Shared by the Windows manager's tests: a manager whose transport
// operations a test may call directly, and request builders.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_WINDOWS_MANAGER_TEST_UTIL_H_
#define GEO_RENDER_ORU_NET_WINDOWS_WINDOWS_MANAGER_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/time/time.h"
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"
#include "testing/test_waits.h"

namespace oru::net::testing {

class TestableWindowsNetworkManager : public WindowsNetworkManager {
 public:
  using WindowsNetworkManager::CancelAndWaitForTransportRequests;
  using WindowsNetworkManager::StartRequest;
  using WindowsNetworkManager::WindowsNetworkManager;
};

// Timeouts that a broken test ends at instead of hanging, long enough for
// twenty exchanges at once under ThreadSanitizer on a busy machine (10 s to
// connect and 20 s to send were not).
inline WininetTimeouts TestTimeouts() {
  const uint32_t ms = static_cast<uint32_t>(
      absl::ToInt64Milliseconds(::orrendel::kestrune::testing::kHangTimeout));
  WininetTimeouts timeouts;
  timeouts.connect_ms = ms;
  timeouts.send_ms = ms;
  timeouts.receive_ms = ms;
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
