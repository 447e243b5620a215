// Test hook for the real-browser engine (platform/cef/devtools_engine.h):
// maps chosen hosts to a local server and makes the browser accept any
// certificate, for browsers started from now on, and fails chosen protocol
// calls from now on. Linked only into tests and test-only programs; the
// shipped client can do none of it.
#ifndef PLATFORM_CEF_TESTING_DEVTOOLS_HOOK_H_
#define PLATFORM_CEF_TESTING_DEVTOOLS_HOOK_H_

#include <string>
#include <utility>
#include <vector>

namespace platform_cef {

// Each host (a pattern such as "*.vexlor.example" may be given) goes to
// 127.0.0.1 and its port, the first match winning; every other host still
// resolves to nothing.
void MapHostsToLocalServersForTesting(
    const std::vector<std::pair<std::string, int>>& hosts);
// From now on every call of each of `methods` (e.g. "Fetch.enable") fails
// as if the browser had refused it; the hosts mapped stay mapped. An empty
// list refuses nothing again.
void RefuseDevToolsCallsForTesting(const std::vector<std::string>& methods);
// Back to the shipped behaviour.
void ResetTestNetworkForTesting();

}  // namespace platform_cef

#endif  // PLATFORM_CEF_TESTING_DEVTOOLS_HOOK_H_
