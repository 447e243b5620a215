/*
 * Tracks network requests from sending to completion. SendInternal gives each request a
 * process-unique id, wraps it in an ActiveRequest, may fail or cancel it at once, then enters it
 * in the id table and hands it to a scheme handler or the transport. ActiveRequest::Complete runs
 * at most once: it removes the table entry through a weak pointer to the manager, counts received
 * bytes for transport requests and calls the completion callback. table_mutex_ guards the table,
 * the cancel-all flag and the failure draw state; a shared live count lets CancelAllRequests wait
 * for every ActiveRequest to be destroyed.
 */
#include "geo/render/oru/net/abstractnetworkmanager.h"

#include <thread>

#include "geo/render/oru/base/logging.h"

namespace oru::net {

namespace {

// Shared by every manager of the process, so ids never repeat between
// managers (until the counter wraps).
std::atomic<uint32_t> request_id_counter{0};

constexpr int32_t kMinStdModulus = 2147483647;  // 2^31 - 1

// One step of the minimal standard generator by Schrage's method, so that
// no intermediate product leaves 32 bits.
uint32_t NextMinStd(uint32_t state) {
  const int32_t s = static_cast<int32_t>(state);
  // Schrage's split keeps each product within int32; the difference may go negative, and adding
  // the modulus once brings it back into range.
  int32_t next = 48271 * (s % 44488) - 3399 * (s / 44488);
  if (next < 0) next += kMinStdModulus;
  return static_cast<uint32_t>(next);
}

base::SharedPtr<base::Allocator> DefaultAllocator() {
  return base::AllocationManager::GetInstance()->DefaultLifetimeAllocator();
}

}  // namespace

// A request built without a completion callback starts out completed, so Complete returns false
// for it; each ActiveRequest adds itself to the live count and its destructor removes it.
ActiveRequest::ActiveRequest(
    uint32_t id, RequestUrl url, ExtraCallback first, ExtraCallback second,
    CompletionCallback completion,
    base::WeakReferentPtr<AbstractNetworkManager> manager,
    SharedPtr<LiveRequestCount> live)
    : id_(id),
      url_(std::move(url)),
      first_callback_(std::move(first)),
      second_callback_(std::move(second)),
      completion_(std::move(completion)),
      completed_(!completion_),
      manager_(std::move(manager)),
      live_(std::move(live)) {
  ++live_->count;
}

ActiveRequest::~ActiveRequest() { --live_->count; }

bool ActiveRequest::Complete(const RequestStatus& status,
                             const HeaderLines* lines) {
  // Only the first caller gets past this exchange; later calls return false and do nothing.
  if (completed_.exchange(true)) return false;
  if (status.type == kStatusTypeHttp && status.code >= 401) {
    ORU_LOG(WARNING) << "Network error: " << status.code
                     << " for url: " << url_.GetSpec();
  }
  // A cancel discards the body: its bytes go uncounted and the callback gets an empty string.
  const bool cancelled =
      status.type == kStatusTypeNone && status.code == kStatusCodeCancelled;
  // With the manager gone, no entry is removed and no bytes are counted, but the callback still
  // runs.
  if (SharedPtr<AbstractNetworkManager> manager = manager_.Acquire()) {
    manager->RemoveRequest(this);
    if (count_bytes_.load()) {
      int64_t received = 0;
      if (lines != nullptr) {
        // Received bytes are header line lengths plus body: two 10-character lines and a 100-byte
        // body count 120.
        for (const std::string& line : *lines) received += line.size();
      }
      if (!cancelled) received += data_.size();
      manager->CountReceived(received);
    }
  }
  ResponseInfo info;
  info.id = id_;
  info.status = status;
  if (lines != nullptr && !lines->empty()) {
    info.headers = SharedPtr<SharedHeaders>(new SharedHeaders(
        std::vector<std::string>(lines->begin(), lines->end())));
  }
  CompletionCallback completion = std::move(completion_);
  completion(cancelled ? std::string() : std::move(data_), info);
  return true;
}

// Failure simulation defaults to 0.0, which no draw in [0, 1) falls under.
AbstractNetworkManager::AbstractNetworkManager()
    : scheme_handlers_(10, std::hash<std::string>(),
                       std::equal_to<std::string>(),
                       SchemeHandlers::allocator_type(DefaultAllocator())),
      active_requests_(10, std::hash<uint32_t>(), std::equal_to<uint32_t>(),
                       RequestTable::allocator_type(DefaultAllocator())),
      live_(new LiveRequestCount),
      log_requests_("/oru/net/AbstractNetworkManager/log_requests", false),
      simulate_failures_("/oru/net/AbstractNetworkManager/simulate_failures",
                         0.0, "Fail if randf() < simulate_failures.") {}

AbstractNetworkManager::~AbstractNetworkManager() {
  std::lock_guard<std::mutex> lock(table_mutex_);
  if (!active_requests_.empty()) {
    ORU_LOG(WARNING) << "AbstractNetworkManager destroyed with: "
                     << active_requests_.size() << " outstanding requests.";
  }
}

uint32_t AbstractNetworkManager::Send(const RequestUrl& url,
                                      const HttpRequest& request,
                                      CompletionCallback completion) {
  return SendInternal(url, request, nullptr, nullptr, std::move(completion),
                      /*with_callbacks=*/false);
}

uint32_t AbstractNetworkManager::SendWithCallbacks(
    const RequestUrl& url, const HttpRequest& request, ExtraCallback first,
    ExtraCallback second, CompletionCallback completion) {
  return SendInternal(url, request, std::move(first), std::move(second),
                      std::move(completion), /*with_callbacks=*/true);
}

bool AbstractNetworkManager::CancelRequest(uint32_t id) {
  // SendInternal returns 0 for requests that never entered the table, so cancelling 0 succeeds
  // with nothing to do.
  if (id == 0) return true;
  SharedPtr<ActiveRequest> active;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto it = active_requests_.find(id);
    if (it == active_requests_.end()) return false;
    // The entry leaves the table here, and the lock is released before Complete, which takes it
    // again through RemoveRequest.
    active = std::move(it->second);
    active_requests_.erase(it);
  }
  RequestStatus cancelled;
  cancelled.type = kStatusTypeNone;
  cancelled.code = kStatusCodeCancelled;
  if (!active->Complete(cancelled, nullptr)) return false;
  CancelTransportRequest(active);
  return true;
}

void AbstractNetworkManager::CancelAllRequests() {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    // While set, SendInternal cancels each new request at once instead of entering it.
    cancel_all_ = true;
    ids.reserve(active_requests_.size());
    for (const auto& [id, active] : active_requests_) ids.push_back(id);
  }
  // Cancelling one request ends its exchange, and the worker that frees
  // would take the next queued request and send it unless that request was
  // marked already: every one is marked before the first is cancelled.
  MarkTransportRequestsCancelled();
  for (uint32_t id : ids) {
    if (!CancelRequest(id)) {
      ORU_LOG(INFO) << "CancelAllRequests() failed to cancel request: " << id;
    }
  }
  CancelAndWaitForTransportRequests();
  while (live_->count.load() != 0) std::this_thread::yield();
}

void AbstractNetworkManager::ApplyDefaultHeaders(
    const std::map<std::string, std::string>& request,
    std::map<std::string, std::string>* target) {
  std::shared_lock<std::shared_mutex> lock(default_headers_mutex_);
  // Request headers go in first, so kSetWhenAbsent defaults never replace them but kSet does;
  // among defaults, a later kSet of the same name wins.
  for (const auto& [name, value] : request) target->emplace(name, value);
  for (const DefaultHeader& header : default_headers_) {
    if (header.mode == kSet) {
      (*target)[header.name] = header.value;
    } else if (header.mode == kSetWhenAbsent) {
      target->emplace(header.name, header.value);
    }
  }
}

void AbstractNetworkManager::SetHostOverride(const std::string& host,
                                             int32_t port) {
  override_host_ = host;
  override_port_ = port;
}

void AbstractNetworkManager::AddDefaultHeader(const std::string& name,
                                              const std::string& value,
                                              int32_t mode) {
  std::unique_lock<std::shared_mutex> lock(default_headers_mutex_);
  default_headers_.push_back({name, value, mode});
}

void AbstractNetworkManager::SetSchemeHandler(
    const std::string& scheme, std::unique_ptr<SchemeHandler> handler) {
  scheme_handlers_[scheme] = std::move(handler);
}

size_t AbstractNetworkManager::outstanding_requests() {
  std::lock_guard<std::mutex> lock(table_mutex_);
  return active_requests_.size();
}

uint32_t AbstractNetworkManager::failure_draw_state() {
  std::lock_guard<std::mutex> lock(table_mutex_);
  return failure_state_;
}

bool AbstractNetworkManager::StartRequestWithCallbacks(
    const SharedPtr<ActiveRequest>&, const HttpRequest&) {
  return false;
}

double AbstractNetworkManager::DrawFailure() {
  const uint32_t a = NextMinStd(failure_state_);
  const uint32_t b = NextMinStd(a);
  failure_state_ = b;
  // For a state in 1..kRange each step stays there, so the quotient lies in [0, 1): a=b=1 gives 0,
  // a=b=kRange gives 1-1/kRange².
  constexpr double kRange = 2147483646.0;
  return ((static_cast<double>(b) - 1) * kRange +
          (static_cast<double>(a) - 1)) /
         (kRange * kRange);
}

void AbstractNetworkManager::RemoveRequest(const ActiveRequest* request) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto it = active_requests_.find(request->id());
  // A duplicate id keeps the first request's entry; only that one may take
  // it out.
  if (it != active_requests_.end() && it->second.get() == request) {
    active_requests_.erase(it);
  }
}

uint32_t AbstractNetworkManager::SendInternal(
    const RequestUrl& url, const HttpRequest& request, ExtraCallback first,
    ExtraCallback second, CompletionCallback completion, bool with_callbacks) {
  if (log_requests_.value()) {
    ORU_LOG(INFO) << "Fetching: " << url.GetSpec();
  }
  // When the shared counter wraps to 0 it steps once more, since 0 is the id of a request never
  // entered.
  uint32_t id = ++request_id_counter;
  if (id == 0) id = ++request_id_counter;

  RequestUrl target(url);
  // A zero port turns the override off; only http and https urls are redirected.
  if (override_port_ != 0) {
    const std::string scheme = url.GetScheme();
    if (scheme == "http" || scheme == "https") {
      target.SetHost(override_host_);
      target.SetPort(override_port_);
    }
  }

  const bool has_completion = static_cast<bool>(completion);
  SharedPtr<ActiveRequest> active(new (NonNullAllocator()) ActiveRequest(
      id, std::move(target), std::move(first), std::move(second),
      std::move(completion),
      base::WeakReferentPtr<AbstractNetworkManager>(this), live_));
  ORU_CHECK(active) << "Out of memory for a network request.";

  {
    std::unique_lock<std::mutex> lock(table_mutex_);
    // Every request takes a draw, so the failure state advances even with simulation off.
    const double r = DrawFailure();
    if (simulate_failures_.value() > r) {
      lock.unlock();
      // Without a completion callback the request is already marked completed, so it is dropped
      // silently.
      if (!has_completion) return 0;
      ORU_LOG(INFO) << "Simulating failure of request: " << id;
      RequestStatus failed;
      failed.type = kStatusTypeHttp;
      failed.code = 400;
      active->Complete(failed, nullptr);
      return 0;
    }
    if (cancel_all_) {
      lock.unlock();
      if (!has_completion) return 0;
      ORU_LOG(INFO) << "Immediately cancelling network request: " << id;
      RequestStatus cancelled;
      cancelled.type = kStatusTypeNone;
      cancelled.code = kStatusCodeCancelled;
      active->Complete(cancelled, nullptr);
      return 0;
    }
    active_requests_.emplace(id, active);
  }

  auto handler = scheme_handlers_.find(active->url().GetScheme());
  if (handler != scheme_handlers_.end()) {
    handler->second->StartRequest(active, request);
    return id;
  }

  active->set_count_bytes();
  ++requests_started_;
  int64_t sent = active->url().GetSpec().size() + request.body.size();
  for (const auto& [name, value] : request.headers) {
    sent += name.size() + value.size();
  }
  bytes_sent_ += sent;
  // The base StartRequestWithCallbacks returns false, so without an override every transport
  // request with callbacks is refused with 400.
  const bool started = with_callbacks
                           ? StartRequestWithCallbacks(active, request)
                           : StartRequest(active, request);
  if (!started) {
    ORU_LOG(INFO) << "Bad client request: " << active->url().GetSpec();
    RequestStatus refused;
    refused.type = kStatusTypeHttp;
    refused.code = 400;
    active->Complete(refused, nullptr);
  }
  return id;
}

}  // namespace oru::net
