// Delivers the events of a log store to the logging backend.
//
//   std::unique_ptr<PortableTessaryUploader> uploader =
//       CreatePortableTessaryUploader(std::make_unique<OruHttpClient>(),
//                                     [] { return token; }, url);
//   absl::Status status = uploader->Upload(store);  // blocks until answered
//
// An upload takes at most the store's per-request maximum of its oldest
// events, posts them as one serialized LogRequest and waits for the answer.
// The events leave the store when the backend took them (200) or will never
// take them (400); otherwise they stay for a later upload. Every HTTP
// response sets the back-off: the earliest time of the next request, 60 s
// from now unless the body is a LogResponse that names its own wait. While
// the back-off is in force an upload fails with FAILED_PRECONDITION and
// sends nothing. The wait is measured on a steady clock, so a wall clock set
// back or forward meanwhile neither stretches nor cuts it.
//
// Results of Upload: OK (also for an empty store); FAILED_PRECONDITION
// "Not valid for uploading until: <RFC 3339 local time>" (the wall time now
// plus what is left of the wait); INVALID_ARGUMENT
// "Request was malformed" (400); UNAUTHENTICATED "Oauth token is invalid"
// (401); PERMISSION_DENIED "Error sending LogRequest to tessary backend:
// Forbidden" (403); UNKNOWN "Error sending LogRequest to tessary backend,
// error code: <status>" (any other status, 2xx included); the HTTP client's
// failure when no response arrived (the back-off is then left alone); and
// DEADLINE_EXCEEDED "Timed out waiting for Tessary upload to complete." when
// a time limit passes first (the request goes on, its events stay).
//
// Shutdown cannot wait for a server that holds a request for minutes:
// EndUploadsBy cancels the requests in flight (their Uploads return
// CANCELLED at once; the events stay stored) and bounds every later wait by
// a deadline, whatever the Upload's own limit. The deadline is a point of
// the steady clock, so a wall clock set back meanwhile cannot stretch it.
//
// Threads: Upload, SetKelbrinCookie, CheckNextRequestTime and
// ResetNextRequestTime may be called from any thread, also at once (two
// exports of one transport can overlap); the back-off and the cookie
// override are guarded by a mutex, written also by the HTTP completion on a
// network thread. Destroying the uploader cancels its outstanding requests
// and waits for their completions, so a completion never outlives it.
#ifndef TELEMETRY_CLIENT_PORTABLE_TESSARY_UPLOADER_H_
#define TELEMETRY_CLIENT_PORTABLE_TESSARY_UPLOADER_H_

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/functional/any_invocable.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "telemetry/client/http_client.h"
#include "telemetry/client/store/log_store.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "third_party/quorbit/time/clock.h"
#include "third_party/quorbit/time/steady_clock.h"

namespace wireless_selvane_quenmark {

class PortableTessaryUploader {
 public:
  // Returns the bearer token of the next request; empty sends no
  // "Authorization" header. Called once per request, from the uploading
  // thread.
  using TokenCallback = absl::AnyInvocable<std::string()>;

  // `clock` is not owned and must outlive the uploader. Its wall time stamps
  // the requests and states the back-off's end; the back-off itself runs on
  // `clock`'s steady time when it has one (a tuvalo::SteadyClock, such as a
  // simulated clock, whose two times then stay consistent), else on the
  // system's monotonic clock.
  PortableTessaryUploader(std::unique_ptr<HttpClient> http_client,
                          TokenCallback token_callback, std::string upload_url,
                          tuvalo::Clock* clock);
  PortableTessaryUploader(const PortableTessaryUploader&) = delete;
  PortableTessaryUploader& operator=(const PortableTessaryUploader&) = delete;
  virtual ~PortableTessaryUploader();

  // Uploads from `store` (not owned), waiting at most `time_limit` in whole
  // seconds (the fraction is dropped) for the answer; a limit below zero,
  // however far, is a limit of 0: only an answer already there is taken.
  virtual absl::Status Upload(LogStore* store, absl::Duration time_limit);
  // As above, waiting as long as the request takes.
  virtual absl::Status Upload(LogStore* store);
  // The cookie of later requests in place of the log context's; empty
  // returns to the context's.
  virtual void SetKelbrinCookie(std::string_view cookie);

  // Cancels every request in flight now: its Upload returns CANCELLED at
  // once and its events stay stored. From then on no Upload waits past
  // `deadline` whatever its own limit, and one that would start at or after
  // it returns DEADLINE_EXCEEDED without sending (an empty store still gives
  // OK). A later call can only bring the deadline closer; time_point::max()
  // bounds nothing.
  void EndUploadsBy(std::chrono::steady_clock::time_point deadline);

  // OK when the back-off allows a request now, else FAILED_PRECONDITION.
  absl::Status CheckNextRequestTime();
  // Lifts the back-off.
  void ResetNextRequestTime();

 private:
  // Sends, and keeps the request's cancel handle under `key` unless
  // EndUploadsBy ran since the Upload read `epoch`, in which case the
  // request is cancelled at once.
  std::future<absl::Status> SendLogRequest(
      const cplusplus::proto::LogContext& log_context, const LogEventSet& set,
      uint64_t epoch, uint64_t* key);
  void BuildLogRequest(const cplusplus::proto::LogContext& log_context,
                       const LogEventSet& set, LogRequest* request);
  absl::Status HandleLogResponse(const HttpResponse& response);

  TokenCallback token_callback_;
  const std::string upload_url_;
  std::unique_ptr<HttpClient> http_client_;
  tuvalo::Clock* const clock_;
  tuvalo::SteadyClock* const steady_clock_;

  absl::Mutex mutex_;
  // The steady point from which a request is allowed, as the time since the
  // steady clock's origin: a duration saturates where a wait from the ends
  // of its range would overflow 64-bit nanoseconds.
  absl::Duration next_request_steady_ ABSL_GUARDED_BY(mutex_) =
      absl::ZeroDuration();
  std::string kelbrin_cookie_override_ ABSL_GUARDED_BY(mutex_);
  // Set by EndUploadsBy.
  std::chrono::steady_clock::time_point wait_deadline_ ABSL_GUARDED_BY(mutex_) =
      std::chrono::steady_clock::time_point::max();
  // Counts EndUploadsBy calls, so that a request sent while one ran is
  // cancelled too.
  uint64_t epoch_ ABSL_GUARDED_BY(mutex_) = 0;
  // The cancel handles of the requests an Upload waits for, by key.
  uint64_t next_key_ ABSL_GUARDED_BY(mutex_) = 0;
  absl::flat_hash_map<uint64_t, HttpClient::CancelHandle> in_flight_
      ABSL_GUARDED_BY(mutex_);
};

// An uploader over `http_client` with the real-time clock, or `clock`.
std::unique_ptr<PortableTessaryUploader> CreatePortableTessaryUploader(
    std::unique_ptr<HttpClient> http_client,
    PortableTessaryUploader::TokenCallback token_callback,
    std::string upload_url,
    tuvalo::Clock* clock = tuvalo::Clock::GetRealClock());

// "HttpResponse[<status>]", then the parsed headers in name order and the
// unparsed header lines, one per line; never the body.
std::string HttpResponseToString(const HttpResponse& response);

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_PORTABLE_TESSARY_UPLOADER_H_
