/*
 * Runs a framed, two-way datagram channel over a pair of Windows pipe handles, using three worker
 * threads that share one mutex-guarded state. The constructor starts a handshake worker, an outbox
 * worker and an inbox worker. Start lets the handshake trade sync words, and success sets the
 * state to connected. The outbox worker writes each queued request or response as a little-endian
 * 4-byte length followed by the serialized datagram. The inbox worker reads such frames and routes
 * requests to registered handlers and responses to the callbacks stored by SendRequest; any pipe,
 * framing or protocol failure sets the state to invalid, and the destructor then cancels and joins
 * each worker.
 */
#include "client/ipc/ipc_handler_win.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "client/ipc/respond_once_enforcer.h"

namespace kestrune::ipc {
namespace {

using ::orrendel::kestrune::service::v1::Datagram;

// How long the destructor waits for a worker before cancelling its pipe
// call again.
constexpr absl::Duration kStopRetryInterval = absl::Milliseconds(10);

// Writes the length least significant byte first, so 300 (0x12C) becomes the bytes 2C 01 00 00.
void EncodeLength(uint32_t length, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<unsigned char>(length >> (8 * i));
}

// Inverse of EncodeLength: the bytes 2C 01 00 00 give 0x2C | 0x01 << 8 = 300.
uint32_t DecodeLength(const unsigned char in[4]) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(in[i]) << (8 * i);
  return length;
}

}  // namespace

// Holding the lock while starting the threads means each worker's first wait under the mutex
// cannot begin until all three thread members are assigned.
IpcHandler::IpcHandler(HANDLE read_pipe, HANDLE write_pipe)
    : read_pipe_(read_pipe), write_pipe_(write_pipe) {
  // The workers wait for this lock, so none runs before the object is whole.
  absl::MutexLock lock(&mutex_);
  handshake_thread_ = std::make_unique<std::thread>(&IpcHandler::RunWorker,
                                                    this, kHandshakeWorker);
  outbox_thread_ = std::make_unique<std::thread>(&IpcHandler::RunWorker, this,
                                                 kOutboxWorker);
  inbox_thread_ =
      std::make_unique<std::thread>(&IpcHandler::RunWorker, this, kInboxWorker);
}

// The state is set to invalid before stopping the workers, because every worker rechecks the state
// after each wait and each pipe call and returns once it sees invalid.
IpcHandler::~IpcHandler() {
  {
    absl::MutexLock lock(&mutex_);
    state_ = kInvalid;
  }
  StopWorker(kHandshakeWorker, handshake_thread_);
  StopWorker(kOutboxWorker, outbox_thread_);
  StopWorker(kInboxWorker, inbox_thread_);
}

// Retries CancelSynchronousIo every kStopRetryInterval until RunWorker has set worker_ended_ for
// this worker; the join only happens after that flag is set.
void IpcHandler::StopWorker(Worker worker,
                            std::unique_ptr<std::thread>& thread) {
  if (thread == nullptr || !thread->joinable()) return;
  // A cancellation reaches only a call already pending. The worker may have
  // read the state just before it became invalid and enter its blocking call
  // after this cancellation, so cancel again until the worker has ended.
  const pthread_t native = thread->native_handle();
  auto ended = [this, worker]() {
    mutex_.AssertReaderHeld();
    return worker_ended_[worker];
  };
  while (true) {
    CancelSynchronousIo(native);
    absl::MutexLock lock(&mutex_);
    if (mutex_.AwaitWithTimeout(absl::Condition(&ended), kStopRetryInterval)) {
      break;
    }
  }
  thread->join();
  thread.reset();
}

// worker_ended_ is set under the lock only after the task returns, whether it ended normally or
// through invalidation, and StopWorker waits on exactly this flag.
void IpcHandler::RunWorker(Worker worker) {
  switch (worker) {
    case kHandshakeWorker:
      Handshake();
      break;
    case kOutboxWorker:
      WriteFrames();
      break;
    case kInboxWorker:
      ReadFrames();
      break;
  }
  absl::MutexLock lock(&mutex_);
  worker_ended_[worker] = true;
}

// Only a handler still in kCreated moves to kHandshaking, so a second call, or a call after
// invalidation, changes nothing.
void IpcHandler::Start() {
  absl::MutexLock lock(&mutex_);
  if (state_ == kCreated) state_ = kHandshaking;
}

// Stores the raw pointer without taking ownership, so the handler must stay alive for as long as
// the inbox worker can dispatch to it; a second registration for the same case aborts.
void IpcHandler::RegisterRequestHandler(int request_case,
                                        BaseRequestHandler* handler) {
  absl::MutexLock lock(&mutex_);
  CHECK(!request_handlers_.contains(request_case))
      << "RegisterRequestHandler: a handler for request case " << request_case
      << " is already registered";
  request_handlers_[request_case] = handler;
}

void IpcHandler::SendRequest(std::unique_ptr<Datagram> datagram,
                             ResponseCallback callback) {
  // An empty callback marks an entry whose response was already delivered,
  // so a caller's empty callback becomes one that accepts any response.
  if (!callback) callback = [](const Datagram&) { return true; };
  absl::MutexLock lock(&mutex_);
  // This bound keeps at least one id in 1..INT32_MAX free, so the search loop below always ends.
  CHECK(ongoing_requests_.size() < INT32_MAX - 1) << "Too many requests";
  std::string id;
  // Ids are decimal strings that wrap from INT32_MAX back to 1 and skip ids still pending; with
  // next at INT32_MAX and "1" pending, this call takes "2147483647" and the next call skips "1"
  // and takes "2".
  do {
    id = absl::StrCat(next_request_id_);
    next_request_id_ = next_request_id_ == INT32_MAX ? 1 : next_request_id_ + 1;
  } while (ongoing_requests_.contains(id));
  datagram->set_request_id(id);
  VLOG(1) << "IpcHandler: scheduling to send request (id=" << id << ") of case "
          << datagram->request_body_case();
  ongoing_requests_.emplace(std::move(id), std::move(callback));
  outbox_.push_back(std::move(datagram));
}

// Every response this side sends is marked terminal, so the peer's entry for that request is
// closed by this single answer.
void IpcHandler::SendResponse(absl::string_view request_id,
                              std::unique_ptr<Datagram> response) {
  absl::MutexLock lock(&mutex_);
  response->set_response_to(std::string(request_id));
  response->set_terminal_response(true);
  VLOG(1) << "IpcHandler: scheduling to send response (to request id="
          << request_id << ") of case " << response->response_body_case();
  outbox_.push_back(std::move(response));
}

// Writes this side's sync word first and then reads the peer's, rechecking the state after each
// blocking call because the destructor may have invalidated it in the meantime.
void IpcHandler::Handshake() {
  {
    absl::MutexLock lock(&mutex_);
    mutex_.Await(absl::Condition(this, &IpcHandler::HandshakeMayProceed));
    if (state_ == kInvalid) return;
  }
  VLOG(1) << "Handshake started. Sending sync bytes...";
  DWORD written = 0;
  const BOOL write_ok =
      WriteFile(write_pipe_, kSyncWord, kSyncWordSize, &written, nullptr);
  {
    absl::MutexLock lock(&mutex_);
    if (state_ != kHandshaking) return;
    if (!write_ok || written != kSyncWordSize) {
      VLOG(1) << "Sync bytes sending failed";
      state_ = kInvalid;
      return;
    }
  }
  VLOG(1) << "Receiving and validating sync bytes...";
  char received[kSyncWordSize] = {};
  DWORD read = 0;
  const BOOL read_ok =
      ReadFile(read_pipe_, received, kSyncWordSize, &read, nullptr);
  // A short read, a failed read or any differing byte all count as a failed handshake.
  const bool valid = read_ok && read == kSyncWordSize &&
                     std::memcmp(received, kSyncWord, kSyncWordSize) == 0;
  absl::MutexLock lock(&mutex_);
  if (state_ != kHandshaking) return;
  if (valid) {
    state_ = kConnected;
    VLOG(1) << "Handshake completed. Unblocking outbox/inbox workers";
  } else {
    state_ = kInvalid;
    VLOG(1) << "Sync bytes receiving/validating failed";
  }
}

// Each datagram is popped before it is written, so a failed write drops it and ends the worker
// instead of retrying.
void IpcHandler::WriteFrames() {
  while (true) {
    std::unique_ptr<Datagram> datagram;
    {
      absl::MutexLock lock(&mutex_);
      mutex_.Await(absl::Condition(this, &IpcHandler::OutboxMayProceed));
      if (state_ == kInvalid) return;
      datagram = std::move(outbox_.front());
      outbox_.pop_front();
    }
    const bool is_response =
        datagram->response_body_case() != Datagram::RESPONSE_BODY_NOT_SET;
    VLOG(1) << "Outbox worker: start sending datagram of "
            << (is_response ? "response" : "request") << " case "
            << (is_response ? static_cast<int>(datagram->response_body_case())
                            : static_cast<int>(datagram->request_body_case()))
            << ", request_id=" << datagram->request_id()
            << "|response_to=" << datagram->response_to()
            << "|terminal=" << (datagram->terminal_response() ? 1 : 0);

    // ByteSizeLong also caches the sizes that SerializeWithCachedSizesToArray relies on, so it
    // must run before the serialization below.
    const size_t frame_length = datagram->ByteSizeLong();
    // Keeping the length within INT32_MAX makes both the uint32_t length prefix and the DWORD byte
    // count exact.
    CHECK(frame_length <= INT32_MAX)
        << "Outbox worker: datagram size too large";
    VLOG(1) << "Outbox worker: writing frame length " << frame_length;
    unsigned char length_bytes[4];
    EncodeLength(static_cast<uint32_t>(frame_length), length_bytes);
    DWORD written = 0;
    BOOL ok = WriteFile(write_pipe_, length_bytes, 4, &written, nullptr);
    {
      absl::MutexLock lock(&mutex_);
      if (state_ == kInvalid) return;
      if (!ok || written != 4) {
        VLOG(1) << "Outbox worker: failed to write frame length; invalidating.";
        state_ = kInvalid;
        return;
      }
    }

    // Partial serialization: a proto2 part lacking a required field is the
    // service's to judge, and the checking call would abort here.
    std::string buffer(frame_length, '\0');
    datagram->SerializeWithCachedSizesToArray(
        reinterpret_cast<uint8_t*>(buffer.data()));
    VLOG(1) << "Outbox worker: writing payload of length " << frame_length;
    written = 0;
    ok = WriteFile(write_pipe_, buffer.data(), static_cast<DWORD>(frame_length),
                   &written, nullptr);
    absl::MutexLock lock(&mutex_);
    if (state_ == kInvalid) return;
    if (!ok || written != frame_length) {
      VLOG(1) << "Outbox worker: failed to write payload; invalidating.";
      state_ = kInvalid;
      return;
    }
  }
}

// Frames are read strictly one after another: length, payload, parse, then dispatch, with no new
// read until Dispatch returns.
void IpcHandler::ReadFrames() {
  while (true) {
    {
      absl::MutexLock lock(&mutex_);
      mutex_.Await(absl::Condition(this, &IpcHandler::InboxMayProceed));
      if (state_ == kInvalid) return;
    }
    VLOG(1) << "Inbox worker: start reading frame length";
    unsigned char length_bytes[4];
    DWORD read = 0;
    const BOOL ok = ReadFile(read_pipe_, length_bytes, 4, &read, nullptr);
    const uint32_t length = DecodeLength(length_bytes);
    {
      absl::MutexLock lock(&mutex_);
      if (state_ == kInvalid) return;
      if (!ok || read != 4) {
        VLOG(1) << "Inbox worker: failed to read frame length; invalidating.";
        state_ = kInvalid;
        return;
      }
      // Rejecting an oversized length here prevents ReadPayload from growing the buffer for it.
      if (length > kMaxFrameLength) {
        VLOG(1) << "Inbox worker: frame length " << length
                << " exceeds the limit of " << kMaxFrameLength
                << " bytes; invalidating.";
        state_ = kInvalid;
        return;
      }
    }
    VLOG(1) << "Inbox worker: start reading datagram of length " << length;
    std::string buffer;
    // ReadPayload has already set the state to invalid, or found it invalid, whenever it returns
    // false.
    if (!ReadPayload(length, &buffer)) return;

    Datagram datagram;
    const bool parsed = datagram.ParseFromString(buffer);
    {
      absl::MutexLock lock(&mutex_);
      if (state_ == kInvalid) return;
      if (!parsed) {
        VLOG(1) << "Inbox worker: failed to parse datagram; invalidating.";
        state_ = kInvalid;
        return;
      }
    }
    if (!Dispatch(datagram)) return;
  }
}

// Reads the payload in pieces of at most kReadChunkSize bytes and grows the buffer only as each
// piece is read; with length 10 and a chunk size of 4, the pieces are 4, 4 and 2. A length of 0
// skips the loop and returns true.
bool IpcHandler::ReadPayload(uint32_t length, std::string* buffer) {
  while (buffer->size() < length) {
    const size_t offset = buffer->size();
    const uint32_t chunk = std::min<uint32_t>(
        kReadChunkSize, length - static_cast<uint32_t>(offset));
    buffer->resize(offset + chunk);
    DWORD read = 0;
    const BOOL ok =
        ReadFile(read_pipe_, buffer->data() + offset, chunk, &read, nullptr);
    absl::MutexLock lock(&mutex_);
    if (state_ == kInvalid) return false;
    // Any short read is treated as a broken stream, not retried.
    if (!ok || read != chunk) {
      VLOG(1) << "Inbox worker: failed to read datagram; invalidating.";
      state_ = kInvalid;
      return false;
    }
  }
  return true;
}

// Returns false only when the inbox worker must stop. A datagram with a request_id goes to a
// handler, one with response_to goes to a pending callback, and one with neither invalidates the
// channel; an empty frame parses to such a datagram.
bool IpcHandler::Dispatch(const Datagram& datagram) {
  if (!datagram.request_id().empty()) {
    const int request_case = datagram.request_body_case();
    BaseRequestHandler* handler = nullptr;
    {
      absl::MutexLock lock(&mutex_);
      auto it = request_handlers_.find(request_case);
      if (it != request_handlers_.end()) handler = it->second;
    }
    // A request of an unregistered case is dropped with no response, and the channel stays usable.
    if (handler == nullptr) {
      VLOG(1)
          << "Inbox worker: no request handler for incoming request of case "
          << request_case << "; dropping this request.";
      return true;
    }
    VLOG(1) << "Inbox worker: delivering received request (id="
            << datagram.request_id() << ") of case " << request_case;
    // The responder copies the request id, so the response can be queued later from any thread
    // after this datagram is gone.
    auto responder = std::make_unique<RespondOnceEnforcer>(
        [this, id = datagram.request_id()](std::unique_ptr<Datagram> response) {
          SendResponse(id, std::move(response));
        });
    // The handler runs without the mutex held, so it may call SendRequest or respond right away
    // without blocking on this lock.
    handler->HandleRequest(datagram, std::move(responder));
    return true;
  }

  const std::string& id = datagram.response_to();
  if (!id.empty()) {
    ResponseCallback callback;
    {
      absl::MutexLock lock(&mutex_);
      if (state_ == kInvalid) return false;
      auto it = ongoing_requests_.find(id);
      // An entry whose callback a non-terminal response already took counts
      // as not pending: every request of this client expects one response.
      if (it == ongoing_requests_.end() || !it->second) {
        VLOG(1) << "Inbox worker: received a response to a nonexistent "
                   "request (id="
                << id << "); invalidating.";
        state_ = kInvalid;
        return false;
      }
      // The callback is taken out of the map before it runs, so it runs without the mutex held and
      // may call SendRequest, which takes that lock.
      callback = std::move(it->second);
      it->second = nullptr;
      if (datagram.terminal_response()) ongoing_requests_.erase(it);
    }
    VLOG(1) << "Inbox worker: delivering response of case "
            << datagram.response_body_case()
            << " to callback of request (id=" << id << ")";
    // A callback that rejects the response's type ends the connection, the same as an unknown
    // response id.
    if (!callback(datagram)) {
      absl::MutexLock lock(&mutex_);
      if (state_ == kInvalid) return false;
      VLOG(1) << "Inbox worker: invalid response type to request id=" << id
              << "; invalidating.";
      state_ = kInvalid;
      return false;
    }
    return true;
  }

  absl::MutexLock lock(&mutex_);
  if (state_ == kInvalid) return false;
  VLOG(1) << "Inbox worker: received datagram missing both request and "
             "response identifiers; invalidating.";
  state_ = kInvalid;
  return false;
}

}  // namespace kestrune::ipc
