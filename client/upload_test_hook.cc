// Linked only into Orrendel_upload_test_client, the client program that the
// whole-program upload test runs: before the entry runs, it points the
// upload host at the test's local HTTPS server and trusts that server's CA.
// The shipped client has no such file and no WinINet hook, so no switch,
// setting or environment variable can change where it uploads or whom it
// trusts.
//
// The test's process environment says where the server is:
//   KS_UPLOAD_TEST_CA_FILE  a file holding the server's CA (PEM)
//   KS_UPLOAD_TEST_PORT     the server's port on 127.0.0.1
// Without both, or with a value that cannot be used, nothing is installed and
// uploads go to the reserved host name as in the shipped client.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "absl/strings/numbers.h"
#include "platform/wininet/testing/wininet_test_hook.h"

namespace {

constexpr char kUploadHost[] = "logs.vexlor.example";
constexpr int kUploadPort = 443;

// Runs before anything else of the program can start a thread, which
// ClearProxyEnvironment needs. Logging is not set up yet, so reasons go
// straight to standard error.
bool InstallUploadHook() {
  const char* ca_file = getenv("KS_UPLOAD_TEST_CA_FILE");
  const char* port_text = getenv("KS_UPLOAD_TEST_PORT");
  if (ca_file == nullptr || port_text == nullptr) {
    fprintf(stderr,
            "upload test hook: KS_UPLOAD_TEST_CA_FILE or "
            "KS_UPLOAD_TEST_PORT not set; no hook installed\n");
    return false;
  }
  int port = 0;
  if (!absl::SimpleAtoi(port_text, &port) || port < 1 || port > 65535) {
    fprintf(stderr, "upload test hook: bad port \"%s\"; no hook installed\n",
            port_text);
    return false;
  }
  std::ifstream in(ca_file, std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  if (!in || pem.str().empty()) {
    fprintf(stderr, "upload test hook: cannot read %s; no hook installed\n",
            ca_file);
    return false;
  }
  wininet_testing::ClearProxyEnvironment();
  // Lives as long as the process: the recorder uploads during the entry's
  // last steps, and the hook's seam outlives every static.
  static wininet_testing::ScopedWininetTestHook* const hook =
      new wininet_testing::ScopedWininetTestHook();
  hook->TrustCaPem(pem.str());
  hook->MapHost(kUploadHost, kUploadPort, "127.0.0.1", port);
  fprintf(stderr, "upload test hook: %s:%d goes to 127.0.0.1:%d\n", kUploadHost,
          kUploadPort, port);
  return true;
}

[[maybe_unused]] const bool upload_hook_installed = InstallUploadHook();

}  // namespace
