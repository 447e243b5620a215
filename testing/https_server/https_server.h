// A small HTTP/1.1 server over TLS for tests, in-process on 127.0.0.1 and an
// ephemeral port. Its CA and server certificate are made in memory at start.
//
//   auto server = https_testing::HttpsServer::Start();  // StatusOr
//   (*server)->Enqueue({.status = 200, .body = "hello"});
//   ... a client trusts (*server)->ca_pem() and talks to
//       https://localhost:<port>/ ...
//   std::vector<ReceivedRequest> seen = (*server)->Requests();
//
// Each request takes the answer set for the start of its path, if any;
// else the next scripted answer (first in, first out), or the default answer
// when none is queued. Answers can be delayed, held until the
// test releases them, dripped slowly, cut off before or in the body, or
// replaced by raw bytes. Every request is kept with its exact bytes and the
// connection it came on, and counted in a tally (a benchmark's server only
// counts). An answer that is not dripped leaves in one write on a socket
// without Nagle's delay, so a client's time is not lost waiting for its own
// delayed acknowledgements.
//
// Each connection is served on its own thread; everything here may be called
// from any thread. The destructor closes every socket and joins the threads,
// cutting short any delay or hold.
#ifndef TESTING_HTTPS_SERVER_HTTPS_SERVER_H_
#define TESTING_HTTPS_SERVER_HTTPS_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace https_testing {

struct ServerOptions {
  // False serves plain HTTP on the same terms.
  bool tls = true;
  // Names the certificate carries besides "localhost" and "127.0.0.1".
  std::vector<std::string> extra_names;
  // The certificate expired a day ago.
  bool expired = false;
  // The certificate carries only "wrong-name.example" (and no extra names).
  bool wrong_name = false;
  // Written on every connection as soon as it is accepted, before any TLS:
  // a server that is not what the client expects. The connection is then
  // closed.
  std::string greeting;
  // Accepts every connection and then neither reads nor writes until the
  // server stops: a client waits for a TLS handshake that never starts.
  bool hold_before_tls = false;
  // False counts and hashes each request (tally()) without keeping it:
  // Requests() stays empty. For benchmarks, whose clients must not be timed
  // while the server fills new memory with copies of every request.
  bool keep_requests = true;
};

struct Answer {
  enum class Fault {
    kNone,
    kCloseBeforeAnswer,  // Read the request, then close cleanly.
    kResetBeforeAnswer,  // Read the request, then reset the connection.
    kCloseMidBody,       // Send the head and `mid_body_bytes`, then close.
  };

  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Adds "Content-Length" for the body. Without it the body ends when the
  // connection is closed.
  bool content_length = true;
  // False adds "Connection: close" and closes after the answer.
  bool keep_alive = true;
  // Waits this long after the request before writing anything.
  std::chrono::milliseconds delay{0};
  // Then waits until ReleaseHeldAnswers() is called before writing
  // anything: a test that needs the answer held while something else
  // happens releases it once that has happened, however long it took.
  bool held = false;
  // Writes the body in pieces of this many bytes with `drip_interval`
  // between them (0: all at once).
  size_t drip_bytes = 0;
  std::chrono::milliseconds drip_interval{0};
  Fault fault = Fault::kNone;
  size_t mid_body_bytes = 0;
  // When set, these bytes are written instead of the status line, headers
  // and body, and the connection is closed afterwards.
  std::optional<std::string> raw;
  // When not empty, the body is the value of the request's header of this
  // name (empty when it has none): a page learns what its client sent.
  std::string body_from_header;
};

struct ReceivedRequest {
  int connection = 0;  // 1 for the first connection accepted, and so on.
  std::string bytes;   // Exactly as received: head and body.
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // As sent.
  std::string body;

  // The value of the first header named `name` (any case), if any.
  std::optional<std::string> Header(std::string_view name) const;
};

// What a server has received, kept or not.
struct RequestTally {
  size_t requests = 0;
  size_t body_bytes = 0;
  // The sum of BodyHash of every body (modulo 2^64): the same for the same
  // bodies in any order.
  uint64_t body_hash = 0;

  friend bool operator==(const RequestTally&, const RequestTally&) = default;
};

// A hash of a request body; the same for the same bytes within one process.
uint64_t BodyHash(std::string_view body);

class HttpsServer {
 public:
  static absl::StatusOr<std::unique_ptr<HttpsServer>> Start(
      ServerOptions options = {});
  ~HttpsServer();

  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const { return port_; }
  // The CA certificate (PEM) that signed the server's certificate; empty for
  // a plain server.
  const std::string& ca_pem() const { return ca_pem_; }

  void Enqueue(Answer answer);
  void SetDefaultAnswer(Answer answer);
  // Answers every request whose target starts with `prefix` with `answer`,
  // leaving the queue alone: a page that loads many documents gets one
  // answer for some of them whatever order they come in. When several
  // prefixes match, the one set first wins.
  void SetAnswerForPath(std::string prefix, Answer answer);

  // Every request received; none when the server does not keep them.
  std::vector<ReceivedRequest> Requests() const;
  RequestTally tally() const;
  // Waits until at least `count` requests have arrived.
  bool WaitForRequests(size_t count, absl::Duration timeout) const;
  // Lets every held answer go, those held now and those to come.
  void ReleaseHeldAnswers();
  // Connections accepted so far, and how many of their TLS handshakes
  // resumed an earlier session.
  int connections() const;
  int resumed_sessions() const;

 private:
  class Connection;

  HttpsServer() = default;
  void AcceptLoop();
  void Serve(int fd, int index);
  Answer NextAnswer(std::string_view target);
  // Sleeps for `duration` unless the server stops first; false when stopping.
  bool Sleep(std::chrono::milliseconds duration);
  // Waits until held answers are released; false when stopping first.
  bool AwaitRelease();

  int listen_fd_ = -1;
  int port_ = 0;
  std::string ca_pem_;
  SSL_CTX* ssl_ctx_ = nullptr;  // Null for a plain server.
  std::string greeting_;
  bool hold_before_tls_ = false;
  bool keep_requests_ = true;
  std::thread acceptor_;

  mutable absl::Mutex mu_;
  bool stopping_ ABSL_GUARDED_BY(mu_) = false;
  bool released_ ABSL_GUARDED_BY(mu_) = false;
  std::deque<Answer> answers_ ABSL_GUARDED_BY(mu_);
  Answer default_answer_ ABSL_GUARDED_BY(mu_);
  std::vector<std::pair<std::string, Answer>> path_answers_
      ABSL_GUARDED_BY(mu_);
  std::vector<ReceivedRequest> requests_ ABSL_GUARDED_BY(mu_);
  RequestTally tally_ ABSL_GUARDED_BY(mu_);
  std::vector<int> open_fds_ ABSL_GUARDED_BY(mu_);
  std::vector<std::thread> workers_ ABSL_GUARDED_BY(mu_);
  int connections_ ABSL_GUARDED_BY(mu_) = 0;
  int resumed_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace https_testing

#endif  // TESTING_HTTPS_SERVER_HTTPS_SERVER_H_
