#include "platform/win32/pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32/last_error.h"

namespace {

// What another thread needs to cancel this thread's pending call: an
// eventfd the call polls beside its descriptor, and whether a call is
// pending. `pending` changes and the eventfd is written and drained only
// under `mutex`, so a cancel either reaches the pending call or finds none;
// it never lingers for a later call.
struct ThreadIo {
  std::mutex mutex;
  bool pending = false;
  int event_fd = -1;
};

std::mutex& RegistryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::map<pthread_t, ThreadIo*>& Registry() {
  static auto* registry = new std::map<pthread_t, ThreadIo*>;
  return *registry;
}

class ThreadIoHolder {
 public:
  ~ThreadIoHolder() {
    if (io_ == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(RegistryMutex());
      Registry().erase(pthread_self());
    }
    close(io_->event_fd);
    delete io_;
  }

  // Null when no eventfd could be made.
  ThreadIo* Get() {
    if (io_ != nullptr) return io_;
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return nullptr;
    io_ = new ThreadIo;
    io_->event_fd = fd;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[pthread_self()] = io_;
    return io_;
  }

 private:
  ThreadIo* io_ = nullptr;
};

thread_local ThreadIoHolder thread_io;

// Marks the calling thread's call pending for its lifetime.
class PendingCall {
 public:
  explicit PendingCall(ThreadIo* io) : io_(io) {
    std::lock_guard<std::mutex> lock(io_->mutex);
    io_->pending = true;
  }
  ~PendingCall() {
    std::lock_guard<std::mutex> lock(io_->mutex);
    io_->pending = false;
    uint64_t drained;
    while (read(io_->event_fd, &drained, sizeof(drained)) > 0) {
    }
  }

 private:
  ThreadIo* io_;
};

// Waits until `fd` is ready for `events`. False, with the last error set,
// when the call is cancelled (`event_fd` became readable) or the handle
// fails.
bool WaitUntilReady(int fd, short events, int event_fd) {
  while (true) {
    pollfd fds[2] = {{fd, events, 0}, {event_fd, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (fds[1].revents != 0) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return false;
    }
    if (fds[0].revents & POLLNVAL) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (fds[0].revents != 0) return true;
  }
}

DWORD ErrnoToError(int error) {
  switch (error) {
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EPIPE:
    case ECONNRESET:
      return ERROR_BROKEN_PIPE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Writes to a non-socket without SIGPIPE: the signal is blocked for the
// call and, if the write raised it, taken off this thread again.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !was_pending) {
    timespec zero{};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = error;
  return n;
}

// Checks a ReadFile or WriteFile call and finds its descriptor and the
// calling thread's cancel state; false, with the last error set, when the
// call cannot go ahead.
bool BeginCall(HANDLE file, const void* buffer, DWORD size,
               LPOVERLAPPED overlapped, int* fd, struct stat* st,
               ThreadIo** io) {
  *fd = platform_win32::HandleToFd(file);
  if (*fd < 0 || fstat(*fd, st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (overlapped != nullptr || (buffer == nullptr && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *io = thread_io.Get();
  if (*io == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD bytes_read,
              LPOVERLAPPED overlapped) {
  if (bytes_read != nullptr) *bytes_read = 0;
  int fd;
  struct stat st;
  ThreadIo* io;
  if (!BeginCall(file, buffer, size, overlapped, &fd, &st, &io)) return FALSE;
  PendingCall pending(io);
  char* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < size) {
    if (!WaitUntilReady(fd, POLLIN, io->event_fd)) return FALSE;
    const ssize_t n = read(fd, out + done, size - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      if (bytes_read != nullptr) *bytes_read = done;
      continue;
    }
    if (n == 0) {
      // End of a file is success; end of a pipe means the writer is gone.
      if (S_ISREG(st.st_mode)) return TRUE;
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD bytes_written,
               LPOVERLAPPED overlapped) {
  if (bytes_written != nullptr) *bytes_written = 0;
  int fd;
  struct stat st;
  ThreadIo* io;
  if (!BeginCall(file, buffer, size, overlapped, &fd, &st, &io)) return FALSE;
  PendingCall pending(io);
  const char* in = static_cast<const char*>(buffer);
  const bool is_socket = S_ISSOCK(st.st_mode);
  DWORD done = 0;
  while (done < size) {
    if (!WaitUntilReady(fd, POLLOUT, io->event_fd)) return FALSE;
    ssize_t n;
    if (is_socket) {
      n = send(fd, in + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      // A blocking pipe that polled writable takes PIPE_BUF bytes at once
      // without blocking, so the next wait stays cancellable.
      n = WriteNoSigpipe(fd, in + done,
                         std::min<size_t>(size - done, PIPE_BUF));
    }
    if (n > 0) {
      done += static_cast<DWORD>(n);
      if (bytes_written != nullptr) *bytes_written = done;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    SetLastError(n == 0 ? ERROR_BROKEN_PIPE : ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CancelSynchronousIo(pthread_t thread) {
  std::lock_guard<std::mutex> registry_lock(RegistryMutex());
  auto it = Registry().find(thread);
  if (it != Registry().end()) {
    ThreadIo* io = it->second;
    std::lock_guard<std::mutex> lock(io->mutex);
    if (io->pending) {
      const uint64_t one = 1;
      if (write(io->event_fd, &one, sizeof(one)) == sizeof(one)) return TRUE;
    }
  }
  SetLastError(ERROR_NOT_FOUND);
  return FALSE;
}

BOOL CancelSynchronousIo(HANDLE thread) {
  return CancelSynchronousIo(
      static_cast<pthread_t>(reinterpret_cast<std::uintptr_t>(thread)));
}
