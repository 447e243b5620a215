// The pipe to a real browser's DevTools protocol: the browser process is
// started with `--remote-debugging-pipe`, reads commands from its fd 3 and
// writes answers and events to its fd 4, each message a JSON text ended by
// a NUL byte. One reader thread per pipe hands every answer to the reply of
// its command and every event to the event handler, in arrival order.
//
// The browser runs in a process group of its own, dies with the thread that
// started it, and is stopped (the whole group) by Stop or the destructor.
//
// A browser may hang (stopped, or stuck) while it keeps its pipe open: no
// call waits longer than its bound, and no write either. Every bound is
// measured on the steady clock, so a wall clock that is set or stepped
// (a resume from suspend, a time sync) neither stretches nor cuts a wait.
#ifndef PLATFORM_CEF_DEVTOOLS_PIPE_H_
#define PLATFORM_CEF_DEVTOOLS_PIPE_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/time/time.h"
#include "nlohmann/json.hpp"

namespace platform_cef::devtools {

using Json = nlohmann::json;

// Splits a byte stream into NUL-ended messages. A message longer than
// `max_message` is dropped whole (up to its NUL) and counted, never kept.
class MessageSplitter {
 public:
  explicit MessageSplitter(std::size_t max_message) : max_(max_message) {}
  void Append(std::string_view bytes);
  // The next complete message, if any.
  bool Next(std::string* message);
  int dropped() const { return dropped_; }

 private:
  const std::size_t max_;
  std::deque<std::string> ready_;
  std::string partial_;    // The message not ended yet.
  bool skipping_ = false;  // Inside a message that is being dropped.
  int dropped_ = 0;
};

// The point of the steady clock `timeout` from now: now for a timeout of
// zero or less, the clock's end for one beyond it (an infinite one), never
// an overflow.
std::chrono::steady_clock::time_point SteadyDeadlineAfter(
    absl::Duration timeout);

// A message of the protocol: a JSON object, or nothing for anything else.
// The browser writes a lone UTF-16 surrogate of a page's text (a title, a
// console line, a bridge post) as its \uXXXX escape, which is no valid
// JSON; it reads as U+FFFD, as the browser's own decoding reads it, so that
// no page can have a message dropped. Linear in the text, which is copied
// only when it holds such an escape.
std::optional<Json> ParseMessage(std::string_view text);
// The same, with the escapes of lone surrogates rewritten in `*text`
// itself, for a reader that owns the text and keeps no copy.
std::optional<Json> ParseMessageInPlace(std::string* text);

// Field readers that never throw: the default when the field is missing or
// of another type.
std::string StringField(const Json& object, const char* name);
std::int64_t IntField(const Json& object, const char* name,
                      std::int64_t fallback = 0);
bool BoolField(const Json& object, const char* name, bool fallback = false);
const Json& ObjectField(const Json& object, const char* name);

class DevToolsPipe {
 public:
  // On the reader thread. `error` is empty on success; then `result` is the
  // answer's result object.
  using Reply =
      std::function<void(const Json& result, const std::string& error)>;
  // On the reader thread: one event (method, params, sessionId).
  using EventHandler = std::function<void(const Json& event)>;
  // On the reader thread, once: the browser closed its end (or died), or
  // stopped reading it.
  using GoneHandler = std::function<void()>;
  // Asked between the slices of a wait: true ends the wait at once.
  using GiveUp = std::function<bool()>;

  // How long a message without an answer of its own may take to write.
  // A browser that reads nothing for that long is hung.
  static constexpr absl::Duration kSendBound = absl::Seconds(10);

  // Starts `argv` (argv[0] is the program) with `env` as its whole
  // environment. Null, with a logged reason, when it cannot start.
  static std::unique_ptr<DevToolsPipe> Launch(
      const std::vector<std::string>& argv, const std::vector<std::string>& env,
      EventHandler on_event, GoneHandler on_gone);
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Sends a command; `reply` (may be empty) runs with an error at once when
  // the browser is gone, and otherwise on the reader thread. The write
  // takes at most kSendBound: a message half written cannot be taken
  // back, so a browser that does not read it in time is treated as gone
  // (every waiting call fails, as when the pipe closes).
  void Send(const std::string& method, Json params, const std::string& session,
            Reply reply = nullptr);
  // Sends and waits for the answer, writing and waiting within `timeout`
  // together, `give_up` asked through both; never on the reader thread.
  // Nothing, with `error` set, on an error answer, the timeout, `give_up`
  // saying true, or a gone browser: one that closed its pipe, or whose process
  // exited (its helpers may keep the pipe open), is noticed at once, whatever
  // the timeout.
  std::optional<Json> Call(const std::string& method, Json params,
                           const std::string& session, absl::Duration timeout,
                           std::string* error = nullptr,
                           const GiveUp& give_up = nullptr);

  // Stops the browser: SIGTERM to its group, then SIGKILL to what is left
  // of the group once the browser has exited or `grace` has passed; then
  // reaps the browser, waits (bounded) for its group to empty and joins the
  // reader. Idempotent.
  void Stop(absl::Duration grace = absl::Seconds(3));
  pid_t pid() const { return pid_; }
  // Neither stopped nor gone (closed its pipe, or stopped reading it).
  bool alive() const;
  // Whether the browser process has ended (it is not reaped here).
  bool exited() const;

 private:
  using Clock = std::chrono::steady_clock;

  DevToolsPipe() = default;
  void SendUntil(const std::string& method, Json params,
                 const std::string& session, Reply reply,
                 Clock::time_point deadline, const GiveUp& give_up = nullptr);
  // Writes all of `text` by `deadline`; false when the browser is gone, the
  // time ran out (then the browser is given up: see Send) or `give_up`
  // said true while the write waited (`*given_up` set; the browser is given
  // up too when part of `text` was written).
  bool Write(const std::string& text, Clock::time_point deadline,
             const GiveUp& give_up, bool* given_up);
  // The browser stopped reading, or a write to it was given up half done:
  // every pending command fails with `error`, and the reader ends as at
  // the pipe's close.
  void GiveUpOnBrowser(const std::string& why,
                       const char* error = "the browser hangs");
  void ReadLoop();
  void FailAll(const std::string& error);

  pid_t pid_ = -1;
  int write_fd_ = -1;
  int read_fd_ = -1;
  EventHandler on_event_;
  GoneHandler on_gone_;
  std::thread reader_;
  // One writer at a time has the turn (`writing_`), for at most its
  // write's bound; write_fd_ is closed by Stop only between turns. (A
  // turn, not a timed mutex: ThreadSanitizer cannot follow a lock taken
  // with a deadline.)
  std::mutex write_mutex_;
  std::condition_variable write_turn_cv_;
  bool writing_ = false;
  mutable std::mutex mutex_;
  std::map<std::int64_t, Reply> pending_;
  std::int64_t next_id_ = 1;
  bool gone_ = false;
  bool stopped_ = false;
};

}  // namespace platform_cef::devtools

#endif  // PLATFORM_CEF_DEVTOOLS_PIPE_H_
