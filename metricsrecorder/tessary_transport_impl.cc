/*
 * Turns each exported batch into one log event in a store that all transports of an equal log
 * context share, then uploads from that store. Create gets the store from a process-wide registry
 * and builds a factory; the constructor calls that factory once, passing a callback that reads the
 * mutex-guarded token whenever the uploader makes a request. Send and SendIgnoringBackoff both
 * pass through Deliver, which always stores the event first. Before shutdown, Deliver then makes
 * one upload if the back-off allows it. After BeginShutdown sets the flag, Send only stores, and
 * SendIgnoringBackoff drains the store request by request.
 */
#include "metricsrecorder/tessary_transport_impl.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "telemetry/client/oru_http_client.h"
#include "third_party/quorbit/util/status/status_builder.h"

namespace orrendel::metricsrecorder {

namespace {

namespace wsq = ::wireless_selvane_quenmark;

// The store caps each request at this many events; stored events beyond it go out in later
// requests, e.g. 1500 stored leave as 1000 and then 500.
constexpr uint32_t kMaxEventsPerRequest = 1000;

// A success passes through untouched, so it carries no prefix; a failure keeps its code and gets
// the prefix in front of its message.
absl::Status Prefixed(absl::Status status) {
  if (status.ok()) return status;
  return util::StatusBuilder(std::move(status)).JoinPrepend()
         << "Failed to send request to Tessary: ";
}

}  // namespace

absl::StatusOr<std::unique_ptr<TessaryTransport>> TessaryTransportImpl::Create(
    const wsq::cplusplus::proto::LogContext& log_context,
    std::string_view upload_url) {
  // A null client makes the factory create the transport's own HTTP client.
  return Create(log_context, upload_url, tuvalo::Clock::GetRealClock(),
                nullptr);
}

absl::StatusOr<std::unique_ptr<TessaryTransport>> TessaryTransportImpl::Create(
    const wsq::cplusplus::proto::LogContext& log_context,
    std::string_view upload_url, tuvalo::Clock* clock,
    std::unique_ptr<wsq::HttpClient> http_client) {
  wsq::LogStoreConfig config;
  config.log_context = log_context;
  config.max_events_per_request = kMaxEventsPerRequest;
  // Equal log contexts get the same store back, which is why their transports share events; a
  // failure here is returned unchanged.
  absl::StatusOr<wsq::LogStore*> store = wsq::GetOrCreateLogStore(config);
  if (!store.ok()) return store.status();

  auto logger = std::make_unique<wsq::TessaryLogger>(*store, clock);
  // The URL is copied because the view may not outlive Create. The lambda is mutable so that it
  // can move its captured client out when it runs.
  UploaderFactory make_uploader =
      [url = std::string(upload_url), clock,
       http_client = std::move(http_client)](
          wsq::PortableTessaryUploader::TokenCallback token) mutable {
        if (http_client == nullptr) {
          http_client = std::make_unique<wsq::OruHttpClient>();
        }
        return wsq::CreatePortableTessaryUploader(std::move(http_client),
                                                  std::move(token), url, clock);
      };
  return std::unique_ptr<TessaryTransport>(new TessaryTransportImpl(
      *store, std::move(logger), std::move(make_uploader)));
}

TessaryTransportImpl::TessaryTransportImpl(
    wsq::LogStore* store, std::unique_ptr<wsq::TessaryLogger> logger,
    UploaderFactory make_uploader)
    : store_(store),
      logger_(std::move(logger)),
      uploader_(make_uploader([this] { return AccessToken(); })) {}

TessaryTransportImpl::~TessaryTransportImpl() {
  // The uploader's client cancels what is still out before the logger goes.
  uploader_.reset();
  logger_.reset();
}

absl::Status TessaryTransportImpl::Send(std::string_view batch,
                                        ExportOptions options) {
  // Not final: after shutdown has begun this only stores the event.
  return Deliver(batch, options, /*final=*/false);
}

absl::Status TessaryTransportImpl::Deliver(std::string_view batch,
                                           const ExportOptions& options,
                                           bool final) {
  // The event can be null; then nothing is set on it, and LogEvent reports the failure, so nothing
  // is stored.
  std::unique_ptr<wsq::InMemoryLogEvent> event = logger_->NewLogEvent();
  if (event != nullptr) {
    event->SetSourceExtension(batch);
    // Empty options set nothing, so the event carries no experiment ids or test codes.
    if (!options.experiment_tokens.empty()) {
      event->SetExperimentTokens(options.experiment_tokens);
    }
    if (!options.extra_experiment_ids.empty()) {
      event->SetExtraExperimentIds(options.extra_experiment_ids);
    }
    if (!options.test_codes.empty()) {
      // Copies the codes into a vector of int64_t for the event setter.
      event->SetTestCodes(std::vector<int64_t>(options.test_codes.begin(),
                                               options.test_codes.end()));
    }
  }
  // An engaged empty cookie clears the override; an absent one keeps it.
  if (options.kelbrin_cookie.has_value()) {
    // The cookie goes to the uploader rather than to the event, so it applies to every later
    // request from this transport.
    uploader_->SetKelbrinCookie(*options.kelbrin_cookie);
  }
  // The event is stored before any upload, so a back-off or a failed upload leaves it for a later
  // export.
  if (absl::Status logged = logger_->LogEvent(std::move(event)); !logged.ok()) {
    return Prefixed(std::move(logged));
  }
  // Acquire pairs with the release store in BeginShutdown.
  if (!shutting_down_.load(std::memory_order_acquire)) {
    // Inside the back-off window this fails and the event stays stored.
    if (absl::Status allowed = uploader_->CheckNextRequestTime();
        !allowed.ok()) {
      return Prefixed(std::move(allowed));
    }
    // At most one request per call before shutdown; that request takes the events stored so far,
    // up to the cap.
    return Prefixed(uploader_->Upload(store_));
  }
  if (!final) {
    // The final export takes this event along.
    return Prefixed(
        absl::FailedPreconditionError("Uploads have stopped for shutdown"));
  }
  // The last chance for what is stored, within the deadline the uploader
  // enforces. A server's long wait holds periodic uploads back, not this.
  absl::Status status;
  do {
    // Each answer opens a new back-off window, so the window is reset before every request. The
    // loop ends when the store is empty or a request fails; for example 1500 stored leave as 1000
    // and then 500.
    uploader_->ResetNextRequestTime();
    status = uploader_->Upload(store_);
  } while (status.ok() && store_->GetLogEventCount() > 0);
  return Prefixed(std::move(status));
}

absl::Status TessaryTransportImpl::SendIgnoringBackoff(std::string_view batch,
                                                       ExportOptions options) {
  // Lifted here so that the non-shutdown path passes CheckNextRequestTime.
  uploader_->ResetNextRequestTime();
  return Deliver(batch, options, /*final=*/true);
}

void TessaryTransportImpl::BeginShutdown(
    std::chrono::steady_clock::time_point deadline) {
  // First, so that a later send stores only; one already past the check
  // has its request cancelled by the uploader as well.
  shutting_down_.store(true, std::memory_order_release);
  // The uploader enforces this deadline on the drain and cancels the request that is in flight.
  uploader_->EndUploadsBy(deadline);
}

TessaryTransport::Backlog TessaryTransportImpl::GetBacklog() {
  // Counts everything in the shared store, so every transport of an equal context reports the same
  // backlog.
  return {store_, static_cast<int64_t>(store_->GetLogEventCount())};
}

void TessaryTransportImpl::SetAccessToken(std::string_view token) {
  // The token is guarded because SetAccessToken can run on one thread while an upload on another
  // thread reads it through the callback.
  absl::MutexLock lock(&token_mutex_);
  access_token_.Set(std::string(token));
}

std::string TessaryTransportImpl::AccessToken() {
  absl::MutexLock lock(&token_mutex_);
  // Returns a copy taken under the lock, so the uploader never holds a reference into the guarded
  // field.
  return access_token_.value();
}

}  // namespace orrendel::metricsrecorder
