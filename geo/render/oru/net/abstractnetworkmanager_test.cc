/*
 * Drives AbstractNetworkManager through the recording test transport, which keeps each started
 * request so a test can complete it by hand, as a transport thread would. Each test builds its own
 * manager, sends POST requests, and watches the outcomes through a CompletionRecorder and captured
 * stderr. Tests end with CancelAllRequests so that no request outlives the test. Tests that keep
 * requests drop them first, through ForgetStarted or by resetting their own pointer.
 */
#include "geo/render/oru/net/abstractnetworkmanager.h"

#include <map>
#include <string>
#include <vector>

#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace oru::net {
namespace {

using ::oru::net::testing::CompletionRecorder;
using ::oru::net::testing::MakeRecordingNetworkManager;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builds the POST request every test sends; the body's length is part of what bytes_sent counts.
HttpRequest Post(std::string body = "") {
  HttpRequest request;
  request.method = kMethodPost;
  request.body = std::move(body);
  return request;
}

// Only type and code are set; description and system_error keep their defaults, which no test here
// inspects.
RequestStatus Status(int32_t type, int32_t code) {
  RequestStatus status;
  status.type = type;
  status.code = code;
  return status;
}

// Ids come from one process-wide counter, so this must be the process's
// first request (each test runs in a process of its own under ctest, and
// this test is the file's first).
TEST(AbstractNetworkManagerTest, IdsCountUpAcrossManagers) {
  // The two managers share the id counter, so their ids interleave: 1 and 3 go to the first, 2 to
  // the second.
  auto first = MakeRecordingNetworkManager();
  auto second = MakeRecordingNetworkManager();
  const RequestUrl url("https://logs.vexlor.example/log");
  CompletionRecorder recorder;
  EXPECT_EQ(first->Send(url, Post(), recorder.Callback()), 1u);
  EXPECT_EQ(second->Send(url, Post(), recorder.Callback()), 2u);
  EXPECT_EQ(first->Send(url, Post(), recorder.Callback()), 3u);
  // Both managers still have outstanding requests, so both are cancelled before they go.
  first->CancelAllRequests();
  second->CancelAllRequests();
}

TEST(AbstractNetworkManagerTest, FirstFailureDrawOfAManager) {
  // The first draw of a new manager is r = 0.0850324487...
  struct Case {
    const char* simulate;
    bool fails;
  } cases[] = {{"0.1", true}, {"0.08", false}};
  // The first draw lies between 0.08 and 0.1, so the 0.1 setting fails the request and the 0.08
  // setting lets it start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulate);
    auto manager = MakeRecordingNetworkManager();
    ASSERT_TRUE(manager->simulate_failures().FromString(c.simulate));
    CompletionRecorder recorder;
    ::testing::internal::CaptureStderr();
    const uint32_t id =
        manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                      recorder.Callback());
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Checked in both cases: the draw is made whether or not the request then fails, and
    // failure_state_ starts at 1 in every new manager, so the state after one request is the same
    // each time.
    EXPECT_EQ(manager->failure_draw_state(), 182605794u);
    if (c.fails) {
      // A simulated failure completes inside Send as an HTTP 400, so Send returns 0 and the
      // transport never sees the request.
      EXPECT_EQ(id, 0u);
      ASSERT_EQ(recorder.calls().size(), 1u);
      EXPECT_EQ(recorder.calls()[0].info.status.type, 1);
      EXPECT_EQ(recorder.calls()[0].info.status.code, 400);
      EXPECT_THAT(manager->started(), IsEmpty());
      EXPECT_THAT(log, HasSubstr("Simulating failure of request: "));
    } else {
      EXPECT_NE(id, 0u);
      EXPECT_THAT(recorder.calls(), IsEmpty());
      EXPECT_EQ(manager->started().size(), 1u);
    }
    // In the passing case the request is still outstanding; this empties the table.
    manager->CancelAllRequests();
  }
}

TEST(AbstractNetworkManagerTest, SimulationAtOneFailsEveryRequestAndZeroNone) {
  struct Case {
    const char* simulate;
    size_t immediate;
    size_t started;
  } cases[] = {{"1.0", 5, 0}, {"0.0", 0, 5}};
  // Draws lie in [0, 1), so at 1.0 all five requests complete at once, and at 0.0 none does and
  // all five reach the transport.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulate);
    auto manager = MakeRecordingNetworkManager();
    ASSERT_TRUE(manager->simulate_failures().FromString(c.simulate));
    CompletionRecorder recorder;
    for (int i = 0; i < 5; ++i) {
      const uint32_t id =
          manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                        recorder.Callback());
      EXPECT_EQ(id == 0, c.immediate != 0);
    }
    EXPECT_EQ(recorder.calls().size(), c.immediate);
    for (const auto& call : recorder.calls()) {
      EXPECT_EQ(call.info.status.type, 1);
      EXPECT_EQ(call.info.status.code, 400);
      // A simulated failure carries no body.
      EXPECT_EQ(call.body, "");
    }
    EXPECT_EQ(manager->started().size(), c.started);
    manager->CancelAllRequests();
  }
}

TEST(AbstractNetworkManagerTest, RequestWithoutCompletionIsDroppedQuietly) {
  auto manager = MakeRecordingNetworkManager();
  // With failures forced, the request is completed inside Send, and the completion is null.
  ASSERT_TRUE(manager->simulate_failures().FromString("1.0"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                          nullptr),
            0u);
  // Stderr stays empty: with a null completion even the simulation message is not written.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AbstractNetworkManagerTest, CancelRequestAnswers) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  const uint32_t id =
      manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                    recorder.Callback());
  ASSERT_NE(id, 0u);
  struct Case {
    const char* what;
    uint32_t id;
    bool result;
  } cases[] = {
      {"zero", 0, true},
      {"unknown", id + 1000, false},
      {"outstanding", id, true},
      {"no longer outstanding", id, false},
  };
  // Order matters: the unknown id is tried before the real one, and the last case repeats the real
  // id after it was cancelled, so only the third call finds the request in the table.
  for (const Case& c : cases) {
    EXPECT_EQ(manager->CancelRequest(c.id), c.result) << c.what;
  }
  // Only the successful cancel reached the transport; the zero, unknown and repeated ids did not.
  EXPECT_THAT(manager->transport_cancels(), ElementsAre(id));
  EXPECT_EQ(manager->outstanding_requests(), 0u);
  manager->CancelAllRequests();
}

TEST(AbstractNetworkManagerTest, CancelBeatsTheTransportAndDropsItsData) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  const uint32_t id =
      manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                    recorder.Callback());
  // The recording transport kept the request; from here the test plays the transport thread.
  SharedPtr<ActiveRequest> active = manager->started().at(0);
  // Data the transport had already received; the cancelled completion must not pass it on.
  active->GetMutableData()->append("partial body");
  ASSERT_TRUE(manager->CancelRequest(id));
  // The transport's late answer loses: Complete returns false and the completion does not run
  // again.
  EXPECT_FALSE(active->Complete(Status(1, 200), nullptr));
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].body, "");
  EXPECT_EQ(recorder.calls()[0].info.id, id);
  EXPECT_EQ(recorder.calls()[0].info.status.type, 0);
  EXPECT_EQ(recorder.calls()[0].info.status.code, 1);
  // A cancelled completion carries no headers.
  EXPECT_FALSE(recorder.calls()[0].info.headers);
  // Drops the test's own reference before cancel-all.
  active.reset();
  manager->CancelAllRequests();
}

TEST(AbstractNetworkManagerTest, CancelAllCancelsOutstandingAndEveryLaterOne) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  const RequestUrl url("https://logs.vexlor.example/log");
  manager->Send(url, Post(), recorder.Callback());
  manager->Send(url, Post(), recorder.Callback());
  // Both requests are still in the table, so both complete as cancelled here.
  manager->CancelAllRequests();
  EXPECT_EQ(recorder.calls().size(), 2u);
  EXPECT_EQ(manager->live_requests(), 0);
  // The transport marked every request before the first was cancelled (and
  // its exchange ended, freeing a worker for a queued one).
  EXPECT_EQ(manager->transport_cancels().size(), 2u);
  // The comparison is with an engaged optional, so it also fails if marking never ran.
  EXPECT_EQ(manager->cancels_when_marked(), 0u);

  ::testing::internal::CaptureStderr();
  // After cancel-all, a new request completes as cancelled inside Send, and Send returns 0.
  EXPECT_EQ(manager->Send(url, Post(), recorder.Callback()), 0u);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Immediately cancelling network request: "));
  ASSERT_EQ(recorder.calls().size(), 3u);
  for (const auto& call : recorder.calls()) {
    EXPECT_EQ(call.info.status.type, 0);
    EXPECT_EQ(call.info.status.code, 1);
  }
  // Zero: cancel-all emptied the recording list, and the third request never reached StartRequest.
  EXPECT_EQ(manager->started().size(), 0u);
}

TEST(AbstractNetworkManagerTest, HttpErrorsFrom401AreLoggedAsWarnings) {
  struct Case {
    int32_t code;
    bool logged;
  } cases[] = {
      {200, false}, {400, false}, {401, true}, {404, true}, {503, true}};
  // The boundary is 401: 400 is still silent, while 401 and every higher code in the cases log a
  // warning.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto manager = MakeRecordingNetworkManager();
    CompletionRecorder recorder;
    manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                  recorder.Callback());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(manager->started().at(0)->Complete(Status(1, c.code), nullptr));
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.logged) {
      // The bracketed field after WARNING is matched as any text; the rest of the line must match
      // exactly.
      EXPECT_THAT(log, ::testing::MatchesRegex(
                           "WARNING \\[[^]]+\\] Network error: " +
                           std::to_string(c.code) +
                           " for url: https://logs.vexlor.example/log\n"));
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(manager->outstanding_requests(), 0u);
    manager->CancelAllRequests();
  }
}

TEST(AbstractNetworkManagerTest, HostOverrideRewritesHttpAndHttpsOnly) {
  struct Case {
    const char* url;
    int32_t port;
    const char* sent;
  } cases[] = {
      {"https://logs.vexlor.example/log?hasfast=true", 8080,
       "https://override.example:8080/log?hasfast=true"},
      {"http://logs.vexlor.example/x", 8080, "http://override.example:8080/x"},
      {"ftp://logs.vexlor.example/x", 8080, "ftp://logs.vexlor.example/x"},
      {"https://logs.vexlor.example/log", 0, "https://logs.vexlor.example/log"},
  };
  // Only http and https URLs take the override host and port, keeping path and query; other
  // schemes pass through, and a port of 0 leaves the URL as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto manager = MakeRecordingNetworkManager();
    manager->SetHostOverride("override.example", c.port);
    CompletionRecorder recorder;
    manager->Send(RequestUrl(c.url), Post(), recorder.Callback());
    // The transport receives the rewritten URL.
    EXPECT_EQ(manager->started().at(0)->url().GetSpec(), c.sent);
    manager->CancelAllRequests();
  }
}

TEST(AbstractNetworkManagerTest, RefusedStartCompletesAs400) {
  auto manager = MakeRecordingNetworkManager();
  // The transport refuses every start, so the request is completed inside Send as a 400, with a
  // "Bad client request" log.
  manager->set_start_result(false);
  CompletionRecorder recorder;
  ::testing::internal::CaptureStderr();
  const uint32_t id =
      manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                    recorder.Callback());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Bad client request: https://logs.vexlor.example/log"));
  // Unlike a simulated failure, a refused start still returns the id it was given.
  EXPECT_NE(id, 0u);
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].info.status.code, 400);
  // StartRequest recorded the request before refusing it, so the list is cleared before
  // cancel-all.
  manager->ForgetStarted();
  manager->CancelAllRequests();
}

TEST(AbstractNetworkManagerTest, SendWithCallbacksIsAlwaysRefused) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  ::testing::internal::CaptureStderr();
  // The default StartRequestWithCallbacks refuses, so the request completes as a 400 and the
  // transport's StartRequest is never called; the captured log is discarded.
  manager->SendWithCallbacks(
      RequestUrl("https://logs.vexlor.example/log"), Post(), [] {}, [] {},
      recorder.Callback());
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].info.status.type, 1);
  EXPECT_EQ(recorder.calls()[0].info.status.code, 400);
  EXPECT_THAT(manager->started(), IsEmpty());
}

TEST(AbstractNetworkManagerTest, DefaultHeaderModes) {
  auto manager = MakeRecordingNetworkManager();
  manager->AddDefaultHeader("A", "default-a", AbstractNetworkManager::kSet);
  manager->AddDefaultHeader("B", "default-b",
                            AbstractNetworkManager::kSetWhenAbsent);
  manager->AddDefaultHeader("C", "default-c",
                            AbstractNetworkManager::kSetWhenAbsent);
  manager->AddDefaultHeader("D", "default-d", 7);  // Unknown mode: skipped.
  // B is already in the target, so neither the request's B nor its kSetWhenAbsent default replaces
  // it.
  std::map<std::string, std::string> target = {{"B", "already"}};
  manager->ApplyDefaultHeaders({{"A", "request-a"}, {"B", "request-b"}},
                               &target);
  // A: the request value is copied first, then the kSet default overwrites it. C: absent, so its
  // default is added.
  EXPECT_EQ(target,
            (std::map<std::string, std::string>{
                {"A", "default-a"}, {"B", "already"}, {"C", "default-c"}}));
}

TEST(AbstractNetworkManagerTest, CountsBytesAndHandsOverHeadersAndBody) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  HttpRequest request = Post("12345");
  request.headers = {{"Name", "value"}};
  const RequestUrl url("https://logs.vexlor.example/log");
  manager->Send(url, request, recorder.Callback());
  EXPECT_EQ(manager->requests_started(), 1);
  // Counted from lengths: the URL spec, the body "12345" (5), the header name "Name" (4) and its
  // value "value" (5); nothing is counted for the method.
  EXPECT_EQ(manager->bytes_sent(),
            static_cast<int64_t>(url.GetSpec().size() + 5 + 4 + 5));

  SharedPtr<ActiveRequest> active = manager->started().at(0);
  active->GetMutableData()->append("answer");
  // HeaderLines takes its allocator explicitly.
  HeaderLines lines{base::ContainerAllocator<std::string>(
      base::AllocationManager::GetInstance()->DefaultLifetimeAllocator())};
  lines.push_back("HTTP/1.1 200 OK");
  lines.push_back("A: b");
  EXPECT_TRUE(active->Complete(Status(1, 200), &lines));
  // Received bytes are the header line lengths plus the body: 15 for "HTTP/1.1 200 OK", 4 for "A:
  // b" and 6 for "answer".
  EXPECT_EQ(manager->bytes_received(), 15 + 4 + 6);
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].body, "answer");
  ASSERT_TRUE(recorder.calls()[0].info.headers);
  // The lines reach the completion as SharedHeaders in the order given, status line first.
  EXPECT_THAT(recorder.calls()[0].info.headers->lines(),
              ElementsAre("HTTP/1.1 200 OK", "A: b"));
  active.reset();
  manager->ForgetStarted();
  manager->CancelAllRequests();
}

TEST(AbstractNetworkManagerTest, CompletionAfterTheManagerEndedStillRuns) {
  auto manager = MakeRecordingNetworkManager();
  CompletionRecorder recorder;
  manager->Send(RequestUrl("https://logs.vexlor.example/log"), Post(),
                recorder.Callback());
  SharedPtr<ActiveRequest> active = manager->started().at(0);
  // Drops the recording list's reference, so once the manager goes, the test's pointer still holds
  // the request.
  manager->ForgetStarted();
  ::testing::internal::CaptureStderr();
  // The request is still in the table, so the destructor reports one outstanding request.
  manager.reset();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("AbstractNetworkManager destroyed with: 1 outstanding "
                        "requests."));
  // The request holds its manager only weakly, so it still completes and runs its completion after
  // the manager is gone.
  EXPECT_TRUE(active->Complete(Status(1, 200), nullptr));
  EXPECT_EQ(recorder.calls().size(), 1u);
}

}  // namespace
}  // namespace oru::net
