/*
 * Runs one HTTP request at a time on libcurl's multi interface and buffers its response body for
 * the caller to drain. An Endpoint holds idle Channels and a share handle for TLS sessions and
 * DNS. Each Channel is one multi and one easy handle and keeps at most one cached connection.
 * ConnectionPool maps a server key to its Endpoint and evicts the least recently used. A Transfer
 * takes a channel in Send, configures it, and drives it to the end of the response head; each Read
 * drives it until enough body is buffered; the destructor resets the channel and returns it. The
 * static callbacks update the Transfer from inside curl_multi_perform, and Wake may come from
 * another thread under wake_mu_.
 */
#include "platform/wininet/curl_transfer.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "base/log/log.h"
#include "openssl/bio.h"
#include "openssl/err.h"
#include "openssl/pem.h"
#include "openssl/ssl.h"
#include "openssl/x509.h"
#include "openssl/x509_vfy.h"
#include "platform/wininet/wininet.h"

namespace wininet_internal {
namespace {

// Same value as ERROR_NOT_ENOUGH_MEMORY; returned when a header list cannot be built or libcurl
// runs out of memory.
constexpr DWORD kErrorNotEnoughMemory = 8;
// Longest wait in one poll, so cancellation and timeouts are seen even when
// libcurl has nothing to wake us for.
constexpr int kMaxPollMs = 1000;
// The most of a response head that is kept, counting each line's bytes and
// a fixed cost per line for its bookkeeping: far above any real head, far
// below what would hurt.
constexpr size_t kMaxHeadBytes = 256 << 10;
// Example: a bare 2-byte CRLF line costs 34, so about 7,700 such lines exceed the 262,144-byte
// cap.
constexpr size_t kHeadLineCost = 32;

// Uses the steady clock, so wall-clock changes cannot fake or hide idle time; only differences of
// these values are used.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Example: "Content-Type : text/html" gives "content-type". A line with no colon is lowered whole.
std::string HeaderName(std::string_view line) {
  const size_t colon = line.find(':');
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
    name.remove_suffix(1);
  }
  return absl::AsciiStrToLower(absl::string_view(name.data(), name.size()));
}

// libcurl drops a custom header written "Name:" (that is how it removes its
// own); a header with an empty value must be written "Name;".
std::string ForCurl(const std::string& line) {
  // Example: "X-Empty:  " becomes "X-Empty;", while "X-A: b" and a line without a colon are
  // returned unchanged.
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return line;
  std::string_view value = std::string_view(line).substr(colon + 1);
  if (value.find_first_not_of(" \t") != std::string_view::npos) return line;
  return line.substr(0, colon) + ";";
}

}  // namespace

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Aborts the process if libcurl cannot initialize.
    CHECK_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    struct sigaction current = {};
    // SIGPIPE is ignored only while it still has the default action, so a handler the program
    // installed is kept. Writes to a closed socket then fail with EPIPE instead of killing the
    // process.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 &&
        current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  });
}

Channel::Channel() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
  CHECK(multi_ != nullptr && easy_ != nullptr) << "libcurl is out of memory";
  // With a cache of one connection, a channel stands for a single reusable connection.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 1L);
}

Channel::~Channel() {
  curl_easy_cleanup(easy_);
  curl_multi_cleanup(multi_);
}

Endpoint::Endpoint() : share_(curl_share_init()) {
  CHECK(share_ != nullptr) << "libcurl is out of memory";
  // libcurl calls these around every use of shared data. The registered this means the Endpoint
  // must not move while the share handle lives.
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Endpoint::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Endpoint::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

Endpoint::~Endpoint() {
  {
    absl::MutexLock lock(&mu_);
    idle_.clear();
  }
  curl_share_cleanup(share_);
}

void Endpoint::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  // Each kind of shared data, such as DNS or SSL sessions, has its own lock.
  static_cast<Endpoint*>(self)->share_locks_[data].lock();
}

void Endpoint::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Endpoint*>(self)->share_locks_[data].unlock();
}

// Idle channels are reused last-in first-out. New handles are created after mu_ is released.
std::unique_ptr<Channel> Endpoint::TakeChannel() {
  {
    absl::MutexLock lock(&mu_);
    if (!idle_.empty()) {
      std::unique_ptr<Channel> channel = std::move(idle_.back());
      idle_.pop_back();
      return channel;
    }
  }
  return std::make_unique<Channel>();
}

void Endpoint::ReturnChannel(std::unique_ptr<Channel> channel, DWORD max_idle) {
  absl::MutexLock lock(&mu_);
  // With max_idle 0, no channel is ever kept.
  if (idle_.size() < max_idle) idle_.push_back(std::move(channel));
  // Else the channel, and its connection, close here.
}

std::shared_ptr<Endpoint> ConnectionPool::EndpointFor(const std::string& key) {
  // Declared before the lock, so its destructor runs after the lock is released.
  std::shared_ptr<Endpoint> evicted;  // Freed outside the lock.
  absl::MutexLock lock(&mu_);
  // After Close, each call gets a fresh endpoint that is not pooled and lives only as long as its
  // holders.
  if (closed_) return std::make_shared<Endpoint>();
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // A linear scan for the smallest last_used. Example: lookups of A, B, A stamp 1, 2, 3, so B is
    // evicted first.
    if (entries_.size() >= kMaxServers) {
      auto oldest = entries_.begin();
      for (auto e = entries_.begin(); e != entries_.end(); ++e) {
        if (e->second.last_used < oldest->second.last_used) oldest = e;
      }
      evicted = std::move(oldest->second.endpoint);
      entries_.erase(oldest);
    }
    it = entries_.emplace(key, Entry{std::make_shared<Endpoint>(), 0}).first;
  }
  // Every lookup, hit or new entry, takes the next stamp.
  it->second.last_used = ++uses_;
  return it->second.endpoint;
}

void ConnectionPool::Close() {
  // Same destructor order as in EndpointFor: the swapped-out endpoints are freed after the lock.
  absl::flat_hash_map<std::string, Entry> entries;  // Freed outside the lock.
  absl::MutexLock lock(&mu_);
  closed_ = true;
  entries.swap(entries_);
}

Transfer::Transfer(std::shared_ptr<Endpoint> endpoint, DWORD max_idle,
                   const std::atomic<bool>* cancelled)
    : endpoint_(std::move(endpoint)),
      max_idle_(max_idle),
      cancelled_(cancelled) {}

Transfer::~Transfer() {
  // The easy handle must leave the multi before it is reset and handed on.
  Detach();
  if (channel_ != nullptr) {
    // Drop every pointer into this object before another request uses it.
    curl_easy_reset(channel_->easy());
    endpoint_->ReturnChannel(std::move(channel_), max_idle_);
  }
  // Freed only after the reset, because until then the easy handle still points at these lists.
  curl_slist_free_all(header_list_);
  curl_slist_free_all(connect_to_list_);
}

void Transfer::Wake() {
  absl::MutexLock lock(&wake_mu_);
  // curl_multi_wakeup ends a curl_multi_poll early. Holding wake_mu_ means Detach cannot clear the
  // target and remove the handle in the middle of this call.
  if (wake_target_ != nullptr) curl_multi_wakeup(wake_target_);
}

DWORD Transfer::Send(TransferSpec spec) {
  // Kept for the whole transfer, because options such as the URL and the POST body point into its
  // strings.
  spec_ = std::move(spec);
  channel_ = endpoint_->TakeChannel();
  DWORD error = Configure();
  // Stored in pending_error_ so that later Reads report it too.
  if (error != 0) return pending_error_ = error;
  if (curl_multi_add_handle(channel_->multi(), channel_->easy()) != CURLM_OK) {
    return pending_error_ = ERROR_INTERNET_INTERNAL_ERROR;
  }
  attached_ = true;
  {
    absl::MutexLock lock(&wake_mu_);
    wake_target_ = channel_->multi();
  }
  // want is ignored in head mode. Drive returns 0 once the head is done or the transfer has ended.
  error = Drive(Until::kHead, 0);
  if (error == 0 && head_done_) return 0;
  // Ended without a complete head: the libcurl result is translated, and if that result is
  // CURLE_OK the answer counts as invalid.
  if (error == 0) error = ErrorFromResult();
  if (error == 0) error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  Detach();
  return pending_error_ = error;
}

DWORD Transfer::Read(char* out, size_t size, size_t* read) {
  *read = 0;
  // Drives only when the buffer holds less than the caller asked for.
  if (attached_ && !done_ && unread() < size) {
    const DWORD error = Drive(Until::kBody, size);
    if (error != 0) {
      pending_error_ = error;
      Detach();
    }
  }
  // Once finished, the result is judged a single time, because Detach clears attached_.
  if (attached_ && done_) {
    // A body cut at the cap ends normally: the caller sees its length.
    if (result_ != CURLE_OK && !capped_) pending_error_ = ErrorFromResult();
    Detach();
  }
  // Buffered bytes are handed out before any error, and the error surfaces only when nothing is
  // left. Example: with 10 bytes buffered and an error pending, Read returns 0 and 10 bytes; the
  // next Read returns the error with 0 bytes.
  const size_t n = std::min(size, unread());
  if (n > 0) {
    std::memcpy(out, body_.data() + body_offset_, n);
    body_offset_ += n;
    // A fully read buffer is cleared. Once 1 MiB has been consumed, the read prefix is erased so
    // the buffer does not keep growing.
    if (body_offset_ == body_.size()) {
      body_.clear();
      body_offset_ = 0;
    } else if (body_offset_ >= (1u << 20)) {
      body_.erase(0, body_offset_);
      body_offset_ = 0;
    }
  }
  *read = n;
  return n > 0 ? 0 : pending_error_;
}

DWORD Transfer::Configure() {
  CURL* easy = channel_->easy();
  // Drops every option left on this reused channel by an earlier request.
  curl_easy_reset(easy);
  std::vector<std::string> names;
  for (const std::string& line : spec_.headers) {
    // A null list after this is treated as out of memory by the check below.
    header_list_ = curl_slist_append(header_list_, ForCurl(line).c_str());
    names.push_back(HeaderName(line));
  }
  auto added = [&](const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // libcurl's own headers that are not ours to send.
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    std::string lower = absl::AsciiStrToLower(name);
    if (!added(lower.c_str())) {
      header_list_ =
          curl_slist_append(header_list_, (std::string(name) + ":").c_str());
    }
  }
  // CURLOPT_ACCEPT_ENCODING below would otherwise make libcurl send its own Accept-Encoding; the
  // removal line stops that while decoding still happens.
  if (spec_.decode && !added("accept-encoding")) {
    header_list_ = curl_slist_append(header_list_, "Accept-Encoding:");
  }
  for (const std::string& entry : spec_.connect_to) {
    connect_to_list_ = curl_slist_append(connect_to_list_, entry.c_str());
  }
  // The three removal lines are always appended, so a null list can only mean an append failed.
  if (header_list_ == nullptr ||
      (!spec_.connect_to.empty() && connect_to_list_ == nullptr)) {
    return kErrorNotEnoughMemory;
  }

  CURLcode code = CURLE_OK;
  // Options after the first failure are skipped, so code holds the first error.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, spec_.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  // Certificate and host-name checks are always on; nothing here or in the
  // test hook can turn them off.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  if (!spec_.agent.empty()) set(CURLOPT_USERAGENT, spec_.agent.c_str());
  // An empty proxy string turns off proxies, including those set in the environment.
  if (!spec_.use_environment_proxy) set(CURLOPT_PROXY, "");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // At 0, libcurl's own connect timeout applies.
  if (spec_.connect_timeout_ms > 0) {
    set(CURLOPT_CONNECTTIMEOUT_MS, long{spec_.connect_timeout_ms});
  }
  set(CURLOPT_HTTPHEADER, header_list_);
  // HEAD gets no body. A body, POST or PUT sends spec_.body. GET is reset to a plain GET. Any
  // other verb is sent without a body.
  if (spec_.verb == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (spec_.has_body || spec_.verb == "POST" || spec_.verb == "PUT") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec_.body.size()));
    set(CURLOPT_POSTFIELDS, spec_.body.data());
    // POSTFIELDS makes the method POST, so any other verb, such as PUT with a body, is renamed
    // here.
    if (spec_.verb != "POST") set(CURLOPT_CUSTOMREQUEST, spec_.verb.c_str());
  } else if (spec_.verb == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, spec_.verb.c_str());
  }
  // An empty string accepts every encoding libcurl can decode. Without decode, the body arrives as
  // the server sent it.
  if (spec_.decode) {
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_HTTP_CONTENT_DECODING, 1L);
  } else {
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_SHARE, endpoint_->share());
  set(CURLOPT_ERRORBUFFER, error_text_);
  if (connect_to_list_ != nullptr) set(CURLOPT_CONNECT_TO, connect_to_list_);
  if (!spec_.extra_ca_pem.empty()) {
    // The extra CA joins the store that the channel caches, so later
    // requests on this endpoint trust it too; only tests set it, and it is
    // part of the endpoint's key.
    set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
    set(CURLOPT_SSL_CTX_DATA, this);
  }
  if (code != CURLE_OK) {
    LOG(WARNING) << "libcurl refused an option: " << curl_easy_strerror(code);
    return ERROR_INTERNET_INTERNAL_ERROR;
  }
  return 0;
}

// Each round checks cancellation, lets libcurl work, records completion, and returns once the goal
// is met. Otherwise it polls for at most a second or whatever remains of the active timeout.
DWORD Transfer::Drive(Until until, size_t want) {
  CURLM* multi = channel_->multi();
  for (;;) {
    if (cancelled_->load(std::memory_order_acquire)) {
      return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      return ERROR_INTERNET_INTERNAL_ERROR;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    // In body mode the goal is at least want bytes waiting unread.
    if (until == Until::kHead ? head_done_ : unread() >= want) return 0;
    if (done_) return 0;
    int64_t wait_ms = kMaxPollMs;
    // Before the connection exists, only libcurl's connect timeout applies.
    if (connected_) {
      // The send limit applies while any of the body is still not uploaded. Example: with a 5000
      // ms limit and 4200 ms idle, the poll waits 800 ms.
      const bool sending =
          spec_.has_body && uploaded_ < curl_off_t(spec_.body.size());
      const DWORD limit =
          sending ? spec_.send_timeout_ms : spec_.receive_timeout_ms;
      if (limit > 0) {
        const int64_t idle = NowMs() - last_progress_ms_;
        if (idle >= limit) return ERROR_INTERNET_TIMEOUT;
        wait_ms = std::min<int64_t>(wait_ms, limit - idle);
      }
    }
    // curl_multi_poll returns early on socket activity or a Wake.
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms),
                        nullptr) != CURLM_OK) {
      return ERROR_INTERNET_INTERNAL_ERROR;
    }
  }
}

void Transfer::Detach() {
  if (!attached_) return;
  {
    absl::MutexLock lock(&wake_mu_);
    wake_target_ = nullptr;
  }
  // Once removed, the easy handle can be reset and reused.
  curl_multi_remove_handle(channel_->multi(), channel_->easy());
  attached_ = false;
}

DWORD Transfer::ErrorFromResult() const {
  // OnHeader's own error wins, because its return of 0 reaches libcurl only as a generic write
  // failure.
  if (head_error_ != 0) return head_error_;
  CURL* easy = channel_->easy();
  long os_error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
  switch (result_) {
    case CURLE_OK:
      return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_OUT_OF_MEMORY:
      return kErrorNotEnoughMemory;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = X509_V_OK;
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      switch (verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
          return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        // libcurl checks the name itself once the chain is trusted, and
        // records a failed check as X509_V_ERR_UNSPECIFIED.
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
          return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        default:
          return ERROR_INTERNET_INVALID_CA;
      }
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // An answer without a status line.
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // The errno left is that of the last socket call: the read that met
      // the reset, or the close_notify written after it (EPIPE). A clean
      // close reads as an end of stream, never as an error.
      if (os_error == ECONNRESET || os_error == EPIPE) {
        return ERROR_INTERNET_CONNECTION_RESET;
      }
      // Example: a reset-free receive failure after the head is an aborted connection, while
      // before the head it means the server's answer was invalid.
      if (head_done_ || result_ == CURLE_SEND_ERROR) {
        return ERROR_INTERNET_CONNECTION_ABORTED;
      }
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
      LOG(WARNING) << "libcurl failed: " << curl_easy_strerror(result_) << " ("
                   << int{result_} << "): " << error_text_;
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  Transfer& t = *static_cast<Transfer*>(self);
  const size_t total = size * count;
  t.last_progress_ms_ = NowMs();
  // Trailers still count as progress for the idle timeout.
  if (t.head_done_) return total;  // Trailers are not part of the head.
  // Interim heads count too, so an endless run of them ends as well.
  t.head_bytes_ += total + kHeadLineCost;
  if (t.head_bytes_ > kMaxHeadBytes) {
    t.head_error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return 0;  // Ends the transfer.
  }
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  // Raw headers are handed out as NUL-terminated lines; a NUL inside one
  // would forge a line or end the block early.
  if (line.find('\0') != std::string_view::npos) {
    t.head_error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return 0;
  }
  // The first line of each head, including each interim head, is its status line, so earlier lines
  // and status are discarded.
  if (!t.in_head_) {
    t.in_head_ = true;
    t.head_lines_.clear();
    t.status_ = 0;
    // "HTTP/1.1 200 OK": three digits follow the first space.
    const size_t space = line.find(' ');
    // Example: "HTTP/1.1 404 Not Found" gives "404", while "HTTP/1.1 20" gives "20", whose size
    // fails the check.
    const std::string_view digits = space == std::string_view::npos
                                        ? std::string_view()
                                        : line.substr(space + 1, 3);
    bool valid = digits.size() == 3;
    int code = 0;
    for (char c : digits) {
      valid = valid && absl::ascii_isdigit(static_cast<unsigned char>(c));
      // code is built even from non-digits; valid alone decides whether it is used.
      code = code * 10 + (c - '0');
    }
    // Example: "HTTP/1.1 099" has three digits but is refused.
    if (!valid || code < 100) {
      t.head_error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
      return 0;
    }
    t.status_ = code;
  } else if (line.empty()) {
    t.in_head_ = false;
    // An interim answer (1xx) is followed by the real one.
    if (t.status_ >= 200) t.head_done_ = true;
    return total;
  }
  // The status line is kept as well, with its CR and LF stripped.
  t.head_lines_.emplace_back(line);
  return total;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  Transfer& t = *static_cast<Transfer*>(self);
  const size_t total = size * count;
  t.last_progress_ms_ = NowMs();
  // Only a successful answer's body is anyone's business.
  if (t.status_ < 200 || t.status_ > 206) return total;
  // body_kept_ is never lowered by Read, so the cap covers the whole body. When room is 0, nothing
  // is appended and the transfer ends.
  const size_t room = kMaxReceivedBody - t.body_kept_;
  if (total > room) {
    t.body_.append(data, room);
    t.body_kept_ += room;
    t.capped_ = true;
    // libcurl reports this as a write failure; capped_ lets Read treat it as a normal end.
    return 0;  // Ends the transfer.
  }
  t.body_.append(data, total);
  t.body_kept_ += total;
  return total;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                         curl_off_t uploaded) {
  Transfer& t = *static_cast<Transfer*>(self);
  // Only upload changes count here; received data is counted in OnHeader and OnBody.
  if (uploaded != t.uploaded_) {
    t.uploaded_ = uploaded;
    t.last_progress_ms_ = NowMs();
  }
  return 0;
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
  Transfer& t = *static_cast<Transfer*>(self);
  t.connected_ = true;
  t.last_progress_ms_ = NowMs();
  return CURL_PREREQFUNC_OK;
}

CURLcode Transfer::OnSslContext(CURL*, void* ssl_ctx, void* self) {
  const std::string& pem = static_cast<Transfer*>(self)->spec_.extra_ca_pem;
  // libcurl calls this while building the TLS context, and the store belongs to that context.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return CURLE_OUT_OF_MEMORY;
  // Reads one certificate after another until no PEM block is left. The store keeps its own
  // reference, so each certificate is freed here.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // The end of the PEM text leaves an error queued.
  return CURLE_OK;
}

}  // namespace wininet_internal
