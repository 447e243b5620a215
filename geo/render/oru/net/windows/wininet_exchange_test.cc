/*
 * Tests the WinINet exchange in two ways. The pure helpers (error mapping, connection key, raw
 * header splitting) run on tables and on random input. Whole exchanges run on the test thread
 * against the fixture's local server while every WinINet call is recorded. OneExchange gets an
 * ActiveRequest from a recording manager that plays the core, wraps it in a WininetHttpRequest and
 * runs it once. Assertions then read both the recorded calls and the requests the server saw.
 * WininetExchangeTest owns a session and a ConnectionCache for the whole test, and CallsSince
 * isolates the calls made by one case.
 */
#include "geo/render/oru/net/windows/wininet_exchange.h"

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "geo/render/oru/net/windows/wininet_test_fixture.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace oru::net {
namespace {

using ::oru::net::testing::CompletionRecorder;
using ::oru::net::testing::MakeRecordingNetworkManager;
using ::oru::net::testing::Only;
using ::oru::net::testing::RecordingNetworkManager;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::wininet_seam::Call;

// Covers every prefix group, including the ends of multi-code ranges (12003, 12171) and codes just
// outside them (12002, 12172).
TEST(StatusFromWininetErrorTest, MapsCodesToStatuses) {
  struct Case {
    uint32_t error;
    int32_t type;
    int32_t code;
    std::string description;
  } cases[] = {
      {0, 1, 200, ""},
      {12017, 0, 1, ""},
      {12029, 0, 2, "Status_ConnectFailed: 12029"},
      {12005, 0, 2, "Status_Inval: 12005"},
      {99999, 0, 2, "Status_ConnectFailed: 99999"},
      {122, 0, 2, "Status_URLTooLong: 122"},
      {6, 0, 2, "Status_Inval: 6"},
      {12167, 0, 2, "Status_Inval: 12167"},
      {12003, 0, 2, "Status_ConnectFailed or Status_Inval: 12003"},
      {12025, 0, 2, "Status_ConnectFailed or Status_Inval: 12025"},
      {12045, 0, 2, "Status_ConnectFailed or Status_Inval: 12045"},
      {12171, 0, 2, "Status_ConnectFailed or Status_Inval: 12171"},
      {12172, 0, 2, "Status_ConnectFailed: 12172"},
      {12002, 0, 2, "Status_ConnectFailed: 12002"},
      {12152, 0, 2, "Status_ConnectFailed: 12152"},
      // Printed as unsigned, kept bit for bit in system_error.
      {0x80000001u, 0, 2, "Status_ConnectFailed: 2147483649"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RequestStatus status = StatusFromWininetError(c.error);
    EXPECT_EQ(status.type, c.type);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.description, c.description);
    // Only Failed sets system_error; step success and cancellation leave it 0.
    EXPECT_EQ(static_cast<uint32_t>(status.system_error),
              c.type == 0 && c.code == 2 ? c.error : 0u);
  }
}

// A URL without a port gets its scheme's default. An explicit port wins even when it is the other
// scheme's default, and path, query and fragment are dropped.
TEST(BuildConnectionKeyTest, SchemeHostAndPort) {
  struct Case {
    const char* url;
    const char* key;
  } cases[] = {
      {"https://logs.vexlor.example/log?hasfast=true",
       "https://logs.vexlor.example:443"},
      {"http://logs.vexlor.example/x", "http://logs.vexlor.example:80"},
      {"http://logs.vexlor.example:443/x", "http://logs.vexlor.example:443"},
      {"https://127.0.0.1:8443/#f", "https://127.0.0.1:8443"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildConnectionKey(RequestUrl(c.url)), c.key) << c.url;
  }
}

// One exchange with an active request of its own, made by a recording
// manager that plays the core.
class OneExchange {
 public:
  // Sending through the recording manager creates the ActiveRequest the exchange completes; the
  // test builds the exchange itself instead of going through a worker pool.
  OneExchange(const std::string& url, const HttpRequest& request) {
    manager_->Send(RequestUrl(url), request, recorder_.Callback());
    active_ = manager_->started().at(0);
    manager_->ForgetStarted();
    exchange_ =
        SharedPtr<WininetHttpRequest>(new WininetHttpRequest(active_, request));
  }
  // The exchange and the active request go first; then the manager cancels whatever it still
  // holds, so no request outlives the case.
  ~OneExchange() {
    exchange_.reset();
    active_.reset();
    manager_->CancelAllRequests();
  }

  // Runs the exchange on this thread and returns its one completion.
  CompletionRecorder::Call Run(
      ConnectionCache* cache,
      const std::map<std::string, std::string>& headers = {}) {
    // Execute is synchronous, so done must already be posted and TryWait must succeed without
    // blocking. Exactly one completion shows that Execute completed once.
    exchange_->Execute(cache, headers);
    EXPECT_TRUE(exchange_->done().TryWait());
    EXPECT_EQ(recorder_.calls().size(), 1u);
    // A default Call keeps the test going after a failed expectation, instead of indexing an empty
    // vector.
    return recorder_.calls().empty() ? CompletionRecorder::Call()
                                     : recorder_.calls()[0];
  }

  WininetHttpRequest& exchange() { return *exchange_; }
  ActiveRequest& active() { return *active_; }

 private:
  SharedPtr<RecordingNetworkManager> manager_ = MakeRecordingNetworkManager();
  CompletionRecorder recorder_;
  SharedPtr<ActiveRequest> active_;
  SharedPtr<WininetHttpRequest> exchange_;
};

// Exchanges run directly on a session of the test's own.
class WininetExchangeTest : public testing::WininetTest {
 protected:
  void SetUp() override {
    WininetTest::SetUp();
    session_ = InternetOpenA("Oru Network Agent", INTERNET_OPEN_TYPE_PRECONFIG,
                             nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
    // Connect, send and receive timeouts of 10 s bound how long a case can wait on a server that
    // stops answering.
    DWORD timeout = 10000;
    for (DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
          INTERNET_OPTION_RECEIVE_TIMEOUT}) {
      InternetSetOptionA(session_, option, &timeout, sizeof(timeout));
    }
    cache_.SetSession(session_);
    // Forgetting the setup's calls lets tests count from zero: CancelledBeforeStartMakesNoCall
    // needs an empty list, and the first recorded InternetSetOptionA must be the connection's.
    ForgetCalls();
  }

  void TearDown() override {
    if (session_ != nullptr) InternetCloseHandle(session_);
  }

  // The calls of `function` recorded after the first `mark` calls.
  std::vector<Call> CallsSince(size_t mark, const std::string& function) {
    std::vector<Call> calls = Calls();
    // The min keeps a mark past the end from erasing beyond it.
    calls.erase(calls.begin(), calls.begin() + std::min(mark, calls.size()));
    return Only(calls, function);
  }

  HINTERNET session_ = nullptr;
  ConnectionCache cache_;
};

// headers fills the request's own map; the tests pass the effective headers to Run instead.
HttpRequest Request(int32_t method, std::string body = "",
                    std::map<std::string, std::string> headers = {}) {
  HttpRequest request;
  request.method = method;
  request.body = std::move(body);
  request.headers = std::move(headers);
  return request;
}

// The port is ephemeral, so the secure flag can only come from the https scheme, not from port
// 443.
TEST_F(WininetExchangeTest, PostOverTlsOnAnEphemeralPort) {
  server_->Enqueue({.headers = {{"X-Answer", "yes"}}, .body = "answer"});
  OneExchange one(Url("/log?hasfast=true"), Request(kMethodPost, "payload"));
  const auto result =
      one.Run(&cache_, {{"Content-Type", "application/x-protobuf"}});
  EXPECT_EQ(result.info.status.type, 1);
  EXPECT_EQ(result.info.status.code, 200);
  EXPECT_EQ(result.body, "answer");
  ASSERT_TRUE(result.info.headers);
  const std::vector<std::string>& lines = result.info.headers->lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], HasSubstr("200"));
  EXPECT_THAT(lines, ::testing::Contains("X-Answer: yes"));

  const std::vector<Call> calls = Calls();
  const std::vector<Call> connects = Only(calls, "InternetConnectA");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].Argument("server_name"), "127.0.0.1");
  EXPECT_EQ(connects[0].Argument("port"), absl::StrCat(server_->port()));
  EXPECT_EQ(connects[0].Argument("service"), "3");
  const std::vector<Call> options = Only(calls, "InternetSetOptionA");
  // The connection's option is set right after InternetConnectA, on its handle; the second option
  // is the per-request one set in Send.
  ASSERT_GE(options.size(), 2u);
  EXPECT_EQ(options[0].handle, connects[0].returned_handle);
  EXPECT_EQ(options[0].Argument("option"), "73");
  EXPECT_EQ(options[0].Argument("value"), "20");
  EXPECT_EQ(options[1].Argument("option"), "65");
  EXPECT_EQ(options[1].Argument("value"), "1");
  const std::vector<Call> opens = Only(calls, "HttpOpenRequestA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Argument("verb"), "POST");
  EXPECT_EQ(opens[0].Argument("object_name"), "/log?hasfast=true");
  EXPECT_EQ(opens[0].Argument("flags"), "0x84c00200");  // Secure.
  EXPECT_EQ(opens[0].handle, connects[0].returned_handle);
  const std::vector<Call> sends = Only(calls, "HttpSendRequestA");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].Argument("optional"), "payload");

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "payload");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-protobuf");

  // The request handle is closed by the exchange itself.
  bool closed = false;
  // The exchange closes the request handle itself, before it completes.
  for (const Call& call : Only(calls, "InternetCloseHandle")) {
    closed |= call.handle == opens[0].returned_handle;
  }
  EXPECT_TRUE(closed);
}

TEST_F(WininetExchangeTest, ReadSizeFollowsContentLength) {
  struct Case {
    const char* name;
    size_t body_size;
    bool content_length;
    std::vector<std::string> reads;  // bytes_to_read of each read
  } cases[] = {
      {"length 100", 100, true, {"2048", "2048"}},
      {"length 2048", 2048, true, {"2048", "2048"}},
      {"length 2049", 2049, true, {"2049", "2049"}},
      {"length 5000", 5000, true, {"5000", "5000"}},
      {"no length", 5000, false, {"1048576", "1048576"}},
      {"length 1.5 MiB", 3 << 19, true, {"1048576", "1048576", "1048576"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Enqueue({.body = std::string(c.body_size, 'b'),
                      .content_length = c.content_length,
                      .keep_alive = c.content_length});
    // The recorder keeps earlier cases' calls, so only calls after this mark count.
    const size_t mark = Calls().size();
    OneExchange one(Url("/size"), Request(kMethodGet));
    const auto result = one.Run(&cache_);
    EXPECT_EQ(result.info.status.code, 200);
    EXPECT_EQ(result.body.size(), c.body_size);
    std::vector<std::string> reads;
    for (const Call& call : CallsSince(mark, "InternetReadFile")) {
      reads.push_back(call.Argument("bytes_to_read"));
    }
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(WininetExchangeTest, BodyStopsAtFourMebibytes) {
  // 5000000 bytes: read in 1 MiB steps up to the cap, then one byte shows
  // that the body goes on; what was read is kept and the status decides.
  server_->Enqueue({.body = std::string(5000000, 'x')});
  OneExchange one(Url("/big"), Request(kMethodPost, "x"));
  ::testing::internal::CaptureStderr();
  const auto result = one.Run(&cache_);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.info.status.type, 1);
  EXPECT_EQ(result.info.status.code, 200);
  EXPECT_EQ(result.body.size(), kMaxResponseBody);
  EXPECT_TRUE(result.info.headers);
  EXPECT_THAT(log, HasSubstr("WARNING"));
  EXPECT_THAT(log, HasSubstr("is longer than 4194304 bytes"));
  std::vector<std::string> reads;
  for (const Call& call : CallsTo("InternetReadFile")) {
    reads.push_back(call.Argument("bytes_to_read"));
  }
  // The fifth read asks for room + 1 = 1 byte; that byte is dropped and causes the warning.
  EXPECT_THAT(reads,
              ElementsAre("1048576", "1048576", "1048576", "1048576", "1"));
}

// The fifth, one-byte read returns nothing, so the body ends exactly at the cap without a warning.
TEST_F(WininetExchangeTest, BodyOfExactlyFourMebibytesIsWhole) {
  server_->Enqueue({.body = std::string(kMaxResponseBody, 'x')});
  OneExchange one(Url("/exact"), Request(kMethodPost, "x"));
  ::testing::internal::CaptureStderr();
  const auto result = one.Run(&cache_);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::Not(HasSubstr("WARNING")));
  EXPECT_EQ(result.info.status.code, 200);
  EXPECT_EQ(result.body.size(), kMaxResponseBody);
}

// std::map sorts keys byte by byte, so A-First comes before Cookie and X-B. The flush line is
// prepended only for the exact key "Cookie".
TEST_F(WininetExchangeTest, HeaderBlockStartsWithCookieFlush) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    const char* block;  // null: no HttpAddRequestHeadersA call
  } cases[] = {
      {"with a cookie",
       {{"X-B", "2"}, {"Cookie", "a=b"}, {"A-First", "1"}},
       "Cookie: flush\r\nA-First: 1\r\nCookie: a=b\r\nX-B: 2\r\n"},
      {"lower-case cookie is not the cookie",
       {{"cookie", "a=b"}},
       "cookie: a=b\r\n"},
      {"no headers", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Enqueue({.body = "ok"});
    const size_t mark = Calls().size();
    OneExchange one(Url("/h"), Request(kMethodPost, "b"));
    EXPECT_EQ(one.Run(&cache_, c.headers).info.status.code, 200);
    const std::vector<Call> adds = CallsSince(mark, "HttpAddRequestHeadersA");
    if (c.block == nullptr) {
      EXPECT_TRUE(adds.empty());
    } else {
      ASSERT_EQ(adds.size(), 1u);
      EXPECT_EQ(adds[0].Argument("headers"), c.block);
      EXPECT_EQ(adds[0].Argument("modifiers"), "0x20000000");
    }
  }
}

// The raw method value 1 goes out as GET, like any value Open's switch does not name. Only POST,
// PUT and DELETE send the 4-byte body.
TEST_F(WininetExchangeTest, VerbBodyAndObjectName) {
  struct Case {
    int32_t method;
    const char* url_path;
    const char* verb;
    const char* object_name;
    const char* optional_length;
  } cases[] = {
      {kMethodGet, "/g", "GET", "/g", "0"},
      {1, "/one", "GET", "/one", "0"},
      {kMethodPost, "/p?q=1", "POST", "/p?q=1", "4"},
      {kMethodPut, "/put", "PUT", "/put", "4"},
      {kMethodDelete, "/d", "DELETE", "/d", "4"},
      {kMethodGet, "/frag?x=y#part", "GET", "/frag?x=y#part", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    server_->Enqueue({.body = "ok"});
    const size_t mark = Calls().size();
    // The server keeps earlier cases' requests, so the count is compared with what it held before
    // this case.
    const size_t seen = server_->Requests().size();
    OneExchange one(Url(c.url_path), Request(c.method, "body"));
    EXPECT_EQ(one.Run(&cache_).info.status.code, 200);
    const std::vector<Call> opens = CallsSince(mark, "HttpOpenRequestA");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Argument("verb"), c.verb);
    EXPECT_EQ(opens[0].Argument("object_name"), c.object_name);
    const std::vector<Call> sends = CallsSince(mark, "HttpSendRequestA");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].Argument("optional_length"), c.optional_length);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), seen + 1);
    EXPECT_EQ(requests.back().method, c.verb);
    EXPECT_EQ(requests.back().body,
              std::string(c.optional_length) == "0" ? "" : "body");
  }
}

// 404 leaves ReadResponse right after the status query: no InternetReadFile call, no header lines
// and an empty body.
TEST_F(WininetExchangeTest, ErrorStatusReadsNeitherBodyNorHeaders) {
  server_->Enqueue({.status = 404, .reason = "Not Found", .body = "missing"});
  OneExchange one(Url("/missing"), Request(kMethodPost, "x"));
  const auto result = one.Run(&cache_);
  EXPECT_EQ(result.info.status.type, 1);
  EXPECT_EQ(result.info.status.code, 404);
  EXPECT_EQ(result.body, "");
  EXPECT_FALSE(result.info.headers);
  EXPECT_TRUE(CallsTo("InternetReadFile").empty());
}

// 204 and 206 are the ends of IsSuccess's range, so both read the body and the headers.
TEST_F(WininetExchangeTest, NoContentAndPartialContentAreSuccesses) {
  for (int status : {204, 206}) {
    SCOPED_TRACE(status);
    server_->Enqueue({.status = status,
                      .reason = "Fine",
                      .body = status == 204 ? "" : "part"});
    OneExchange one(Url("/s"), Request(kMethodPost, "x"));
    const auto result = one.Run(&cache_);
    EXPECT_EQ(result.info.status.code, status);
    EXPECT_EQ(result.body, status == 204 ? "" : "part");
    EXPECT_TRUE(result.info.headers);
  }
}

// The refused connection shows up as a failure with the plain ConnectFailed prefix, its code
// copied to system_error.
TEST_F(WininetExchangeTest, ConnectionFailureGivesTheWininetText) {
  // A port that was just listened on and is closed now refuses connections.
  int closed_port = 0;
  {
    auto other = https_testing::HttpsServer::Start();
    ASSERT_TRUE(other.ok());
    // The server is destroyed at the end of this block, which leaves the port closed.
    closed_port = (*other)->port();
  }
  OneExchange one(absl::StrCat("https://127.0.0.1:", closed_port, "/x"),
                  Request(kMethodPost, "x"));
  const auto result = one.Run(&cache_);
  EXPECT_EQ(result.info.status.type, 0);
  EXPECT_EQ(result.info.status.code, 2);
  EXPECT_EQ(result.info.status.description, "Status_ConnectFailed: 12029");
  EXPECT_EQ(result.info.status.system_error, 12029);
}

// Whichever call rejects these URLs, the exchange fails before any HttpSendRequestA.
TEST_F(WininetExchangeTest, UnusableUrlsFailAsInvalid) {
  for (const char* url : {"not a url", "", "http://"}) {
    SCOPED_TRACE(url);
    OneExchange one(url, Request(kMethodPost, "x"));
    const auto result = one.Run(&cache_);
    EXPECT_EQ(result.info.status.type, 0);
    EXPECT_EQ(result.info.status.code, 2);
    EXPECT_EQ(result.info.status.description, "Status_Inval: 12005");
  }
  EXPECT_TRUE(CallsTo("HttpSendRequestA").empty());
}

// The cancel comes before Execute, so Execute's first check completes the request. Not even
// GetConnection runs, and nothing is recorded.
TEST_F(WininetExchangeTest, CancelledBeforeStartMakesNoCall) {
  OneExchange one(Url("/never"), Request(kMethodPost, "x"));
  one.exchange().Cancel();
  const auto result = one.Run(&cache_);
  EXPECT_EQ(result.info.status.type, 0);
  EXPECT_EQ(result.info.status.code, 1);
  EXPECT_TRUE(Calls().empty());
}

// Cancel closes the request handle under a blocked InternetReadFile, so fewer than three reads
// happen. The raw header query is never reached: only the status and length queries appear.
TEST_F(WininetExchangeTest, CancelDuringTheBodyKeepsWhatWasRead) {
  // 3 MiB in 1 MiB reads, dripped slowly enough to cancel after the first.
  server_->Enqueue({.body = std::string(3 << 20, 'c'),
                    .drip_bytes = 256 << 10,
                    .drip_interval = std::chrono::milliseconds(60)});
  OneExchange one(Url("/slow"), Request(kMethodPost, "x"));
  CompletionRecorder::Call result;
  std::thread worker([&] { result = one.Run(&cache_); });
  ASSERT_TRUE(WaitForCalls([](const std::vector<Call>& calls) {
    return !Only(calls, "InternetReadFile").empty();
  }));
  one.exchange().Cancel();
  worker.join();
  EXPECT_EQ(result.info.status.type, 0);
  EXPECT_EQ(result.info.status.code, 1);
  EXPECT_EQ(result.body, "");  // The core hands no body to a cancellation.
  EXPECT_FALSE(result.info.headers);
  // Bytes read before the cancel stay in the active request's data, though the completion reports
  // none.
  const size_t kept = one.active().GetMutableData()->size();
  EXPECT_GE(kept, 1u << 20);
  EXPECT_LT(kept, 3u << 20);
  EXPECT_LT(CallsTo("InternetReadFile").size(), 3u);
  EXPECT_TRUE(CallsTo("HttpQueryInfoA").size() == 2u);  // Status, length.
}

TEST_F(WininetExchangeTest, HttpOnPort443IsNotSecure) {
  auto plain = https_testing::HttpsServer::Start({.tls = false});
  ASSERT_TRUE(plain.ok());
  (*plain)->Enqueue({.body = "plain"});
  // The hook sends this name and port 443 to the plain server, so the URL keeps port 443 while
  // only the scheme decides TLS.
  hook_.MapHost("logs.vexlor.example", 443, "127.0.0.1", (*plain)->port());
  OneExchange one("http://logs.vexlor.example:443/plain",
                  Request(kMethodPost, "x"));
  const auto result = one.Run(&cache_);
  EXPECT_EQ(result.info.status.code, 200);
  EXPECT_EQ(result.body, "plain");
  const std::vector<Call> connects = CallsTo("InternetConnectA");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].Argument("port"), "443");
  const std::vector<Call> opens = CallsTo("HttpOpenRequestA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Argument("flags"), "0x84400200");  // Not secure.
}

// InternetConnectA succeeds with nothing listening on 4443. The scheme in the key keeps http and
// https apart, and the third call reuses the live https connection, so there are two connect calls
// in all.
TEST_F(WininetExchangeTest, HttpAndHttpsNeverShareAConnection) {
  SharedPtr<WininetConnection> secure, plain, again;
  ASSERT_EQ(
      cache_.GetConnection(RequestUrl("https://127.0.0.1:4443/"), &secure).code,
      200);
  ASSERT_EQ(
      cache_.GetConnection(RequestUrl("http://127.0.0.1:4443/"), &plain).code,
      200);
  ASSERT_EQ(
      cache_.GetConnection(RequestUrl("https://127.0.0.1:4443/x"), &again).code,
      200);
  EXPECT_TRUE(secure->secure());
  EXPECT_FALSE(plain->secure());
  EXPECT_NE(secure.get(), plain.get());
  EXPECT_EQ(secure.get(), again.get());
  EXPECT_EQ(CallsTo("InternetConnectA").size(), 2u);
}

}  // namespace
}  // namespace oru::net

namespace oru::net {
namespace {

// An empty HeaderLines on the default lifetime allocator, as AppendRawHeaderLines needs.
HeaderLines Lines() {
  return HeaderLines(base::ContainerAllocator<std::string>(
      base::AllocationManager::GetInstance()->DefaultLifetimeAllocator()));
}

// Parsing stops at the first empty line or at the end of the block; a leading NUL is an empty
// line, so that case yields nothing.
TEST(AppendRawHeaderLinesTest, SplitsAtNulUpToTheEmptyLine) {
  using namespace std::string_literals;
  struct Case {
    std::string block;
    std::vector<std::string> lines;
  } cases[] = {
      {"HTTP/1.1 200 OK\0A: b\0\0"s, {"HTTP/1.1 200 OK", "A: b"}},
      {"HTTP/1.1 200 OK\0A: b\0"s, {"HTTP/1.1 200 OK", "A: b"}},
      {"no terminator"s, {"no terminator"}},
      {"a\0\0after the end\0"s, {"a"}},
      {"\0a\0"s, {}},
      {""s, {}},
  };
  for (const Case& c : cases) {
    HeaderLines lines = Lines();
    AppendRawHeaderLines(c.block, &lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
  }
}

// The seed is fixed, so any failure repeats. Every line must be non-empty and NUL-free, and the
// lines plus one separator each must fit in the block plus one, since the last line may lack its
// NUL.
TEST(AppendRawHeaderLinesTest, RandomBlocksStayWithinTheirBytes) {
  std::mt19937 random(27);
  for (int round = 0; round < 2000; ++round) {
    std::string block(random() % 300, '\0');
    for (char& c : block) c = (random() % 4 == 0) ? '\0' : 'a' + random() % 26;
    HeaderLines lines = Lines();
    AppendRawHeaderLines(block, &lines);
    size_t total = 0;
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty());
      EXPECT_EQ(line.find('\0'), std::string::npos);
      total += line.size() + 1;
    }
    EXPECT_LE(total, block.size() + 1);
  }
}

// Each malformed, oversized or random answer must end either as an HTTP status with a body within
// the cap or as a failure with code 2. OneExchange::Run also checks that there is exactly one
// completion.
TEST_F(WininetExchangeTest, HostileAnswersCompleteOnceWithoutCrashing) {
  std::mt19937 random(2027);
  std::vector<std::string> answers = {
      "garbage\r\n\r\n",
      "HTTP/1.1 2000 Too Many Digits\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nshort",
      "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody",
      std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27),
      "HTTP/1.1 200 OK\r\n" + std::string(300000, 'h') + ": v\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "",
  };
  // Eight random answers of up to 511 bytes, from a fixed seed.
  for (int i = 0; i < 8; ++i) {
    std::string bytes(random() % 512, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    answers.push_back(std::move(bytes));
  }
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    server_->Enqueue({.raw = answers[i]});
    OneExchange one(Url("/hostile"), Request(kMethodPost, "x"));
    const auto result = one.Run(&cache_);
    if (result.info.status.type == 1) {
      EXPECT_LE(result.body.size(), kMaxResponseBody);
    } else {
      EXPECT_EQ(result.info.status.code, 2);
    }
  }
}

}  // namespace
}  // namespace oru::net
