#include "platform/wininet/testing/wininet_test_hook.h"

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log.h"

namespace wininet_testing {
namespace {

class HookSeam : public wininet_seam::Seam {
 public:
  // Returns a copy, so the caller uses it outside the lock. Mapping entries are appended in the
  // order first mapped.
  wininet_seam::Overrides GetOverrides() override {
    absl::MutexLock lock(&mu_);
    if (!active_) return {};
    wininet_seam::Overrides overrides = overrides_;
    for (const auto& [from, entry] : mappings_) {
      overrides.connect_to.push_back(entry);
    }
    return overrides;
  }

  bool IsRecording() override {
    absl::MutexLock lock(&mu_);
    return active_ && recording_;
  }

  void Begin(const std::string& function) override {
    absl::MutexLock lock(&mu_);
    // Counts only while recording, so Underway reports only calls begun under recording.
    if (active_ && recording_) ++underway_[function];
  }

  void Record(wininet_seam::Call call) override {
    absl::MutexLock lock(&mu_);
    auto it = underway_.find(call.function);
    // A call begun before recording started was never counted.
    if (it != underway_.end() && it->second > 0) --it->second;
    if (active_ && recording_) calls_.push_back(std::move(call));
  }

  int Underway(const std::string& function) {
    absl::MutexLock lock(&mu_);
    auto it = underway_.find(function);
    return it == underway_.end() ? 0 : it->second;
  }

  // The CHECK aborts when a second ScopedWininetTestHook is made while one still exists.
  void Activate() {
    absl::MutexLock lock(&mu_);
    CHECK(!active_) << "one ScopedWininetTestHook at a time";
    active_ = true;
  }

  // Clears everything, including counts of calls still underway, so the next hook starts from
  // nothing. A call that returns later finds no counter and decrements nothing.
  void Deactivate() {
    absl::MutexLock lock(&mu_);
    active_ = false;
    recording_ = false;
    overrides_ = {};
    mappings_.clear();
    calls_.clear();
    underway_.clear();
  }

  // CAs accumulate across calls. A missing final newline is added so the next PEM starts on its
  // own line: "A" then "B" give "A\nB\n".
  void AddCa(const std::string& pem) {
    absl::MutexLock lock(&mu_);
    overrides_.extra_ca_pem += pem;
    if (!pem.empty() && pem.back() != '\n') overrides_.extra_ca_pem += "\n";
  }

  // libcurl takes the first entry that matches a host and port, so a later
  // mapping of the same pair replaces the earlier one in place.
  void SetConnectTo(std::string from, std::string entry) {
    absl::MutexLock lock(&mu_);
    for (auto& [mapped, old_entry] : mappings_) {
      if (mapped == from) {
        old_entry = std::move(entry);
        return;
      }
    }
    mappings_.emplace_back(std::move(from), std::move(entry));
  }

  void SetRecording(bool on) {
    absl::MutexLock lock(&mu_);
    recording_ = on;
  }

  // std::exchange moves the record out and leaves it empty in a single locked step.
  std::vector<wininet_seam::Call> TakeCalls() {
    absl::MutexLock lock(&mu_);
    return std::exchange(calls_, {});
  }

 private:
  absl::Mutex mu_;
  bool active_ ABSL_GUARDED_BY(mu_) = false;
  bool recording_ ABSL_GUARDED_BY(mu_) = false;
  wininet_seam::Overrides overrides_ ABSL_GUARDED_BY(mu_);
  // "HOST:PORT" and its connect-to entry, in the order first mapped.
  std::vector<std::pair<std::string, std::string>> mappings_
      ABSL_GUARDED_BY(mu_);
  std::vector<wininet_seam::Call> calls_ ABSL_GUARDED_BY(mu_);
  // Recorded calls begun and not yet returned, by function.
  absl::flat_hash_map<std::string, int> underway_ ABSL_GUARDED_BY(mu_);
};

HookSeam& TheSeam() {
  // Never destroyed: the stand-in may ask for it from threads that outlive
  // a test's hook.
  static HookSeam* const seam = new HookSeam();
  return *seam;
}

}  // namespace

// Both the lower-case and upper-case names are unset because libcurl reads either form. setenv
// overwrites any existing no_proxy, and "*" exempts every host.
void ClearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
        "ALL_PROXY", "NO_PROXY"}) {
    unsetenv(name);
  }
  setenv("no_proxy", "*", 1);
}

ScopedWininetTestHook::ScopedWininetTestHook() { TheSeam().Activate(); }

ScopedWininetTestHook::~ScopedWininetTestHook() { TheSeam().Deactivate(); }

void ScopedWininetTestHook::TrustCaPem(const std::string& pem) {
  TheSeam().AddCa(pem);
}

// The key is lower-cased, so "X.example" and "x.example" on one port replace each other, while the
// entry keeps the host as given. An address containing a colon is bracketed: MapHost("h", 443,
// "::1", 8443) stores "h:443:[::1]:8443".
void ScopedWininetTestHook::MapHost(const std::string& host, int port,
                                    const std::string& address, int to_port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  std::string from = absl::StrCat(absl::AsciiStrToLower(host), ":", port);
  TheSeam().SetConnectTo(
      from, absl::StrCat(host, ":", port, ":", ipv6 ? "[" : "", address,
                         ipv6 ? "]" : "", ":", to_port));
}

void ScopedWininetTestHook::StartRecording() { TheSeam().SetRecording(true); }

void ScopedWininetTestHook::StopRecording() { TheSeam().SetRecording(false); }

std::vector<wininet_seam::Call> ScopedWininetTestHook::TakeCalls() {
  return TheSeam().TakeCalls();
}

int ScopedWininetTestHook::CallsUnderway(const std::string& function) {
  return TheSeam().Underway(function);
}

}  // namespace wininet_testing

wininet_seam::Seam* wininet_seam::InstalledSeam() {
  return &wininet_testing::TheSeam();
}
