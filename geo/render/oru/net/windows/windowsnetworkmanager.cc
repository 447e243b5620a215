/*
 * Runs each started request as one blocking WinINet exchange on the manager's own worker pool.
 * StartRequest files the transport request in requests_ under its id and appends it to queue_,
 * posting the pool's semaphore. A pool thread then enters DoWork, takes the oldest entry and
 * executes it with the default headers merged in. The cancel paths mark or cancel the entries of
 * requests_. The map keeps each entry until its done signal is seen, either in passing by
 * RemoveFinishedRequests or by the blocking wait in CancelAndWaitForTransportRequests.
 */
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"

#include <utility>

#include "geo/render/oru/base/logging.h"

namespace oru::net {

namespace {

void SetDwordOption(HINTERNET handle, DWORD option, DWORD value) {
  // A refused option leaves WinINet's default, which is good enough.
  InternetSetOptionA(handle, option, &value, sizeof(value));
}

}  // namespace

// The manager is itself the pool's worker, so each pool thread that wakes calls this object's
// DoWork.
WindowsNetworkManager::WindowsNetworkManager(const Timeouts& timeouts)
    : pool_(this) {
  // A pool that got some threads runs with them (the pool logged why it has
  // fewer); one that got none could never run a queued request.
  pool_.ResizeThreadPool(kThreadCount);
  has_workers_ = pool_.thread_count() > 0;
  if (!has_workers_) {
    ORU_LOG(ERROR) << "No worker thread could be started; every network "
                      "request will fail.";
  }
  pool_.ResumeThreads();
  session_ = InternetOpenA("Oru Network Agent", INTERNET_OPEN_TYPE_PRECONFIG,
                           nullptr, nullptr, 0);
  ORU_CHECK(session_ != 0) << "Couldn't open a WININET session.";
  SetDwordOption(session_, INTERNET_OPTION_CONNECT_TIMEOUT,
                 timeouts.connect_ms);
  SetDwordOption(session_, INTERNET_OPTION_SEND_TIMEOUT, timeouts.send_ms);
  SetDwordOption(session_, INTERNET_OPTION_RECEIVE_TIMEOUT,
                 timeouts.receive_ms);
  connections_.SetSession(session_);
}

WindowsNetworkManager::~WindowsNetworkManager() {
  // Order matters here. Queued requests still need pool threads to reach done, and running
  // exchanges use the session. So the wait comes first, then the session is closed, and only then
  // are the threads stopped by resizing the pool to zero.
  CancelAndWaitForTransportRequests();
  if (session_ != nullptr) InternetCloseHandle(session_);
  pool_.ResizeThreadPool(0);
}

bool WindowsNetworkManager::StartRequest(const SharedPtr<ActiveRequest>& active,
                                         const HttpRequest& request) {
  // Read without the lock because only the constructor writes it. Completing on the caller's
  // thread and returning true keeps the request out of requests_, so no later wait depends on it.
  if (!has_workers_) {
    ORU_LOG(ERROR) << "No worker thread to run network request " << active->id()
                   << "; it fails.";
    RequestStatus failed;
    failed.type = kStatusTypeNone;
    failed.code = kStatusCodeFailed;
    failed.description = "No worker thread";
    active->Complete(failed, nullptr);
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(requests_mutex_);
    if (!closed_) {
      // Pruning before the lookup frees the id of an exchange whose done is already posted, so an
      // id can be reused once its earlier request is done.
      RemoveFinishedRequests();
      if (requests_.count(active->id()) != 0) {
        ORU_LOG(WARNING) << "Duplicate request ID detected, ignoring.";
        return true;
      }
      const SharedPtr<base::Allocator> allocator =
          base::AllocationManager::GetInstance()->DefaultLifetimeAllocator();
      // Both requests_ and queue_ hold a reference. The queue's goes when a worker takes the
      // request, and the map's goes once done is seen.
      SharedPtr<WininetHttpRequest> transport(
          new (allocator) WininetHttpRequest(active, request));
      ORU_CHECK(transport) << "Out of memory for a network request.";
      requests_.emplace(active->id(), transport);
      // Queued while requests_mutex_ is still held, which gives the lock order of requests mutex
      // first, then queue mutex.
      QueueRequest(transport);
      return true;
    }
  }
  // Completed without the lock: a completion may cancel through this
  // manager.
  ORU_LOG(INFO) << "Network request " << active->id()
                << " came after every request was cancelled; it is not "
                   "started.";
  RequestStatus cancelled;
  cancelled.type = kStatusTypeNone;
  cancelled.code = kStatusCodeCancelled;
  active->Complete(cancelled, nullptr);
  return true;
}

void WindowsNetworkManager::QueueRequest(
    const SharedPtr<WininetHttpRequest>& request) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.push_back(request);
  // One post per queued request wakes one pool thread for one DoWork call.
  pool_.work_semaphore().Post();
}

void WindowsNetworkManager::DoWork() {
  SharedPtr<WininetHttpRequest> request;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // A wake that finds nothing queued does nothing.
    if (queue_.empty()) return;
    request = std::move(queue_.front());
    queue_.pop_front();
  }
  std::map<std::string, std::string> headers;
  // Defaults are merged when a worker takes the request, not when StartRequest queued it.
  ApplyDefaultHeaders(request->request().headers, &headers);
  // Blocks this pool thread for the whole exchange.
  request->Execute(&connections_, headers);
}

void WindowsNetworkManager::CancelTransportRequest(
    const SharedPtr<ActiveRequest>& active) {
  std::lock_guard<std::mutex> lock(requests_mutex_);
  RemoveFinishedRequests();
  auto it = requests_.find(active->id());
  // An id not in the map, such as one whose exchange is done and pruned, is ignored.
  if (it != requests_.end()) it->second->Cancel();
}

void WindowsNetworkManager::MarkTransportRequestsCancelled() {
  std::lock_guard<std::mutex> lock(requests_mutex_);
  closed_ = true;
  for (auto& [id, request] : requests_) request->MarkCancelled();
}

void WindowsNetworkManager::CancelAndWaitForTransportRequests() {
  std::lock_guard<std::mutex> lock(requests_mutex_);
  // All are marked before any exchange ends: an ended exchange frees its
  // worker, which takes the next queued request and would send it were it
  // not marked yet.
  for (auto& [id, request] : requests_) request->MarkCancelled();
  for (auto& [id, request] : requests_) {
    // Each request is held through its own local reference while Cancel runs.
    SharedPtr<WininetHttpRequest> held = request;
    held->Cancel();
  }
  // Pool threads never take the requests mutex, so they finish meanwhile.
  for (auto& [id, request] : requests_) request->done().Wait();
  // Every entry has reached done, so clearing only drops the map's references.
  requests_.clear();
}

void WindowsNetworkManager::RemoveFinishedRequests() {
  for (auto it = requests_.begin(); it != requests_.end();) {
    // TryWait checks done without blocking, so pruning never waits for a running exchange.
    if (it->second->done().TryWait()) {
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
}

SharedPtr<WindowsNetworkManager> CreateWindowsNetworkManager(
    const SharedPtr<base::Allocator>& allocator,
    const WindowsNetworkManager::Timeouts& timeouts) {
  // Allocated through the given allocator; a null result is a fatal error rather than a null
  // manager.
  SharedPtr<WindowsNetworkManager> manager(new (allocator)
                                               WindowsNetworkManager(timeouts));
  ORU_CHECK(manager) << "Out of memory for a network manager.";
  return manager;
}

}  // namespace oru::net
