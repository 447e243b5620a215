// The network manager of the oru layer on Windows: the core's request
// bookkeeping (AbstractNetworkManager) over WinINet. Every started request is
// queued and then run as one synchronous exchange (WininetHttpRequest) on one
// of the 20 threads of the manager's worker pool, first in, first out.
//
//   SharedPtr<WindowsNetworkManager> manager = CreateWindowsNetworkManager(
//       AllocationManager::GetInstance()->LifetimeAllocator(2));
//   manager->Send(RequestUrl("https://logs.vexlor.example/log"), request,
//                 completion);
//
// Ownership: the manager owns its WinINet session, its pool (and so its
// threads) and a reference to every transport request it has queued or is
// running; it is itself owned by SharedPtrs. Destroying it cancels every
// transport request and waits for the running exchanges before the session
// is closed and the threads are joined; so the last owner must never let go
// from inside a completion (a pool thread). Callers that may do so call
// CancelAllRequests first, as the HTTP client does.
//
// Threads: StartRequest, CancelTransportRequest,
// MarkTransportRequestsCancelled and CancelAndWaitForTransportRequests may
// run on any thread and take the requests mutex, then the queue mutex. Pool
// threads take only the queue mutex and the connection cache's; they never
// take the requests mutex, so CancelAndWaitForTransportRequests may wait for
// them while holding it. Completions run on pool threads and must not cancel
// through this manager while it waits (CancelAllRequests, destruction).
//
// A manager whose pool could not start a single thread has nobody to run its
// queue: it fails every request at once (status type 0, code 2, with an
// ERROR logged) on the calling thread, so no caller waits for ever.
#ifndef GEO_RENDER_ORU_NET_WINDOWS_WINDOWSNETWORKMANAGER_H_
#define GEO_RENDER_ORU_NET_WINDOWS_WINDOWSNETWORKMANAGER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "absl/base/thread_annotations.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/worker_pool.h"
#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "geo/render/oru/net/windows/wininet_exchange.h"
#include "platform/wininet/wininet.h"

namespace oru::net {

// The session's timeouts. The program always uses these values; only tests
// shorten them.
struct WininetTimeouts {
  uint32_t connect_ms = 30000;
  uint32_t send_ms = 300000;
  uint32_t receive_ms = 300000;
};

class WindowsNetworkManager : public AbstractNetworkManager,
                              public base::WorkerPool::Worker {
 public:
  static constexpr size_t kThreadCount = 20;

  using Timeouts = WininetTimeouts;

  // Starts the pool and opens the session; a session that cannot be opened
  // is a fatal error. A pool without threads is not: see above.
  explicit WindowsNetworkManager(const Timeouts& timeouts = Timeouts());
  ~WindowsNetworkManager() override;

  // Runs at most one queued request (on a pool thread).
  void DoWork() override;
  const char* GetName() override { return "WindowsNetworkManager"; }

 protected:
  // Marks the transport request of `active` cancelled; it completes as
  // cancelled at its next check (without any WinINet call when still
  // queued), and a WinINet call it is blocked in ends at once.
  void CancelTransportRequest(const SharedPtr<ActiveRequest>& active) override;
  // Queues the request; always true. An id whose earlier request is not done
  // yet is dropped with a WARNING and never completes. Without a worker
  // thread the request fails at once instead, and after
  // MarkTransportRequestsCancelled it completes as cancelled at once.
  bool StartRequest(const SharedPtr<ActiveRequest>& active,
                    const HttpRequest& request) override;
  // Cancels every transport request and returns once each has completed,
  // which a server that holds an exchange does not delay.
  void CancelAndWaitForTransportRequests() override;
  // Marks every transport request cancelled, ending no exchange, and closes
  // the manager to new ones: StartRequest then completes a request as
  // cancelled at once (a Send that raced CancelAllRequests).
  void MarkTransportRequestsCancelled() override;

 private:
  // Drops the requests whose exchange is done.
  void RemoveFinishedRequests() ABSL_EXCLUSIVE_LOCKS_REQUIRED(requests_mutex_);
  void QueueRequest(const SharedPtr<WininetHttpRequest>& request);

  // Set by the constructor: whether the pool has a thread to run requests.
  bool has_workers_ = false;
  HINTERNET session_ = nullptr;
  ConnectionCache connections_;
  std::mutex requests_mutex_;
  std::map<uint32_t, SharedPtr<WininetHttpRequest>> requests_
      ABSL_GUARDED_BY(requests_mutex_);
  // Set by MarkTransportRequestsCancelled, never reset.
  bool closed_ ABSL_GUARDED_BY(requests_mutex_) = false;
  std::mutex queue_mutex_;
  std::deque<SharedPtr<WininetHttpRequest>> queue_
      ABSL_GUARDED_BY(queue_mutex_);
  base::WorkerPool pool_;
};

// A new manager allocated with `allocator`, holding its first reference.
SharedPtr<WindowsNetworkManager> CreateWindowsNetworkManager(
    const SharedPtr<base::Allocator>& allocator,
    const WindowsNetworkManager::Timeouts& timeouts =
        WindowsNetworkManager::Timeouts());

}  // namespace oru::net

#endif  // GEO_RENDER_ORU_NET_WINDOWS_WINDOWSNETWORKMANAGER_H_
