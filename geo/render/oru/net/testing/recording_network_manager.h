// Test doubles for code over the oru network manager.
//
// RecordingNetworkManager is an AbstractNetworkManager whose transport does
// no I/O: StartRequest keeps the active request and a copy of the HTTP
// request (and returns what set_start_result says), CancelTransportRequest
// records the id. A test then plays the transport by calling
// ActiveRequest::Complete on what started() returns.
//
// Requests held in started() keep the manager's live count up, and
// CancelAllRequests waits for that count to reach 0, so the fake's
// CancelAndWaitForTransportRequests lets go of them (as a real transport is
// done with its requests once it has waited for them). A test that holds a
// started request must drop its own copy before CancelAllRequests.
//
// CompletionRecorder makes completion callbacks that record their calls.
//
// Both are thread-safe.
#ifndef GEO_RENDER_ORU_NET_TESTING_RECORDING_NETWORK_MANAGER_H_
#define GEO_RENDER_ORU_NET_TESTING_RECORDING_NETWORK_MANAGER_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "testing/test_waits.h"

namespace oru::net::testing {

class RecordingNetworkManager : public AbstractNetworkManager {
 public:
  // The requests started and not yet let go, oldest first.
  std::vector<SharedPtr<ActiveRequest>> started();
  std::vector<HttpRequest> started_requests();
  // Ids given to CancelTransportRequest, in call order.
  std::vector<uint32_t> transport_cancels();
  // How many of those came before MarkTransportRequestsCancelled; nullopt
  // until it is called.
  std::optional<size_t> cancels_when_marked();

  // What StartRequest returns (true at first).
  void set_start_result(bool result);
  // False: StartRequest keeps nothing (for stress tests).
  void set_keep_started(bool keep);
  // Lets go of every started request.
  void ForgetStarted();

 protected:
  void CancelTransportRequest(const SharedPtr<ActiveRequest>& active) override;
  bool StartRequest(const SharedPtr<ActiveRequest>& active,
                    const HttpRequest& request) override;
  void CancelAndWaitForTransportRequests() override;
  void MarkTransportRequestsCancelled() override;

 private:
  std::mutex mutex_;
  std::vector<SharedPtr<ActiveRequest>> started_ ABSL_GUARDED_BY(mutex_);
  std::vector<HttpRequest> started_requests_ ABSL_GUARDED_BY(mutex_);
  std::vector<uint32_t> transport_cancels_ ABSL_GUARDED_BY(mutex_);
  std::optional<size_t> cancels_when_marked_ ABSL_GUARDED_BY(mutex_);
  bool start_result_ ABSL_GUARDED_BY(mutex_) = true;
  bool keep_started_ ABSL_GUARDED_BY(mutex_) = true;
};

SharedPtr<RecordingNetworkManager> MakeRecordingNetworkManager();

class CompletionRecorder {
 public:
  struct Call {
    std::string body;
    ResponseInfo info;
  };

  // A completion that appends its call to calls().
  CompletionCallback Callback();
  std::vector<Call> calls();
  // Waits until at least `count` calls arrived; false after `timeout`.
  bool WaitFor(size_t count,
               std::chrono::milliseconds timeout =
                   ::orrendel::kestrune::testing::kHangTimeoutChrono);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace oru::net::testing

#endif  // GEO_RENDER_ORU_NET_TESTING_RECORDING_NETWORK_MANAGER_H_
