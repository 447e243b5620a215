/*
 * Tests OnResponse on its own, the client over a recording network manager, and the client with
 * its own Windows manager against a local HTTPS server. Convert and Info drive OnResponse
 * synchronously with hand-built ResponseInfo, both with tables and with random header lines. The
 * recorder tests complete or cancel requests on the test thread, so they check results without
 * waiting. The HTTPS tests receive completions on worker threads, so they use Results, which
 * collects completions under a mutex and lets a test block until enough have arrived.
 */
#include "telemetry/client/oru_http_client.h"

#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/wininet/testing/local_https_test.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"

// Tables and answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wireless_selvane_quenmark {
namespace {

using ::oru::base::SharedPtr;
using ::oru::net::ResponseInfo;
using ::oru::net::SharedHeaders;
using ::oru::net::testing::MakeRecordingNetworkManager;
using ::oru::net::testing::RecordingNetworkManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Results as they arrive, from any thread.
class Results {
 public:
  // The callback captures this, so the Results object must outlive every request that can still
  // complete.
  HttpClient::Completion Callback() {
    return [this](absl::StatusOr<HttpResponse> result) {
      absl::MutexLock lock(&mutex_);
      results_.push_back(std::move(result));
    };
  }
  // Returns false on timeout instead of failing, so callers wrap it in ASSERT_TRUE.
  bool WaitFor(size_t count) {
    absl::MutexLock lock(&mutex_);
    auto enough = [this, count]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
      return results_.size() >= count;
    };
    // AwaitWithTimeout releases the mutex while it waits and rechecks the condition on each
    // unlock. It returns whether the condition held.
    return mutex_.AwaitWithTimeout(absl::Condition(&enough),
                                   ::orrendel::kestrune::testing::kHangTimeout);
  }
  // The vector is copied under the lock, so the caller reads a snapshot that later completions
  // cannot change.
  std::vector<absl::StatusOr<HttpResponse>> results() {
    absl::MutexLock lock(&mutex_);
    return results_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<absl::StatusOr<HttpResponse>> results_ ABSL_GUARDED_BY(mutex_);
};

// The header object is created only for a non-empty list, so an empty list tests the path where no
// header object exists.
ResponseInfo Info(uint32_t id, int32_t type, int32_t code,
                  std::string description = "",
                  std::vector<std::string> lines = {}) {
  ResponseInfo info;
  info.id = id;
  info.status.type = type;
  info.status.code = code;
  info.status.description = std::move(description);
  if (!lines.empty()) {
    info.headers =
        SharedPtr<SharedHeaders>(new SharedHeaders(std::move(lines)));
  }
  return info;
}

// OnResponse completes synchronously, so out must be set by the time it returns. The fallback
// error makes a missing completion fail the checks instead of throwing.
absl::StatusOr<HttpResponse> Convert(std::string body,
                                     const ResponseInfo& info) {
  std::optional<absl::StatusOr<HttpResponse>> out;
  HttpClient::Completion completion =
      [&out](absl::StatusOr<HttpResponse> result) { out = std::move(result); };
  OruHttpClient::OnResponse(completion, std::move(body), info);
  EXPECT_TRUE(out.has_value());
  return out.value_or(absl::InternalError("no completion"));
}

// Each case lists the lines received and the expected headers and unparsed lines. A repeated name
// keeps the last value, and header names are case sensitive.
TEST(OruHttpClientTest, HeaderLinesBecomeHeadersAndUnparsedLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<std::string, std::string> headers;
    std::vector<std::string> unparsed;
  } cases[] = {
      {"status line, repeated name, line without colon",
       {"HTTP/1.1 200 OK", "Content-Type: application/x-protobuf", "X-A: 1",
        "X-A: 2", "no colon here"},
       {{"Content-Type", " application/x-protobuf"}, {"X-A", " 2"}},
       {"no colon here"}},
      {"a status line that is not first",
       {"X-B: b", "HTTP/1.1 200 OK"},
       {{"X-B", " b"}},
       {"HTTP/1.1 200 OK"}},
      {"colons in the value stay",
       {"HTTP/1.1 200 OK", "Date: Sat, 12 Dec 2026 17:30:05 GMT"},
       {{"Date", " Sat, 12 Dec 2026 17:30:05 GMT"}},
       {}},
      {"names keep their case; empty values",
       {"HTTP/1.1 200 OK", "x-a: lower", "X-A: upper", "Empty:"},
       {{"x-a", " lower"}, {"X-A", " upper"}, {"Empty", ""}},
       {}},
      {"a status line needs more than four characters",
       {"HTTP", "HTTP/2 200"},
       {},
       {"HTTP", "HTTP/2 200"}},
  };
  // SCOPED_TRACE labels any failure inside the loop with the case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<HttpResponse> response =
        Convert("body", Info(3, 1, 200, "", c.lines));
    ASSERT_TRUE(response.ok()) << response.status();
    EXPECT_EQ(response->code, 200);
    EXPECT_EQ(response->body, "body");
    EXPECT_EQ(response->headers, c.headers);
    EXPECT_EQ(response->unparsed_headers, c.unparsed);
  }
}

// The fixed seed makes every run draw the same 500 rounds. The pieces add NUL and 0xff bytes,
// colons and status-like prefixes.
TEST(OruHttpClientTest, RandomHeaderLinesAreEachKeptOnce) {
  // Lines from a server: any bytes, colons anywhere, status-like prefixes.
  std::mt19937 random(105);
  const std::string pieces[] = {":",    "HTTP/", "HTTP/1.1 200",
                                "X",    " ",     std::string(1, '\0'),
                                "\xff", "::",    "a"};
  for (int round = 0; round < 500; ++round) {
    // Each round has up to 7 lines, and each line has up to 5 pieces, possibly none.
    std::vector<std::string> lines(random() % 8);
    for (std::string& line : lines) {
      for (int n = random() % 6; n > 0; --n) {
        line += pieces[random() % std::size(pieces)];
      }
    }
    absl::StatusOr<HttpResponse> response =
        Convert("", Info(1, 1, 200, "", lines));
    ASSERT_TRUE(response.ok());
    // This repeats the parser's rule for dropping a line. It applies only to the first line, which
    // must have no colon, more than four characters and start with "HTTP/"; rfind at position 0 is
    // a starts-with test.
    const bool status_line_dropped =
        !lines.empty() && lines[0].find(':') == std::string::npos &&
        lines[0].size() > 4 && lines[0].rfind("HTTP/", 0) == 0;
    size_t with_colon = 0;
    for (const std::string& line : lines) {
      with_colon += line.find(':') != std::string::npos;
    }
    // Every colon-free line is unparsed except a dropped status line. For example, ["HTTP/1.1
    // 200", "X", "a:"] gives one unparsed line.
    EXPECT_EQ(response->unparsed_headers.size(),
              lines.size() - with_colon - (status_line_dropped ? 1 : 0));
    // This is at most rather than equal because repeated names collapse into one map entry.
    EXPECT_LE(response->headers.size(), with_colon);
    for (const std::string& line : response->unparsed_headers) {
      EXPECT_EQ(line.find(':'), std::string::npos);
    }
  }
}

// A 404 is still a response, and Info with no lines leaves both header containers empty.
TEST(OruHttpClientTest, HttpErrorsAreResponses) {
  absl::StatusOr<HttpResponse> response = Convert("", Info(4, 1, 404));
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->code, 404);
  EXPECT_THAT(response->headers, IsEmpty());
  EXPECT_THAT(response->unparsed_headers, IsEmpty());
}

// Type 0 with codes 1, 2 and 5 gives CANCELLED, INTERNAL and UNKNOWN. In the third case the
// quotes, newline, backslash and apostrophe each come out escaped. The last case shows header
// lines in a failure's text.
TEST(OruHttpClientTest, NoResponseBecomesAFailedStatus) {
  struct Case {
    ResponseInfo info;
    absl::StatusCode code;
    std::string message;
  } cases[] = {
      {Info(7, 0, 1), absl::StatusCode::kCancelled,
       "ResponseInfo[id: 7, type: 0, code: 1, description: \"\", headers: ]"},
      {Info(8, 0, 2, "Status_ConnectFailed: 12029"),
       absl::StatusCode::kInternal,
       "ResponseInfo[id: 8, type: 0, code: 2, description: "
       "\"Status_ConnectFailed: 12029\", headers: ]"},
      {Info(9, 0, 5, "say \"hi\"\n\\'"), absl::StatusCode::kUnknown,
       "ResponseInfo[id: 9, type: 0, code: 5, description: "
       "\"say \\\"hi\\\"\\n\\\\\\'\", headers: ]"},
      {Info(10, 0, 2, "", {"HTTP/1.1 200 OK", "A: b"}),
       absl::StatusCode::kInternal,
       "ResponseInfo[id: 10, type: 0, code: 2, description: \"\", headers: "
       "\n\t\tHTTP/1.1 200 OK\n\t\tA: b]"},
  };
  for (const Case& c : cases) {
    // A failed status carries no body, so the body passed here never appears.
    absl::StatusOr<HttpResponse> result = Convert("ignored", c.info);
    EXPECT_EQ(result.status().code(), c.code);
    EXPECT_EQ(result.status().message(), c.message);
  }
}

// The fixture keeps its own reference to the recorder, so tests can still use it after the client
// is destroyed.
class OruHttpClientOverRecorderTest : public ::testing::Test {
 protected:
  SharedPtr<RecordingNetworkManager> manager_ = MakeRecordingNetworkManager();
};

TEST_F(OruHttpClientOverRecorderTest, PostsWithHeadersAndBody) {
  Results results;
  {
    OruHttpClient client(manager_);
    client.SendPostHttpRequestAsync(
        "https://logs.vexlor.example/log?hasfast=true", "payload",
        {{"Content-Type", "application/x-protobuf"}}, results.Callback());
    // The recorder keeps each started request, so the URL and the request as sent can be checked.
    ASSERT_EQ(manager_->started().size(), 1u);
    EXPECT_EQ(manager_->started()[0]->url().GetSpec(),
              "https://logs.vexlor.example/log?hasfast=true");
    const oru::net::HttpRequest sent = manager_->started_requests()[0];
    // This pins the numeric method that the client's kMethodPost arrives as.
    EXPECT_EQ(sent.method, 3);
    EXPECT_EQ(sent.body, "payload");
    EXPECT_EQ(sent.headers, (std::map<std::string, std::string>{
                                {"Content-Type", "application/x-protobuf"}}));

    // The test takes its own reference before ForgetStarted, so it can still complete the request
    // below.
    SharedPtr<oru::net::ActiveRequest> active = manager_->started()[0];
    manager_->ForgetStarted();
    // The bytes appended to the request's data become the response body.
    active->GetMutableData()->append("answer");
    oru::net::HeaderLines lines{oru::base::ContainerAllocator<std::string>(
        oru::base::AllocationManager::GetInstance()
            ->DefaultLifetimeAllocator())};
    lines.push_back("HTTP/1.1 200 OK");
    lines.push_back("X-Kind: full");
    // With type 1 and code 200, OnResponse takes the HTTP response path, as the assertions below
    // expect.
    oru::net::RequestStatus ok;
    ok.type = 1;
    ok.code = 200;
    // Completion runs on this thread before the client goes away, so the result is checked without
    // waiting.
    EXPECT_TRUE(active->Complete(ok, &lines));
  }
  ASSERT_EQ(results.results().size(), 1u);
  const absl::StatusOr<HttpResponse> response = results.results()[0];
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->code, 200);
  EXPECT_EQ(response->body, "answer");
  EXPECT_EQ(response->headers,
            (std::map<std::string, std::string>{{"X-Kind", " full"}}));
}

// With the recorder, cancelling completes the request at once, so a single result is expected
// right after cancel() with no wait.
TEST_F(OruHttpClientOverRecorderTest, TheCancelHandleCancels) {
  Results results;
  OruHttpClient client(manager_);
  HttpClient::CancelHandle cancel = client.SendPostHttpRequestAsync(
      "https://logs.vexlor.example/log", "", {}, results.Callback());
  cancel();
  ASSERT_EQ(results.results().size(), 1u);
  EXPECT_EQ(results.results()[0].status().code(), absl::StatusCode::kCancelled);
  EXPECT_EQ(manager_->transport_cancels().size(), 1u);
}

// Neither request completes until the destructor runs. Its CancelAllRequests then gives both a
// CANCELLED result before the scope ends.
TEST_F(OruHttpClientOverRecorderTest, DestroyingTheClientCancelsOutstanding) {
  Results results;
  {
    OruHttpClient client(manager_);
    client.SendPostHttpRequestAsync("https://logs.vexlor.example/log", "a", {},
                                    results.Callback());
    client.SendPostHttpRequestAsync("https://logs.vexlor.example/log", "b", {},
                                    results.Callback());
    EXPECT_TRUE(results.results().empty());
  }
  ASSERT_EQ(results.results().size(), 2u);
  for (const auto& result : results.results()) {
    EXPECT_EQ(result.status().code(), absl::StatusCode::kCancelled);
  }
  // The manager stays cancelling: a later request completes at once.
  bool completed = false;
  // The manager outlives the client through the fixture. A send after teardown returns id 0 and
  // calls back at once with the cancelled code 1.
  EXPECT_EQ(manager_->Send(
                oru::base::RequestUrl("https://logs.vexlor.example/log"), {},
                [&completed](std::string, const ResponseInfo& info) {
                  EXPECT_EQ(info.status.code, 1);
                  completed = true;
                }),
            0u);
  EXPECT_TRUE(completed);
}

// The client with its own Windows manager, against the local HTTPS server.
class OruHttpClientOverHttpsTest : public wininet_testing::LocalHttpsTest {
 protected:
  // The port is assigned by the server, so the URL is built on each call.
  std::string Url() const {
    return absl::StrCat("https://127.0.0.1:", server_->port(),
                        "/log?hasfast=true");
  }
};

// The body starts with a NUL byte, so it is built with an explicit length; a char* constructor
// would stop at the NUL.
TEST_F(OruHttpClientOverHttpsTest, PostsAndParsesTheAnswer) {
  server_->Enqueue({.headers = {{"X-Next", "60"}}, .body = "logresponse"});
  Results results;
  OruHttpClient client;
  client.SendPostHttpRequestAsync(Url(), std::string("\0\1\2", 3),
                                  {{"Authorization", "Bearer t"}},
                                  results.Callback());
  ASSERT_TRUE(results.WaitFor(1));
  const absl::StatusOr<HttpResponse> response = results.results()[0];
  ASSERT_TRUE(response.ok()) << response.status();
  EXPECT_EQ(response->code, 200);
  EXPECT_EQ(response->body, "logresponse");
  // Header values keep their leading space, and 11 is the length of "logresponse".
  EXPECT_EQ(response->headers.at("X-Next"), " 60");
  EXPECT_EQ(response->headers.at("Content-Length"), " 11");
  // The status line is expected first and dropped, which leaves no unparsed lines.
  EXPECT_THAT(response->unparsed_headers, IsEmpty());
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/log?hasfast=true");
  EXPECT_EQ(requests[0].body, std::string("\0\1\2", 3));
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer t");
}

TEST_F(OruHttpClientOverHttpsTest, AnswerlessServerGivesInternal) {
  // The connection resets before any HTTP answer arrives, so the completion gets the
  // failed-transport mapping, INTERNAL.
  server_->Enqueue({.fault = https_testing::Answer::Fault::kResetBeforeAnswer});
  Results results;
  OruHttpClient client;
  client.SendPostHttpRequestAsync(Url(), "x", {}, results.Callback());
  ASSERT_TRUE(results.WaitFor(1));
  EXPECT_EQ(results.results()[0].status().code(), absl::StatusCode::kInternal);
}

// The 300 ms delay keeps the first POST running while it is cancelled. Waiting for the server to
// see it ensures the cancel hits a request in progress.
TEST_F(OruHttpClientOverHttpsTest, TheCancelHandleCancelsARunningPost) {
  server_->Enqueue({.body = "late", .delay = std::chrono::milliseconds(300)});
  server_->Enqueue({.body = "next"});
  Results results;
  OruHttpClient client;
  HttpClient::CancelHandle cancel =
      client.SendPostHttpRequestAsync(Url(), "x", {}, results.Callback());
  ASSERT_TRUE(
      server_->WaitForRequests(1, ::orrendel::kestrune::testing::kHangTimeout));
  // The assertions that follow expect the cancelled completion to have run before cancel()
  // returns, since they do not wait.
  cancel();
  ASSERT_EQ(results.results().size(), 1u);
  EXPECT_EQ(results.results()[0].status().code(), absl::StatusCode::kCancelled);
  // The client goes on serving later requests.
  client.SendPostHttpRequestAsync(Url(), "y", {}, results.Callback());
  // The second queued answer, "next", serves this request, which shows the client still works
  // after a cancel.
  ASSERT_TRUE(results.WaitFor(2));
  ASSERT_TRUE(results.results()[1].ok()) << results.results()[1].status();
  EXPECT_EQ(results.results()[1]->body, "next");
}

// Every answer is delayed by 1500 ms, so the request is still running when the destructor cancels
// it. The CANCELLED result must have arrived by the time the scope ends.
TEST_F(OruHttpClientOverHttpsTest, DestroyingTheClientCancelsARunningPost) {
  server_->SetDefaultAnswer(
      {.body = "late", .delay = std::chrono::milliseconds(1500)});
  Results results;
  {
    OruHttpClient client;
    client.SendPostHttpRequestAsync(Url(), "x", {}, results.Callback());
    ASSERT_TRUE(server_->WaitForRequests(
        1, ::orrendel::kestrune::testing::kHangTimeout));
  }
  ASSERT_EQ(results.results().size(), 1u);
  EXPECT_EQ(results.results()[0].status().code(), absl::StatusCode::kCancelled);
}

}  // namespace
}  // namespace wireless_selvane_quenmark
