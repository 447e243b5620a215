// An HttpClient for tests of the code that posts through one, with no
// network: a script of answers and a record of requests, shared between the
// test and the client it hands over.
//
//   auto http = std::make_shared<FakeHttp>();
//   http->Enqueue(HttpResponse{.code = 200});   // answered inside the send
//   uploader = CreatePortableTessaryUploader(
//       std::make_unique<FakeHttpClient>(http), ...);
//   ... http->requests() ...
//
// A request with a scripted answer completes at once, on the sending thread
// (as a network manager that fails a request at once does). Without one it
// waits until the test calls CompletePending (from any thread), its cancel
// handle runs, or its client is destroyed; the last two complete it with
// CANCELLED. Thread-safe; completions run with no lock held.
#ifndef TELEMETRY_CLIENT_TESTING_FAKE_HTTP_CLIENT_H_
#define TELEMETRY_CLIENT_TESTING_FAKE_HTTP_CLIENT_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "telemetry/client/http_client.h"
#include "testing/test_waits.h"

namespace wireless_selvane_quenmark::testing {

class FakeHttp {
 public:
  struct Request {
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers;
  };

  // The answer of the next request that finds no answer waiting.
  void Enqueue(absl::StatusOr<HttpResponse> answer) {
    absl::MutexLock lock(&mutex_);
    answers_.push_back(std::move(answer));
  }

  std::vector<Request> requests() {
    absl::MutexLock lock(&mutex_);
    return requests_;
  }
  size_t pending() {
    absl::MutexLock lock(&mutex_);
    return pending_.size();
  }
  // Waits until `count` requests wait for an answer.
  bool WaitForPending(
      size_t count,
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout) {
    absl::MutexLock lock(&mutex_);
    auto enough = [this, count]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
      return pending_.size() >= count;
    };
    return mutex_.AwaitWithTimeout(absl::Condition(&enough), timeout);
  }
  // Completes the oldest waiting request with `answer`; false when none
  // waits.
  bool CompletePending(absl::StatusOr<HttpResponse> answer) {
    HttpClient::Completion completion;
    {
      absl::MutexLock lock(&mutex_);
      if (pending_.empty()) return false;
      completion = std::move(pending_.begin()->second);
      pending_.erase(pending_.begin());
    }
    completion(std::move(answer));
    return true;
  }

  HttpClient::CancelHandle Send(std::string url, std::string body,
                                std::map<std::string, std::string> headers,
                                HttpClient::Completion completion) {
    std::optional<absl::StatusOr<HttpResponse>> answer;
    uint64_t id = 0;
    {
      absl::MutexLock lock(&mutex_);
      requests_.push_back(
          {std::move(url), std::move(body), std::move(headers)});
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      } else {
        id = ++last_id_;
        pending_.emplace(id, std::move(completion));
      }
    }
    if (answer.has_value()) {
      completion(*std::move(answer));
      return [] {};
    }
    return [this, id] { Cancel(id); };
  }

  void CancelAll() {
    std::map<uint64_t, HttpClient::Completion> pending;
    {
      absl::MutexLock lock(&mutex_);
      pending.swap(pending_);
    }
    for (auto& [id, completion] : pending) {
      completion(absl::CancelledError("cancelled"));
    }
  }

 private:
  void Cancel(uint64_t id) {
    HttpClient::Completion completion;
    {
      absl::MutexLock lock(&mutex_);
      auto it = pending_.find(id);
      if (it == pending_.end()) return;
      completion = std::move(it->second);
      pending_.erase(it);
    }
    completion(absl::CancelledError("cancelled"));
  }

  absl::Mutex mutex_;
  std::deque<absl::StatusOr<HttpResponse>> answers_ ABSL_GUARDED_BY(mutex_);
  std::vector<Request> requests_ ABSL_GUARDED_BY(mutex_);
  std::map<uint64_t, HttpClient::Completion> pending_ ABSL_GUARDED_BY(mutex_);
  uint64_t last_id_ ABSL_GUARDED_BY(mutex_) = 0;
};

// The client a test hands over; destroying it cancels what still waits, as
// the real client does.
class FakeHttpClient : public HttpClient {
 public:
  explicit FakeHttpClient(std::shared_ptr<FakeHttp> http)
      : http_(std::move(http)) {}
  ~FakeHttpClient() override { http_->CancelAll(); }

  CancelHandle SendPostHttpRequestAsync(
      std::string url, std::string body,
      std::map<std::string, std::string> headers,
      Completion completion) override {
    return http_->Send(std::move(url), std::move(body), std::move(headers),
                       std::move(completion));
  }

 private:
  std::shared_ptr<FakeHttp> http_;
};

}  // namespace wireless_selvane_quenmark::testing

#endif  // TELEMETRY_CLIENT_TESTING_FAKE_HTTP_CLIENT_H_
