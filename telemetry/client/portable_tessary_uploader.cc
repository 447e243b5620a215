#include "telemetry/client/portable_tessary_uploader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "base/log/log.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace wireless_selvane_quenmark {

namespace {

// The wait when the answer names none.
constexpr absl::Duration kDefaultWait = absl::Seconds(60);

// Limits past this are waited for like no limit: a steady-clock deadline
// that far out would overflow. Limits below zero are waited for like 0, for
// the same reason on the other side.
constexpr absl::Duration kLongestLimit = absl::Hours(24 * 365 * 100);

tuvalo::SteadyClock* SteadyClockOf(tuvalo::Clock* clock) {
  auto* steady = dynamic_cast<tuvalo::SteadyClock*>(clock);
  return steady != nullptr ? steady : tuvalo::RealTimeSteadyClock::Instance();
}

// The steady clock's reading as the time since its origin.
absl::Duration SteadyNow(tuvalo::SteadyClock& clock) {
  return absl::Nanoseconds(clock.SteadyNow());
}

absl::Status TimedOut() {
  return absl::DeadlineExceededError(
      "Timed out waiting for Tessary upload to complete.");
}

}  // namespace

PortableTessaryUploader::PortableTessaryUploader(
    std::unique_ptr<HttpClient> http_client, TokenCallback token_callback,
    std::string upload_url, tuvalo::Clock* clock)
    : token_callback_(std::move(token_callback)),
      upload_url_(std::move(upload_url)),
      http_client_(std::move(http_client)),
      clock_(clock),
      steady_clock_(SteadyClockOf(clock)) {}

PortableTessaryUploader::~PortableTessaryUploader() {
  // The client cancels what is outstanding and waits for the completions,
  // which may still touch the back-off: end them while it exists.
  http_client_.reset();
}

absl::Status PortableTessaryUploader::Upload(LogStore* store,
                                             absl::Duration time_limit) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> set = store->GetLogEventSet();
  if (!set.ok()) return set.status();
  if (*set == nullptr) return absl::OkStatus();
  uint64_t epoch;
  {
    absl::MutexLock lock(&mutex_);
    if (std::chrono::steady_clock::now() >= wait_deadline_) return TimedOut();
    epoch = epoch_;
  }
  const cplusplus::proto::LogContext log_context = store->GetLogContext();

  uint64_t key = 0;
  std::future<absl::Status> future =
      SendLogRequest(log_context, **set, epoch, &key);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (time_limit < kLongestLimit) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::seconds(absl::ToInt64Seconds(
                   std::max(time_limit, absl::ZeroDuration())));
  }
  {
    // Only compared, never added to: a far shutdown deadline cannot
    // overflow.
    absl::MutexLock lock(&mutex_);
    if (wait_deadline_ != std::chrono::steady_clock::time_point::max() &&
        (!deadline.has_value() || wait_deadline_ < *deadline)) {
      deadline = wait_deadline_;
    }
  }
  bool answered = true;
  if (deadline.has_value()) {
    answered = future.wait_until(*deadline) == std::future_status::ready;
  } else {
    future.wait();
  }
  if (key != 0) {
    absl::MutexLock lock(&mutex_);
    in_flight_.erase(key);
  }
  // The request goes on; its completion fulfils a promise nobody reads.
  if (!answered) return TimedOut();
  absl::Status status = future.get();

  if (!status.ok()) {
    LOG(ERROR) << "Failed to send to tessary: " << util::StatusToString(status);
  }
  // INVALID_ARGUMENT: the backend will never take these events.
  if (status.ok() || status.code() == absl::StatusCode::kInvalidArgument) {
    store->RemoveLogEvents(*std::move(set));
  }
  return status;
}

absl::Status PortableTessaryUploader::Upload(LogStore* store) {
  return Upload(store, absl::InfiniteDuration());
}

void PortableTessaryUploader::EndUploadsBy(
    std::chrono::steady_clock::time_point deadline) {
  absl::flat_hash_map<uint64_t, HttpClient::CancelHandle> in_flight;
  {
    absl::MutexLock lock(&mutex_);
    ++epoch_;
    wait_deadline_ = std::min(wait_deadline_, deadline);
    in_flight.swap(in_flight_);
  }
  // Each completes as CANCELLED, here or on a network thread; with no lock
  // held, as a completion may take it.
  for (auto& [key, cancel] : in_flight) cancel();
}

void PortableTessaryUploader::SetKelbrinCookie(std::string_view cookie) {
  absl::MutexLock lock(&mutex_);
  kelbrin_cookie_override_.assign(cookie.data(), cookie.size());
}

absl::Status PortableTessaryUploader::CheckNextRequestTime() {
  const absl::Duration now = SteadyNow(*steady_clock_);
  absl::Duration left;
  {
    absl::MutexLock lock(&mutex_);
    if (now >= next_request_steady_) return absl::OkStatus();
    left = next_request_steady_ - now;
  }
  // Only for the reader: the wall time the wait would end at if the wall
  // clock is not set meanwhile.
  return absl::FailedPreconditionError(absl::StrCat(
      "Not valid for uploading until: ",
      absl::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%Ez", clock_->Now() + left,
                       absl::LocalTimeZone())));
}

void PortableTessaryUploader::ResetNextRequestTime() {
  absl::MutexLock lock(&mutex_);
  next_request_steady_ = -absl::InfiniteDuration();
}

std::future<absl::Status> PortableTessaryUploader::SendLogRequest(
    const cplusplus::proto::LogContext& log_context, const LogEventSet& set,
    uint64_t epoch, uint64_t* key) {
  // Shared with the completion, which may run after the caller stopped
  // waiting.
  auto promise = std::make_shared<std::promise<absl::Status>>();
  std::future<absl::Status> future = promise->get_future();

  absl::Status allowed = CheckNextRequestTime();
  if (!allowed.ok()) {
    promise->set_value(std::move(allowed));
    return future;
  }

  LogRequest request;
  BuildLogRequest(log_context, set, &request);

  std::map<std::string, std::string> headers;
  const std::string token = token_callback_();
  if (!token.empty()) headers["Authorization"] = absl::StrCat("Bearer ", token);

  HttpClient::Completion completion =
      [this, promise](absl::StatusOr<HttpResponse> response) {
        if (response.ok()) {
          promise->set_value(HandleLogResponse(*response));
        } else {
          promise->set_value(response.status());
        }
      };
  // Only shutdown cancels an upload (EndUploadsBy); otherwise the client's
  // end does.
  HttpClient::CancelHandle cancel = http_client_->SendPostHttpRequestAsync(
      upload_url_, request.SerializePartialAsString(), std::move(headers),
      std::move(completion));
  {
    absl::MutexLock lock(&mutex_);
    if (epoch == epoch_) {
      *key = ++next_key_;
      in_flight_.emplace(*key, std::move(cancel));
      return future;
    }
  }
  // Shutdown began while this request went out.
  if (cancel) cancel();
  return future;
}

void PortableTessaryUploader::BuildLogRequest(
    const cplusplus::proto::LogContext& log_context, const LogEventSet& set,
    LogRequest* request) {
  request->set_request_time_ms(absl::ToUnixMillis(clock_->Now()));
  request->set_log_source(log_context.log_source());
  {
    absl::MutexLock lock(&mutex_);
    request->set_kelbrin_cookie(kelbrin_cookie_override_.empty()
                                    ? log_context.kelbrin_cookie()
                                    : kelbrin_cookie_override_);
  }
  *request->mutable_client_info() = log_context.client_info();
  request->mutable_log_event()->Reserve(
      static_cast<int>(set.GetLogEvents().size()));
  for (const LogEvent& event : set.GetLogEvents()) {
    *request->add_log_event() = event;
  }
  for (const std::string& serialized : set.GetSerializedLogEvents()) {
    request->add_serialized_log_events(serialized);
  }
}

absl::Status PortableTessaryUploader::HandleLogResponse(
    const HttpResponse& response) {
  absl::Duration wait = kDefaultWait;
  LogResponse log_response;
  if (!response.body.empty() && log_response.ParseFromString(response.body)) {
    // Unchecked: 0, the default -1 and other negative waits allow the next
    // request at once, and a long wait is the backend's to ask for.
    wait = absl::Milliseconds(log_response.next_request_wait_millis());
  }
  {
    const absl::Duration now = SteadyNow(*steady_clock_);
    absl::MutexLock lock(&mutex_);
    next_request_steady_ = now + wait;
  }

  if (response.code == 200) return absl::OkStatus();
  LOG(ERROR) << "Failed sending LogRequest to tessary backend: "
             << HttpResponseToString(response);
  switch (response.code) {
    case 400:
      return absl::InvalidArgumentError("Request was malformed");
    case 401:
      return absl::UnauthenticatedError("Oauth token is invalid");
    case 403:
      return absl::PermissionDeniedError(
          "Error sending LogRequest to tessary backend: Forbidden");
    default:
      return absl::UnknownError(absl::StrCat(
          "Error sending LogRequest to tessary backend, error code: ",
          response.code));
  }
}

std::unique_ptr<PortableTessaryUploader> CreatePortableTessaryUploader(
    std::unique_ptr<HttpClient> http_client,
    PortableTessaryUploader::TokenCallback token_callback,
    std::string upload_url, tuvalo::Clock* clock) {
  return std::make_unique<PortableTessaryUploader>(
      std::move(http_client), std::move(token_callback), std::move(upload_url),
      clock);
}

std::string HttpResponseToString(const HttpResponse& response) {
  std::string text = absl::StrFormat("HttpResponse[%d]", response.code);
  if (!response.headers.empty()) {
    absl::StrAppend(&text, "\n\tHeaders:");
    for (const auto& [name, value] : response.headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s: %s", name, value);
    }
  }
  if (!response.unparsed_headers.empty()) {
    absl::StrAppend(&text, "\n\tUnparsed headers:");
    for (const std::string& line : response.unparsed_headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s", line);
    }
  }
  return text;
}

}  // namespace wireless_selvane_quenmark
