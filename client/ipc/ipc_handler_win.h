// The browser process's channel to the background service over an inherited
// pipe pair.
//
// The channel is handed two pipe ends it does not own (it never closes
// them): `read_pipe` carries the service's frames to the client, and
// `write_pipe` the client's to the service. After Start it writes the
// 10-byte sync word, reads the service's, and then carries Datagrams both
// ways, each as a 4-byte little-endian length and the serialized message.
// Frames longer than kMaxFrameLength are refused.
//
// Three workers run from construction to destruction: the handshake, the
// outbox (writes queued frames in order) and the inbox (reads frames,
// delivers requests to registered handlers and responses to the callbacks of
// the requests they answer). Any pipe, parse or protocol error makes the
// channel invalid for good: nothing reconnects, queued frames are never
// written and waiting callbacks are never called. No caller learns of it; the
// reasons go to the verbose log (VLOG(1)).
//
// The handshake has no timeout: a service that never sends its word leaves
// the channel handshaking, with requests queued. Every request of this client
// expects one response, so a further response to a request whose callback a
// non-terminal response already took invalidates the channel like a response
// to an id that is not pending (the callback is never called twice).
//
// Threads: every public method may be called from any thread, including
// handlers and callbacks on the inbox thread; none blocks on the pipe.
// Handlers and callbacks run on the inbox thread without the lock, one at a
// time. The destructor stops the workers and destroys waiting callbacks and
// unwritten frames uncalled and unwritten; registered handlers must outlive
// the channel. A cancellation reaches only a pipe call already pending, so
// the destructor repeats it until each worker has ended.
#ifndef CLIENT_IPC_IPC_HANDLER_WIN_H_
#define CLIENT_IPC_IPC_HANDLER_WIN_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/functional/any_invocable.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "client/ipc/base_request_handler.h"
#include "client/ipc/ipc_method.h"
#include "platform/win32/windows.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {

class IpcHandler {
 public:
  enum State : int32_t {
    kCreated = 0,
    kHandshaking = 1,
    kConnected = 2,
    kInvalid = 3,
  };

  // Called with the response to a request; returns false when the response
  // is not of the type the sender expected, which invalidates the channel.
  using ResponseCallback = absl::AnyInvocable<bool(
      const orrendel::kestrune::service::v1::Datagram&)>;

  template <typename Method>
  using TypedCallback =
      absl::AnyInvocable<void(const typename Method::Response&)>;

  // The word each side writes first, shared with the service.
  static constexpr char kSyncWord[] = "KESTRUNE01";
  static constexpr size_t kSyncWordSize = sizeof(kSyncWord) - 1;
  // The longest frame accepted. Longer announced lengths invalidate the
  // channel before anything is allocated for them.
  static constexpr uint32_t kMaxFrameLength = 64u << 20;
  // A frame is read in pieces of at most this size, so that the buffer grows
  // with what the service actually sent, not with what it announced.
  static constexpr uint32_t kReadChunkSize = 1u << 20;

  // Starts the three workers; nothing touches the pipe before Start.
  IpcHandler(HANDLE read_pipe, HANDLE write_pipe);
  IpcHandler(const IpcHandler&) = delete;
  IpcHandler& operator=(const IpcHandler&) = delete;
  ~IpcHandler();

  // Begins the handshake; does nothing unless the channel was just created.
  void Start();

  // Delivers requests of `request_case` to `handler` (not owned). A second
  // handler for one case is a programming error (fatal).
  void RegisterRequestHandler(int request_case, BaseRequestHandler* handler);

  // Queues `datagram` (one request_body case, no ids) under the next free
  // request id; `callback` receives the response and judges its type (an
  // empty callback accepts any). Accepted in every state: before the
  // handshake completes the frame waits; once the channel is invalid it is
  // never written and `callback` is destroyed uncalled. The client's own
  // requests go through the typed overload, so that a wrong answer to any of
  // them ends the channel.
  void SendRequest(
      std::unique_ptr<orrendel::kestrune::service::v1::Datagram> datagram,
      ResponseCallback callback);

  // Sends a copy of `request` as Method's request case. `callback` runs on
  // the inbox thread with the response when it has Method's response case;
  // any other response invalidates the channel without calling it.
  template <typename Method>
  void SendRequest(const typename Method::Request& request,
                   TypedCallback<Method> callback);

  // Queues `response` (one response_body case) as the terminal answer to the
  // service's request `request_id`. Handlers reach it through their
  // RespondOnceEnforcer.
  void SendResponse(
      absl::string_view request_id,
      std::unique_ptr<orrendel::kestrune::service::v1::Datagram> response);

 private:
  friend class IpcHandlerTestPeer;

  enum Worker { kHandshakeWorker = 0, kOutboxWorker = 1, kInboxWorker = 2 };

  void RunWorker(Worker worker);
  void Handshake();
  void WriteFrames();
  void ReadFrames();
  // Reads a payload of `length` bytes into `buffer`; false when the channel
  // is (or became) invalid.
  bool ReadPayload(uint32_t length, std::string* buffer);
  // Dispatches one parsed datagram; false when the channel became invalid.
  bool Dispatch(const orrendel::kestrune::service::v1::Datagram& datagram);
  // Repeats the cancellation of `thread`'s pipe call until the worker ended,
  // since a cancellation only reaches a call already pending.
  void StopWorker(Worker worker, std::unique_ptr<std::thread>& thread);

  bool HandshakeMayProceed() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return state_ == kHandshaking || state_ == kInvalid;
  }
  bool OutboxMayProceed() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return state_ == kInvalid || (state_ == kConnected && !outbox_.empty());
  }
  bool InboxMayProceed() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return state_ == kConnected || state_ == kInvalid;
  }

  const HANDLE read_pipe_;
  const HANDLE write_pipe_;
  mutable absl::Mutex mutex_;
  State state_ ABSL_GUARDED_BY(mutex_) = kCreated;
  std::deque<std::unique_ptr<orrendel::kestrune::service::v1::Datagram>> outbox_
      ABSL_GUARDED_BY(mutex_);
  int32_t next_request_id_ ABSL_GUARDED_BY(mutex_) = 1;
  absl::flat_hash_map<std::string, ResponseCallback> ongoing_requests_
      ABSL_GUARDED_BY(mutex_);
  absl::flat_hash_map<int, BaseRequestHandler*> request_handlers_
      ABSL_GUARDED_BY(mutex_);
  // Set by each worker as it ends, indexed by Worker.
  bool worker_ended_[3] ABSL_GUARDED_BY(mutex_) = {false, false, false};
  std::unique_ptr<std::thread> handshake_thread_;
  std::unique_ptr<std::thread> outbox_thread_;
  std::unique_ptr<std::thread> inbox_thread_;
};

template <typename Method>
void IpcHandler::SendRequest(const typename Method::Request& request,
                             TypedCallback<Method> callback) {
  ResponseCallback wrapped =
      [callback = std::move(callback)](
          const orrendel::kestrune::service::v1::Datagram& response) mutable {
        if (response.response_body_case() != Method::kResponseCase) {
          return false;
        }
        if (callback) callback(Method::ResponseFrom(response));
        return true;
      };
  auto datagram = std::make_unique<orrendel::kestrune::service::v1::Datagram>();
  Method::SetRequest(request, datagram.get());
  SendRequest(std::move(datagram), std::move(wrapped));
}

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_IPC_HANDLER_WIN_H_
