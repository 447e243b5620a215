#include "platform/cef/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <utility>

#include "base/log/log.h"

namespace platform_cef::devtools {
namespace {

// No answer or event of the protocol comes near this; a screenshot of a
// large window is a few megabytes of base64.
constexpr std::size_t kMaxMessage = 64u << 20;
constexpr std::size_t kReadChunk = 64u << 10;
// Waits look at the browser's end between slices of this length.
constexpr std::chrono::milliseconds kSlice{50};

const Json& EmptyObject() {
  static const auto* empty = new Json(Json::object());
  return *empty;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of the \uXXXX escape at `at`, or -1 for none.
int EscapedUnit(std::string_view text, std::size_t at) {
  if (at > text.size() || text.size() - at < 6 || text[at] != '\\' ||
      text[at + 1] != 'u') {
    return -1;
  }
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the first escape of a lone surrogate at or after `at` begins, or
// npos. Escapes are taken in order from the first backslash, so an escaped
// backslash is never read as the start of another escape; a backslash
// outside a string fails the parse whatever follows it.
std::size_t NextLoneSurrogate(std::string_view text, std::size_t at) {
  while ((at = text.find('\\', at)) != std::string_view::npos) {
    const int unit = EscapedUnit(text, at);
    if (IsHighSurrogate(unit)) {
      if (!IsLowSurrogate(EscapedUnit(text, at + 6))) return at;
      at += 12;
    } else if (IsLowSurrogate(unit)) {
      return at;
    } else {
      at += unit < 0 ? 2 : 6;
    }
  }
  return std::string_view::npos;
}

// The escape is as long as that of U+FFFD, so the text keeps its length.
void ReplaceLoneSurrogates(std::string* text, std::size_t first) {
  for (std::size_t at = first; at != std::string::npos;
       at = NextLoneSurrogate(*text, at + 6)) {
    std::memcpy(text->data() + at + 2, "fffd", 4);
  }
}

std::optional<Json> ParseObject(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr,
                            /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

void MessageSplitter::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    const std::size_t piece =
        nul == std::string_view::npos ? bytes.size() : nul;
    if (!skipping_) {
      if (partial_.size() + piece > max_) {
        partial_.clear();
        partial_.shrink_to_fit();
        skipping_ = true;
        ++dropped_;
      } else {
        partial_.append(bytes.data(), piece);
      }
    }
    if (nul == std::string_view::npos) return;
    if (!skipping_) ready_.push_back(std::move(partial_));
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(nul + 1);
  }
}

bool MessageSplitter::Next(std::string* message) {
  if (ready_.empty()) return false;
  *message = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

std::chrono::steady_clock::time_point SteadyDeadlineAfter(
    absl::Duration timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (timeout <= absl::ZeroDuration()) return now;
  const Clock::duration room = Clock::time_point::max() - now;
  if (timeout >= absl::FromChrono(room)) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(
                   absl::ToChronoNanoseconds(timeout));
}

std::optional<Json> ParseMessage(std::string_view text) {
  const std::size_t lone = NextLoneSurrogate(text, 0);
  if (lone == std::string_view::npos) return ParseObject(text);
  std::string mended(text);
  ReplaceLoneSurrogates(&mended, lone);
  return ParseObject(mended);
}

std::optional<Json> ParseMessageInPlace(std::string* text) {
  ReplaceLoneSurrogates(text, NextLoneSurrogate(*text, 0));
  return ParseObject(*text);
}

std::string StringField(const Json& object, const char* name) {
  if (!object.is_object()) return "";
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return "";
  return it->get_ref<const std::string&>();
}

std::int64_t IntField(const Json& object, const char* name,
                      std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(INT64_MAX)
               ? fallback
               : static_cast<std::int64_t>(value);
  }
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (value >= -9.0e18 && value <= 9.0e18) {
      return static_cast<std::int64_t>(value);
    }
  }
  return fallback;
}

bool BoolField(const Json& object, const char* name, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

const Json& ObjectField(const Json& object, const char* name) {
  if (!object.is_object()) return EmptyObject();
  auto it = object.find(name);
  if (it == object.end() || !it->is_object()) return EmptyObject();
  return *it;
}

std::unique_ptr<DevToolsPipe> DevToolsPipe::Launch(
    const std::vector<std::string>& argv, const std::vector<std::string>& env,
    EventHandler on_event, GoneHandler on_gone) {
  if (argv.empty()) {
    LOG(ERROR) << "No browser program to start";
    return nullptr;
  }
  int commands[2];  // [0] ours, [1] the browser's fd 3.
  int events[2];    // [0] ours, [1] the browser's fd 4.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
    LOG(ERROR) << "Cannot make the command pipe: " << std::strerror(errno);
    return nullptr;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, events) != 0) {
    LOG(ERROR) << "Cannot make the event pipe: " << std::strerror(errno);
    close(commands[0]);
    close(commands[1]);
    return nullptr;
  }
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) {
    LOG(ERROR) << "Cannot start the browser: " << std::strerror(errno);
    for (int fd : {commands[0], commands[1], events[0], events[1]}) close(fd);
    return nullptr;
  }
  if (pid == 0) {
    // The browser goes with us, even when we die without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    const int in = fcntl(commands[1], F_DUPFD, 10);
    const int out = fcntl(events[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || dup2(in, 3) != 3 || dup2(out, 4) != 4) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    for (int fd = 5; fd < 1024; ++fd) close(fd);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);  // Also here: whichever runs first makes the group.
  // Writes wait in poll(), bounded, never in send() itself.
  fcntl(commands[0], F_SETFL, fcntl(commands[0], F_GETFL) | O_NONBLOCK);
  close(commands[1]);
  close(events[1]);
  std::unique_ptr<DevToolsPipe> pipe(new DevToolsPipe());
  pipe->pid_ = pid;
  pipe->write_fd_ = commands[0];
  pipe->read_fd_ = events[0];
  pipe->on_event_ = std::move(on_event);
  pipe->on_gone_ = std::move(on_gone);
  pipe->reader_ = std::thread([p = pipe.get()] { p->ReadLoop(); });
  VLOG(1) << "Browser started, pid " << pid;
  return pipe;
}

DevToolsPipe::~DevToolsPipe() { Stop(absl::Seconds(1)); }

bool DevToolsPipe::alive() const {
  std::lock_guard lock(mutex_);
  return !gone_ && !stopped_;
}

bool DevToolsPipe::exited() const {
  if (pid_ <= 0) return true;
  siginfo_t info = {};
  // WNOWAIT leaves the process for Stop to reap.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info,
             WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;  // Reaped already, or never ours.
  }
  return info.si_pid == pid_;
}

void DevToolsPipe::Send(const std::string& method, Json params,
                        const std::string& session, Reply reply) {
  SendUntil(method, std::move(params), session, std::move(reply),
            SteadyDeadlineAfter(kSendBound));
}

void DevToolsPipe::SendUntil(const std::string& method, Json params,
                             const std::string& session, Reply reply,
                             Clock::time_point deadline,
                             const GiveUp& give_up) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (!gone_ && !stopped_) {
      id = next_id_++;
      if (reply) pending_[id] = reply;
    }
  }
  if (id == 0) {
    if (reply) reply(Json::object(), "the browser is gone");
    return;
  }
  Json message = {
      {"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text =
      message.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\0');
  bool given_up = false;
  if (Write(text, deadline, give_up, &given_up)) return;
  LOG(WARNING) << "Cannot send " << method << " to the browser"
               << (given_up ? ": the write was given up" : "");
  Reply lost;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it != pending_.end()) {
      lost = std::move(it->second);
      pending_.erase(it);
    }
  }
  if (lost) {
    lost(Json::object(),
         given_up ? "the wait was given up" : "cannot write to the browser");
  }
}

bool DevToolsPipe::Write(const std::string& text, Clock::time_point deadline,
                         const GiveUp& give_up, bool* given_up) {
  const auto asked_to_give_up = [&] {
    if (!give_up || !give_up()) return false;
    *given_up = true;
    return true;
  };
  // Another writer has the pipe at most until its own bound, and gives
  // the browser up if that runs out. Nothing of this message is written
  // yet, so running out of time, or giving up, here loses only this
  // message.
  {
    std::unique_lock lock(write_mutex_);
    while (writing_) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return false;
      write_turn_cv_.wait_until(
          lock, deadline - now > kSlice ? now + kSlice : deadline);
      if (!writing_) break;
      lock.unlock();
      const bool stop = asked_to_give_up();
      lock.lock();
      if (stop) return false;
    }
    writing_ = true;
  }
  struct EndTurn {
    DevToolsPipe* pipe;
    ~EndTurn() {
      {
        std::lock_guard lock(pipe->write_mutex_);
        pipe->writing_ = false;
      }
      pipe->write_turn_cv_.notify_all();
    }
  } end_turn{this};
  std::size_t done = 0;
  while (done < text.size()) {
    if (write_fd_ < 0 || !alive()) return false;
    const ssize_t n = send(write_fd_, text.data() + done, text.size() - done,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      GiveUpOnBrowser(done == 0 ? "it read nothing in time"
                                : "it stopped reading in the middle of a "
                                  "message");
      return false;
    }
    // A wait given up before the first byte loses only this message; one
    // given up after leaves half a message in the pipe, which nothing
    // later could follow.
    if (asked_to_give_up()) {
      if (done > 0) {
        GiveUpOnBrowser(
            "a write it was not reading was given up in the middle of a "
            "message",
            "the wait was given up");
      }
      return false;
    }
    // The browser's end is looked at between slices, as in Call.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    pollfd ready = {write_fd_, POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(std::min(left, kSlice).count()));
  }
  return true;
}

void DevToolsPipe::GiveUpOnBrowser(const std::string& why, const char* error) {
  std::map<std::int64_t, Reply> pending;
  {
    std::lock_guard lock(mutex_);
    if (gone_ || stopped_) return;
    LOG(WARNING) << "The browser is given up: " << why;
    gone_ = true;
    pending.swap(pending_);
    // Stop closes the descriptor only once it has seen `stopped_`, which
    // it sets under this lock: here it is still open.
    if (read_fd_ >= 0) shutdown(read_fd_, SHUT_RDWR);
  }
  for (auto& [id, reply] : pending) reply(Json::object(), error);
}

std::optional<Json> DevToolsPipe::Call(const std::string& method, Json params,
                                       const std::string& session,
                                       absl::Duration timeout,
                                       std::string* error,
                                       const GiveUp& give_up) {
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    Json result;
    std::string error;
  };
  auto waiter = std::make_shared<Waiter>();
  // One bound for the write and the wait together.
  const Clock::time_point deadline = SteadyDeadlineAfter(timeout);
  SendUntil(
      method, std::move(params), session,
      [waiter](const Json& result, const std::string& failure) {
        std::lock_guard lock(waiter->mutex);
        waiter->result = result;
        waiter->error = failure;
        waiter->done = true;
        waiter->done_cv.notify_all();
      },
      deadline, give_up);
  // The browser's own end is looked at between slices of the wait: its
  // helpers may hold the pipe open after it died, and a dead browser must
  // not cost the whole timeout (a minute for the first answer).
  bool exited_seen = false;
  std::unique_lock lock(waiter->mutex);
  std::string failure;
  while (true) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point wake =
        deadline - now > kSlice ? now + kSlice : deadline;
    if (waiter->done_cv.wait_until(lock, wake, [&] { return waiter->done; })) {
      failure = waiter->error;
      break;
    }
    if (exited_seen) {
      // One more slice went by for an answer written before the end.
      failure = "the browser exited";
      break;
    }
    if (Clock::now() >= deadline) {
      failure = "no answer in time";
      break;
    }
    lock.unlock();
    exited_seen = exited();
    const bool given_up = give_up && give_up();
    lock.lock();
    if (given_up && !waiter->done) {
      failure = "the wait was given up";
      break;
    }
  }
  if (failure.empty()) return std::move(waiter->result);
  LOG(WARNING) << method << " failed: " << failure;
  if (error) *error = failure;
  return std::nullopt;
}

void DevToolsPipe::ReadLoop() {
  MessageSplitter splitter(kMaxMessage);
  std::string chunk(kReadChunk, '\0');
  std::string text;
  while (true) {
    const ssize_t n = read(read_fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.Append(
        std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    while (splitter.Next(&text)) {
      std::optional<Json> message = ParseMessageInPlace(&text);
      if (!message) {
        LOG(WARNING) << "Dropped a malformed message from the browser ("
                     << text.size() << " bytes)";
        continue;
      }
      if (message->contains("id")) {
        const std::int64_t id = IntField(*message, "id", -1);
        Reply reply;
        {
          std::lock_guard lock(mutex_);
          auto it = pending_.find(id);
          if (it != pending_.end()) {
            reply = std::move(it->second);
            pending_.erase(it);
          }
        }
        if (!reply) continue;
        const Json& failure = ObjectField(*message, "error");
        if (message->contains("error")) {
          std::string reason = StringField(failure, "message");
          reply(Json::object(), reason.empty() ? "error answer" : reason);
        } else {
          reply(ObjectField(*message, "result"), "");
        }
        continue;
      }
      if (on_event_) on_event_(*message);
    }
  }
  FailAll("the browser is gone");
  if (on_gone_) on_gone_();
}

void DevToolsPipe::FailAll(const std::string& error) {
  std::map<std::int64_t, Reply> pending;
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    pending.swap(pending_);
  }
  for (auto& [id, reply] : pending) reply(Json::object(), error);
}

void DevToolsPipe::Stop(absl::Duration grace) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    // The browser is left unreaped until its group is killed: a reaped
    // browser whose helpers have gone frees its pid and group id, which an
    // unrelated group could take before the kill below reaches it.
    const Clock::time_point deadline = SteadyDeadlineAfter(grace);
    while (!exited() && Clock::now() < deadline) usleep(20'000);
    // Whatever of the group is left (helpers of the browser) goes too.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The helpers are reaped by whoever inherited them; wait until the
    // group is empty, so nothing of the browser outlives the stop.
    const Clock::time_point empty_by = SteadyDeadlineAfter(absl::Seconds(3));
    while (kill(-pid_, 0) == 0 && Clock::now() < empty_by) usleep(20'000);
    VLOG(1) << "Browser " << pid_ << " stopped";
  }
  if (read_fd_ >= 0) shutdown(read_fd_, SHUT_RDWR);
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  {
    // A writer still writing sees the stop within a slice.
    std::unique_lock lock(write_mutex_);
    write_turn_cv_.wait(lock, [&] { return !writing_; });
    if (write_fd_ >= 0) close(write_fd_);
    write_fd_ = -1;
  }
  if (read_fd_ >= 0) close(read_fd_);
  read_fd_ = -1;
  FailAll("the browser was stopped");
}

}  // namespace platform_cef::devtools
