/*
 * Implements the pipe-channel test helpers. IpcHandlerTestPeer reads and sets IpcHandler's private
 * fields under the channel's own mutex_, and PipePeer plays the service on two POSIX pipes.
 * PipePeer frames datagrams as a 4-byte little-endian length followed by the serialized payload.
 * Each of its reads and writes polls against a deadline, so a stuck channel makes the call fail
 * instead of hanging the test. ChannelLog captures log lines from client/ipc/ sources, and
 * RequestOfCase and EmptyResponseTo build the datagrams tests send.
 */
#include "client/ipc/testing/channel_test_support.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "absl/time/clock.h"

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer runtime; its header is not installed with the compiler.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestrune::ipc {
namespace {

using ::orrendel::kestrune::service::v1::Datagram;

// The channel takes HANDLE values, so the fd number travels in one; going through uintptr_t widens
// the int to pointer size before the cast.
HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd));
}

// Resetting to -1 makes a second close a no-op and lets the read and write helpers see that the
// end is gone.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Waits for `events` on `fd` until `deadline`; false on timeout.
bool WaitFd(int fd, short events, absl::Time deadline) {
  while (true) {
    const absl::Duration left = deadline - absl::Now();
    if (left <= absl::ZeroDuration()) return false;
    pollfd p = {fd, events, 0};
    const int n =
        poll(&p, 1, static_cast<int>(absl::ToInt64Milliseconds(left)) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n > 0) return true;
  }
}

}  // namespace

void IpcHandlerTestPeer::SetNextRequestId(IpcHandler& channel, int32_t id) {
  absl::MutexLock lock(&channel.mutex_);
  channel.next_request_id_ = id;
}

IpcHandler::State IpcHandlerTestPeer::GetState(IpcHandler& channel) {
  absl::MutexLock lock(&channel.mutex_);
  return channel.state_;
}

bool IpcHandlerTestPeer::AwaitState(IpcHandler& channel,
                                    IpcHandler::State state,
                                    absl::Duration timeout) {
  struct Args {
    IpcHandler* channel;
    IpcHandler::State state;
  } args{&channel, state};
  absl::MutexLock lock(&channel.mutex_);
  // AwaitWithTimeout evaluates the condition with the mutex held each time it is released, so
  // reading state_ is guarded even though the analysis cannot see it. It returns whether the
  // condition holds when the wait ends.
  return channel.mutex_.AwaitWithTimeout(
      absl::Condition(
          +[](Args* a) ABSL_NO_THREAD_SAFETY_ANALYSIS {
            return a->channel->state_ == a->state;
          },
          &args),
      timeout);
}

size_t IpcHandlerTestPeer::OutboxSize(IpcHandler& channel) {
  absl::MutexLock lock(&channel.mutex_);
  return channel.outbox_.size();
}

size_t IpcHandlerTestPeer::PendingRequests(IpcHandler& channel) {
  absl::MutexLock lock(&channel.mutex_);
  return channel.ongoing_requests_.size();
}

PipePeer::PipePeer() {
  // Ignoring SIGPIPE makes writing to a pipe whose reader is closed fail with EPIPE, so WriteBytes
  // returns false instead of the signal killing the test process.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(s2c_, O_CLOEXEC) != 0 || pipe2(c2s_, O_CLOEXEC) != 0) abort();
  // Only the service's ends are non-blocking: the channel's calls block.
  fcntl(s2c_[1], F_SETFL, O_NONBLOCK);
  fcntl(c2s_[0], F_SETFL, O_NONBLOCK);
}

PipePeer::~PipePeer() {
  for (int* fd : {&s2c_[0], &s2c_[1], &c2s_[0], &c2s_[1]}) CloseFd(*fd);
}

HANDLE PipePeer::client_read() const { return AsHandle(s2c_[0]); }
HANDLE PipePeer::client_write() const { return AsHandle(c2s_[1]); }

bool PipePeer::WriteBytes(absl::string_view bytes) {
  const absl::Time deadline = absl::Now() + write_timeout_;
  size_t done = 0;
  while (done < bytes.size()) {
    // One deadline covers the whole write, and an end already closed by CloseServiceWrite fails at
    // once.
    if (s2c_[1] < 0 || !WaitFd(s2c_[1], POLLOUT, deadline)) return false;
    const ssize_t n = write(s2c_[1], bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool PipePeer::WriteLength(uint32_t length) {
  char bytes[4];
  // Little-endian: a length of 0x01020304 is written as the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
  return WriteBytes(absl::string_view(bytes, 4));
}

bool PipePeer::WriteFrame(const Datagram& datagram) {
  // The partial forms serialize and parse without checking required fields, so tests can exchange
  // incomplete datagrams.
  std::string payload = datagram.SerializePartialAsString();
  return WriteLength(static_cast<uint32_t>(payload.size())) &&
         WriteBytes(payload);
}

bool PipePeer::WriteSyncWord() {
  return WriteBytes(
      absl::string_view(IpcHandler::kSyncWord, IpcHandler::kSyncWordSize));
}

std::optional<std::string> PipePeer::ReadBytes(size_t size,
                                               absl::Duration timeout) {
  const absl::Time deadline = absl::Now() + timeout;
  std::string out(size, '\0');
  size_t done = 0;
  while (done < size) {
    if (c2s_[0] < 0 || !WaitFd(c2s_[0], POLLIN, deadline)) return std::nullopt;
    const ssize_t n = read(c2s_[0], out.data() + done, size - done);
    // Zero bytes means the client closed its write end; any bytes already read are dropped.
    if (n == 0) return std::nullopt;
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (errno != EAGAIN && errno != EINTR) {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<Datagram> PipePeer::ReadFrame(absl::Duration timeout) {
  std::optional<std::string> length_bytes = ReadBytes(4, timeout);
  if (!length_bytes) return std::nullopt;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |=
        static_cast<uint32_t>(static_cast<unsigned char>((*length_bytes)[i]))
        << (8 * i);
  }
  // A second deadline starts here, so a frame can take up to twice `timeout`; a zero length reads
  // nothing and parses to an empty Datagram.
  std::optional<std::string> payload = ReadBytes(length, timeout);
  if (!payload) return std::nullopt;
  Datagram datagram;
  if (!datagram.ParsePartialFromString(*payload)) return std::nullopt;
  return datagram;
}

long PipePeer::ReadSome(absl::Duration timeout) {
  if (c2s_[0] < 0) return -1;
  if (!WaitFd(c2s_[0], POLLIN, absl::Now() + timeout)) return 0;
  // A single read of at most 64 KiB; a read error counts as nothing received.
  char buffer[1 << 16];
  const ssize_t n = read(c2s_[0], buffer, sizeof(buffer));
  if (n == 0) return -1;
  return n > 0 ? n : 0;
}

bool PipePeer::ReadSyncWord() {
  std::optional<std::string> word = ReadBytes(IpcHandler::kSyncWordSize);
  return word && *word == IpcHandler::kSyncWord;
}

bool PipePeer::NothingArrives(absl::Duration timeout) {
  if (c2s_[0] < 0) return true;
  if (!WaitFd(c2s_[0], POLLIN, absl::Now() + timeout)) return true;
  // Readable may also mean the writer is gone, which is no data.
  char byte;
  // If a byte did arrive, it is consumed here and the result is false.
  return read(c2s_[0], &byte, 1) == 0;
}

void PipePeer::CloseServiceWrite() { CloseFd(s2c_[1]); }
void PipePeer::CloseServiceRead() { CloseFd(c2s_[0]); }

ChannelLog::ChannelLog() {
  // The previous level is kept so the destructor can restore it.
  previous_level_ = klog::SetVLogLevel("ipc_handler_win", 1);
  klog::AddLogSink(this);
}

ChannelLog::~ChannelLog() {
  klog::RemoveLogSink(this);
  klog::SetVLogLevel("ipc_handler_win", previous_level_);
}

void ChannelLog::Send(const klog::LogEntry& entry) {
  // Only lines logged from files under client/ipc/ are kept.
  if (entry.file.find("client/ipc/") == std::string_view::npos) return;
  absl::MutexLock lock(&mutex_);
  lines_.emplace_back(entry.text);
}

std::vector<std::string> ChannelLog::Lines() {
  absl::MutexLock lock(&mutex_);
  return lines_;
}

bool ChannelLog::Contains(absl::string_view text) {
  absl::MutexLock lock(&mutex_);
  return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
}

bool ChannelLog::WaitFor(absl::string_view text, absl::Duration timeout) {
  struct Args {
    ChannelLog* log;
    absl::string_view text;
  } args{this, text};
  absl::MutexLock lock(&mutex_);
  return mutex_.AwaitWithTimeout(
      absl::Condition(
          +[](Args* a) ABSL_NO_THREAD_SAFETY_ANALYSIS {
            // A line must equal `text` exactly, not merely contain it; each Send releases the
            // mutex, which makes the wait recheck after every new line.
            return std::find(a->log->lines_.begin(), a->log->lines_.end(),
                             a->text) != a->log->lines_.end();
          },
          &args),
      timeout);
}

Datagram RequestOfCase(int request_case, std::string id) {
  Datagram datagram;
  datagram.set_request_id(std::move(id));
  const google::protobuf::FieldDescriptor* field =
      Datagram::descriptor()->FindFieldByNumber(request_case);
  // A number that names no field, or a field outside request_body such as a response case, leaves
  // the datagram with only its id.
  if (field != nullptr && field->containing_oneof() != nullptr &&
      field->containing_oneof()->name() == "request_body") {
    // MutableMessage selects the oneof case and creates its default message.
    datagram.GetReflection()->MutableMessage(&datagram, field);
  }
  return datagram;
}

Datagram EmptyResponseTo(std::string id) {
  Datagram datagram;
  datagram.set_response_to(std::move(id));
  datagram.set_terminal_response(true);
  datagram.mutable_empty_response();
  return datagram;
}

size_t AllocatedBytes() {
#ifdef __SANITIZE_ADDRESS__
  return __sanitizer_get_current_allocated_bytes();
#else
  // ASan replaces malloc, so mallinfo2 would not see its heap; without ASan, the result is the
  // in-use arena bytes plus the bytes in mmap'd blocks.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace kestrune::ipc
