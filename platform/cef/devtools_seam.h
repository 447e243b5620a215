// The seam between the real-browser engine and its test hook
// (platform/cef/testing/devtools_hook.h). Only the test hook library
// defines DevToolsTestHooks; the engine refers to it weakly, so in a
// program that does not link the hook (the shipped client) it is null:
// every host resolves to nothing, certificates are checked and no call is
// refused.
#ifndef PLATFORM_CEF_DEVTOOLS_SEAM_H_
#define PLATFORM_CEF_DEVTOOLS_SEAM_H_

#include <string>
#include <vector>

namespace platform_cef::devtools_seam {

struct TestNetwork {
  // Host resolver rules placed before the rule that maps every other host
  // to nothing, e.g. "MAP vexlor.example 127.0.0.1:4430".
  std::vector<std::string> host_rules;
  // Accept any certificate (a local server's own CA).
  bool ignore_certificate_errors = false;
  // Protocol methods (e.g. "Fetch.enable") whose every call the engine
  // fails as if the browser had refused it: its failure paths, which a
  // healthy browser never takes.
  std::vector<std::string> refused_methods;
};

// The installed test network, or null. Weak: defined only by the hook.
const TestNetwork* DevToolsTestNetwork() __attribute__((weak));

}  // namespace platform_cef::devtools_seam

#endif  // PLATFORM_CEF_DEVTOOLS_SEAM_H_
