/*
 * Exercises the WinINet calls of the HTTP transport against local TLS and plain HTTP servers,
 * checking statuses, headers, bodies, the exact bytes on the wire, connection and TLS session
 * reuse, timeouts, cancelling and error numbers. Most tests use the WininetTest fixture, which
 * opens one session per test, starts servers through Serve so the test hook trusts their CA, and
 * in TearDown closes every connect handle made through Connect before the session. Exchanges go
 * through RunExchange, whose recorded calls in HookRecordsCallsWithTheirArguments show its order
 * after InternetConnectA: open, add headers, send, two number queries, reads to the end, two more
 * queries, close. The WininetHookTest tests run without the fixture so a hook can end mid-test and
 * what follows can be checked.
 */
#include "platform/wininet/wininet.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "platform/wininet/wininet_test_support.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"

// Tables below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wininet_testing {
namespace {

using ::https_testing::Answer;
using ::https_testing::HttpsServer;
using ::https_testing::ReceivedRequest;
using ::https_testing::ServerOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The session's User-Agent; OnlyTheExpectedBytesGoOnTheWire expects it verbatim in every request.
constexpr char kAgent[] = "Oru Network Agent";

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  // Binding port 0 of the zeroed loopback address lets the system pick a free port, which
  // getsockname reads back; closing the socket leaves that port with no listener, so connecting
  // there is refused, as RefusedPortCannotConnect and WithoutTheHookNothingChanges rely on.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Bitwise CRC for the gzip trailer: the register starts all ones, each byte is xored into its low
// end, and each of eight right shifts xors in the constant only when the bit shifted out was 1,
// because 0u - (crc & 1u) is either all ones or zero; the register is inverted at the end.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// Keeps only the low `bytes` bytes of `value`, lowest first; for example 26 with 2 bytes appends
// 0x1A then 0x00.
void AppendLittleEndian(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(char(value >> (8 * i)));
}

// `text` as a gzip stream with one stored (uncompressed) deflate block.
std::string Gzip(const std::string& text) {
  // The fixed 10-byte header, then one stored block with LEN and its ones' complement NLEN as
  // 16-bit values, the bytes themselves, and a trailer of CRC and size. LEN holds 16 bits only, so
  // `text` must stay under 64 KiB. For the 26-byte text of DecodingIsOptIn, LEN is 1A 00, NLEN is
  // E5 FF and the stream is 10 + 1 + 4 + 26 + 8 = 49 bytes.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  out.push_back('\x01');  // Final block, stored.
  AppendLittleEndian(&out, text.size(), 2);
  AppendLittleEndian(&out, ~uint32_t(text.size()) & 0xFFFF, 2);
  out += text;
  AppendLittleEndian(&out, Crc32(text), 4);
  AppendLittleEndian(&out, text.size(), 4);
  return out;
}

// Gives each test a fresh session and a hook; handles made through Connect need no closing by the
// test.
class WininetTest : public ::testing::Test {
 protected:
  // Runs before any session opens, as the INTERNET_OPEN_TYPE_PRECONFIG session of SetUp takes its
  // proxy choice from the environment.
  static void SetUpTestSuite() { ClearProxyEnvironment(); }

  void SetUp() override {
    session_ = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                             nullptr, 0);
    ASSERT_NE(session_, nullptr) << GetLastError();
  }

  void TearDown() override {
    // Connect handles go first, then the session, which also closes whatever connections it still
    // keeps.
    for (HINTERNET connect : connects_) InternetCloseHandle(connect);
    InternetCloseHandle(session_);
  }

  // Starts a server whose CA the hook trusts (unless `trusted` is false).
  std::unique_ptr<HttpsServer> Serve(ServerOptions options = {},
                                     bool trusted = true) {
    auto server = HttpsServer::Start(options);
    // On a failed start the EXPECT records the failure and nullptr comes back, so each caller
    // follows with ASSERT_NE to stop the test.
    EXPECT_TRUE(server.ok()) << server.status();
    if (!server.ok()) return nullptr;
    // Trust lives in the hook and applies to connect handles opened afterwards; without it the
    // certificate check fails with ERROR_INTERNET_INVALID_CA.
    if (trusted) hook_.TrustCaPem((*server)->ca_pem());
    return *std::move(server);
  }

  HINTERNET Connect(const std::string& host, int port) {
    // Every handle, a null one from a failed call included, is recorded for TearDown.
    HINTERNET connect = InternetConnectA(session_, host.c_str(), port, nullptr,
                                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(connect, nullptr) << GetLastError();
    connects_.push_back(connect);
    return connect;
  }

  // Constructed before SetUp and destroyed after TearDown, so every handle of a fixture test is
  // opened under the hook.
  ScopedWininetTestHook hook_;
  HINTERNET session_ = nullptr;
  std::vector<HINTERNET> connects_;
};

TEST_F(WininetTest, AnswersAreReadAsSent) {
  struct Case {
    const char* name;
    Answer answer;
    std::string body;  // What the caller reads.
    // What the Content-Length query returns; nullopt where the server sends no such header and the
    // query must fail.
    std::optional<DWORD> content_length;
  };
  const std::string big(5000, 'b');
  // The 404 and 302 cases keep no body yet still report the Content-Length the server sent, since
  // only 200 to 206 bodies are kept; the case without Content-Length reads all 5000 bytes until
  // the body ends.
  const Case cases[] = {
      {"200 with body and headers",
       {.headers = {{"X-Kind", "full"}}, .body = "hello"},
       "hello",
       5},
      {"204", {.status = 204, .reason = "No Content"}, "", 0},
      {"206",
       {.status = 206, .reason = "Partial Content", .body = "part"},
       "part",
       4},
      {"404 keeps nothing",
       {.status = 404, .reason = "Not Found", .body = "missing"},
       "",
       7},
      {"no Content-Length",
       {.body = big, .content_length = false},
       big,
       std::nullopt},
      {"3xx is not followed",
       {.status = 302,
        .reason = "Found",
        .headers = {{"Location", "https://localhost/elsewhere"}},
        .body = "moved"},
       "",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case keeps Requests() to this case alone, so the single request of the
    // 302 case shows its Location was not followed.
    std::unique_ptr<HttpsServer> server = Serve();
    ASSERT_NE(server, nullptr);
    server->Enqueue(c.answer);
    const ExchangeResult result =
        RunExchange(Connect("localhost", server->port()), {});
    EXPECT_EQ(result.send_error, 0u);
    EXPECT_EQ(result.status, DWORD(c.answer.status));
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.read_error, 0u);
    EXPECT_EQ(result.content_length, c.content_length);
    if (!c.content_length.has_value()) {
      EXPECT_EQ(result.content_length_error, ERROR_HTTP_HEADER_NOT_FOUND);
    }
    ASSERT_FALSE(result.header_lines.empty());
    // The first raw header line is the status line rebuilt from the answer; each header the answer
    // set must then appear as a "Name: value" line.
    EXPECT_EQ(result.header_lines[0],
              absl::StrCat("HTTP/1.1 ", c.answer.status, " ", c.answer.reason));
    for (const auto& [name, value] : c.answer.headers) {
      EXPECT_THAT(result.header_lines,
                  testing::Contains(absl::StrCat(name, ": ", value)));
    }
    EXPECT_EQ(server->Requests().size(), 1u);
  }
}

TEST_F(WininetTest, RawHeadersAreNulSeparatedLinesAndShortBuffersFail) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  server->Enqueue({.headers = {{"A", "1"}, {"B", ""}}, .body = "xy"});
  HINTERNET request =
      HttpOpenRequestA(Connect("127.0.0.1", server->port()), "GET", "/",
                       nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
  ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));

  // Every line ends with its NUL, the empty last line included: the block
  // and so the length needed is 44 bytes.
  const char kBlock[] = "HTTP/1.1 200 OK\0A: 1\0B: \0Content-Length: 2\0\0";
  // The lines take 16, 5, 4 and 18 bytes with their NULs, plus 1 for the empty last line: 44. The
  // "B: " line keeps its space on this side, while on the request side an empty value goes out as
  // "X-Empty:".
  const std::string expected(kBlock, sizeof(kBlock) - 1);
  ASSERT_EQ(expected.size(), 44u);
  DWORD length = 0;
  // A null buffer with length 0 is a pure size probe: it fails with 122 and reports the 44 bytes
  // needed.
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, nullptr, &length,
                              nullptr));
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(length, expected.size());
  // One byte short still fails, and the length reported is again the full 44.
  std::string buffer(length - 1, '\0');
  DWORD short_length = length - 1;
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, buffer.data(),
                              &short_length, nullptr));
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(short_length, expected.size());
  // A larger buffer filled with 0x7f shows where writing stops: the byte right after the 44 must
  // keep its fill.
  buffer.assign(2048, '\x7f');
  length = 2048;
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, buffer.data(),
                             &length, nullptr));
  EXPECT_EQ(buffer.substr(0, expected.size()), expected);
  // As for text, the length returned leaves out the final NUL.
  EXPECT_EQ(length, expected.size() - 1);
  EXPECT_EQ(buffer[expected.size()], '\x7f');
  // A buffer of exactly 44 bytes is enough, though the length returned is 43.
  length = expected.size();
  buffer.assign(expected.size(), '\x7f');
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, buffer.data(),
                             &length, nullptr));
  EXPECT_EQ(buffer, expected);

  // Text and number forms, and their short buffers.
  char text[4];
  // Four bytes fit "200" and its NUL, and 3 comes back; with 3 the NUL does not fit, so the call
  // fails and asks for 4.
  length = sizeof(text);
  ASSERT_TRUE(
      HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
  EXPECT_STREQ(text, "200");
  EXPECT_EQ(length, 3u);
  length = 3;
  EXPECT_FALSE(
      HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(length, 4u);
  DWORD number = 0;
  // With HTTP_QUERY_FLAG_NUMBER the answer is a DWORD, so any length under 4 fails and asks for 4.
  length = 2;
  EXPECT_FALSE(HttpQueryInfoA(
      request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number,
      &length, nullptr));
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(length, 4u);
  EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(WininetTest, OnlyTheExpectedBytesGoOnTheWire) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  HINTERNET connect = Connect("localhost", server->port());
  // Host carries the server's port here; with the default 443 in
  // HookSendsAFixedHostToTheLocalServer it goes without one.
  const std::string host = absl::StrCat("Host: localhost:", server->port());

  // All four exchanges share one connect handle and run in order, so requests[i] is the i-th of
  // them.
  RunExchange(connect, {.verb = "POST",
                        .object = "/log?hasfast=true",
                        .headers = "Cookie: flush\r\nAuthorization: Bearer "
                                   "t0k\r\nX-Empty: \r\n",
                        .body = std::string("proto\0bytes", 11),
                        .decode = true});
  RunExchange(connect, {.object = "/a/../b#fragment", .decode = false});
  RunExchange(connect, {.verb = "DELETE", .body = "gone"});
  RunExchange(connect, {.verb = "PUT", .body = ""});

  const std::vector<ReceivedRequest> requests = server->Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Order on the wire: request line, Host, User-Agent, the added headers as given, then
  // Content-Length and the body. The empty X-Empty value loses its trailing space, and the NUL
  // inside the body goes through, 11 bytes in all.
  EXPECT_EQ(requests[0].bytes,
            absl::StrCat("POST /log?hasfast=true HTTP/1.1\r\n", host,
                         "\r\nUser-Agent: Oru Network Agent\r\nCookie: "
                         "flush\r\nAuthorization: Bearer t0k\r\nX-Empty:\r\n"
                         "Content-Length: 11\r\n\r\n",
                         std::string("proto\0bytes", 11)));
  // The fragment is dropped while the dot segments go as given; without a body no Content-Length
  // is sent.
  EXPECT_EQ(requests[1].bytes,
            absl::StrCat("GET /a/../b HTTP/1.1\r\n", host,
                         "\r\nUser-Agent: Oru Network Agent\r\n\r\n"));
  // With no object given, the target on the wire is "/"; a DELETE with a body gets its
  // Content-Length like any other verb.
  EXPECT_EQ(requests[2].bytes,
            absl::StrCat("DELETE / HTTP/1.1\r\n", host,
                         "\r\nUser-Agent: Oru Network Agent\r\n"
                         "Content-Length: 4\r\n\r\ngone"));
  // An empty body still sends Content-Length: 0, unlike the GET above that had no body.
  EXPECT_EQ(requests[3].bytes,
            absl::StrCat("PUT / HTTP/1.1\r\n", host,
                         "\r\nUser-Agent: Oru Network Agent\r\n"
                         "Content-Length: 0\r\n\r\n"));
}

TEST_F(WininetTest, DecodingIsOptIn) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  const std::string text = "decoded text, decoded text";
  const Answer gzipped = {.headers = {{"Content-Encoding", "gzip"}},
                          .body = Gzip(text)};
  // Both exchanges get the same gzip answer: only the one with decoding on reads the plain text,
  // the other reads the gzip bytes as sent.
  server->Enqueue(gzipped);
  server->Enqueue(gzipped);
  HINTERNET connect = Connect("localhost", server->port());
  EXPECT_EQ(RunExchange(connect, {.decode = true}).body, text);
  EXPECT_EQ(RunExchange(connect, {.decode = false}).body, Gzip(text));
  // Decoding adds nothing to the request: neither carries an Accept-Encoding.
  for (const ReceivedRequest& request : server->Requests()) {
    EXPECT_EQ(request.Header("Accept-Encoding"), std::nullopt);
  }
}

TEST_F(WininetTest, RequestsOnOneConnectionShareTheSocketAndTlsSession) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  HINTERNET connect = Connect("localhost", server->port());
  server->Enqueue({.body = "one"});
  // This answer ends keep-alive, so the server closes after it.
  server->Enqueue({.body = "two", .keep_alive = false});
  server->Enqueue({.body = "three"});
  EXPECT_EQ(RunExchange(connect, {}).body, "one");
  EXPECT_EQ(RunExchange(connect, {}).body, "two");
  // The server closed; the next request connects again and resumes TLS.
  EXPECT_EQ(RunExchange(connect, {}).body, "three");
  const std::vector<ReceivedRequest> requests = server->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Connection numbers count the server's accepted connections from 1: the first two requests
  // share one, the third needed a second.
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[2].connection, 2);
  // The second connection resumed the first one's TLS session instead of a full handshake.
  EXPECT_EQ(server->resumed_sessions(), 1);
}

// The session keeps kept-alive connections, not the connect handle: the
// client closes its connect handles between requests.
TEST_F(WininetTest, ConnectHandlesOneAfterAnotherShareTheSocket) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  for (const char* body : {"one", "two", "three"}) {
    server->Enqueue({.body = body});
    // A new connect handle each round, closed right after its exchange; the session's pool still
    // hands the same socket to the next one.
    HINTERNET connect =
        InternetConnectA(session_, "localhost", server->port(), nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(RunExchange(connect, {}).body, body);
    EXPECT_TRUE(InternetCloseHandle(connect));
  }
  const std::vector<ReceivedRequest> requests = server->Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const ReceivedRequest& request : requests) {
    EXPECT_EQ(request.connection, 1);
  }
  // One accepted connection across all three rounds.
  EXPECT_EQ(server->connections(), 1);
}

TEST_F(WininetTest, ClosingTheSessionClosesItsConnections) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  // Access type 0 is INTERNET_OPEN_TYPE_PRECONFIG; a session of its own can be closed mid-test,
  // while session_ is left for TearDown.
  HINTERNET session = InternetOpenA(kAgent, 0, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  auto open = [&] {
    return InternetConnectA(session, "localhost", server->port(), nullptr,
                            nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  };
  HINTERNET first = open();
  EXPECT_EQ(RunExchange(first, {}).status, 200u);
  // The first exchange's connection now sits idle in the session's pool.
  EXPECT_TRUE(InternetCloseHandle(first));
  HINTERNET second = open();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(InternetCloseHandle(session));
  // The connect handle outlives its session here only to show that the
  // kept connection and TLS session went with it.
  EXPECT_EQ(RunExchange(second, {}).status, 200u);
  EXPECT_TRUE(InternetCloseHandle(second));
  // Two connections and no resumption show the second exchange got nothing kept from the first.
  EXPECT_EQ(server->connections(), 2);
  EXPECT_EQ(server->resumed_sessions(), 0);
}

// Two exchanges, one after the other, that must not share a connection or a
// TLS session: each opens its own.
TEST_F(WininetTest, ConnectionsServeOnlyWhatTheyWereMadeFor) {
  // Defaults to a TLS exchange to "localhost" on the first session; each case changes only what it
  // tests.
  struct Side {
    bool other_session = false;
    const char* host = "localhost";
    bool secure = true;
  };
  struct Case {
    const char* name;
    bool tls;
    Side first;
    Side second;
    bool second_succeeds;
  };
  // In the first two cases the server speaks only the scheme of the first exchange, so the second
  // exchange cannot succeed on any connection. In the last two the second succeeds, but on a
  // connection of its own.
  const Case cases[] = {
      {"plain, then TLS to the plain port",
       false,
       {.secure = false},
       {.secure = true},
       false},
      {"TLS, then plain to the TLS port",
       true,
       {.secure = true},
       {.secure = false},
       false},
      {"another host name of the same server",
       true,
       {.host = "localhost"},
       {.host = "127.0.0.1"},
       true},
      {"another session", true, {}, {.other_session = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `.tls` picks the server's scheme; Serve trusts its CA either way.
    std::unique_ptr<HttpsServer> server = Serve({.tls = c.tls});
    ASSERT_NE(server, nullptr);
    HINTERNET sessions[2];
    // Two sessions per case, so the "another session" case has one to go to.
    for (HINTERNET& session : sessions) {
      session = InternetOpenA(kAgent, 0, nullptr, nullptr, 0);
      ASSERT_NE(session, nullptr);
    }
    auto exchange = [&](const Side& side) {
      // Each exchange closes its connect handle, so only the session's pool could carry a
      // connection over to the second.
      HINTERNET connect = InternetConnectA(
          sessions[side.other_session ? 1 : 0], side.host, server->port(),
          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
      const ExchangeResult result =
          RunExchange(connect, {.secure = side.secure});
      InternetCloseHandle(connect);
      return result;
    };
    const ExchangeResult first = exchange(c.first);
    EXPECT_EQ(first.send_error, 0u);
    EXPECT_EQ(first.status, 200u);
    if (!c.second_succeeds) {
      // A TLS hello to a plain server waits for an answer that never comes.
      // Only the exchange meant to fail gets the short bound: a handshake
      // on busy cores under sanitizers can take longer than a second.
      for (HINTERNET session : sessions) {
        // Set on the sessions before the second exchange opens its connect handle, which takes the
        // option from them.
        SetDwordOption(session, INTERNET_OPTION_CONNECT_TIMEOUT, 1000);
      }
    }
    const ExchangeResult second = exchange(c.second);
    if (c.second_succeeds) {
      EXPECT_EQ(second.send_error, 0u);
      EXPECT_EQ(second.status, 200u);
    } else {
      EXPECT_NE(second.send_error, 0u);
    }
    // Two connections and no resumption in every case: nothing from the first exchange served the
    // second.
    EXPECT_EQ(server->connections(), 2);
    EXPECT_EQ(server->resumed_sessions(), 0);
    // Closed per case, as these sessions are not TearDown's.
    for (HINTERNET session : sessions) InternetCloseHandle(session);
  }
}

// Two requests at once, twice, each on its own connect handle: the session
// keeps at most the limit of idle connections for the second pair.
TEST_F(WininetTest, MaxConnsPerServerBoundsIdleConnectionsPerServer) {
  struct Case {
    DWORD limit;
    // Connections the server accepted across both rounds.
    int connections;
  };
  // With limit 0 nothing stays idle, so all four requests connect: 4. With 1, one connection from
  // round one is kept and reused in round two while the other request connects: 3. With 2 or more,
  // both are kept and reused: 2.
  for (const Case& c : {Case{0, 4}, Case{1, 3}, Case{2, 2}, Case{6, 2}}) {
    SCOPED_TRACE(c.limit);
    std::unique_ptr<HttpsServer> server = Serve();
    ASSERT_NE(server, nullptr);
    HINTERNET session = InternetOpenA(kAgent, 0, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    SetDwordOption(session, INTERNET_OPTION_MAX_CONNS_PER_SERVER, c.limit);
    for (int round = 0; round < 2; ++round) {
      HINTERNET connects[2];
      HINTERNET requests[2];
      // The first request is read to its end but stays open while the second is sent, so the two
      // never share a connection and each round needs two.
      for (int i = 0; i < 2; ++i) {
        connects[i] =
            InternetConnectA(session, "localhost", server->port(), nullptr,
                             nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        requests[i] =
            HttpOpenRequestA(connects[i], "GET", "/", nullptr, nullptr, nullptr,
                             INTERNET_FLAG_SECURE, 0);
        ASSERT_TRUE(HttpSendRequestA(requests[i], nullptr, 0, nullptr, 0))
            << GetLastError();
        char buffer[64];
        // Starts at 1 so the loop runs; it ends on the 0-byte read that marks the body's end.
        DWORD read = 1;
        while (read > 0) {
          ASSERT_TRUE(
              InternetReadFile(requests[i], buffer, sizeof(buffer), &read));
        }
      }
      // Only here do the requests finish with their connections, and the limit then decides how
      // many of them stay idle for the next round.
      for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(InternetCloseHandle(requests[i]));
        EXPECT_TRUE(InternetCloseHandle(connects[i]));
      }
    }
    EXPECT_EQ(server->connections(), c.connections);
    EXPECT_TRUE(InternetCloseHandle(session));
  }
}

TEST_F(WininetTest, FailuresHaveTheirNumbers) {
  struct Case {
    const char* name;
    ServerOptions options;
    // False makes Serve skip trusting the CA, for the untrusted CA case.
    bool trusted = true;
    Answer answer;
    std::string host = "localhost";
    DWORD send_error = 0;
    DWORD read_error = 0;
    std::string body;  // Read before the failure.
  };
  // A 64-character label cannot be put in a DNS query, so the name fails
  // without anything leaving the machine.
  const std::string unresolvable = std::string(64, 'x') + ".example";
  const Case cases[] = {
      {.name = "untrusted CA",
       .trusted = false,
       .send_error = ERROR_INTERNET_INVALID_CA},
      {.name = "wrong name",
       .options = {.wrong_name = true},
       .send_error = ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {.name = "expired",
       .options = {.expired = true},
       .send_error = ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {.name = "unknown host",
       .host = unresolvable,
       .send_error = ERROR_INTERNET_NAME_NOT_RESOLVED},
      {.name = "no answer in time",
       .answer = {.delay = std::chrono::seconds(30)},
       .send_error = ERROR_INTERNET_TIMEOUT},
      {.name = "stalls mid-body",
       .answer = {.body = "abcdef",
                  .drip_bytes = 3,
                  .drip_interval = std::chrono::seconds(30)},
       .read_error = ERROR_INTERNET_TIMEOUT,
       .body = "abc"},
      {.name = "closed before the answer",
       .answer = {.fault = Answer::Fault::kCloseBeforeAnswer},
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "reset before the answer",
       .answer = {.fault = Answer::Fault::kResetBeforeAnswer},
       .send_error = ERROR_INTERNET_CONNECTION_RESET},
      {.name = "closed mid-body",
       .answer = {.body = std::string(5000, 'z'),
                  .fault = Answer::Fault::kCloseMidBody,
                  .mid_body_bytes = 3000},
       .read_error = ERROR_INTERNET_CONNECTION_ABORTED,
       .body = std::string(3000, 'z')},
      {.name = "garbage status line",
       .answer = {.raw = "HTPT/9 x\r\n\r\n"},
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "not a TLS server",
       .options = {.greeting = "SSH-2.0-OpenSSH_9.2\r\n"},
       .send_error = ERROR_INTERNET_SECURE_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<HttpsServer> server = Serve(c.options, c.trusted);
    ASSERT_NE(server, nullptr);
    server->Enqueue(c.answer);
    // The unresolvable name fails before any server is reached, so its Enqueue is never used.
    HINTERNET connect = Connect(c.host, server->port());
    // Requests opened from this connect handle take 300 ms; every 30-second delay or drip gap
    // below outlasts it, so those cases end on ERROR_INTERNET_TIMEOUT, the stalled body after its
    // first 3 bytes.
    SetDwordOption(connect, INTERNET_OPTION_RECEIVE_TIMEOUT, 300);
    const ExchangeResult result = RunExchange(connect, {});
    EXPECT_EQ(result.send_error, c.send_error);
    EXPECT_EQ(result.read_error, c.read_error);
    EXPECT_EQ(result.body, c.body);
  }
}

TEST_F(WininetTest, RefusedPortCannotConnect) {
  // Nothing listens on the port, so the connection is refused and the send fails.
  const ExchangeResult result =
      RunExchange(Connect("127.0.0.1", ClosedPort()), {});
  EXPECT_EQ(result.send_error, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(WininetTest, TimeoutsLimitStallsNotSlowTransfers) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  // 12 pieces 100 ms apart: longer than the timeout in all, never idle
  // for it.
  server->Enqueue({.body = "abcdefghijkl",
                   .delay = std::chrono::milliseconds(100),
                   .drip_bytes = 1,
                   .drip_interval = std::chrono::milliseconds(100)});
  HINTERNET connect = Connect("localhost", server->port());
  // The 100 ms delay and 12 one-byte pieces take more than a second against a 400 ms bound, yet no
  // gap reaches 400 ms, so the exchange succeeds.
  SetDwordOption(connect, INTERNET_OPTION_RECEIVE_TIMEOUT, 400);
  const ExchangeResult result = RunExchange(connect, {});
  EXPECT_EQ(result.send_error, 0u);
  EXPECT_EQ(result.read_error, 0u);
  EXPECT_EQ(result.body, "abcdefghijkl");
}

TEST_F(WininetTest, AtMostTheCapOfABodyIsReceived) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  // 6 MiB is well past the cap of 4 MiB and one byte.
  server->Enqueue({.body = std::string(6 << 20, 'm')});
  const ExchangeResult result =
      RunExchange(Connect("localhost", server->port()), {.read_size = 1 << 20});
  EXPECT_EQ(result.status, 200u);
  EXPECT_EQ(result.read_error, 0u);
  EXPECT_EQ(result.body.size(), kMaxReceivedBody);
}

TEST_F(WininetTest, TlsExactlyWhenAskedOnAnyPort) {
  // A plain server started without Serve: its CA is not trusted, which a plain exchange never
  // needs.
  auto plain = HttpsServer::Start({.tls = false});
  ASSERT_TRUE(plain.ok()) << plain.status();
  (*plain)->Enqueue({.body = "plain"});
  const ExchangeResult result =
      RunExchange(Connect("127.0.0.1", (*plain)->port()), {.secure = false});
  EXPECT_EQ(result.body, "plain");
  ASSERT_EQ((*plain)->Requests().size(), 1u);
  EXPECT_EQ((*plain)->Requests()[0].method, "GET");

  // Every other test here runs TLS on an ephemeral port.
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  server->Enqueue({.body = "secure"});
  // The default exchange is secure, here too on an ephemeral port.
  EXPECT_EQ(RunExchange(Connect("127.0.0.1", server->port()), {}).body,
            "secure");
}

TEST_F(WininetTest, HookSendsAFixedHostToTheLocalServer) {
  std::unique_ptr<HttpsServer> server =
      Serve({.extra_names = {"logs.vexlor.example"}});
  ASSERT_NE(server, nullptr);
  // The mapping is for port 443, the port the request names, so the exchange matches it.
  hook_.MapHost("logs.vexlor.example", 443, "127.0.0.1", server->port());
  server->Enqueue({.body = "mapped"});
  const ExchangeResult result =
      RunExchange(Connect("logs.vexlor.example", INTERNET_DEFAULT_HTTPS_PORT),
                  {.verb = "POST", .object = "/log?hasfast=true", .body = "x"});
  EXPECT_EQ(result.send_error, 0u);
  EXPECT_EQ(result.body, "mapped");
  ASSERT_EQ(server->Requests().size(), 1u);
  // Host carries the name as given and no port, although the socket went to 127.0.0.1.
  EXPECT_EQ(server->Requests()[0].Header("Host"), "logs.vexlor.example");
}

// A host mapped again goes to its new address; the old mapping is gone, as
// are the connections made under it.
TEST_F(WininetTest, HookMapsAHostAgain) {
  std::unique_ptr<HttpsServer> before =
      Serve({.extra_names = {"logs.vexlor.example"}});
  std::unique_ptr<HttpsServer> after =
      Serve({.extra_names = {"logs.vexlor.example"}});
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  auto exchange = [&] {
    HINTERNET connect =
        InternetConnectA(session_, "logs.vexlor.example", 443, nullptr, nullptr,
                         INTERNET_SERVICE_HTTP, 0, 0);
    const ExchangeResult result = RunExchange(connect, {});
    InternetCloseHandle(connect);
    return result;
  };
  before->Enqueue({.body = "before"});
  after->Enqueue({.body = "after"});
  // The first exchange leaves its connection to `before` idle in session_'s pool.
  hook_.MapHost("logs.vexlor.example", 443, "127.0.0.1", before->port());
  EXPECT_EQ(exchange().body, "before");
  // Any case names the same host.
  hook_.MapHost("LOGS.vexlor.example", 443, "127.0.0.1", after->port());
  EXPECT_EQ(exchange().body, "after");
  // Each server got exactly one request, so the kept connection to `before` was not used for the
  // second exchange.
  EXPECT_EQ(before->Requests().size(), 1u);
  EXPECT_EQ(after->Requests().size(), 1u);
  // Another port of the same host is a mapping of its own.
  hook_.MapHost("logs.vexlor.example", 8443, "127.0.0.1", before->port());
  // The exchange still names port 443, which stays mapped to `after`, so the 8443 mapping leaves
  // it alone and `after` takes a second request.
  EXPECT_EQ(exchange().send_error, 0u);
  EXPECT_EQ(after->Requests().size(), 2u);
}

// Once the hook is gone, its CA is not trusted and its mapping not used by
// connect handles opened afterwards.
TEST(WininetHookTest, WithoutTheHookNothingChanges) {
  // Without the fixture, the test clears the proxy environment and opens its own session before
  // any hook exists.
  ClearProxyEnvironment();
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  HINTERNET session = InternetOpenA(kAgent, 0, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  // Nothing listens on unused_port, so only a mapping can make an exchange there succeed.
  const int unused_port = ClosedPort();
  auto exchange = [&](int port) {
    HINTERNET connect = InternetConnectA(session, "localhost", port, nullptr,
                                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    const ExchangeResult result = RunExchange(connect, {});
    InternetCloseHandle(connect);
    return result;
  };
  {
    // Trust and mapping hold only inside this block; the hook's destruction ends both.
    ScopedWininetTestHook hook;
    hook.TrustCaPem((*server)->ca_pem());
    hook.MapHost("localhost", unused_port, "127.0.0.1", (*server)->port());
    EXPECT_EQ(exchange(unused_port).send_error, 0u);
    EXPECT_EQ(exchange((*server)->port()).send_error, 0u);
  }
  // Without the mapping the unused port is refused; without the trust the direct exchange fails
  // the certificate check.
  EXPECT_EQ(exchange(unused_port).send_error, ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(exchange((*server)->port()).send_error, ERROR_INTERNET_INVALID_CA);
  // Both requests came from inside the block: the failing exchanges got none through.
  EXPECT_EQ((*server)->Requests().size(), 2u);
  InternetCloseHandle(session);
}

// A connection kept alive under the hook's trust is not reused once that
// trust is gone, even on the same session and connect handle.
TEST(WininetHookTest, PooledConnectionsKeepToTheTrustTheyWereMadeWith) {
  ClearProxyEnvironment();
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  HINTERNET session = InternetOpenA(kAgent, 0, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  // One connect handle for the whole test, opened before the hook exists.
  HINTERNET connect =
      InternetConnectA(session, "localhost", (*server)->port(), nullptr,
                       nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connect, nullptr);
  {
    ScopedWininetTestHook hook;
    hook.TrustCaPem((*server)->ca_pem());
    // This exchange leaves its connection idle in the session's pool.
    EXPECT_EQ(RunExchange(connect, {}).send_error, 0u);
  }
  // The idle connection is passed over and a new one fails the certificate check, hence two
  // connections and one request.
  EXPECT_EQ(RunExchange(connect, {}).send_error, ERROR_INTERNET_INVALID_CA);
  EXPECT_EQ((*server)->Requests().size(), 1u);
  EXPECT_EQ((*server)->connections(), 2);
  InternetCloseHandle(connect);
  InternetCloseHandle(session);
}

TEST_F(WininetTest, HookRecordsCallsWithTheirArguments) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  server->Enqueue({.body = std::string(3000, 'r')});
  // Recording starts before Connect, so InternetConnectA is the first call recorded.
  hook_.StartRecording();
  HINTERNET connect = Connect("localhost", server->port());
  // Reading 3000 bytes in 2048-byte pieces gives reads of 2048, 952 and then 0 at the end.
  RunExchange(connect, {.headers = "Cookie: flush\r\n", .read_size = 2048});
  const std::vector<wininet_seam::Call> calls = hook_.TakeCalls();
  std::vector<std::string> functions;
  for (const wininet_seam::Call& call : calls) {
    functions.push_back(call.function);
  }
  EXPECT_THAT(
      functions,
      ElementsAre("InternetConnectA", "HttpOpenRequestA",
                  "HttpAddRequestHeadersA", "HttpSendRequestA",
                  "HttpQueryInfoA", "HttpQueryInfoA", "InternetReadFile",
                  "InternetReadFile", "InternetReadFile", "HttpQueryInfoA",
                  "HttpQueryInfoA", "InternetCloseHandle"));
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(calls[0].returned_handle, connect);
  EXPECT_EQ(calls[0].Argument("server_name"), "localhost");
  EXPECT_EQ(calls[1].handle, connect);
  // The sum of RELOAD, NO_CACHE_WRITE, KEEP_CONNECTION, SECURE and NO_UI: 0x80000000 + 0x04000000
  // + 0x00400000 + 0x00800000 + 0x00000200.
  EXPECT_EQ(calls[1].Argument("flags"), "0x84c00200");
  EXPECT_EQ(calls[2].Argument("headers"), "Cookie: flush\r\n");
  EXPECT_EQ(calls[2].Argument("modifiers"), "0x20000000");
  // HTTP_QUERY_FLAG_NUMBER with STATUS_CODE (19, 0x13); the next query is the same flag with
  // CONTENT_LENGTH (5).
  EXPECT_EQ(calls[4].Argument("info_level"), "0x20000013");
  EXPECT_EQ(calls[5].Argument("info_level"), "0x20000005");
  EXPECT_EQ(calls[6].Argument("bytes_to_read"), "2048");
  EXPECT_EQ(calls[6].Argument("bytes_read"), "2048");
  EXPECT_EQ(calls[7].Argument("bytes_read"), "952");
  EXPECT_EQ(calls[8].Argument("bytes_read"), "0");
  // The recording keeps failures with their errors: calls[9] ends with 122, the short-buffer code.
  EXPECT_FALSE(calls[9].succeeded);
  EXPECT_EQ(calls[9].error, 122u);
  EXPECT_TRUE(calls[11].succeeded);
}

TEST_F(WininetTest, ClosingARequestCancelsABlockedCall) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  // The hour-long delay keeps HttpSendRequestA blocked waiting for the response head.
  server->Enqueue({.delay = std::chrono::hours(1)});
  HINTERNET request =
      HttpOpenRequestA(Connect("localhost", server->port()), "GET", "/",
                       nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
  ASSERT_NE(request, nullptr);
  DWORD error = 0;
  // `error` is written only by the sender thread and read after join, which orders the two.
  std::thread sender([&] {
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
      error = GetLastError();
    }
  });
  // Waiting until the server holds the request makes the close land while the send is blocked, not
  // before it starts.
  ASSERT_TRUE(
      server->WaitForRequests(1, ::orrendel::kestrune::testing::kHangTimeout));
  EXPECT_TRUE(InternetCloseHandle(request));
  sender.join();
  EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(WininetTest, MisuseFailsWithWindowsNumbers) {
  std::unique_ptr<HttpsServer> server = Serve();
  ASSERT_NE(server, nullptr);
  HINTERNET connect = Connect("localhost", server->port());
  HINTERNET request = HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr,
                                       nullptr, INTERNET_FLAG_SECURE, 0);
  ASSERT_NE(request, nullptr);
  // A second request, closed at once, leaves a handle that is no longer valid.
  HINTERNET closed =
      HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(InternetCloseHandle(closed));
  // A 4-byte value with its right length, so only the handle or option decides each failure below.
  DWORD value = 1;
  DWORD length = sizeof(value);
  char buffer[16];
  DWORD read = 0;

  // Each call must fail and leave its number as the last error.
  auto expect_failure = [](const char* name, bool ok, DWORD error) {
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(GetLastError(), error) << name;
  };
  expect_failure("closed handle", InternetReadFile(closed, buffer, 16, &read),
                 6);
  expect_failure("closed twice", InternetCloseHandle(closed), 6);
  expect_failure(
      "null handle",
      InternetSetOptionA(nullptr, INTERNET_OPTION_SEND_TIMEOUT, &value, 4), 6);
  // A session where a request is wanted is of the wrong kind, not invalid.
  expect_failure("session for a request",
                 HttpSendRequestA(session_, nullptr, 0, nullptr, 0),
                 ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  // The request is open but not sent, so reads and queries have nothing to work on yet.
  expect_failure("read before send",
                 InternetReadFile(request, buffer, 16, &read),
                 ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  expect_failure(
      "query before send",
      HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, buffer, &length, nullptr),
      ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // No option or flag can relax a certificate check.
  expect_failure("security flags option",
                 InternetSetOptionA(request, 31, &value, sizeof(value)),
                 ERROR_INTERNET_INVALID_OPTION);
  expect_failure(
      "ignore-name flag",
      HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr, nullptr,
                       INTERNET_FLAG_SECURE | 0x1000, 0) != nullptr,
      87);
  // Option 2 is the connect timeout; 2 bytes are short of the 4 every option takes.
  expect_failure("short option", InternetSetOptionA(request, 2, &value, 2), 87);
  expect_failure(
      "header without a name",
      HttpAddRequestHeadersA(request, ": x\r\n", 5, HTTP_ADDREQ_FLAG_ADD), 87);
  expect_failure(
      "header with a control byte",
      HttpAddRequestHeadersA(request, "A: \x01\r\n", 6, HTTP_ADDREQ_FLAG_ADD),
      87);
  expect_failure("target with a space",
                 HttpOpenRequestA(connect, "GET", "/a b", nullptr, nullptr,
                                  nullptr, 0, 0) != nullptr,
                 ERROR_INTERNET_INVALID_URL);
  expect_failure("relative target",
                 HttpOpenRequestA(connect, "GET", "a", nullptr, nullptr,
                                  nullptr, 0, 0) != nullptr,
                 ERROR_INTERNET_INVALID_URL);
  // Service 3 is INTERNET_SERVICE_HTTP, so only the slash in the host fails here.
  expect_failure("host with a slash",
                 InternetConnectA(session_, "a/b", 443, nullptr, nullptr, 3, 0,
                                  0) != nullptr,
                 ERROR_INTERNET_INVALID_URL);
  // Service 1 is not INTERNET_SERVICE_HTTP, the one service accepted.
  expect_failure("not HTTP",
                 InternetConnectA(session_, "localhost", 21, nullptr, nullptr,
                                  1, 0, 0) != nullptr,
                 ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  // Access type 0 is INTERNET_OPEN_TYPE_PRECONFIG; a proxy given by the caller is refused with 87.
  expect_failure(
      "proxy given",
      InternetOpenA(kAgent, 0, "proxy.example", nullptr, 0) != nullptr, 87);
  EXPECT_TRUE(InternetCloseHandle(request));
}

// Answers a hostile server could give, each with what the caller must see.
// Plain HTTP: the answer is parsed alike over TLS, and the handshakes would
// cost most of the time.
TEST_F(WininetTest, HostileAnswersEndWithAnError) {
  struct Case {
    const char* name;
    std::string raw;
    DWORD send_error = 0;
    DWORD read_error = 0;
    std::string body;  // What the caller reads.
  };
  // A megabyte of header lines, four times the 256 KiB bound on a head.
  std::string many_headers = "HTTP/1.1 200 OK\r\n";
  while (many_headers.size() < (1 << 20)) many_headers += "X-A: b\r\n";
  // The interim heads count toward the same bound, so a megabyte of 100 Continue answers fails as
  // well.
  std::string endless_interim;
  while (endless_interim.size() < (1 << 20)) {
    endless_interim += "HTTP/1.1 100 Continue\r\n\r\n";
  }
  // In the NUL case the 26 bytes are 17 for the status line, 3 for "A: ", the NUL, 3 for "B" and
  // its CRLF, and 2 for the blank line.
  const Case cases[] = {
      {.name = "huge claimed length, short body",
       .raw = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\nab",
       .read_error = ERROR_INTERNET_CONNECTION_ABORTED,
       .body = "ab"},
      {.name = "huge claimed chunk",
       .raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
              "fffffffffffffff\r\nab",
       .read_error = ERROR_INTERNET_CONNECTION_ABORTED,
       .body = "ab"},
      {.name = "negative length",
       .raw = "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc",
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "status without digits",
       .raw = "HTTP/1.1 2x0 OK\r\n\r\n",
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "status below 100",
       .raw = "HTTP/1.1 099 Low\r\n\r\n",
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "NUL in a header",
       .raw = std::string("HTTP/1.1 200 OK\r\nA: \0B\r\n\r\n", 26),
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "a megabyte of headers",
       .raw = many_headers,
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "endless interim answers",
       .raw = endless_interim,
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "head cut short",
       .raw = "HTTP/1.1 200 OK\r\nContent-Le",
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {.name = "nothing",
       .raw = "",
       .send_error = ERROR_HTTP_INVALID_SERVER_RESPONSE},
  };
  auto server = HttpsServer::Start({.tls = false});
  ASSERT_TRUE(server.ok()) << server.status();
  // All cases share one server and one connect handle, one queued answer at a time.
  HINTERNET connect = Connect("127.0.0.1", (*server)->port());
  // Two seconds bound a case whose answer stalls instead of ending.
  SetDwordOption(connect, INTERNET_OPTION_RECEIVE_TIMEOUT, 2000);
  // Where a body is claimed longer than what arrives, the bytes sent are read and the stream's end
  // then fails the read with ERROR_INTERNET_CONNECTION_ABORTED.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (*server)->Enqueue({.raw = c.raw});
    const ExchangeResult result = RunExchange(connect, {.secure = false});
    EXPECT_EQ(result.send_error, c.send_error);
    EXPECT_EQ(result.read_error, c.read_error);
    EXPECT_EQ(result.body, c.body);
  }
}

// Whatever a server answers, an exchange ends with a status or an error,
// soon, and a status is a real one.
TEST_F(WininetTest, RandomAnswersNeverCrashOrHang) {
  auto server = HttpsServer::Start({.tls = false});
  ASSERT_TRUE(server.ok()) << server.status();
  HINTERNET connect = Connect("127.0.0.1", (*server)->port());
  // Far longer than any exchange here takes: one that waits for it hangs.
  constexpr absl::Duration kTimeout = absl::Seconds(20);
  SetDwordOption(connect, INTERNET_OPTION_RECEIVE_TIMEOUT,
                 absl::ToInt64Milliseconds(kTimeout));
  // A fixed seed makes the 100 answers the same on every run, so a failing index can be run again.
  std::mt19937 random(26);
  const char* prefixes[] = {"", "HTTP/1.1 ", "HTTP/1.1 200 OK\r\n",
                            "HTTP/1.1 200 OK\r\nContent-Length: ",
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked"};
  // The minus 1 leaves out the string's closing NUL, while the explicit \x00 before it can still
  // be drawn.
  const char alphabet[] = "0123456789 :\r\n\t-HTTPabcContent-Length\xff\x00";
  for (int i = 0; i < 100; ++i) {
    // Prefixes cycle by i % 5 and the byte source by i % 2; as 2 and 5 share no factor, each
    // prefix meets both sources, for example the empty prefix with drawn characters at i = 0 and
    // raw bytes at i = 5.
    std::string raw = prefixes[i % 5];
    // 0 to 199 bytes follow the prefix.
    const int size = random() % 200;
    for (int j = 0; j < size; ++j) {
      raw.push_back(i % 2 == 0 ? alphabet[random() % (sizeof(alphabet) - 1)]
                               : char(random()));
    }
    (*server)->Enqueue({.raw = raw});
    const absl::Time start = absl::Now();
    const ExchangeResult result = RunExchange(connect, {.secure = false});
    // Each answer ends when the server closes, not at the timeout.
    EXPECT_LT(absl::Now() - start, kTimeout / 2) << i;
    // A send that succeeds must report a three-digit status.
    if (result.send_error == 0) {
      EXPECT_GE(result.status, 100u) << i;
      EXPECT_LE(result.status, 999u) << i;
    }
  }
}

}  // namespace
}  // namespace wininet_testing
