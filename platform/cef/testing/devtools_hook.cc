/*
 * Builds the test network settings for browsers the engine starts and publishes the latest one
 * through g_network, which devtools_seam::DevToolsTestNetwork reads under the same mutex. Each
 * change makes a new TestNetwork rather than editing the published one, so a pointer a reader
 * already holds keeps its old contents.
 */
#include "platform/cef/testing/devtools_hook.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "platform/cef/devtools_seam.h"

namespace platform_cef {
namespace {

std::mutex& NetworkMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Every network made is kept for the program's life: a browser that is
// starting may still read an older one.
std::vector<std::unique_ptr<devtools_seam::TestNetwork>>& AllNetworks() {
  static auto* all =
      new std::vector<std::unique_ptr<devtools_seam::TestNetwork>>();
  return *all;
}
// Null means shipped behaviour; otherwise it points into AllNetworks.
devtools_seam::TestNetwork* g_network = nullptr;

}  // namespace

void MapHostsToLocalServersForTesting(
    const std::vector<std::pair<std::string, int>>& hosts) {
  // This replaces the whole current network, so methods refused earlier are no longer refused.
  auto owned = std::make_unique<devtools_seam::TestNetwork>();
  devtools_seam::TestNetwork* network = owned.get();
  for (const auto& [host, port] : hosts) {
    network->host_rules.push_back(
        absl::StrCat("MAP ", host, " 127.0.0.1:", port));
  }
  network->ignore_certificate_errors = true;
  std::lock_guard lock(NetworkMutex());
  AllNetworks().push_back(std::move(owned));
  g_network = network;
}

void RefuseDevToolsCallsForTesting(const std::vector<std::string>& methods) {
  std::lock_guard lock(NetworkMutex());
  // Copies the current network so its host rules survive; with no current network it starts from
  // an empty one.
  auto owned = g_network != nullptr
                   ? std::make_unique<devtools_seam::TestNetwork>(*g_network)
                   : std::make_unique<devtools_seam::TestNetwork>();
  owned->refused_methods = methods;
  g_network = owned.get();
  AllNetworks().push_back(std::move(owned));
}

void ResetTestNetworkForTesting() {
  std::lock_guard lock(NetworkMutex());
  // Older networks stay owned by AllNetworks, so pointers already handed out remain valid.
  g_network = nullptr;
}

}  // namespace platform_cef

namespace platform_cef::devtools_seam {

const TestNetwork* DevToolsTestNetwork() {
  std::lock_guard lock(platform_cef::NetworkMutex());
  return platform_cef::g_network;
}

}  // namespace platform_cef::devtools_seam
