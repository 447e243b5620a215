/*
 * Tests HttpsServer from outside, using a libcurl client and, in one case, a raw socket, so each
 * check sees only what goes over the wire. Each test starts its own server, scripts answers,
 * fetches, and then compares what the client got with what the server recorded. Fetch builds a
 * fresh easy handle for every call, so every fetch is a new connection. Tests that expect the
 * server to stall run the client on a thread and then destroy the server with reset(), which must
 * return even though the answer never came.
 */
#include "testing/https_server/https_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"
#include "testing/test_waits.h"

// Answers and options name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace https_testing {
namespace {

// The result of one fetch. `code` is the transfer outcome; `status` stays 0 when no response head
// arrived.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// The libcurl write callback. Returning size * count tells curl that every byte was taken; any
// other count would abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A plain libcurl client, independent of the code the server serves, so
// these tests pin the server itself down.
Fetched Fetch(const HttpsServer& server, const std::string& host,
              const std::string& path, bool tls = true,
              long connect_timeout_ms = 0) {
  Fetched result;
  // A new handle for each call means no connection is reused, which is why three fetches count as
  // three connections below.
  CURL* curl = curl_easy_init();
  const std::string url = absl::StrCat(tls ? "https://" : "http://", host, ":",
                                       server.port(), path);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // An empty proxy string stops curl from using any proxy set in the environment, so requests go
  // straight to the loopback server.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Keeps curl from using signals for its timeouts, which is required when several threads use
  // curl.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_slist* connect_to = curl_slist_append(
      nullptr,
      absl::StrCat(host, ":", server.port(), ":127.0.0.1:", server.port())
          .c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
  // CURL_BLOB_COPY makes curl copy the PEM, so `ca` only has to last through setopt. A plain
  // server's PEM is empty, so it is set only for TLS.
  curl_blob ca = {const_cast<char*>(server.ca_pem().data()),
                  server.ca_pem().size(), CURL_BLOB_COPY};
  if (tls) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  // Zero leaves curl's own connect timeout in place.
  if (connect_timeout_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  result.code = curl_easy_perform(curl);
  // The status is read even when perform failed; it is then 0 unless a head arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  // The list is freed only after cleanup, because the handle refers to it until then.
  curl_slist_free_all(connect_to);
  return result;
}

TEST(HttpsServerTest, CertificateCoversItsNamesOnly) {
  auto server = HttpsServer::Start({.extra_names = {"logs.vexlor.example"}});
  ASSERT_TRUE(server.ok()) << server.status();
  for (const char* host : {"localhost", "127.0.0.1", "logs.vexlor.example"}) {
    EXPECT_EQ(Fetch(**server, host, "/").code, CURLE_OK) << host;
  }
  EXPECT_EQ(Fetch(**server, "other.example", "/").code,
            CURLE_PEER_FAILED_VERIFICATION);
}

TEST(HttpsServerTest, ExpiredAndWrongNameCertificatesFail) {
  for (const ServerOptions& options :
       {ServerOptions{.expired = true}, ServerOptions{.wrong_name = true}}) {
    auto server = HttpsServer::Start(options);
    ASSERT_TRUE(server.ok()) << server.status();
    // An expired certificate and one with the wrong name fail with the same curl code.
    EXPECT_EQ(Fetch(**server, "localhost", "/").code,
              CURLE_PEER_FAILED_VERIFICATION);
  }
}

TEST(HttpsServerTest, AnswersInOrderThenTheDefault) {
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->Enqueue({.status = 201, .body = "first"});
  (*server)->Enqueue({.status = 404, .reason = "Not Found"});
  (*server)->SetDefaultAnswer({.status = 202, .body = "default"});
  // The queue is taken in order, 201 and then 404, and the third fetch finds it empty and gets the
  // default.
  const Fetched first = Fetch(**server, "localhost", "/a");
  const Fetched second = Fetch(**server, "localhost", "/b");
  const Fetched third = Fetch(**server, "localhost", "/c?x=1");
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(first.body, "first");
  EXPECT_EQ(second.status, 404);
  EXPECT_EQ(third.status, 202);
  EXPECT_EQ(third.body, "default");

  const std::vector<ReceivedRequest> requests = (*server)->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].target, "/c?x=1");
  // The lookup ignores case: "HOST" finds the "Host" that curl sent.
  EXPECT_EQ(requests[2].Header("HOST"),
            absl::StrCat("localhost:", (*server)->port()));
  // These are the exact bytes curl sends for a GET: the request line, Host and Accept. There is no
  // body, so the request ends at the blank line.
  EXPECT_EQ(requests[2].bytes,
            absl::StrCat("GET /c?x=1 HTTP/1.1\r\nHost: localhost:",
                         (*server)->port(), "\r\nAccept: */*\r\n\r\n"));
  EXPECT_EQ((*server)->connections(), 3);
}

// A path's answer goes to every request for it and takes nothing from the
// queue, which the other paths still get in order.
TEST(HttpsServerTest, PathAnswersComeBeforeTheQueue) {
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->SetAnswerForPath(
      "/denied", {.status = 401, .reason = "Unauthorized", .body = "no"});
  (*server)->SetAnswerForPath("/d", {.status = 500, .body = "d"});
  (*server)->Enqueue({.status = 201, .body = "queued"});
  (*server)->SetDefaultAnswer({.status = 202, .body = "default"});
  // "/dx" matches the prefix "/d". "/a" takes the only queued answer. The "/denied" fetch after it
  // shows that path answers never took from the queue, and "/b" then finds the queue empty and
  // gets the default.
  const struct {
    const char* path;
    long status;
    const char* body;
  } cases[] = {
      {"/denied?t=1", 401, "no"},
      // The prefix set first wins over a shorter one set later.
      {"/denied/x", 401, "no"},
      {"/dx", 500, "d"},
      {"/a", 201, "queued"},
      {"/denied", 401, "no"},
      {"/b", 202, "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetched fetched = Fetch(**server, "localhost", c.path);
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.body, c.body);
  }
}

// The echoed header is found in any case; a header the request lacks
// gives an empty body rather than the answer's own.
TEST(HttpsServerTest, AnswersEchoARequestHeader) {
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->SetAnswerForPath("/host",
                              {.body = "own", .body_from_header = "HOST"});
  (*server)->SetAnswerForPath("/accept", {.body_from_header = "accept"});
  (*server)->SetAnswerForPath("/absent",
                              {.body = "own", .body_from_header = "x-absent"});
  // For "/host" the echoed header replaces the answer's own body "own".
  const struct {
    const char* path;
    std::string body;
  } cases[] = {
      {"/host", absl::StrCat("localhost:", (*server)->port())},
      {"/accept", "*/*"},
      {"/absent", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetched fetched = Fetch(**server, "localhost", c.path);
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, c.body);
  }
}

// Posts each body in turn on one kept connection; false when one fails.
bool PostAll(const HttpsServer& server,
             const std::vector<std::string>& bodies) {
  // A single handle for all bodies lets curl keep one connection across the posts.
  CURL* curl = curl_easy_init();
  const std::string url =
      absl::StrCat("https://localhost:", server.port(), "/");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_blob ca = {const_cast<char*>(server.ca_pem().data()),
                  server.ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  // The server does not answer "100 Continue".
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  std::string answers;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answers);
  bool ok = true;
  for (const std::string& body : bodies) {
    // An explicit size lets the empty body post zero bytes instead of curl measuring the data as a
    // C string. POSTFIELDS is not copied, so each body must live through its perform, which it
    // does here.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    // Once one post fails, && skips perform for the remaining bodies.
    ok = ok && curl_easy_perform(curl) == CURLE_OK;
  }
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return ok;
}

TEST(HttpsServerTest, TalliesEveryBodyAndKeepsRequestsOnlyWhenAsked) {
  // Larger than a TLS record and than one read, so a body arrives in pieces.
  std::string large(300000, 'x');
  // A 'y' every 997 bytes makes the large body not uniform.
  for (size_t i = 0; i < large.size(); i += 997) large[i] = 'y';
  const std::vector<std::string> bodies = {"first", large, "", "first"};
  // 10 bytes is "first" + "" + "first" = 5 + 0 + 5. Because the hash is a sum, "first" counts
  // twice.
  const RequestTally expected = {
      .requests = 4,
      .body_bytes = 10 + large.size(),
      .body_hash = 2 * BodyHash("first") + BodyHash(large) + BodyHash("")};
  for (const bool keep : {true, false}) {
    auto server = HttpsServer::Start({.keep_requests = keep});
    ASSERT_TRUE(server.ok()) << server.status();
    ASSERT_TRUE(PostAll(**server, bodies)) << keep;
    EXPECT_EQ((*server)->tally(), expected) << keep;
    // A zero timeout works because PostAll returns only after every answer, so all four requests
    // have arrived. The test expects true even when nothing is kept.
    EXPECT_TRUE((*server)->WaitForRequests(4, absl::ZeroDuration())) << keep;
    const std::vector<ReceivedRequest> requests = (*server)->Requests();
    if (!keep) {
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(requests[i].body, bodies[i]) << i;
    }
  }
  // The tally ignores the order of bodies, but the hash of one body must still depend on the order
  // of its bytes.
  EXPECT_NE(BodyHash("ab"), BodyHash("ba"));
}

TEST(HttpsServerTest, FaultsReachTheClient) {
  struct Case {
    const char* name;
    Answer answer;
    CURLcode expected;
  };
  // Closing before any byte gives GOT_NOTHING. Sending 10 of the 1000 bytes promised by
  // Content-Length gives PARTIAL_FILE. "garbage" is no HTTP status line. Dripping "abcdef" two
  // bytes at a time makes three writes with no interval and still succeeds.
  const Case cases[] = {
      {"close before answer",
       {.fault = Answer::Fault::kCloseBeforeAnswer},
       CURLE_GOT_NOTHING},
      {"mid-body",
       {.body = std::string(1000, 'x'),
        .fault = Answer::Fault::kCloseMidBody,
        .mid_body_bytes = 10},
       CURLE_PARTIAL_FILE},
      {"raw garbage", {.raw = "garbage\r\n\r\n"}, CURLE_UNSUPPORTED_PROTOCOL},
      {"drip", {.body = "abcdef", .drip_bytes = 2}, CURLE_OK},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh server so that one case's closed or broken connection cannot touch
    // the next.
    auto server = HttpsServer::Start();
    ASSERT_TRUE(server.ok()) << server.status();
    (*server)->Enqueue(c.answer);
    EXPECT_EQ(Fetch(**server, "localhost", "/").code, c.expected) << c.name;
  }
}

TEST(HttpsServerTest, GreetingComesBeforeAnyTls) {
  // The client's TLS hello is met by bytes that are not TLS, so the handshake fails and no request
  // is ever parsed.
  auto server = HttpsServer::Start({.greeting = "SSH-2.0-OpenSSH_9.2\r\n"});
  ASSERT_TRUE(server.ok()) << server.status();
  EXPECT_EQ(Fetch(**server, "localhost", "/").code, CURLE_SSL_CONNECT_ERROR);
  EXPECT_TRUE((*server)->Requests().empty());
}

TEST(HttpsServerTest, PlainServerSpeaksHttp) {
  auto server = HttpsServer::Start({.tls = false});
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->Enqueue({.body = "plain"});
  // Without TLS, Fetch sets no CA, and the numeric host needs no name on a certificate.
  const Fetched fetched = Fetch(**server, "127.0.0.1", "/", /*tls=*/false);
  EXPECT_EQ(fetched.code, CURLE_OK);
  EXPECT_EQ(fetched.body, "plain");
}

// A head written apart from its body leaves the body waiting for the
// client's delayed acknowledgement (about 40 ms a request on a kept
// connection), which made every upload benchmark side equally slow.
TEST(HttpsServerTest, AnswerArrivesWholeOnAKeptConnection) {
  auto server = HttpsServer::Start({.tls = false});
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->SetDefaultAnswer({.body = std::string(300, 'b')});
  // A raw socket instead of curl, so the test sees exactly what a single recv returns.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((*server)->port());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string answer = absl::StrCat(
      "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n", std::string(300, 'b'));
  // Five requests on one connection. Each single recv equalling the whole answer shows that the
  // head and body left together.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(send(fd, request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    // The first read returns as soon as anything has arrived.
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    ASSERT_GT(got, 0) << "request " << i;
    ASSERT_EQ(std::string(buffer, got), answer) << "request " << i;
  }
  close(fd);
  // One connection for all five requests shows the connection was kept alive.
  EXPECT_EQ((*server)->connections(), 1);
}

TEST(HttpsServerTest, StopsDuringADelayedAnswer) {
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->Enqueue({.delay = std::chrono::hours(1)});
  // The client runs on a thread because Fetch blocks through the delay. Waiting for the request
  // ensures the server is inside the delay before reset().
  std::thread client([&] { Fetch(**server, "localhost", "/"); });
  ASSERT_TRUE((*server)->WaitForRequests(
      1, ::orrendel::kestrune::testing::kHangTimeout));
  server->reset();  // Returns although the answer is an hour away.
  // The client returns once the destructor has closed its socket.
  client.join();
}

// A held answer goes only once the test releases it, and so does every
// held answer after; a server that stops first does not wait for it.
TEST(HttpsServerTest, HeldAnswersGoWhenReleased) {
  auto server = HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->Enqueue({.body = "first", .held = true});
  // Atomic because the client thread writes it while the main thread reads it.
  std::atomic<bool> answered{false};
  Fetched first;
  std::thread client([&] {
    first = Fetch(**server, "localhost", "/1");
    answered = true;
  });
  ASSERT_TRUE((*server)->WaitForRequests(
      1, ::orrendel::kestrune::testing::kHangTimeout));
  // Nothing releases it: the answer stays away.
  absl::SleepFor(absl::Milliseconds(200));
  EXPECT_FALSE(answered);
  (*server)->ReleaseHeldAnswers();
  client.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "first");
  (*server)->Enqueue({.body = "second", .held = true});
  EXPECT_EQ(Fetch(**server, "localhost", "/2").body, "second");

  // A second server, never released, checks that stopping ends a hold.
  auto stopping = HttpsServer::Start();
  ASSERT_TRUE(stopping.ok()) << stopping.status();
  (*stopping)->Enqueue({.held = true});
  std::thread held_client([&] { Fetch(**stopping, "localhost", "/"); });
  ASSERT_TRUE((*stopping)->WaitForRequests(
      1, ::orrendel::kestrune::testing::kHangTimeout));
  stopping->reset();  // Returns although nothing released the answer.
  held_client.join();
}

// The handshake never starts: the client's connect timeout ends the fetch,
// and the server still stops at once while it holds the connection.
TEST(HttpsServerTest, HoldBeforeTlsNeverStartsTheHandshake) {
  auto server = HttpsServer::Start({.hold_before_tls = true});
  ASSERT_TRUE(server.ok()) << server.status();
  const absl::Time start = absl::Now();
  // The connection is accepted but no handshake starts. Curl's connect timeout also covers the TLS
  // handshake, so 1000 ms ends the fetch with OPERATION_TIMEDOUT.
  EXPECT_EQ(Fetch(**server, "localhost", "/", /*tls=*/true,
                  /*connect_timeout_ms=*/1000)
                .code,
            CURLE_OPERATION_TIMEDOUT);
  // At least a second passed, so it was the timeout and not a refusal that ended the fetch.
  EXPECT_GE(absl::Now() - start, absl::Seconds(1));
  EXPECT_EQ((*server)->connections(), 1);
  EXPECT_TRUE((*server)->Requests().empty());
  // This client has no connect timeout and would wait for ever. The loop waits until the server
  // has accepted it, so reset() is tested while the server holds a live connection.
  std::thread client([&] { Fetch(**server, "localhost", "/"); });
  const absl::Time give_up =
      absl::Now() + ::orrendel::kestrune::testing::kHangTimeout;
  while ((*server)->connections() < 2 && absl::Now() < give_up) {
    absl::SleepFor(absl::Milliseconds(10));
  }
  EXPECT_EQ((*server)->connections(), 2);
  server->reset();  // Returns although the connection waits for ever.
  client.join();
}

}  // namespace
}  // namespace https_testing
