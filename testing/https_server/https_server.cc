/*
 * Runs a loopback HTTP/1.1 test server, optionally over TLS with certificates made at start. Start
 * binds a kernel-chosen port and launches AcceptLoop, which starts one Serve thread per accepted
 * socket. Serve parses each request's head and body, takes an Answer from NextAnswer (path
 * prefixes first, then the queue, then the default), records counts and optionally the request,
 * and then writes the answer or plays its fault. Shared state sits under mu_; the destructor's
 * stopping_ wakes every waiter, so all threads end and are joined before the socket and SSL
 * context are freed.
 */
#include "testing/https_server/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "absl/hash/hash.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "openssl/err.h"
#include "openssl/ssl.h"
#include "testing/https_server/test_certificates.h"

namespace https_testing {
namespace {

// A request head larger than this is refused: the client under test is
// ours, so this only stops a runaway test.
constexpr size_t kMaxHead = 1 << 20;
// Caps how much of a declared body is read and counted per request.
constexpr size_t kMaxBody = 64 << 20;

// Header names are compared case-insensitively through this.
std::string Lower(std::string_view text) {
  return absl::AsciiStrToLower(absl::string_view(text.data(), text.size()));
}

}  // namespace

// Serve adds these hashes into tally_.body_hash, and since addition commutes, the total does not
// depend on the order in which requests arrive.
uint64_t BodyHash(std::string_view body) {
  return absl::Hash<absl::string_view>()(
      absl::string_view(body.data(), body.size()));
}

std::optional<std::string> ReceivedRequest::Header(
    std::string_view name) const {
  // A linear, case-insensitive scan; when a header repeats, the first one wins.
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : headers) {
    if (Lower(key) == wanted) return value;
  }
  return std::nullopt;
}

// One accepted socket, with TLS on it for a TLS server.
class HttpsServer::Connection {
 public:
  // Owns ssl and frees it in the destructor, but not fd, which Serve closes afterwards.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }

  // Reads some bytes; 0 at the end of the stream or on an error.
  size_t Read(char* buffer, size_t size) {
    if (ssl_ == nullptr) {
      for (;;) {
        const ssize_t got = recv(fd_, buffer, size, 0);
        // recv is retried on EINTR; any other error and end of stream both return 0.
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
      }
    }
    size_t got = 0;
    if (SSL_read_ex(ssl_, buffer, size, &got) != 1) {
      // Clears this thread's OpenSSL error queue so a stale error never shows up in a later call.
      ERR_clear_error();
      return 0;
    }
    return got;
  }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t sent = 0;
      if (ssl_ == nullptr) {
        // send may take only part of the data, hence the loop; MSG_NOSIGNAL and Start's SIGPIPE
        // setting keep a vanished client from raising a signal.
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent = static_cast<size_t>(n);
      } else if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &sent) != 1) {
        ERR_clear_error();
        return false;
      }
      bytes.remove_prefix(sent);
    }
    return true;
  }

  // Ends the stream cleanly (a TLS close_notify, then a FIN).
  void CloseCleanly() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      ERR_clear_error();
    }
    shutdown(fd_, SHUT_WR);
  }

  // Makes the kernel answer with a reset when the socket is closed.
  void PrepareReset() {
    // Linger on with a zero timeout makes close() drop unsent data and send a reset.
    linger option = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
  }

 private:
  int fd_;
  SSL* ssl_;
};

absl::StatusOr<std::unique_ptr<HttpsServer>> HttpsServer::Start(
    ServerOptions options) {
  // A client that goes away while we write must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<HttpsServer> server(new HttpsServer());
  if (options.tls) {
    CertificateRequest request;
    if (options.wrong_name) {
      // Replaces every name, so verification fails for both localhost and 127.0.0.1.
      request.names = {"wrong-name.example"};
    } else {
      request.names = {"localhost", "127.0.0.1"};
      request.names.insert(request.names.end(), options.extra_names.begin(),
                           options.extra_names.end());
    }
    request.expired = options.expired;
    absl::StatusOr<TestCertificates> certs = MakeTestCertificates(request);
    if (!certs.ok()) return certs.status();
    server->ca_pem_ = certs->ca_pem;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) return absl::InternalError("SSL_CTX_new failed");
    server->ssl_ctx_ = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(ctx, certs->server_cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, certs->server_key.get()) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
      ERR_clear_error();
      return absl::InternalError("cannot load the server certificate");
    }
  }

  server->listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server->listen_fd_ < 0) {
    return absl::InternalError(absl::StrCat("socket: ", strerror(errno)));
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads it back into address.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(server->listen_fd_, reinterpret_cast<sockaddr*>(&address),
           sizeof(address)) != 0 ||
      listen(server->listen_fd_, 64) != 0 ||
      getsockname(server->listen_fd_, reinterpret_cast<sockaddr*>(&address),
                  &length) != 0) {
    return absl::InternalError(absl::StrCat("listen: ", strerror(errno)));
  }
  server->port_ = ntohs(address.sin_port);
  server->greeting_ = std::move(options.greeting);
  server->hold_before_tls_ = options.hold_before_tls;
  server->keep_requests_ = options.keep_requests;
  // Started last, once every field AcceptLoop and Serve read is set; the thread holds a raw
  // pointer, which the destructor's join keeps valid.
  server->acceptor_ = std::thread([s = server.get()] { s->AcceptLoop(); });
  return server;
}

HttpsServer::~HttpsServer() {
  std::vector<std::thread> workers;
  {
    absl::MutexLock lock(&mu_);
    // The shutdowns below wake reads blocked in Serve, and shutting the listening socket wakes
    // accept.
    stopping_ = true;
    // Sockets are closed only by their own threads, so a number here is
    // never one the kernel has already handed out again.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  // The acceptor is joined before workers_ is taken, so no new worker can be added after the swap.
  if (acceptor_.joinable()) acceptor_.join();
  {
    absl::MutexLock lock(&mu_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (ssl_ctx_ != nullptr) SSL_CTX_free(ssl_ctx_);
}

void HttpsServer::AcceptLoop() {
  for (;;) {
    // Accepts outside the lock so the destructor can take mu_; a socket accepted during shutdown
    // is closed under the lock below.
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    absl::MutexLock lock(&mu_);
    if (stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
    if (fd < 0) {
      // Only EINTR and ECONNABORTED are retried; any other error, including one after the
      // listening socket is shut down, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const int index = ++connections_;
    // Recorded under the same lock that starts the worker, so the destructor's shutdown reaches it
    // and Serve's final erase always finds it.
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd, index] { Serve(fd, index); });
  }
}

void HttpsServer::Enqueue(Answer answer) {
  absl::MutexLock lock(&mu_);
  answers_.push_back(std::move(answer));
}

void HttpsServer::SetDefaultAnswer(Answer answer) {
  absl::MutexLock lock(&mu_);
  default_answer_ = std::move(answer);
}

void HttpsServer::SetAnswerForPath(std::string prefix, Answer answer) {
  absl::MutexLock lock(&mu_);
  path_answers_.emplace_back(std::move(prefix), std::move(answer));
}

std::vector<ReceivedRequest> HttpsServer::Requests() const {
  absl::MutexLock lock(&mu_);
  return requests_;
}

RequestTally HttpsServer::tally() const {
  absl::MutexLock lock(&mu_);
  return tally_;
}

bool HttpsServer::WaitForRequests(size_t count, absl::Duration timeout) const {
  absl::MutexLock lock(&mu_);
  auto enough = [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    return tally_.requests >= count;
  };
  return mu_.AwaitWithTimeout(absl::Condition(&enough), timeout);
}

int HttpsServer::connections() const {
  absl::MutexLock lock(&mu_);
  return connections_;
}

int HttpsServer::resumed_sessions() const {
  absl::MutexLock lock(&mu_);
  return resumed_;
}

Answer HttpsServer::NextAnswer(std::string_view target) {
  absl::MutexLock lock(&mu_);
  // Path answers are copied and never used up, and the first registered matching prefix wins;
  // queued answers are used once each in order, then the default.
  for (const auto& [prefix, answer] : path_answers_) {
    if (target.starts_with(prefix)) return answer;
  }
  if (answers_.empty()) return default_answer_;
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

bool HttpsServer::Sleep(std::chrono::milliseconds duration) {
  absl::MutexLock lock(&mu_);
  // Returns early when stopping_ is set, so delays never hold up the destructor; false tells the
  // caller to end the connection.
  mu_.AwaitWithTimeout(absl::Condition(&stopping_), absl::FromChrono(duration));
  return !stopping_;
}

void HttpsServer::ReleaseHeldAnswers() {
  absl::MutexLock lock(&mu_);
  // Permanent: every held answer after this passes at once.
  released_ = true;
}

bool HttpsServer::AwaitRelease() {
  absl::MutexLock lock(&mu_);
  auto released_or_stopping = [this]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    return released_ || stopping_;
  };
  mu_.Await(absl::Condition(&released_or_stopping));
  return !stopping_;
}

void HttpsServer::Serve(int fd, int index) {
  // Answers go out as soon as they are written, not held back until the
  // client acknowledges what came before (40 ms on Linux).
  const int no_delay = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
  // The connection stays silent until the destructor sets stopping_; by then the socket is shut
  // down, so the handshake or read that follows fails.
  if (hold_before_tls_) {
    absl::MutexLock lock(&mu_);
    mu_.Await(absl::Condition(&stopping_));
  }
  SSL* ssl = nullptr;
  if (!greeting_.empty()) {
    // After a greeting the write side is closed, and the ready value below stays false, so no
    // request is read.
    Connection(fd, nullptr).Write(greeting_);
    shutdown(fd, SHUT_WR);
  } else if (ssl_ctx_ != nullptr) {
    ssl = SSL_new(ssl_ctx_);
    if (ssl != nullptr) SSL_set_fd(ssl, fd);
  }
  // Kept in an optional so holder.reset() can free the SSL before close(fd).
  std::optional<Connection> holder(std::in_place, fd, ssl);
  Connection& connection = *holder;
  bool ready = ssl_ctx_ == nullptr && greeting_.empty();
  if (ssl != nullptr) {
    ready = SSL_accept(ssl) == 1;
    ERR_clear_error();
    if (ready && SSL_session_reused(ssl)) {
      absl::MutexLock lock(&mu_);
      // Counts handshakes that reused an earlier session.
      ++resumed_;
    }
  }

  std::string pending;
  char chunk[16384];
  while (ready) {
    // The head: everything up to the empty line.
    size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
      // A head over kMaxHead, or a stream that ends, leaves head_end at npos and ends the
      // connection below.
      if (pending.size() > kMaxHead) break;
      const size_t got = connection.Read(chunk, sizeof(chunk));
      if (got == 0) break;
      pending.append(chunk, got);
    }
    if (head_end == std::string::npos) break;
    ReceivedRequest request;
    request.connection = index;
    const std::string head = pending.substr(0, head_end);
    std::vector<std::string> lines = absl::StrSplit(head, "\r\n");
    // A request line with fewer than two space-separated parts leaves method and target empty.
    std::vector<std::string> first = absl::StrSplit(lines[0], ' ');
    if (first.size() >= 2) {
      request.method = first[0];
      request.target = first[1];
    }
    // Kept apart: the request moves into the record before it is answered.
    const std::string target = request.target;
    size_t body_length = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      const size_t colon = lines[i].find(':');
      if (colon == std::string::npos) continue;
      std::string name = lines[i].substr(0, colon);
      std::string value(absl::StripAsciiWhitespace(
          absl::string_view(lines[i]).substr(colon + 1)));
      if (Lower(name) == "content-length") {
        size_t parsed = 0;
        // An unparsable value keeps the earlier length, and the last valid Content-Length wins.
        if (absl::SimpleAtoi(value, &parsed)) body_length = parsed;
      }
      request.headers.emplace_back(std::move(name), std::move(value));
    }
    // Four bytes cover the blank line; e.g. head_end 40 with a 10-byte body gives total 54.
    const size_t total = head_end + 4 + std::min(body_length, kMaxBody);
    while (pending.size() < total) {
      const size_t got = connection.Read(chunk, sizeof(chunk));
      if (got == 0) break;
      pending.append(chunk, got);
    }
    // A short body ends the connection without recording the request.
    if (pending.size() < total) break;
    const std::string_view received_body =
        std::string_view(pending).substr(head_end + 4, total - head_end - 4);
    const uint64_t body_hash = BodyHash(received_body);
    // Taken before the request moves into the record, for an answer that
    // echoes one of its headers.
    Answer answer = NextAnswer(target);
    if (!answer.body_from_header.empty()) {
      // Echoes the named request header, or an empty body when it is absent.
      answer.body = request.Header(answer.body_from_header).value_or("");
    }
    if (keep_requests_) {
      request.bytes = pending.substr(0, total);
      request.body = std::string(received_body);
    }
    {
      absl::MutexLock lock(&mu_);
      // The request is counted before any fault below, so a request answered with a fault still
      // shows in the tally.
      ++tally_.requests;
      tally_.body_bytes += received_body.size();
      tally_.body_hash += body_hash;
      if (keep_requests_) requests_.push_back(std::move(request));
    }
    // Only this request's bytes are removed; pipelined bytes of the next one stay for the next
    // head.
    pending.erase(0, total);

    if (answer.fault == Answer::Fault::kCloseBeforeAnswer) {
      connection.CloseCleanly();
      break;
    }
    if (answer.fault == Answer::Fault::kResetBeforeAnswer) {
      // The reset is sent when close(fd) runs at the end of Serve.
      connection.PrepareReset();
      break;
    }
    if (answer.delay.count() > 0 && !Sleep(answer.delay)) break;
    if (answer.held && !AwaitRelease()) break;
    // A raw answer is written verbatim, with no framing, and then the connection is closed.
    if (answer.raw.has_value()) {
      connection.Write(*answer.raw);
      connection.CloseCleanly();
      break;
    }
    // Without Content-Length, only the close marks the end of the body, so the connection cannot
    // be kept open.
    const bool close_after = !answer.keep_alive || !answer.content_length ||
                             answer.fault == Answer::Fault::kCloseMidBody;
    std::string out =
        absl::StrCat("HTTP/1.1 ", answer.status, " ", answer.reason, "\r\n");
    for (const auto& [name, value] : answer.headers) {
      absl::StrAppend(&out, name, ": ", value, "\r\n");
    }
    if (answer.content_length) {
      // Declares the full body size even for kCloseMidBody, so the client sees a truncated body.
      absl::StrAppend(&out, "Content-Length: ", answer.body.size(), "\r\n");
    }
    if (!answer.keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    std::string_view body = answer.body;
    if (answer.fault == Answer::Fault::kCloseMidBody) {
      // substr clamps, so a mid_body_bytes larger than the body sends it all.
      body = body.substr(0, answer.mid_body_bytes);
    }
    bool written = true;
    if (answer.drip_bytes == 0) {
      // One write: a head sent apart from its body would wait for the
      // client's delayed acknowledgement before the body could follow.
      out.append(body);
      written = connection.Write(out);
    } else if (!connection.Write(out)) {
      break;
    } else {
      while (written && !body.empty()) {
        // E.g. a 10-byte body with drip_bytes 4 goes out as 4, 4 and 2 bytes, with a sleep after
        // each piece except the last.
        const size_t piece = std::min(answer.drip_bytes, body.size());
        written = connection.Write(body.substr(0, piece));
        body.remove_prefix(piece);
        if (!body.empty() && !Sleep(answer.drip_interval)) written = false;
      }
    }
    if (!written) break;
    if (close_after) {
      connection.CloseCleanly();
      break;
    }
  }

  {
    absl::MutexLock lock(&mu_);
    // The fd is always present, because AcceptLoop added it before this thread started.
    open_fds_.erase(std::find(open_fds_.begin(), open_fds_.end(), fd));
  }
  // Close the socket only once SSL_free (in ~Connection) is done with it.
  holder.reset();
  // Closed only here by its own thread, so the destructor never shuts down a number already
  // reused.
  close(fd);
}

}  // namespace https_testing
