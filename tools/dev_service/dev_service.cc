/*
 * Runs a client program as a child process and talks to it over two pipes: first a sync-word
 * exchange, then Datagram frames, each a 4-byte little-endian length followed by the serialized
 * message. Session holds all state of one run. Run turns the handled signals into a signalfd,
 * spawns the client and loops on Step, which polls the signal fd, the input pipe and, while output
 * is queued, the output pipe. Input flows through ReadInput, ProcessInput and OnDatagram, and
 * output is queued by Send and drained by Flush. The phases go handshake, then script (awaiting
 * answers), then hold, after which EndClient terminates and reaps the client and picks the exit
 * code.
 */
#include "tools/dev_service/dev_service.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "tools/dev_service/datagram_text.h"

// Declared so the client is spawned with the service's own environment.
extern char** environ;

namespace kestrune::dev_service {
namespace {

using ::orrendel::kestrune::service::v1::Datagram;
// Every timeout is measured on the steady clock: a wall clock stepped under
// the service (a time sync, a resume from suspend) neither cuts a wait short
// nor stretches it.
using SteadyClock = std::chrono::steady_clock;

// sizeof also counts the terminating NUL of the word, which is not sent.
constexpr size_t kSyncWordSize = sizeof(kSyncWord) - 1;
constexpr size_t kReadChunk = 64 << 10;

// Resetting to -1 makes a second call, such as the one in the destructor, do nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A signal death maps to 128 plus the signal number, so SIGTERM (15) gives 143. A status that is
// neither an exit nor a signal death counts as a start failure.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitStartFailed;
}

// The point of the steady clock `timeout` from now: now for a timeout of
// zero or less, the clock's end for one beyond it (an infinite one), never
// an overflow.
SteadyClock::time_point SteadyDeadlineAfter(absl::Duration timeout) {
  const SteadyClock::time_point now = SteadyClock::now();
  if (timeout <= absl::ZeroDuration()) return now;
  // Comparing against the room left before adding keeps now + timeout from overflowing, and
  // InfiniteDuration always exceeds it.
  const SteadyClock::duration room = SteadyClock::time_point::max() - now;
  if (timeout >= absl::FromChrono(room)) return SteadyClock::time_point::max();
  return now + std::chrono::duration_cast<SteadyClock::duration>(
                   absl::ToChronoNanoseconds(timeout));
}

// Milliseconds for poll() until `deadline`, rounded up so the wait never
// ends before it: 0 once it has passed, at most INT_MAX.
int PollTimeoutUntil(SteadyClock::time_point deadline) {
  const SteadyClock::time_point now = SteadyClock::now();
  if (now >= deadline) return 0;
  // Rounding up means 1.2 ms left gives 2, so poll does not wake just short of the deadline and
  // spin with zero timeouts.
  const int64_t ms =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

// "/opt/x/client" gives "/opt/x", "/client" gives "/", and a name with no slash gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One run: the client process, the service's ends of the two pipes and the
// progress of the exchange.
class Session {
 public:
  // Only a reference is kept, so the options must outlive the Session.
  explicit Session(const DevServiceOptions& options) : options_(options) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The old mask is restored only when WatchSignals actually changed it.
  ~Session() {
    CloseFd(in_fd_);
    CloseFd(out_fd_);
    CloseFd(signal_fd_);
    if (masked_) sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }

  int Run() {
    // A start failure returns before EndClient. The destructor then closes whatever was opened.
    if (!WatchSignals() || !StartClient()) return kExitStartFailed;
    // The client writes its word first; ours may go out at once.
    out_.append(kSyncWord, kSyncWordSize);
    while (!stop_) Step();
    Flush();
    return EndClient();
  }

 private:
  enum class Phase { kHandshake, kScript, kHold };

  bool WatchSignals() {
    // With SIGPIPE ignored, writing to a pipe the client closed fails with an error that Flush
    // handles, instead of killing the service.
    signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGUSR1);
    // The signals must be blocked, or they would go to their handlers instead of queueing on the
    // signalfd.
    if (sigprocmask(SIG_BLOCK, &set, &old_mask_) != 0) {
      LOG(ERROR) << "Service: cannot block signals: " << strerror(errno);
      return false;
    }
    masked_ = true;
    // Non-blocking, so the read loop in TakeSignals ends once the queue is drained.
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd_ < 0) {
      LOG(ERROR) << "Service: cannot watch signals: " << strerror(errno);
      return false;
    }
    return true;
  }

  bool StartClient() {
    char resolved[PATH_MAX];
    // The absolute path keeps the chdir done at spawn, before the exec, from changing which file
    // runs.
    if (realpath(options_.client_path.c_str(), resolved) == nullptr) {
      LOG(ERROR) << "Service: client " << options_.client_path
                 << " not found: " << strerror(errno);
      return false;
    }
    const std::string client = resolved;
    int s2c[2];
    int c2s[2];
    if (pipe2(s2c, O_CLOEXEC) != 0) {
      LOG(ERROR) << "Service: cannot make a pipe: " << strerror(errno);
      return false;
    }
    if (pipe2(c2s, O_CLOEXEC) != 0) {
      LOG(ERROR) << "Service: cannot make a pipe: " << strerror(errno);
      close(s2c[0]);
      close(s2c[1]);
      return false;
    }
    // Only the client's two ends survive its exec.
    fcntl(s2c[0], F_SETFD, 0);
    fcntl(c2s[1], F_SETFD, 0);

    // The descriptor numbers stay the same across the exec, so the client learns them from its
    // arguments. The caller's arguments follow.
    std::vector<std::string> args = {client, absl::StrCat("--s2c=", s2c[0]),
                                     absl::StrCat("--c2s=", c2s[1])};
    args.insert(args.end(), options_.client_args.begin(),
                options_.client_args.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive until posix_spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The client looks for its neighbours relative to its own folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, DirectoryOf(client).c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The child gets an empty mask. Inheriting the service's blocked set would keep SIGTERM from
    // ever reaching it.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD, SIGUSR1}) {
      sigaddset(&defaults, signal_number);
    }
    // This puts these signals back to their default action in the child, including SIGPIPE, which
    // the service ignores.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&pid_, client.c_str(), &actions, &attributes,
                                  argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The client's ends are closed here whether or not the spawn worked. Once the client exits,
    // the service then reads end-of-file on in_fd_.
    close(s2c[0]);
    close(c2s[1]);
    // These are kept even on failure, so the destructor closes them.
    out_fd_ = s2c[1];
    in_fd_ = c2s[0];
    if (error != 0) {
      LOG(ERROR) << "Service: cannot start " << client << ": "
                 << strerror(error);
      pid_ = -1;
      return false;
    }
    // Non-blocking, so neither a full nor an empty pipe stalls the single-threaded loop.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(in_fd_, F_SETFL, O_NONBLOCK);
    LOG(INFO) << "Service: started " << client << " (pid " << pid_
              << ") with --s2c=" << s2c[0] << " --c2s=" << c2s[1];
    return true;
  }

  void Step() {
    pollfd fds[3] = {
        {signal_fd_, POLLIN, 0},
        {in_fd_, POLLIN, 0},
        {out_fd_, static_cast<short>(out_.empty() ? 0 : POLLOUT), 0}};
    const int timeout_ms =
        deadline_.has_value() ? PollTimeoutUntil(*deadline_) : -1;
    const int n = poll(fds, 3, timeout_ms);
    if (n < 0 && errno != EINTR) {
      LOG(ERROR) << "Service: poll failed: " << strerror(errno);
      stop_ = true;
      return;
    }
    if (n > 0) {
      // Signals are handled first, so a stop wins over further input; each later handler is
      // skipped once stop_ is set.
      if (fds[0].revents != 0) TakeSignals();
      if (!stop_ && fds[1].revents != 0) ReadInput();
      if (!stop_ && fds[2].revents != 0) Flush();
    }
    // The deadline is checked after every round, because steady activity can keep poll from ever
    // timing out.
    if (!stop_ && deadline_.has_value() && SteadyClock::now() >= *deadline_) {
      OnDeadline();
    }
  }

  void TakeSignals() {
    signalfd_siginfo info;
    // Several SIGCHLDs can merge into one entry, so Reap relies on waitpid rather than on counting
    // signals.
    while (read(signal_fd_, &info, sizeof(info)) == sizeof(info)) {
      if (info.ssi_signo == SIGCHLD) {
        // A SIGCHLD for a child that is only stopped finds nothing to reap under WNOHANG, and the
        // run goes on.
        Reap(/*wait=*/false);
        if (exit_status_.has_value()) {
          LOG(INFO) << "Service: the client ended with exit code "
                    << ExitCodeOf(*exit_status_);
          stop_ = true;
        }
      } else if (info.ssi_signo == SIGUSR1) {
        SendProbe();
      } else {
        LOG(INFO) << "Service: got " << strsignal(info.ssi_signo)
                  << "; ending the client";
        stop_ = true;
      }
    }
  }

  void Reap(bool wait) {
    // Only the first status is stored; after reaping, the pid may belong to another process.
    if (pid_ < 0 || exit_status_.has_value()) return;
    int status = 0;
    if (waitpid(pid_, &status, wait ? 0 : WNOHANG) == pid_) {
      exit_status_ = status;
    }
  }

  void ReadInput() {
    // The buffer grows only with bytes the client actually wrote.
    const size_t old_size = in_.size();
    // The buffer is grown for the read, then cut back to the bytes actually read, or to its old
    // size on end-of-file or error.
    in_.resize(old_size + kReadChunk);
    const ssize_t n = read(in_fd_, in_.data() + old_size, kReadChunk);
    in_.resize(old_size + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0) {
      LOG(INFO) << "Service: the client closed its pipe";
      input_ended_ = true;
      stop_ = true;
      return;
    }
    if (n < 0) {
      // EAGAIN after a spurious readiness and EINTR are not failures; the next poll tries again.
      if (errno == EAGAIN || errno == EINTR) return;
      LOG(ERROR) << "Service: reading the pipe failed: " << strerror(errno);
      input_ended_ = true;
      stop_ = true;
      return;
    }
    ProcessInput();
  }

  void ProcessInput() {
    if (phase_ == Phase::kHandshake) {
      // A partial sync word stays in in_ until more bytes arrive.
      if (in_.size() < kSyncWordSize) return;
      if (in_.compare(0, kSyncWordSize, kSyncWord) != 0) {
        LOG(ERROR) << "Service: the client's sync word is wrong";
        Fail();
        return;
      }
      in_.erase(0, kSyncWordSize);
      LOG(INFO) << "Service: handshake completed";
      // Bytes that followed the word fall through to frame parsing in this same call, so frames
      // sent right behind it do not wait for another read.
      SendScript();
    }
    size_t offset = 0;
    while (!failed_ && in_.size() - offset >= 4) {
      uint32_t length = 0;
      // The length is little-endian: bytes 2C 01 00 00 give 300.
      for (int i = 0; i < 4; ++i) {
        length |=
            static_cast<uint32_t>(static_cast<unsigned char>(in_[offset + i]))
            << (8 * i);
      }
      // The limit is checked before the body is waited for, so an oversized length fails at once
      // instead of being buffered.
      if (length > kMaxFrameLength) {
        LOG(ERROR) << "Service: the client announced a frame of " << length
                   << " bytes, above the limit of " << kMaxFrameLength;
        Fail();
        return;
      }
      // An incomplete body ends the loop, and its bytes stay in in_ for the next read.
      if (in_.size() - offset - 4 < length) break;
      Datagram datagram;
      if (!datagram.ParseFromArray(in_.data() + offset + 4,
                                   static_cast<int>(length))) {
        LOG(ERROR) << "Service: a frame of " << length
                   << " bytes is no Datagram";
        Fail();
        return;
      }
      offset += 4 + length;
      OnDatagram(datagram);
    }
    // Consumed frames are erased in one step, not one frame at a time.
    in_.erase(0, offset);
  }

  void SendScript() {
    phase_ = Phase::kScript;
    for (const Datagram& request : options_.script) {
      Datagram datagram = request;
      // Requests without an id are numbered "1", "2" and so on. Two requests with the same id
      // count as one pending entry.
      if (datagram.request_id().empty()) {
        datagram.set_request_id(absl::StrCat(next_id_++));
      }
      pending_.insert(datagram.request_id());
      Send(datagram);
    }
    // An empty script ends the script phase at once.
    if (pending_.empty()) {
      ScriptDone();
    } else {
      // One deadline covers all the script's answers, not each request.
      deadline_ = SteadyDeadlineAfter(options_.answer_timeout);
    }
  }

  // A request outside the script, on SIGUSR1: whether it is answered tells
  // whether the client's channel still serves requests at that moment.
  void SendProbe() {
    if (phase_ == Phase::kHandshake || out_fd_ < 0) {
      LOG(WARNING) << "Service: no channel to send a probe on";
      return;
    }
    Datagram probe;
    probe.set_request_id(absl::StrCat("probe-", next_probe_++));
    probe.mutable_sync_local_state_request();
    // A probe sent during the script phase joins pending_, so the script phase also waits for the
    // probe's answer.
    pending_.insert(probe.request_id());
    Send(probe);
  }

  void ScriptDone() {
    LOG(INFO) << "Service: script answered";
    phase_ = Phase::kHold;
    // With no deadline, the hold ends only on a signal, the end of input or a failure.
    if (options_.hold == absl::InfiniteDuration()) {
      deadline_.reset();
    } else {
      deadline_ = SteadyDeadlineAfter(options_.hold);
    }
  }

  // A script timeout gives up on the missing answers and moves on to the hold; in the hold phase a
  // timeout ends the run.
  void OnDeadline() {
    if (phase_ == Phase::kScript) {
      LOG(WARNING) << "Service: " << pending_.size()
                   << " request(s) of the script unanswered after "
                   << options_.answer_timeout;
      // Once pending_ is cleared, answers that arrive late are logged as not pending.
      pending_.clear();
      ScriptDone();
      return;
    }
    stop_ = true;
  }

  void OnDatagram(const Datagram& datagram) {
    LOG(INFO) << "Service: received " << RedactedText(datagram);
    // A datagram with a request id is a request from the client. Whatever it asks, it gets a
    // terminal empty response that carries its id back.
    if (!datagram.request_id().empty()) {
      Datagram response;
      response.set_response_to(datagram.request_id());
      response.set_terminal_response(true);
      response.mutable_empty_response();
      Send(response);
      return;
    }
    if (!datagram.response_to().empty()) {
      // erase returns 0 for an unknown id or for a second answer to the same request.
      if (pending_.erase(datagram.response_to()) == 0) {
        LOG(WARNING) << "Service: response to request id "
                     << datagram.response_to() << ", which is not pending";
      } else if (pending_.empty() && phase_ == Phase::kScript) {
        ScriptDone();
      }
      return;
    }
    LOG(WARNING) << "Service: datagram without request or response id";
  }

  void Send(const Datagram& datagram) {
    LOG(INFO) << "Service: sending " << RedactedText(datagram);
    // The partial form serializes even when required fields are unset.
    const std::string payload = datagram.SerializePartialAsString();
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // The length goes out little-endian, matching the parse in ProcessInput.
    for (int i = 0; i < 4; ++i) {
      out_.push_back(static_cast<char>(length >> (8 * i)));
    }
    out_.append(payload);
    // Writing at once sends what fits; the rest waits in out_ for POLLOUT.
    Flush();
  }

  void Flush() {
    // write may be partial, so the written prefix is erased and the loop tries again.
    while (!out_.empty() && out_fd_ >= 0) {
      const ssize_t n = write(out_fd_, out_.data(), out_.size());
      if (n > 0) {
        out_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      // A zero write or any other error, such as EPIPE once the client has closed its end, means
      // the channel is gone. Dropping the queue stops Step from asking for POLLOUT.
      if (!stop_) {
        LOG(INFO) << "Service: the client no longer reads its pipe";
        stop_ = true;
      }
      out_.clear();
      return;
    }
  }

  void Fail() {
    failed_ = true;
    stop_ = true;
  }

  int EndClient() {
    // A client that has already exited is picked up here without any signal being sent.
    Reap(/*wait=*/false);
    if (pid_ >= 0 && !exit_status_.has_value()) {
      LOG(INFO) << "Service: sending SIGTERM to the client (pid " << pid_
                << ")";
      kill(pid_, SIGTERM);
      const SteadyClock::time_point give_up =
          SteadyDeadlineAfter(options_.stop_timeout);
      // The client may still talk while it ends; what it says and when its
      // pipe ends is logged as during the run.
      while (!exit_status_.has_value() && SteadyClock::now() < give_up) {
        // Once input has ended, -1 makes poll skip the pipe instead of reporting end-of-file over
        // and over.
        pollfd fds[2] = {{signal_fd_, POLLIN, 0},
                         {input_ended_ ? -1 : in_fd_, POLLIN, 0}};
        poll(fds, 2, 10);
        signalfd_siginfo info;
        // Signals other than SIGUSR1 are read and dropped here; the client's end is found by the
        // Reap below.
        while (read(signal_fd_, &info, sizeof(info)) == sizeof(info)) {
          if (info.ssi_signo == SIGUSR1) SendProbe();
        }
        if (fds[1].revents != 0) ReadInput();
        Reap(/*wait=*/false);
      }
      if (!exit_status_.has_value()) {
        LOG(WARNING) << "Service: the client did not end within "
                     << options_.stop_timeout << "; killing it";
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait returns.
        Reap(/*wait=*/true);
      }
    }
    // There is no status when the client never started.
    if (!exit_status_.has_value()) return kExitStartFailed;
    const int code = ExitCodeOf(*exit_status_);
    LOG(INFO) << "Service: the client's exit code is " << code;
    // A protocol failure overrides the client's own exit code.
    return failed_ ? kExitProtocolError : code;
  }

  const DevServiceOptions& options_;
  sigset_t old_mask_;
  bool masked_ = false;
  int signal_fd_ = -1;
  int in_fd_ = -1;   // The client writes, the service reads.
  int out_fd_ = -1;  // The service writes, the client reads.
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::string in_;
  std::string out_;
  Phase phase_ = Phase::kHandshake;
  // Holds the ids of sent script requests and probes that have no answer yet.
  absl::flat_hash_set<std::string> pending_;
  int next_id_ = 1;
  // Probe ids carry a "probe-" prefix, so they never clash with the numbered script ids.
  int next_probe_ = 1;
  bool input_ended_ = false;
  // Of the answer timeout or the hold; none while there is no end to wait
  // for.
  std::optional<SteadyClock::time_point> deadline_;
  bool stop_ = false;
  bool failed_ = false;
};

}  // namespace

int RunDevService(const DevServiceOptions& options) {
  // The Session lives on the stack, so its destructor closes the descriptors and restores the
  // signal mask on every return.
  Session session(options);
  return session.Run();
}

}  // namespace kestrune::dev_service
