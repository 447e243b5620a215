// One HTTP exchange over libcurl, as the WinINet stand-in runs it, and the
// per-server state that exchanges share. Internal to platform/wininet.
//
// A transfer is driven by the thread that sends and reads (libcurl's multi
// interface, polled by us), so timeouts and cancellation are ours to check
// between polls. Cancel may be called from any other thread.
#ifndef PLATFORM_WININET_CURL_TRANSFER_H_
#define PLATFORM_WININET_CURL_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "platform/win32/win_types.h"

namespace wininet_internal {

// Calls curl_global_init once per process and ignores SIGPIPE.
void InitCurlOnce();

// A libcurl multi handle with one easy handle: the multi keeps the
// kept-alive connection between the requests that use it in turn.
class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  CURLM* multi() const { return multi_; }
  CURL* easy() const { return easy_; }

 private:
  CURLM* multi_;
  CURL* easy_;
};

// What the requests to one server share: idle channels (so kept-alive
// connections are reused) and a TLS session and DNS cache. Requests reach the
// same endpoint only when their connections are interchangeable (see
// ConnectionPool).
class Endpoint {
 public:
  Endpoint();
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // An idle channel (the most recently used), or a new one.
  std::unique_ptr<Channel> TakeChannel();
  // Keeps `channel` for reuse while fewer than `max_idle` are idle.
  void ReturnChannel(std::unique_ptr<Channel> channel, DWORD max_idle);
  CURLSH* share() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_;
  // libcurl's share locks: taken and released in separate callbacks.
  std::mutex share_locks_[CURL_LOCK_DATA_LAST];
  absl::Mutex mu_;
  std::vector<std::unique_ptr<Channel>> idle_ ABSL_GUARDED_BY(mu_);
};

// A session's endpoints, so that kept-alive connections and TLS sessions
// outlive the connect handles that made them. The key holds everything that
// makes a connection reusable: scheme, host, port and whatever the test hook
// changes (the address connected to, the trusted CAs). Two keys never share
// a connection, a TLS session or a cached trust store.
class ConnectionPool {
 public:
  // Servers whose endpoints are kept; the least recently used goes first.
  static constexpr size_t kMaxServers = 64;

  ConnectionPool() = default;
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The endpoint for `key`. Once the pool is closed, a new endpoint that no
  // later request shares.
  std::shared_ptr<Endpoint> EndpointFor(const std::string& key);
  // Drops every endpoint; each closes its connections once the transfers
  // still using it end.
  void Close();

 private:
  struct Entry {
    std::shared_ptr<Endpoint> endpoint;
    uint64_t last_used = 0;
  };

  absl::Mutex mu_;
  bool closed_ ABSL_GUARDED_BY(mu_) = false;
  uint64_t uses_ ABSL_GUARDED_BY(mu_) = 0;
  absl::flat_hash_map<std::string, Entry> entries_ ABSL_GUARDED_BY(mu_);
};

struct TransferSpec {
  std::string url;  // scheme://host:port/object
  std::string verb;
  std::string agent;  // Empty: no User-Agent.
  bool use_environment_proxy = true;
  std::vector<std::string> headers;  // "Name: value" lines, as added.
  bool has_body = false;
  std::string body;
  bool decode = false;
  DWORD connect_timeout_ms = 0;  // 0: libcurl's own limit.
  DWORD send_timeout_ms = 0;     // 0: no limit.
  DWORD receive_timeout_ms = 0;  // 0: no limit.
  std::string extra_ca_pem;
  std::vector<std::string> connect_to;
};

class Transfer {
 public:
  // `cancelled` belongs to the request and outlives the transfer. The
  // channel goes back to `endpoint` at the end while fewer than `max_idle`
  // are idle there.
  Transfer(std::shared_ptr<Endpoint> endpoint, DWORD max_idle,
           const std::atomic<bool>* cancelled);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request and waits for the final response head. Returns 0 or
  // the WinINet error.
  DWORD Send(TransferSpec spec);
  // Reads up to `size` body bytes into `out`, waiting until that many have
  // arrived or the body ended. Returns 0 (with *read 0 at the end) or the
  // error that ended the body after all bytes before it were read.
  DWORD Read(char* out, size_t size, size_t* read);
  // Wakes the sending or reading thread; it then sees `cancelled`.
  void Wake();

  int status() const { return status_; }
  // The response head: status line first, without line ends.
  const std::vector<std::string>& head_lines() const { return head_lines_; }

 private:
  enum class Until { kHead, kBody };

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t uploaded);
  static int OnConnected(void* self, char*, char*, int, int);
  static CURLcode OnSslContext(CURL*, void* ssl_ctx, void* self);

  DWORD Configure();
  // Runs the transfer until the head (or `want` unread body bytes) is there
  // or it ended. Returns 0 or the error that stopped it.
  DWORD Drive(Until until, size_t want);
  // Removes the easy handle; an unfinished transfer's connection is closed.
  void Detach();
  DWORD ErrorFromResult() const;
  size_t unread() const { return body_.size() - body_offset_; }

  const std::shared_ptr<Endpoint> endpoint_;
  const DWORD max_idle_;
  const std::atomic<bool>* const cancelled_;
  TransferSpec spec_;
  std::unique_ptr<Channel> channel_;
  curl_slist* header_list_ = nullptr;
  curl_slist* connect_to_list_ = nullptr;
  char error_text_[CURL_ERROR_SIZE] = "";

  // Guards the multi handle that Wake may poke while it is attached.
  absl::Mutex wake_mu_;
  CURLM* wake_target_ ABSL_GUARDED_BY(wake_mu_) = nullptr;

  // Owned by the driving thread (callbacks run on it).
  bool attached_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  bool connected_ = false;
  int64_t last_progress_ms_ = 0;
  curl_off_t uploaded_ = 0;
  bool in_head_ = false;
  size_t head_bytes_ = 0;
  DWORD head_error_ = 0;  // Set when the head itself is refused.
  bool head_done_ = false;
  int status_ = 0;
  std::vector<std::string> head_lines_;
  std::string body_;
  size_t body_offset_ = 0;
  size_t body_kept_ = 0;
  bool capped_ = false;
  DWORD pending_error_ = 0;
};

}  // namespace wininet_internal

#endif  // PLATFORM_WININET_CURL_TRANSFER_H_
