/*
 * Test helpers that read the hook's log of calls. SetUp starts the server before the hook begins
 * recording. Calls moves what the hook holds into a log kept under a mutex. The other helpers
 * filter, clear or poll that log.
 */
#include "geo/render/oru/net/windows/wininet_test_fixture.h"

#include <thread>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"

namespace oru::net::testing {

void WininetTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  hook_.StartRecording();
}

std::string WininetTest::Url(const std::string& path) const {
  return absl::StrCat("https://127.0.0.1:", server_->port(), path);
}

std::vector<Call> WininetTest::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appends whatever the hook hands over to calls_, so a later call still returns the earlier
  // calls; the lock keeps concurrent drains from splitting or reordering the log.
  for (Call& call : hook_.TakeCalls()) calls_.push_back(std::move(call));
  return calls_;
}

void WininetTest::ForgetCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drains the hook as well, so calls made before clearing cannot reappear in the next Calls.
  hook_.TakeCalls();
  calls_.clear();
}

std::vector<Call> WininetTest::CallsTo(const std::string& function) {
  return Only(Calls(), function);
}

bool WininetTest::WaitForCalls(
    const std::function<bool(const std::vector<Call>&)>& done,
    absl::Duration timeout) {
  const absl::Time deadline = absl::Now() + timeout;
  // Polls every 5 ms and checks the deadline only after `done` fails, so a condition that already
  // holds returns true even with a zero timeout.
  while (!done(Calls())) {
    if (absl::Now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WininetTest::WaitForCallUnderway(const std::string& function,
                                      absl::Duration timeout) {
  const absl::Time deadline = absl::Now() + timeout;
  // Asks the hook directly rather than the log, because a call still underway has not returned
  // yet.
  while (hook_.CallsUnderway(function) == 0) {
    if (absl::Now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<Call> Only(const std::vector<Call>& calls,
                       const std::string& function) {
  std::vector<Call> out;
  for (const Call& call : calls) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

}  // namespace oru::net::testing
