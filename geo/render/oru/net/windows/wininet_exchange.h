// One HTTP exchange of the Windows network manager, run synchronously on a
// worker thread over WinINet: find or open the connection for the URL's
// scheme, host and port, open the request, add the headers, send the body,
// read the status, the body and the raw header lines, and report the outcome
// to the core's ActiveRequest as a RequestStatus.
//
// WininetConnection owns one connect handle. ConnectionCache hands out the
// live connection of a "scheme://host:port" key, or opens one; it holds
// connections weakly, so a connection lives while an exchange holds it and
// its handle is closed by the last exchange that lets go. Overlapping
// exchanges to one key share a connect handle.
//
// A connection is secure (TLS) exactly when its URL's scheme is "https",
// whatever the port: the key holds the scheme, so http and https to one host
// and port never share a connection.
//
// WininetHttpRequest::Execute runs on one worker thread from start to end and
// completes the active request exactly once on every path, then posts done.
// Cancel may be called from any thread at any time; the exchange looks at
// the flag before connecting, before opening, before sending, before reading
// the answer and before every read of the body, and then completes as
// cancelled (the bytes already read stay in the active request's body).
// Cancel also closes the request handle, so that a WinINet call blocked on a
// silent or slow server (for as long as a 300 s timeout, or for ever when
// bytes trickle in) ends at once and the exchange completes as cancelled. A
// body is read up to kMaxResponseBody bytes; the rest is left unread with a
// WARNING, and the status still decides the outcome.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_WININET_EXCHANGE_H_
#define GEO_RENDER_ORU_NET_WINDOWS_WININET_EXCHANGE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/base/semaphore.h"
#include "geo/render/oru/base/weak_referent.h"
#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "platform/wininet/wininet.h"

namespace oru::net {

// An answer is a few bytes; a body beyond this is not read.
inline constexpr size_t kMaxResponseBody = 4u << 20;

// "scheme://host:port", the port in decimal.
std::string BuildConnectionKey(const RequestUrl& url);

// The request status for a Windows or WinINet error code: 0 is a step
// success (1, 200), 12017 a cancellation (0, 1), anything else a failure
// (0, 2) whose description is a prefix and the code in decimal.
RequestStatus StatusFromWininetError(uint32_t error);

// Appends the NUL-terminated lines of a raw header block, up to the first
// empty line or the end of `block`, whichever comes first.
void AppendRawHeaderLines(std::string_view block, HeaderLines* lines);

class WininetConnection : public base::WeakReferent {
 public:
  WininetConnection(HINTERNET handle, bool secure)
      : handle_(handle), secure_(secure) {}
  // Closes the connect handle.
  ~WininetConnection() override;

  HINTERNET handle() const { return handle_; }
  bool secure() const { return secure_; }

 private:
  HINTERNET handle_;
  bool secure_;
};

class ConnectionCache {
 public:
  // Keeps `session` (not owned) and forgets every connection.
  void SetSession(HINTERNET session);

  // The live connection for the URL's key, or a new one. A status of type 1
  // with *out set, or the failure of InternetConnectA. The cache's mutex is
  // held throughout, InternetConnectA included.
  RequestStatus GetConnection(const RequestUrl& url,
                              SharedPtr<WininetConnection>* out);

 private:
  std::mutex mutex_;
  HINTERNET session_ ABSL_GUARDED_BY(mutex_) = nullptr;
  std::map<std::string, base::WeakReferentPtr<WininetConnection>> connections_
      ABSL_GUARDED_BY(mutex_);
};

class WininetHttpRequest : public base::Referent {
 public:
  // Keeps `active` and copies `request`.
  WininetHttpRequest(SharedPtr<ActiveRequest> active, HttpRequest request);
  ~WininetHttpRequest() override;

  // The whole exchange with the effective `headers`; completes the active
  // request, then posts done(). Called once.
  void Execute(ConnectionCache* connections,
               const std::map<std::string, std::string>& headers);

  // Asks the exchange to stop at its next check, and ends a WinINet call
  // blocked on the request handle.
  void Cancel();
  // Only asks the exchange to stop at its next check: a WinINet call it is
  // blocked in goes on until Cancel.
  void MarkCancelled() { cancel_.exchange(1); }
  bool cancelled() const { return cancel_.load() != 0; }

  // Posted once the outcome has been reported.
  base::Semaphore& done() { return done_; }
  uint32_t id() const { return active_->id(); }
  const HttpRequest& request() const { return request_; }

 private:
  RequestStatus Run(const WininetConnection& connection,
                    const std::map<std::string, std::string>& headers,
                    HeaderLines* lines);
  RequestStatus Open(const WininetConnection& connection);
  RequestStatus Send(const std::map<std::string, std::string>& headers);
  RequestStatus ReadResponse(HeaderLines* lines);
  // Reads the body into the active request's data; (0, 1) when cancelled,
  // else a step success.
  RequestStatus ReadBody(DWORD read_size);

  SharedPtr<ActiveRequest> active_;
  HttpRequest request_;
  // Closes the request handle unless that was done already.
  void CloseRequestHandle();

  // Written by the exchange's thread only, under handle_mutex_; that thread
  // reads it without the lock, Cancel with it.
  HINTERNET request_handle_ = nullptr;
  std::mutex handle_mutex_;
  bool handle_closed_ ABSL_GUARDED_BY(handle_mutex_) = false;
  std::atomic<uint8_t> cancel_{0};
  base::Semaphore done_{0};
};

}  // namespace oru::net

#endif  // GEO_RENDER_ORU_NET_WINDOWS_WININET_EXCHANGE_H_
