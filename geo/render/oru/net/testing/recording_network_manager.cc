/*
 * A test transport for AbstractNetworkManager that records calls and exchanges nothing.
 * StartRequest keeps the request and its HttpRequest while keep_started_ is set, and returns
 * start_result_. Cancels are logged by id, and marking notes how many cancels had come before it.
 * One mutex guards all recorded state, and every accessor returns a copy. CompletionRecorder
 * collects completions under its own mutex and wakes WaitFor as each one arrives.
 */
#include "geo/render/oru/net/testing/recording_network_manager.h"

#include <utility>

namespace oru::net::testing {

// Returns a copy, so the caller uses the list after the mutex is released.
std::vector<SharedPtr<ActiveRequest>> RecordingNetworkManager::started() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::vector<HttpRequest> RecordingNetworkManager::started_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_requests_;
}

std::vector<uint32_t> RecordingNetworkManager::transport_cancels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transport_cancels_;
}

// Empty until MarkTransportRequestsCancelled has run.
std::optional<size_t> RecordingNetworkManager::cancels_when_marked() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancels_when_marked_;
}

void RecordingNetworkManager::set_start_result(bool result) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_result_ = result;
}

void RecordingNetworkManager::set_keep_started(bool keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  keep_started_ = keep;
}

void RecordingNetworkManager::ForgetStarted() {
  std::vector<SharedPtr<ActiveRequest>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(started_);
    started_requests_.clear();
  }
  // `dropped` goes here, outside the mutex: a request's end may run code
  // that calls back into this manager.
}

void RecordingNetworkManager::CancelTransportRequest(
    const SharedPtr<ActiveRequest>& active) {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_cancels_.push_back(active->id());
}

// Records the request even when start_result_ is false, so a refused request stays in started_
// until ForgetStarted.
bool RecordingNetworkManager::StartRequest(
    const SharedPtr<ActiveRequest>& active, const HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keep_started_) {
    started_.push_back(active);
    started_requests_.push_back(request);
  }
  return start_result_;
}

// This transport runs nothing, so waiting reduces to dropping the references it kept.
void RecordingNetworkManager::CancelAndWaitForTransportRequests() {
  ForgetStarted();
}

void RecordingNetworkManager::MarkTransportRequestsCancelled() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancels_when_marked_ = transport_cancels_.size();
}

SharedPtr<RecordingNetworkManager> MakeRecordingNetworkManager() {
  return SharedPtr<RecordingNetworkManager>(new RecordingNetworkManager);
}

CompletionCallback CompletionRecorder::Callback() {
  // Captures this, so the recorder must outlive every completion it hands out.
  return [this](std::string body, const ResponseInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({std::move(body), info});
    changed_.notify_all();
  };
}

std::vector<CompletionRecorder::Call> CompletionRecorder::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

bool CompletionRecorder::WaitFor(size_t count,
                                 std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True once count completions have arrived, false if the timeout passes first; the predicate is
  // checked again on each notify.
  return changed_.wait_for(lock, timeout,
                           [&] { return calls_.size() >= count; });
}

}  // namespace oru::net::testing
