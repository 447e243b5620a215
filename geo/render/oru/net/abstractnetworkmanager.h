// The transport-independent half of the oru network layer.
//
// oru::net::NetworkInterface is what callers use: send a request with a
// completion, cancel one request, cancel everything. AbstractNetworkManager
// implements it over two operations a transport supplies (StartRequest and
// CancelTransportRequest): it numbers requests (process-wide ids 1, 2, 3...,
// never 0), keeps each outstanding request as an ActiveRequest in a table,
// and guarantees that every completion runs exactly once, whether the
// transport answers, the caller cancels or the request fails at once.
//
//   uint32_t id = manager->Send(RequestUrl("https://host/x"), request,
//       [](std::string body, const ResponseInfo& info) { ... });
//   manager->CancelRequest(id);  // Completes it as (0, 1) unless done.
//
// Threads: any thread may Send, SendWithCallbacks, CancelRequest and
// CancelAllRequests. A completion runs on the thread that completes the
// request: a transport thread, the thread that cancels it, or the sending
// thread when the request is completed inside Send (a simulated failure, a
// refused start, or any request after CancelAllRequests). The table mutex is
// never held while a completion runs or the transport is called.
// CancelAllRequests waits until every request of this manager is gone, so it
// must not be called from one of its completions.
//
// Ownership: managers are held by SharedPtr; requests hold their manager
// only weakly, so a completion after the manager's end still runs. Call
// CancelAllRequests before letting the last owner go while requests run: a
// transport thread must never be the one that destroys the manager.
#ifndef GEO_RENDER_ORU_NET_ABSTRACTNETWORKMANAGER_H_
#define GEO_RENDER_ORU_NET_ABSTRACTNETWORKMANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/request_url.h"
#include "geo/render/oru/base/setting.h"
#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/base/weak_referent.h"

namespace oru::net {

using ::oru::base::RequestUrl;
using ::oru::base::SharedPtr;

// The outcome of a request. `type` 1: an HTTP response arrived and `code` is
// its status. `type` 0: none did; `code` 1 cancelled, 2 failed (then
// `system_error` holds the Windows error code).
struct RequestStatus {
  int32_t type = 0;
  int32_t code = 0;
  std::string description;
  int32_t system_error = 0;
};

inline constexpr int32_t kStatusTypeNone = 0;
inline constexpr int32_t kStatusTypeHttp = 1;
inline constexpr int32_t kStatusCodeCancelled = 1;
inline constexpr int32_t kStatusCodeFailed = 2;

// The raw response header lines, status line first, in the order received.
class SharedHeaders : public base::Referent {
 public:
  explicit SharedHeaders(std::vector<std::string> lines)
      : lines_(std::move(lines)) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

struct ResponseInfo {
  uint32_t id = 0;
  RequestStatus status;
  SharedPtr<SharedHeaders> headers;  // Null when there are no header lines.
};

// Method codes. Only POST is sent in this program; the WinINet exchange
// maps PUT and DELETE as well and everything else to GET.
inline constexpr int32_t kMethodGet = 0;
inline constexpr int32_t kMethodPost = 3;
inline constexpr int32_t kMethodPut = 4;
inline constexpr int32_t kMethodDelete = 5;

struct HttpRequest {
  int32_t method = kMethodGet;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Called once per request with the received body and the outcome.
using CompletionCallback =
    absl::AnyInvocable<void(std::string body, const ResponseInfo& info)>;
// The extra callbacks of SendWithCallbacks; no transport here runs them.
using ExtraCallback = absl::AnyInvocable<void()>;

// Response header lines as the transport collects them, in the request's
// allocator.
using HeaderLines =
    std::vector<std::string, base::ContainerAllocator<std::string>>;

class ActiveRequest;

// The number of live requests of one manager; shared with its requests so
// that a request ending after its manager touches nothing freed.
class LiveRequestCount : public base::Referent {
 public:
  std::atomic<int32_t> count{0};
};

class NetworkInterface {
 public:
  virtual ~NetworkInterface() = default;
  // Each returns the request id, or 0 when the request was completed at
  // once (inside the call).
  virtual uint32_t Send(const RequestUrl& url, const HttpRequest& request,
                        CompletionCallback completion) = 0;
  virtual uint32_t SendWithCallbacks(const RequestUrl& url,
                                     const HttpRequest& request,
                                     ExtraCallback first, ExtraCallback second,
                                     CompletionCallback completion) = 0;
  // True when `id` is 0 or this call completed the request as cancelled.
  virtual bool CancelRequest(uint32_t id) = 0;
  // Cancels every outstanding request and every later one; returns when
  // all requests of this manager are gone.
  virtual void CancelAllRequests() = 0;
};

// Starts requests of one URL scheme instead of the transport. Nothing in
// this program registers one.
class SchemeHandler {
 public:
  virtual ~SchemeHandler() = default;
  virtual void StartRequest(const SharedPtr<ActiveRequest>& active,
                            const HttpRequest& request) = 0;
};

class AbstractNetworkManager : public NetworkInterface,
                               public base::WeakReferent {
 public:
  // How a default header joins a request's headers.
  enum DefaultHeaderMode : int32_t { kSet = 0, kSetWhenAbsent = 1 };

  AbstractNetworkManager();
  ~AbstractNetworkManager() override;

  uint32_t Send(const RequestUrl& url, const HttpRequest& request,
                CompletionCallback completion) override;
  uint32_t SendWithCallbacks(const RequestUrl& url, const HttpRequest& request,
                             ExtraCallback first, ExtraCallback second,
                             CompletionCallback completion) override;
  bool CancelRequest(uint32_t id) override;
  void CancelAllRequests() override;
  // Called by the HTTP client before it lets the manager go; does nothing.
  virtual void PrepareForRelease() {}

  // `target` gets every request header (names already there keep their
  // value), then the default headers by their modes.
  void ApplyDefaultHeaders(const std::map<std::string, std::string>& request,
                           std::map<std::string, std::string>* target);

  // Test seams: nothing in the program sets these.
  void SetHostOverride(const std::string& host, int32_t port);
  void AddDefaultHeader(const std::string& name, const std::string& value,
                        int32_t mode);
  void SetSchemeHandler(const std::string& scheme,
                        std::unique_ptr<SchemeHandler> handler);

  base::Setting<bool>& log_requests() { return log_requests_; }
  base::Setting<double>& simulate_failures() { return simulate_failures_; }

  int32_t requests_started() const { return requests_started_.load(); }
  int64_t bytes_sent() const { return bytes_sent_.load(); }
  int64_t bytes_received() const { return bytes_received_.load(); }
  int32_t live_requests() const { return live_->count.load(); }
  // Requests in the table now.
  size_t outstanding_requests();
  uint32_t failure_draw_state();

 protected:
  // The transport stops its work on `active`.
  virtual void CancelTransportRequest(
      const SharedPtr<ActiveRequest>& active) = 0;
  // The transport starts `active`; false when it cannot.
  virtual bool StartRequest(const SharedPtr<ActiveRequest>& active,
                            const HttpRequest& request) = 0;
  virtual bool StartRequestWithCallbacks(const SharedPtr<ActiveRequest>& active,
                                         const HttpRequest& request);
  // The transport cancels all its requests and waits for them.
  virtual void CancelAndWaitForTransportRequests() {}
  // Called by CancelAllRequests before it cancels any request: the transport
  // marks every request it holds, queued or running, as cancelled without
  // ending an exchange yet, and from then on starts none (a request that
  // reaches StartRequest later completes as cancelled at once).
  virtual void MarkTransportRequestsCancelled() {}

 private:
  friend class ActiveRequest;

  struct DefaultHeader {
    std::string name;
    std::string value;
    int32_t mode;
  };
  using RequestTable =
      std::unordered_map<uint32_t, SharedPtr<ActiveRequest>,
                         std::hash<uint32_t>, std::equal_to<uint32_t>,
                         base::ContainerAllocator<std::pair<
                             const uint32_t, SharedPtr<ActiveRequest>>>>;
  using SchemeHandlers = std::unordered_map<
      std::string, std::unique_ptr<SchemeHandler>, std::hash<std::string>,
      std::equal_to<std::string>,
      base::ContainerAllocator<
          std::pair<const std::string, std::unique_ptr<SchemeHandler>>>>;

  uint32_t SendInternal(const RequestUrl& url, const HttpRequest& request,
                        ExtraCallback first, ExtraCallback second,
                        CompletionCallback completion, bool with_callbacks);
  // Two draws of the minimal standard generator; r in [0, 1).
  double DrawFailure() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_mutex_);
  // Takes `request` out of the table when it is the entry under its id.
  void RemoveRequest(const ActiveRequest* request);
  void CountReceived(int64_t bytes) { bytes_received_ += bytes; }

  SchemeHandlers scheme_handlers_;
  // A reader-writer lock: ApplyDefaultHeaders reads on transport threads.
  std::shared_mutex default_headers_mutex_;
  std::vector<DefaultHeader> default_headers_
      ABSL_GUARDED_BY(default_headers_mutex_);
  std::mutex table_mutex_;
  RequestTable active_requests_ ABSL_GUARDED_BY(table_mutex_);
  SharedPtr<LiveRequestCount> live_;
  bool cancel_all_ ABSL_GUARDED_BY(table_mutex_) = false;
  base::Setting<bool> log_requests_;
  base::Setting<double> simulate_failures_;
  std::string override_host_;
  int32_t override_port_ = 0;
  std::atomic<int32_t> requests_started_{0};
  std::atomic<int64_t> bytes_sent_{0};
  std::atomic<int64_t> bytes_received_{0};
  uint32_t failure_state_ ABSL_GUARDED_BY(table_mutex_) = 1;
};

// One outstanding request. Shared by the manager's table and the transport.
class ActiveRequest : public base::Referent {
 public:
  ActiveRequest(uint32_t id, RequestUrl url, ExtraCallback first,
                ExtraCallback second, CompletionCallback completion,
                base::WeakReferentPtr<AbstractNetworkManager> manager,
                SharedPtr<LiveRequestCount> live);
  ~ActiveRequest() override;

  // Reports the outcome; `lines` may be null (no header lines). Only the
  // first call does anything (and returns true): it logs a WARNING for an
  // HTTP status of 401 or more, takes the request out of its manager's
  // table, counts received bytes, and runs the completion (with an empty
  // body when cancelled, else the received body).
  bool Complete(const RequestStatus& status, const HeaderLines* lines);

  // The body buffer the transport appends to. Only the transport's thread
  // touches it, and only before it calls Complete.
  std::string* GetMutableData() { return &data_; }

  uint32_t id() const { return id_; }
  const RequestUrl& url() const { return url_; }
  bool completed() const { return completed_.load(); }
  void set_count_bytes() { count_bytes_.store(true); }

 private:
  const uint32_t id_;
  const RequestUrl url_;
  std::string data_;
  ExtraCallback first_callback_;
  ExtraCallback second_callback_;
  CompletionCallback completion_;
  std::atomic<bool> completed_;
  base::WeakReferentPtr<AbstractNetworkManager> manager_;
  SharedPtr<LiveRequestCount> live_;
  // Set by the sending thread after the request is in the table, where a
  // cancelling thread may already be completing it.
  std::atomic<bool> count_bytes_{false};
};

}  // namespace oru::net

#endif  // GEO_RENDER_ORU_NET_ABSTRACTNETWORKMANAGER_H_
