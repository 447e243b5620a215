#include "platform/wininet/testing/wininet_test_hook.h"

#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log.h"

namespace wininet_testing {
namespace {

class HookSeam : public wininet_seam::Seam {
 public:
  wininet_seam::Overrides GetOverrides() override {
    absl::MutexLock lock(&mu_);
    if (!active_) return {};
    return overrides_;
  }

  bool IsRecording() override {
    absl::MutexLock lock(&mu_);
    return active_ && recording_;
  }

  void Record(wininet_seam::Call call) override {
    absl::MutexLock lock(&mu_);
    if (active_ && recording_) calls_.push_back(std::move(call));
  }

  void Activate() {
    absl::MutexLock lock(&mu_);
    CHECK(!active_) << "one ScopedWininetTestHook at a time";
    active_ = true;
  }

  void Deactivate() {
    absl::MutexLock lock(&mu_);
    active_ = false;
    recording_ = false;
    overrides_ = {};
    calls_.clear();
  }

  void AddCa(const std::string& pem) {
    absl::MutexLock lock(&mu_);
    overrides_.extra_ca_pem += pem;
    if (!pem.empty() && pem.back() != '\n') overrides_.extra_ca_pem += "\n";
  }

  void AddConnectTo(std::string entry) {
    absl::MutexLock lock(&mu_);
    overrides_.connect_to.push_back(std::move(entry));
  }

  void SetRecording(bool on) {
    absl::MutexLock lock(&mu_);
    recording_ = on;
  }

  std::vector<wininet_seam::Call> TakeCalls() {
    absl::MutexLock lock(&mu_);
    return std::exchange(calls_, {});
  }

 private:
  absl::Mutex mu_;
  bool active_ ABSL_GUARDED_BY(mu_) = false;
  bool recording_ ABSL_GUARDED_BY(mu_) = false;
  wininet_seam::Overrides overrides_ ABSL_GUARDED_BY(mu_);
  std::vector<wininet_seam::Call> calls_ ABSL_GUARDED_BY(mu_);
};

HookSeam& TheSeam() {
  // Never destroyed: the stand-in may ask for it from threads that outlive
  // a test's hook.
  static HookSeam* const seam = new HookSeam();
  return *seam;
}

}  // namespace

ScopedWininetTestHook::ScopedWininetTestHook() { TheSeam().Activate(); }

ScopedWininetTestHook::~ScopedWininetTestHook() { TheSeam().Deactivate(); }

void ScopedWininetTestHook::TrustCaPem(const std::string& pem) {
  TheSeam().AddCa(pem);
}

void ScopedWininetTestHook::MapHost(const std::string& host, int port,
                                    const std::string& address, int to_port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  TheSeam().AddConnectTo(absl::StrCat(host, ":", port, ":", ipv6 ? "[" : "",
                                      address, ipv6 ? "]" : "", ":", to_port));
}

void ScopedWininetTestHook::StartRecording() { TheSeam().SetRecording(true); }

void ScopedWininetTestHook::StopRecording() { TheSeam().SetRecording(false); }

std::vector<wininet_seam::Call> ScopedWininetTestHook::TakeCalls() {
  return TheSeam().TakeCalls();
}

}  // namespace wininet_testing

wininet_seam::Seam* wininet_seam::InstalledSeam() {
  return &wininet_testing::TheSeam();
}
