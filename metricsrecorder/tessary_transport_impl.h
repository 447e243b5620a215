// The recorder's logging transport: each exported batch becomes one log
// event in the process-wide store of the transport's log context, and is
// uploaded at once when the back-off allows; otherwise it waits in the store
// and goes out with a later export (of this transport or of any other
// transport of an equal log context, which shares the store).
//
//   absl::StatusOr<std::unique_ptr<TessaryTransport>> transport =
//       TessaryTransportImpl::Create(log_context, upload_url);
//   absl::Status status = (*transport)->Send(batch, options);  // blocks
//
// Results of Send and SendIgnoringBackoff keep the failure's code and put
// "Failed to send request to Tessary: " before its message:
// INVALID_ARGUMENT "Log event is null" (nothing stored); FAILED_PRECONDITION
// "Not valid for uploading until: ..." (the back-off; the event stays
// stored); or the upload's failure (see PortableTessaryUploader).
//
// Shutdown (BeginShutdown): the upload in flight is cancelled and its events
// stay stored; a later Send stores its event and returns FAILED_PRECONDITION
// "Uploads have stopped for shutdown"; a later SendIgnoringBackoff stores
// its event and uploads what is stored, request after request of at most
// 1000 events, each ignoring the back-off, until the store is empty, a
// request fails or the deadline passes (DEADLINE_EXCEEDED). Whatever is left
// is counted by GetBacklog.
//
// Threads: Send, SendIgnoringBackoff, SetAccessToken and BeginShutdown may
// be called from any thread, also at once; the access token is guarded by a
// mutex, read by the uploader at every request. A send blocks until the
// upload is answered or has failed; before shutdown the transport sets no
// time limit of its own (the HTTP exchange's timeouts bound it).
#ifndef METRICSRECORDER_TESSARY_TRANSPORT_IMPL_H_
#define METRICSRECORDER_TESSARY_TRANSPORT_IMPL_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/held_secret.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/tessary_transport.h"
#include "telemetry/client/http_client.h"
#include "telemetry/client/portable_tessary_uploader.h"
#include "telemetry/client/store/log_store.h"
#include "telemetry/client/tessary_logger.h"
#include "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/log_context.pb.h"
#include "third_party/quorbit/time/clock.h"

namespace orrendel::metricsrecorder {

class TessaryTransportImpl final : public TessaryTransport {
 public:
  // Makes the uploader of a transport around the transport's token callback.
  using UploaderFactory = absl::AnyInvocable<
      std::unique_ptr<wireless_selvane_quenmark::PortableTessaryUploader>(
          wireless_selvane_quenmark::PortableTessaryUploader::TokenCallback)>;

  // The transport of `log_context`, uploading to `upload_url` over an HTTP
  // client of its own. Fails only when the store cannot be had, with that
  // failure (the registry never fails).
  static absl::StatusOr<std::unique_ptr<TessaryTransport>> Create(
      const wireless_selvane_quenmark::cplusplus::proto::LogContext&
          log_context,
      std::string_view upload_url);
  // As above with the wall clock `clock` (not owned) and, unless null,
  // `http_client` in place of a client of its own: for tests.
  static absl::StatusOr<std::unique_ptr<TessaryTransport>> Create(
      const wireless_selvane_quenmark::cplusplus::proto::LogContext&
          log_context,
      std::string_view upload_url, tuvalo::Clock* clock,
      std::unique_ptr<wireless_selvane_quenmark::HttpClient> http_client);

  // Over `store` (not owned, outlives the transport) and `logger`, with the
  // uploader `make_uploader` returns.
  TessaryTransportImpl(
      wireless_selvane_quenmark::LogStore* store,
      std::unique_ptr<wireless_selvane_quenmark::TessaryLogger> logger,
      UploaderFactory make_uploader);
  TessaryTransportImpl(const TessaryTransportImpl&) = delete;
  TessaryTransportImpl& operator=(const TessaryTransportImpl&) = delete;
  ~TessaryTransportImpl() override;

  absl::Status Send(std::string_view batch, ExportOptions options) override;
  // Lifts the back-off, then sends.
  absl::Status SendIgnoringBackoff(std::string_view batch,
                                   ExportOptions options) override;
  void SetAccessToken(std::string_view token) override;
  void BeginShutdown(std::chrono::steady_clock::time_point deadline) override;
  // The events of this transport's store, which transports of an equal log
  // context share.
  Backlog GetBacklog() override;

 private:
  // Send, or with `final` SendIgnoringBackoff once the back-off is lifted.
  absl::Status Deliver(std::string_view batch, const ExportOptions& options,
                       bool final);
  std::string AccessToken();

  wireless_selvane_quenmark::LogStore* const store_;
  std::unique_ptr<wireless_selvane_quenmark::TessaryLogger> logger_;
  std::unique_ptr<wireless_selvane_quenmark::PortableTessaryUploader> uploader_;

  std::atomic<bool> shutting_down_{false};
  absl::Mutex token_mutex_;
  klog::HeldSecret access_token_ ABSL_GUARDED_BY(token_mutex_);
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_TESSARY_TRANSPORT_IMPL_H_
