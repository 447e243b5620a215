/*
 * Exercises WindowsNetworkManager end to end against the fixture's local HTTPS server, with the
 * test hook recording every WinINet call. Each test builds its own manager, usually a
 * TestableWindowsNetworkManager with the TestTimeouts. It sends POSTs through Send or directly
 * through StartRequest and waits on a CompletionRecorder. Then it checks the completion's status
 * and body, the requests the server saw, and the recorded calls and their handles. Tests call
 * CancelAllRequests before letting the manager go, so no exchange is still running when it is
 * destroyed.
 */
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "geo/render/oru/net/windows/windows_manager_test_util.h"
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
using ::oru::net::testing::TestableWindowsNetworkManager;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::wininet_seam::Call;

using WindowsNetworkManagerTest = testing::WininetTest;

TEST_F(WindowsNetworkManagerTest, OpensItsSessionWithTheAgentAndTimeouts) {
  // Built with the default timeouts, so the three session options must carry 30000, 300000 and
  // 300000. They must come in the constructor's connect, send, receive order, and all must be on
  // the handle that InternetOpenA returned.
  SharedPtr<WindowsNetworkManager> manager = CreateWindowsNetworkManager(
      base::AllocationManager::GetInstance()->LifetimeAllocator(2));
  // The manager reports back the allocator it was created with.
  EXPECT_EQ(manager->allocator().get(),
            base::AllocationManager::GetInstance()->LifetimeAllocator(2).get());
  EXPECT_STREQ(manager->GetName(), "WindowsNetworkManager");
  const std::vector<Call> calls = Calls();
  const std::vector<Call> opens = Only(calls, "InternetOpenA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Argument("agent"), "Oru Network Agent");
  EXPECT_EQ(opens[0].Argument("access_type"), "0");
  const std::vector<Call> options = Only(calls, "InternetSetOptionA");
  ASSERT_EQ(options.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"2", "30000"}, {"5", "300000"}, {"6", "300000"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(options[i].handle, opens[0].returned_handle);
    EXPECT_EQ(options[i].Argument("option"), expected[i].first);
    EXPECT_EQ(options[i].Argument("value"), expected[i].second);
  }
  // Dropping the only reference runs the destructor, which closes the session after the wait. With
  // no request ever sent, the session's close is expected as the final close.
  manager.reset();
  // The session is closed when the manager ends.
  const std::vector<Call> closes = CallsTo("InternetCloseHandle");
  ASSERT_FALSE(closes.empty());
  EXPECT_EQ(closes.back().handle, opens[0].returned_handle);
}

TEST_F(WindowsNetworkManagerTest, PostsWithDefaultHeadersMergedIn) {
  server_->Enqueue({.headers = {{"X-Answer", "1"}}, .body = "logresponse"});
  auto manager = MakeTestManager();
  // kSet adds X-Default outright. kSetWhenAbsent must not replace the Content-Type the request
  // already carries, as the server-side header checks below confirm.
  manager->AddDefaultHeader("X-Default", "d", AbstractNetworkManager::kSet);
  manager->AddDefaultHeader("Content-Type", "text/plain",
                            AbstractNetworkManager::kSetWhenAbsent);
  CompletionRecorder recorder;
  HttpRequest request = Post("payload");
  request.headers = {{"Content-Type", "application/x-protobuf"}};
  const uint32_t id = manager->Send(RequestUrl(Url("/log?hasfast=true")),
                                    request, recorder.Callback());
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(recorder.WaitFor(1));
  const auto result = recorder.calls()[0];
  EXPECT_EQ(result.info.id, id);
  // An HTTP answer completes with status type 1 and the server's HTTP code.
  EXPECT_EQ(result.info.status.type, 1);
  EXPECT_EQ(result.info.status.code, 200);
  EXPECT_EQ(result.body, "logresponse");
  ASSERT_TRUE(result.info.headers);
  EXPECT_THAT(result.info.headers->lines(), Contains("X-Answer: 1"));
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/log?hasfast=true");
  EXPECT_EQ(requests[0].body, "payload");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-protobuf");
  EXPECT_EQ(requests[0].Header("X-Default"), "d");
  manager->CancelAllRequests();
  // The received count must exceed the 11 bytes of the body alone.
  EXPECT_GT(manager->bytes_received(), 11);
}

TEST_F(WindowsNetworkManagerTest, HostOverrideKeepsTls) {
  // The override moves an https URL off port 443; it must stay encrypted.
  server_->Enqueue({.body = "over tls"});
  auto manager = MakeTestManager();
  manager->SetHostOverride("127.0.0.1", server_->port());
  CompletionRecorder recorder;
  manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post("secret"),
                recorder.Callback());
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.calls()[0].info.status.code, 200);
  EXPECT_EQ(recorder.calls()[0].body, "over tls");
  const std::vector<Call> opens = CallsTo("HttpOpenRequestA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Argument("flags"), "0x84c00200");
  const std::vector<Call> connects = CallsTo("InternetConnectA");
  ASSERT_EQ(connects.size(), 1u);
  // The connect goes to the override's host and port, not to the URL's host.
  EXPECT_EQ(connects[0].Argument("server_name"), "127.0.0.1");
  EXPECT_EQ(connects[0].Argument("port"), absl::StrCat(server_->port()));
  manager->CancelAllRequests();
}

TEST_F(WindowsNetworkManagerTest, OverlappingRequestsShareOneConnectHandle) {
  // A 300 ms delay makes the two exchanges overlap on two pool threads, so the second finds the
  // first's connect handle in the cache.
  server_->SetDefaultAnswer(
      {.body = "slow", .delay = std::chrono::milliseconds(300)});
  auto manager = MakeTestManager();
  CompletionRecorder recorder;
  manager->Send(RequestUrl(Url("/a")), Post("a"), recorder.Callback());
  manager->Send(RequestUrl(Url("/b")), Post("b"), recorder.Callback());
  ASSERT_TRUE(recorder.WaitFor(2));
  std::vector<Call> connects = CallsTo("InternetConnectA");
  ASSERT_EQ(connects.size(), 1u);
  const HINTERNET first = connects[0].returned_handle;
  const std::vector<Call> opens = CallsTo("HttpOpenRequestA");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].handle, first);
  EXPECT_EQ(opens[1].handle, first);
  // The last exchange to let go closes the connect handle; the next request
  // opens a new one.
  ASSERT_TRUE(WaitForCalls([first](const std::vector<Call>& calls) {
    for (const Call& call : Only(calls, "InternetCloseHandle")) {
      if (call.handle == first) return true;
    }
    return false;
  }));
  manager->Send(RequestUrl(Url("/c")), Post("c"), recorder.Callback());
  ASSERT_TRUE(recorder.WaitFor(3));
  connects = CallsTo("InternetConnectA");
  // The handle was closed, so the third request needed a fresh connect: two InternetConnectA calls
  // in all.
  ASSERT_EQ(connects.size(), 2u);
  manager->CancelAllRequests();
  for (const auto& call : recorder.calls()) {
    EXPECT_EQ(call.info.status.code, 200);
  }
}

TEST_F(WindowsNetworkManagerTest, DuplicateIdIsDroppedUntilTheFirstIsDone) {
  server_->SetDefaultAnswer(
      {.body = "ok", .delay = std::chrono::milliseconds(300)});
  auto manager = MakeTestManager();
  CompletionRecorder first, duplicate, later;
  // Shared by the three ActiveRequests built below; it must fall back to 0 once all of them are
  // released.
  auto live = SharedPtr<LiveRequestCount>(new LiveRequestCount);
  // Each call builds a new ActiveRequest with the same fixed id, no manager and its own recorder,
  // so only StartRequest's id check tells them apart.
  auto make = [&](CompletionRecorder& recorder) {
    return SharedPtr<ActiveRequest>(new ActiveRequest(
        0xFFFFFF00u, RequestUrl(Url("/dup")), nullptr, nullptr,
        recorder.Callback(), base::WeakReferentPtr<AbstractNetworkManager>(),
        live));
  };
  EXPECT_TRUE(manager->StartRequest(make(first), Post("1")));
  ::testing::internal::CaptureStderr();
  // The first request is still waiting on its 300 ms answer, so this one is dropped with the
  // warning and never completes.
  EXPECT_TRUE(manager->StartRequest(make(duplicate), Post("2")));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Duplicate request ID detected, ignoring."));
  ASSERT_TRUE(first.WaitFor(1));
  // Done is posted just after the completion, and until then the id is
  // still taken: the later request is dropped as a duplicate and sent
  // again, until it is taken or the wait is a hang.
  const bool taken = ::orrendel::kestrune::testing::WaitUntil(
      [&] {
        ::testing::internal::CaptureStderr();
        // Retried every 2 ms. Each rejected try only logs the warning, so only the accepted try
        // sends a request.
        EXPECT_TRUE(manager->StartRequest(make(later), Post("3")));
        return !absl::StrContains(::testing::internal::GetCapturedStderr(),
                                  "Duplicate request ID detected");
      },
      std::chrono::milliseconds(2));
  ASSERT_TRUE(taken) << "the first request's id was never freed";
  ASSERT_TRUE(later.WaitFor(1));
  EXPECT_EQ(later.calls()[0].info.status.code, 200);
  EXPECT_TRUE(duplicate.calls().empty());
  // Only the first request and the accepted later one reached the server.
  EXPECT_EQ(server_->Requests().size(), 2u);
  manager->CancelAllRequests();
  // The worker lets go of its exchange just after posting done.
  const auto give_up = std::chrono::steady_clock::now() +
                       ::orrendel::kestrune::testing::kHangTimeoutChrono;
  // Polls, up to the hang timeout, until every ActiveRequest has been released.
  while (live->count.load() != 0 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(live->count.load(), 0);
}

TEST_F(WindowsNetworkManagerTest, CancelRequestCompletesAtOnce) {
  // The 500 ms delay keeps the exchange waiting for its answer when it is cancelled.
  server_->SetDefaultAnswer(
      {.body = "late", .delay = std::chrono::milliseconds(500)});
  auto manager = MakeTestManager();
  CompletionRecorder recorder;
  const uint32_t id =
      manager->Send(RequestUrl(Url("/c")), Post("x"), recorder.Callback());
  ASSERT_TRUE(
      server_->WaitForRequests(1, ::orrendel::kestrune::testing::kHangTimeout));
  // CancelRequest completes the request before it returns, with the cancelled status of type 0,
  // code 1.
  EXPECT_TRUE(manager->CancelRequest(id));
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].info.status.type, 0);
  EXPECT_EQ(recorder.calls()[0].info.status.code, 1);
  manager->CancelAllRequests();
  // The exchange stopped before reading the answer.
  EXPECT_TRUE(CallsTo("InternetReadFile").empty());
  // The exchange's later end adds no second completion.
  EXPECT_EQ(recorder.calls().size(), 1u);
}

// A pool that cannot start a thread leaves nobody to run the queue: each
// request must fail at once, on the sending thread, and the manager must
// still end.
TEST_F(WindowsNetworkManagerTest, WithoutWorkerThreadsEveryRequestFailsAtOnce) {
  ::testing::internal::CaptureStderr();
  // Refused only while the manager is being built, so its pool gets no thread and has_workers_
  // stays false.
  base::WorkerPool::SetThreadStartsRefusedForTesting(true);
  auto manager = MakeTestManager();
  base::WorkerPool::SetThreadStartsRefusedForTesting(false);
  CompletionRecorder recorder;
  for (size_t i = 1; i <= 3; ++i) {
    manager->Send(RequestUrl(Url("/log")), Post("x"), recorder.Callback());
    // Completed before Send returned.
    ASSERT_EQ(recorder.calls().size(), i);
    EXPECT_EQ(recorder.calls()[i - 1].info.status.type, 0);
    // Code 2 is the failure that StartRequest builds when there is no worker.
    EXPECT_EQ(recorder.calls()[i - 1].info.status.code, 2);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("No worker thread could be started"));
  EXPECT_THAT(log, HasSubstr("No worker thread to run network request"));
  const auto start = std::chrono::steady_clock::now();
  // The failed requests never entered requests_ and there are no threads to join, so cancelling
  // and destruction must end within 5 s.
  manager->CancelAllRequests();
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A failed request reaches neither the server nor HttpSendRequestA.
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_TRUE(CallsTo("HttpSendRequestA").empty());
}

// Cancelling must not wait for the server: a request held by a server that
// never answers, one that drips its body, or one that never starts TLS ends
// as cancelled at once, long before any of the session's timeouts (10 s
// and more here).
TEST_F(WindowsNetworkManagerTest, CancelEndsAnExchangeTheServerHolds) {
  struct Case {
    const char* name;
    https_testing::ServerOptions options;
    https_testing::Answer answer;
    // The call the worker blocks in: only closing its handle can end it
    // before the test's bound.
    const char* blocking_call;
  };
  // The drip case would take over four million seconds to finish: 4 << 20 is 4194304 bytes, sent
  // at one byte a second.
  const Case cases[] = {
      {"never answers",
       {},
       {.delay = std::chrono::hours(1)},
       "HttpSendRequestA"},
      {"drips its body",
       {},
       {.body = std::string(4 << 20, 'd'),
        .drip_bytes = 1,
        .drip_interval = std::chrono::milliseconds(1000)},
       "InternetReadFile"},
      {"never starts TLS", {.hold_before_tls = true}, {}, "HttpSendRequestA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a server with its own options, and forgetting the calls keeps an earlier
    // case's calls out of the waits below.
    ASSERT_NO_FATAL_FAILURE(StartServer(c.options));
    server_->SetDefaultAnswer(c.answer);
    ForgetCalls();
    auto manager = MakeTestManager();
    CompletionRecorder recorder;
    manager->Send(RequestUrl(Url("/log")), Post("x"), recorder.Callback());
    // A server that holds before TLS never sees an HTTP request, so the test waits for the
    // accepted connection instead.
    if (c.options.hold_before_tls) {
      const auto deadline = std::chrono::steady_clock::now() +
                            ::orrendel::kestrune::testing::kHangTimeoutChrono;
      while (server_->connections() == 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_EQ(server_->connections(), 1);
    } else {
      ASSERT_TRUE(server_->WaitForRequests(
          1, ::orrendel::kestrune::testing::kHangTimeout));
    }
    // Cancelled before the call, the exchange would end at its own check
    // and prove nothing about ending a blocked call.
    ASSERT_TRUE(WaitForCallUnderway(c.blocking_call));
    // The clock runs from the cancel through destruction, which waits for the exchange, and the
    // bound must hold for each blocking call in turn.
    const auto start = std::chrono::steady_clock::now();
    manager->CancelAllRequests();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    // Exactly one completion, with the cancelled status, whichever call the worker was blocked in.
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].info.status.type, 0);
    EXPECT_EQ(recorder.calls()[0].info.status.code, 1);
  }
}

}  // namespace
}  // namespace oru::net
