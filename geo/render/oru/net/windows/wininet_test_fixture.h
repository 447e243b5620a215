// What the tests of the WinINet exchange and the Windows manager share: a
// local HTTPS server on an ephemeral port (so every exchange also shows that
// TLS does not depend on port 443), the WinINet stand-in's hook trusting its
// CA and recording every call, and helpers to read the call log.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_WININET_TEST_FIXTURE_H_
#define GEO_RENDER_ORU_NET_WINDOWS_WININET_TEST_FIXTURE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/wininet/test_seam.h"
#include "platform/wininet/testing/local_https_test.h"
#include "testing/test_waits.h"

namespace oru::net::testing {

using ::wininet_seam::Call;

class WininetTest : public wininet_testing::LocalHttpsTest {
 protected:
  void SetUp() override;

  // "https://127.0.0.1:<port><path>".
  std::string Url(const std::string& path) const;

  // Every call recorded so far (kept across calls), oldest first.
  std::vector<Call> Calls();
  // Forgets the calls recorded so far.
  void ForgetCalls();
  // The recorded calls of `function`.
  std::vector<Call> CallsTo(const std::string& function);
  // Waits until `done` holds for the calls recorded so far.
  bool WaitForCalls(
      const std::function<bool(const std::vector<Call>&)>& done,
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout);
  // Waits until a call of `function` has begun and not returned.
  bool WaitForCallUnderway(
      const std::string& function,
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout);

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// The calls of `function` among `calls`.
std::vector<Call> Only(const std::vector<Call>& calls,
                       const std::string& function);

}  // namespace oru::net::testing

#endif  // GEO_RENDER_ORU_NET_WINDOWS_WININET_TEST_FIXTURE_H_
