// Test support for the pipe channel: a service peer on real pipes, a capture
// of the channel's log, and access to the channel's private state.
#ifndef CLIENT_IPC_TESTING_CHANNEL_TEST_SUPPORT_H_
#define CLIENT_IPC_TESTING_CHANNEL_TEST_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "client/ipc/ipc_handler_win.h"
#include "platform/win32/windows.h"
#include "service/v1/proto/ipc.pb.h"
#include "testing/test_waits.h"

namespace kestrune::ipc {

// How long the peer and the log wait for what the channel must do.
inline constexpr absl::Duration kChannelWait =
    ::orrendel::kestrune::testing::kHangTimeout;

// Reads and changes what the channel keeps private.
class IpcHandlerTestPeer {
 public:
  static void SetNextRequestId(IpcHandler& channel, int32_t id);
  static IpcHandler::State GetState(IpcHandler& channel);
  // True once the channel is in `state` within `timeout`.
  static bool AwaitState(IpcHandler& channel, IpcHandler::State state,
                         absl::Duration timeout);
  static size_t OutboxSize(IpcHandler& channel);
  static size_t PendingRequests(IpcHandler& channel);
};

// The service's side of two real pipes. The channel gets client_read() and
// client_write(); every end is closed with the peer, so destroy the channel
// first. Writes and reads give up after a timeout instead of hanging.
class PipePeer {
 public:
  PipePeer();
  PipePeer(const PipePeer&) = delete;
  PipePeer& operator=(const PipePeer&) = delete;
  ~PipePeer();

  HANDLE client_read() const;
  HANDLE client_write() const;

  // Writes give up after this long (kChannelWait unless set).
  void set_write_timeout(absl::Duration timeout) { write_timeout_ = timeout; }

  bool WriteBytes(absl::string_view bytes);
  bool WriteLength(uint32_t length);
  bool WriteFrame(const orrendel::kestrune::service::v1::Datagram& datagram);
  bool WriteSyncWord();

  // Exactly `size` bytes, or nullopt on timeout or end of pipe.
  std::optional<std::string> ReadBytes(size_t size,
                                       absl::Duration timeout = kChannelWait);
  std::optional<orrendel::kestrune::service::v1::Datagram> ReadFrame(
      absl::Duration timeout = kChannelWait);
  // Reads what arrives within `timeout`: its size, 0 when nothing came, -1
  // once the client's end is closed.
  long ReadSome(absl::Duration timeout);
  // Reads and checks the client's sync word.
  bool ReadSyncWord();
  // True when no byte arrives within `timeout`.
  bool NothingArrives(absl::Duration timeout = absl::Milliseconds(100));

  // The service stops writing (the client's reads then fail) or reading.
  void CloseServiceWrite();
  void CloseServiceRead();

 private:
  absl::Duration write_timeout_ = kChannelWait;
  int s2c_[2] = {-1, -1};  // The service writes [1], the client reads [0].
  int c2s_[2] = {-1, -1};  // The client writes [1], the service reads [0].
};

// Collects the channel's log lines while alive and turns verbose logging on
// for its file.
class ChannelLog : public klog::LogSink {
 public:
  ChannelLog();
  ~ChannelLog() override;
  void Send(const klog::LogEntry& entry) override;

  std::vector<std::string> Lines();
  bool Contains(absl::string_view text);
  // True once a line equal to `text` was logged within `timeout`.
  bool WaitFor(absl::string_view text, absl::Duration timeout = kChannelWait);

 private:
  absl::Mutex mutex_;
  std::vector<std::string> lines_ ABSL_GUARDED_BY(mutex_);
  int previous_level_;
};

// A request datagram of `request_case` filled with its default message (no
// case when `request_case` is no request case).
orrendel::kestrune::service::v1::Datagram RequestOfCase(int request_case,
                                                        std::string id);
// A terminal `empty_response` to `id`.
orrendel::kestrune::service::v1::Datagram EmptyResponseTo(std::string id);

// Bytes the process has allocated and not freed.
size_t AllocatedBytes();

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_TESTING_CHANNEL_TEST_SUPPORT_H_
