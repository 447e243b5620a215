// Linked only into Orrendel_page_test_client, the client program that the
// whole-program page tests run: before the entry runs, it maps the front-end's
// hosts to the test's local HTTPS server for the real browser, which then
// accepts that server's certificate. The shipped client has no such file, so
// no switch, setting or environment variable can change where its pages come
// from.
//
// The test's process environment says where the server is:
//   KS_PAGE_TEST_PORT  the server's port on 127.0.0.1
// Without it, or with a value that cannot be used, nothing is mapped and every
// host resolves to nothing, as in the shipped client.
#include <stdio.h>
#include <stdlib.h>

#include "absl/strings/numbers.h"
#include "platform/cef/testing/devtools_hook.h"

namespace {

bool MapFrontEndHosts() {
  const char* port_text = getenv("KS_PAGE_TEST_PORT");
  int port = 0;
  if (port_text == nullptr || !absl::SimpleAtoi(port_text, &port) || port < 1 ||
      port > 65535) {
    // Logging is not set up yet.
    fprintf(stderr,
            "page test hook: no usable KS_PAGE_TEST_PORT; no hosts "
            "mapped\n");
    return false;
  }
  platform_cef::MapHostsToLocalServersForTesting(
      {{"vexlor.example", port}, {"*.vexlor.example", port}});
  return true;
}

[[maybe_unused]] const bool g_mapped = MapFrontEndHosts();

}  // namespace
