// The Windows manager with its 20 pool threads busy: concurrency, requests
// waiting in the queue, cancelling and waiting, destruction while exchanges
// run, and cancels racing answers.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "geo/render/oru/net/windows/windows_manager_test_util.h"
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"
#include "geo/render/oru/net/windows/wininet_test_fixture.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/test_waits.h"

// Answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace oru::net {
namespace {

using ::oru::net::testing::CompletionRecorder;
using ::oru::net::testing::MakeTestManager;
using ::oru::net::testing::Only;
using ::oru::net::testing::Post;
using ::wininet_seam::Call;

using WindowsNetworkManagerThreadsTest = testing::WininetTest;

constexpr int kThreads = static_cast<int>(WindowsNetworkManager::kThreadCount);

// Sends kThreads requests that the server holds, and waits until the server
// has all of them: only possible when every exchange runs at once.
void FillEveryWorker(WindowsNetworkManager& manager,
                     https_testing::HttpsServer& server,
                     CompletionRecorder& recorder, const std::string& base) {
  for (int i = 0; i < kThreads; ++i) {
    manager.Send(RequestUrl(absl::StrCat(base, "/busy", i)), Post("x"),
                 recorder.Callback());
  }
  ASSERT_TRUE(server.WaitForRequests(
      kThreads, ::orrendel::kestrune::testing::kHangTimeout));
}

bool OpenedObject(const std::vector<Call>& calls, const std::string& object) {
  for (const Call& call : Only(calls, "HttpOpenRequestA")) {
    if (call.Argument("object_name") == object) return true;
  }
  return false;
}

TEST_F(WindowsNetworkManagerThreadsTest,
       TwentyExchangesAtOnceAndAQueuedCancelMakesNoCall) {
  // Answers are held far longer than the test; ending the server fails the
  // held exchanges.
  server_->SetDefaultAnswer({.delay = std::chrono::milliseconds(60000)});
  auto manager = MakeTestManager();
  CompletionRecorder busy, queued;
  FillEveryWorker(*manager, *server_, busy, Url(""));
  EXPECT_TRUE(busy.calls().empty());
  // Every exchange overlapped the others: one connect handle for all.
  EXPECT_EQ(CallsTo("InternetConnectA").size(), 1u);

  const uint32_t id =
      manager->Send(RequestUrl(Url("/queued")), Post("q"), queued.Callback());
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(manager->CancelRequest(id));
  ASSERT_EQ(queued.calls().size(), 1u);
  EXPECT_EQ(queued.calls()[0].info.status.code, 1);

  server_.reset();
  ASSERT_TRUE(busy.WaitFor(kThreads));
  for (const auto& call : busy.calls()) {
    EXPECT_EQ(call.info.status.type, 0);
    EXPECT_EQ(call.info.status.code, 2);
  }
  manager->CancelAllRequests();
  EXPECT_FALSE(OpenedObject(Calls(), "/queued"));
  EXPECT_EQ(CallsTo("HttpOpenRequestA").size(), static_cast<size_t>(kThreads));
}

// Every worker is held by the server and many requests wait behind them.
// Cancelling everything must start none of the waiting ones: an exchange
// ended before the queued requests are marked frees its worker for the next
// of them, which then goes on the wire although its caller was told it was
// cancelled.
TEST_F(WindowsNetworkManagerThreadsTest,
       CancelAndWaitReturnsOnceEveryRequestCompleted) {
  struct Case {
    const char* name;
    void (*cancel)(testing::TestableWindowsNetworkManager&);
  };
  const Case cases[] = {
      {"CancelAllRequests",
       [](testing::TestableWindowsNetworkManager& manager) {
         manager.CancelAllRequests();
       }},
      {"CancelAndWaitForTransportRequests",
       [](testing::TestableWindowsNetworkManager& manager) {
         manager.CancelAndWaitForTransportRequests();
       }},
  };
  // Enough that the cancelling thread is still among them when the first
  // freed workers look at the queue.
  constexpr int kQueued = 1000;
  // Sanitizers slow the freed workers down, so that one round may give them
  // no chance at the queue; two rarely do.
  constexpr int kRounds = 2;
  for (int round = 1; round <= kRounds; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(absl::StrCat(c.name, ", round ", round));
      ASSERT_NO_FATAL_FAILURE(StartServer());
      ForgetCalls();
      auto manager = MakeTestManager();
      // Nothing to wait for.
      manager->CancelAndWaitForTransportRequests();

      server_->SetDefaultAnswer({.delay = std::chrono::milliseconds(60000)});
      CompletionRecorder busy, queued;
      FillEveryWorker(*manager, *server_, busy, Url(""));
      for (int i = 0; i < kQueued; ++i) {
        manager->Send(RequestUrl(Url(absl::StrCat("/queued", i))), Post("q"),
                      queued.Callback());
      }
      // Cancelling ends the exchanges the server holds, without waiting for
      // its answers (a minute away); the workers then take the queued
      // requests, which complete as cancelled without a WinINet call.
      const auto start = std::chrono::steady_clock::now();
      std::thread canceller([&] { c.cancel(*manager); });
      canceller.join();
      EXPECT_LT(std::chrono::steady_clock::now() - start,
                std::chrono::seconds(30));
      ASSERT_EQ(busy.calls().size(), static_cast<size_t>(kThreads));
      ASSERT_EQ(queued.calls().size(), static_cast<size_t>(kQueued));
      for (const auto& call : busy.calls()) {
        EXPECT_EQ(call.info.status.type, 0);
        EXPECT_EQ(call.info.status.code, 1);
      }
      for (const auto& call : queued.calls()) {
        EXPECT_EQ(call.info.status.type, 0);
        EXPECT_EQ(call.info.status.code, 1);
      }
      EXPECT_EQ(CallsTo("HttpOpenRequestA").size(),
                static_cast<size_t>(kThreads));
      EXPECT_EQ(CallsTo("HttpSendRequestA").size(),
                static_cast<size_t>(kThreads));
      EXPECT_EQ(manager->outstanding_requests(), 0u);
      manager->CancelAllRequests();
    }
  }
}

TEST_F(WindowsNetworkManagerThreadsTest,
       DestructionEndsRunningExchangesBeforeClosingTheSession) {
  // Answers a minute away: the destructor must not wait for them.
  server_->SetDefaultAnswer({.delay = std::chrono::milliseconds(60000)});
  auto manager = MakeTestManager();
  const HINTERNET session = CallsTo("InternetOpenA").at(0).returned_handle;
  CompletionRecorder recorder;
  for (int i = 0; i < 3; ++i) {
    manager->Send(RequestUrl(Url(absl::StrCat("/run", i))), Post("x"),
                  recorder.Callback());
  }
  ASSERT_TRUE(
      server_->WaitForRequests(3, ::orrendel::kestrune::testing::kHangTimeout));
  const absl::Time start = absl::Now();
  ::testing::internal::CaptureStderr();
  manager.reset();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("outstanding requests."));
  EXPECT_LT(absl::Now() - start, absl::Seconds(30));
  // Every exchange ended, cancelled, before the session was closed.
  ASSERT_EQ(recorder.calls().size(), 3u);
  for (const auto& call : recorder.calls()) {
    EXPECT_EQ(call.info.status.type, 0);
    EXPECT_EQ(call.info.status.code, 1);
  }
  const std::vector<Call> calls = Calls();
  std::vector<HINTERNET> requests;
  for (const Call& call : Only(calls, "HttpOpenRequestA")) {
    requests.push_back(call.returned_handle);
  }
  ASSERT_EQ(requests.size(), 3u);
  int closed_requests = 0;
  bool session_closed = false;
  for (const Call& call : Only(calls, "InternetCloseHandle")) {
    if (call.handle == session) {
      session_closed = true;
      EXPECT_EQ(closed_requests, 3);
    }
    for (HINTERNET request : requests)
      closed_requests += call.handle == request;
  }
  EXPECT_TRUE(session_closed);
}

TEST_F(WindowsNetworkManagerThreadsTest, CancelsRacingAnswersCompleteOnce) {
  server_->SetDefaultAnswer({.body = "answer"});
  auto manager = MakeTestManager();
  constexpr int kRequests = 60;
  std::vector<std::atomic<int>> completions(kRequests);
  std::vector<std::atomic<uint32_t>> ids(kRequests);
  std::thread sender([&] {
    for (int i = 0; i < kRequests; ++i) {
      ids[i] =
          manager->Send(RequestUrl(Url(absl::StrCat("/r", i))), Post("x"),
                        [&completions, i](std::string, const ResponseInfo&) {
                          ++completions[i];
                        });
    }
  });
  std::thread canceller([&] {
    for (int round = 0; round < 3; ++round) {
      for (int i = round % 2; i < kRequests; i += 2) {
        const uint32_t id = ids[i].load();
        if (id != 0) manager->CancelRequest(id);
      }
    }
  });
  sender.join();
  canceller.join();
  manager->CancelAllRequests();
  for (int i = 0; i < kRequests; ++i) {
    EXPECT_EQ(completions[i].load(), 1) << i;
  }
  EXPECT_EQ(manager->live_requests(), 0);
}

}  // namespace
}  // namespace oru::net
