// The WinINet calls over libcurl: handles, argument checks and the call
// record of the test hook. The exchange itself is in curl_transfer.cc.
#include "platform/wininet/wininet.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "platform/wininet/curl_transfer.h"
#include "platform/wininet/test_seam.h"

namespace {

using wininet_internal::ConnectionPool;
using wininet_internal::Transfer;
using wininet_internal::TransferSpec;

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
// As a headers length, this means the text runs up to its NUL. Any other value is an exact byte
// count.
constexpr DWORD kWholeString = 0xFFFFFFFF;
// Any HttpOpenRequestA flag outside this set is refused with kErrorInvalidParameter. Of these
// flags, only INTERNET_FLAG_SECURE changes anything here (it selects https); the others are
// accepted and have no effect.
constexpr DWORD kKnownRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
    INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI | INTERNET_FLAG_SECURE;

// Options a handle passes on to the handles opened from it.
struct Options {
  // Defaults for a new session. Each child handle copies its parent's values when it is opened, so
  // a later change on the parent does not reach handles already opened.
  std::atomic<DWORD> connect_timeout_ms{60000};
  std::atomic<DWORD> send_timeout_ms{30000};
  std::atomic<DWORD> receive_timeout_ms{30000};
  std::atomic<DWORD> decoding{0};
  std::atomic<DWORD> max_connections{6};

  // Copies field by field because std::atomic is not copyable. Each field is copied atomically,
  // but the set as a whole is not.
  void InheritFrom(const Options& parent) {
    connect_timeout_ms.store(parent.connect_timeout_ms.load());
    send_timeout_ms.store(parent.send_timeout_ms.load());
    receive_timeout_ms.store(parent.receive_timeout_ms.load());
    decoding.store(parent.decoding.load());
    max_connections.store(parent.max_connections.load());
  }
};

// Lookup compares this before any static_pointer_cast to the derived type.
enum class Kind { kSession, kConnect, kRequest };

struct Object {
  explicit Object(Kind kind) : kind(kind) {}
  virtual ~Object() = default;
  const Kind kind;
  Options options;
};

struct Session : Object {
  Session() : Object(Kind::kSession) {}
  std::string agent;
  bool use_environment_proxy = true;
  // Kept-alive connections and TLS sessions of every connect handle opened
  // from this session; closing the session handle frees them.
  const std::unique_ptr<ConnectionPool> pool =
      std::make_unique<ConnectionPool>();
};

struct Connect : Object {
  Connect() : Object(Kind::kConnect) {}
  std::shared_ptr<Session> session;
  std::string host;  // As given; IPv6 literals without brackets.
  INTERNET_PORT port = 0;
};

struct Request : Object {
  Request() : Object(Kind::kRequest) {}
  ~Request() override {
    // The transfer reads `cancelled`; it goes first.
    transfer.reset();
  }
  std::shared_ptr<Connect> connect;
  std::string verb;
  std::string object_name;
  bool secure = false;
  // Set by InternetCloseHandle. The Transfer keeps a pointer to it and checks it while it polls.
  std::atomic<bool> cancelled{false};

  // Serializes the calls that drive the exchange; InternetCloseHandle does
  // not take it, so that it can cancel a call blocked here.
  absl::Mutex mu;
  std::vector<std::string> headers ABSL_GUARDED_BY(mu);
  // Once true, added headers are frozen and a second HttpSendRequestA fails with the handle-state
  // error.
  bool sent ABSL_GUARDED_BY(mu) = false;
  // Set once by HttpSendRequestA under `mu`; read by Cancel through
  // `transfer_ready`, after which it never changes.
  std::unique_ptr<Transfer> transfer;
  // Stored with release after transfer is set, and loaded with acquire in InternetCloseHandle. A
  // closer that sees true therefore also sees the Transfer without taking mu.
  std::atomic<bool> transfer_ready{false};
  // True only after a successful Send. HttpQueryInfoA and InternetReadFile fail with the
  // handle-state error before that, and also after a failed send.
  bool head_available ABSL_GUARDED_BY(mu) = false;
};

// Handles are numbers that are never reused, so a closed handle is always
// recognised as such, never as a newer object.
class HandleTable {
 public:
  // Ids only grow from next_id_'s starting value, so a handle is never zero and never repeats.
  HINTERNET Add(std::shared_ptr<Object> object) {
    absl::MutexLock lock(&mu_);
    const uintptr_t id = next_id_++;
    objects_[id] = std::move(object);
    return reinterpret_cast<HINTERNET>(id);
  }

  // Returns a shared reference, so the object stays alive through a concurrent Remove for as long
  // as the caller holds it.
  std::shared_ptr<Object> Find(HINTERNET handle) {
    absl::MutexLock lock(&mu_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // Moves the table's reference out. The object is freed once the caller and any call still
  // running on it drop theirs.
  std::shared_ptr<Object> Remove(HINTERNET handle) {
    absl::MutexLock lock(&mu_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  absl::Mutex mu_;
  uintptr_t next_id_ ABSL_GUARDED_BY(mu_) = 0x1000;
  absl::flat_hash_map<uintptr_t, std::shared_ptr<Object>> objects_
      ABSL_GUARDED_BY(mu_);
};

HandleTable& Handles() {
  // Never destroyed: worker threads may still close handles at exit.
  static HandleTable* const table = new HandleTable();
  return *table;
}

// Takes the address of the weak function, which is null when no hook library is linked. Only then
// is the call skipped.
wininet_seam::Seam* ActiveSeam() {
  return wininet_seam::InstalledSeam != nullptr ? wininet_seam::InstalledSeam()
                                                : nullptr;
}

// Lets the record tell a null pointer apart from an empty string.
std::string TextOrNull(LPCSTR text) {
  return text == nullptr ? "(null)" : text;
}

// Records one call for the test hook, if it asks for it, and sets the last
// error of a failure.
class CallLog {
 public:
  // Decides once, at construction, whether this call is recorded. Starting or stopping recording
  // mid-call does not change that, so each Begin is matched by one Record when the call ends
  // through Succeed, Opened or Fail.
  CallLog(const char* function, HINTERNET handle) {
    wininet_seam::Seam* seam = ActiveSeam();
    if (seam != nullptr && seam->IsRecording()) {
      seam_ = seam;
      call_.function = function;
      call_.handle = handle;
      seam_->Begin(call_.function);
    }
  }

  // Stores nothing when the call is not recorded, though callers still build the value text.
  CallLog& Arg(const char* name, std::string_view value) {
    if (seam_ != nullptr) call_.arguments.emplace_back(name, value);
    return *this;
  }
  CallLog& Number(const char* name, uint64_t value) {
    if (seam_ != nullptr)
      call_.arguments.emplace_back(name, absl::StrCat(value));
    return *this;
  }
  CallLog& Hex(const char* name, uint64_t value) {
    if (seam_ != nullptr) {
      // A nonzero value prints as "0x" plus eight hex digits, e.g. 0x200 gives "0x00000200".
      call_.arguments.emplace_back(name, absl::StrFormat("%#010x", value));
    }
    return *this;
  }

  // The last error is cleared on success, and the record holds error 0 to match.
  BOOL Succeed() {
    SetLastError(0);
    Finish(true, 0, nullptr);
    return TRUE;
  }
  HINTERNET Opened(HINTERNET handle) {
    SetLastError(0);
    Finish(true, 0, handle);
    return handle;
  }
  // The same error goes into the record and into the thread's last error. The last error is set
  // after the record is made.
  BOOL Fail(DWORD error) {
    Finish(false, error, nullptr);
    SetLastError(error);
    return FALSE;
  }
  HINTERNET FailNull(DWORD error) {
    Fail(error);
    return nullptr;
  }

 private:
  void Finish(bool succeeded, DWORD error, HINTERNET returned) {
    if (seam_ == nullptr) return;
    call_.succeeded = succeeded;
    call_.error = error;
    call_.returned_handle = returned;
    seam_->Record(std::move(call_));
  }

  wininet_seam::Seam* seam_ = nullptr;
  wininet_seam::Call call_;
};

// Tells an unknown or closed handle (kErrorInvalidHandle) apart from a live handle of the wrong
// kind. The cast is reached only when the kind matches, so T must be the type that `kind` stands
// for.
template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle, Kind kind, DWORD* error) {
  std::shared_ptr<Object> object = Handles().Find(handle);
  if (object == nullptr) {
    *error = kErrorInvalidHandle;
    return nullptr;
  }
  if (object->kind != kind) {
    *error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// The colon admits IPv6 literals given without brackets. Brackets, '/', '@', spaces and the like
// are refused, so the host cannot change the shape of the URL built in HttpSendRequestA.
bool IsHostCharacter(char c) {
  return absl::ascii_isalnum(static_cast<unsigned char>(c)) || c == '.' ||
         c == '-' || c == '_' || c == ':';
}

// Printable ASCII without space: what a request target may hold as given.
bool IsTargetCharacter(char c) { return c > 0x20 && c < 0x7F; }

// Splits a block of "Name: value" lines ended by CRLF (or LF). Returns false
// for a line without a name or with control characters.
bool ParseHeaderBlock(std::string_view block, std::vector<std::string>* out) {
  // Splits on LF and trims one trailing CR, so both line ends are accepted. Empty lines, including
  // the one after a final CRLF, are skipped: "A: 1\r\nB:2\r\n" yields "A: 1" and "B:2".
  for (absl::string_view raw :
       absl::StrSplit(absl::string_view(block.data(), block.size()), '\n')) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) continue;
    const size_t colon = raw.find(':');
    // A colon at position 0 means an empty name.
    if (colon == absl::string_view::npos || colon == 0) return false;
    for (char c : raw) {
      // Refuses NUL, a CR left inside the line and every other control byte, so a value cannot
      // begin another header line. Tab is allowed, as whitespace within values.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        return false;
      }
    }
    // The name may not hold whitespace, so "X Y: 1" and "X :1" both fail.
    for (char c : raw.substr(0, colon)) {
      if (c == ' ' || c == '\t') return false;
    }
    // Lines are kept exactly as given; whitespace in the value is not trimmed.
    out->emplace_back(raw);
  }
  // An empty block yields true and no lines, which is how a null headers argument to
  // HttpSendRequestA passes.
  return true;
}

// Copies `text` and its NUL when it fits; else fails with 122 and the length
// needed (NUL included).
DWORD CopyText(const std::string& text, LPVOID buffer, LPDWORD length) {
  // A null buffer serves as a size query. On success, *length is the count without the NUL; on
  // failure, it is the size needed with the NUL. For "abc": *length 3 fails and sets 4, while 4
  // copies four bytes and sets 3.
  const size_t needed = text.size() + 1;
  if (buffer == nullptr || *length < needed) {
    *length = static_cast<DWORD>(needed);
    return kErrorInsufficientBuffer;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = static_cast<DWORD>(text.size());
  return 0;
}

}  // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy,
                        LPCSTR proxy_bypass, DWORD flags) {
  CallLog log("InternetOpenA", nullptr);
  log.Arg("agent", TextOrNull(agent))
      .Number("access_type", access_type)
      .Arg("proxy", TextOrNull(proxy))
      .Arg("proxy_bypass", TextOrNull(proxy_bypass))
      .Hex("flags", flags);
  // Only preconfigured or direct access is accepted, with no explicit proxy, no bypass list and no
  // flags. Preconfigured means libcurl's environment proxy settings apply.
  if ((access_type != INTERNET_OPEN_TYPE_PRECONFIG &&
       access_type != INTERNET_OPEN_TYPE_DIRECT) ||
      proxy != nullptr || proxy_bypass != nullptr || flags != 0) {
    return log.FailNull(kErrorInvalidParameter);
  }
  // libcurl is initialized only once a valid session is opened.
  wininet_internal::InitCurlOnce();
  auto session = std::make_shared<Session>();
  // A null agent is stored as empty, which TransferSpec takes to mean no User-Agent.
  session->agent = agent == nullptr ? "" : agent;
  session->use_environment_proxy = access_type == INTERNET_OPEN_TYPE_PRECONFIG;
  return log.Opened(Handles().Add(std::move(session)));
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer,
                        DWORD buffer_length) {
  CallLog log("InternetSetOptionA", handle);
  log.Number("option", option);
  // The value is logged before the handle and option are checked, so the record of a failed call
  // still shows what was passed.
  if (buffer != nullptr && buffer_length == sizeof(DWORD)) {
    DWORD value;
    std::memcpy(&value, buffer, sizeof(value));
    log.Number("value", value);
  }
  // Any handle kind accepts these options. They reach handles opened from it afterwards and, on a
  // request, any send made after the change.
  std::shared_ptr<Object> object = Handles().Find(handle);
  if (object == nullptr) return log.Fail(kErrorInvalidHandle);
  // Only these options exist here; in particular none that relaxes a
  // certificate check.
  std::atomic<DWORD>* target = nullptr;
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      target = &object->options.connect_timeout_ms;
      break;
    case INTERNET_OPTION_SEND_TIMEOUT:
      target = &object->options.send_timeout_ms;
      break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      target = &object->options.receive_timeout_ms;
      break;
    case INTERNET_OPTION_HTTP_DECODING:
      target = &object->options.decoding;
      break;
    case INTERNET_OPTION_MAX_CONNS_PER_SERVER:
      target = &object->options.max_connections;
      break;
    default:
      return log.Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  // Unknown options are refused before the buffer is checked, so a bad option with a bad buffer
  // reports the option error.
  if (buffer == nullptr || buffer_length != sizeof(DWORD)) {
    return log.Fail(kErrorInvalidParameter);
  }
  DWORD value;
  std::memcpy(&value, buffer, sizeof(value));
  // Stored without a range check. A timeout of 0 means no limit (libcurl's own limit, for
  // connect), and a max_connections of 0 keeps no channel idle for reuse.
  target->store(value);
  return log.Succeed();
}

HINTERNET InternetConnectA(HINTERNET session_handle, LPCSTR server_name,
                           INTERNET_PORT port, LPCSTR user_name,
                           LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context) {
  CallLog log("InternetConnectA", session_handle);
  log.Arg("server_name", TextOrNull(server_name))
      .Number("port", port)
      .Arg("user_name", TextOrNull(user_name))
      .Number("service", service)
      .Hex("flags", flags)
      .Number("context", context);
  DWORD error = 0;
  std::shared_ptr<Session> session =
      Lookup<Session>(session_handle, Kind::kSession, &error);
  if (session == nullptr) return log.FailNull(error);
  // Only the HTTP service is accepted, with no credentials and no flags. The invalid port number
  // is accepted here and replaced by the scheme's default at send time.
  if (service != INTERNET_SERVICE_HTTP) {
    return log.FailNull(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  }
  if (user_name != nullptr || password != nullptr || flags != 0) {
    return log.FailNull(kErrorInvalidParameter);
  }
  const std::string host = server_name == nullptr ? "" : server_name;
  // The host must be 1 to 255 characters, all from IsHostCharacter's set.
  if (host.empty() || host.size() > 255) {
    return log.FailNull(ERROR_INTERNET_INVALID_URL);
  }
  for (char c : host) {
    if (!IsHostCharacter(c)) return log.FailNull(ERROR_INTERNET_INVALID_URL);
  }
  auto connect = std::make_shared<Connect>();
  connect->options.InheritFrom(session->options);
  // The Connect holds a reference to the Session object, which keeps it alive after the session
  // handle is closed.
  connect->session = std::move(session);
  connect->host = host;
  connect->port = port;
  return log.Opened(Handles().Add(std::move(connect)));
}

HINTERNET HttpOpenRequestA(HINTERNET connect_handle, LPCSTR verb,
                           LPCSTR object_name, LPCSTR version, LPCSTR referrer,
                           LPCSTR* accept_types, DWORD flags,
                           DWORD_PTR context) {
  CallLog log("HttpOpenRequestA", connect_handle);
  log.Arg("verb", TextOrNull(verb))
      .Arg("object_name", TextOrNull(object_name))
      .Arg("version", TextOrNull(version))
      .Hex("flags", flags)
      .Number("context", context);
  DWORD error = 0;
  std::shared_ptr<Connect> connect =
      Lookup<Connect>(connect_handle, Kind::kConnect, &error);
  if (connect == nullptr) return log.FailNull(error);
  // A referrer, a non-empty accept-types list and any version other than HTTP/1.1 are refused
  // rather than ignored.
  if ((flags & ~kKnownRequestFlags) != 0 || referrer != nullptr ||
      (accept_types != nullptr && *accept_types != nullptr) ||
      (version != nullptr && std::string_view(version) != "HTTP/1.1")) {
    return log.FailNull(kErrorInvalidParameter);
  }
  // A null or empty verb means GET. Any other verb must be upper-case letters only, so "get" and
  // "M-SEARCH" fail.
  const std::string method = verb == nullptr || *verb == '\0' ? "GET" : verb;
  for (char c : method) {
    if (!absl::ascii_isupper(static_cast<unsigned char>(c))) {
      return log.FailNull(kErrorInvalidParameter);
    }
  }
  // A null or empty object means "/". Otherwise it must start with '/' and hold only printable
  // ASCII without spaces, so "/a b" fails.
  std::string object = object_name == nullptr ? "/" : object_name;
  if (object.empty()) object = "/";
  if (object[0] != '/') return log.FailNull(ERROR_INTERNET_INVALID_URL);
  for (char c : object) {
    if (!IsTargetCharacter(c)) return log.FailNull(ERROR_INTERNET_INVALID_URL);
  }
  auto request = std::make_shared<Request>();
  request->options.InheritFrom(connect->options);
  request->connect = std::move(connect);
  request->verb = method;
  request->object_name = std::move(object);
  request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  return log.Opened(Handles().Add(std::move(request)));
}

BOOL HttpAddRequestHeadersA(HINTERNET request_handle, LPCSTR headers,
                            DWORD headers_length, DWORD modifiers) {
  CallLog log("HttpAddRequestHeadersA", request_handle);
  // With a null headers pointer, the block stays empty for the record, and the call then fails
  // with kErrorInvalidParameter.
  std::string_view block;
  if (headers != nullptr) {
    block = headers_length == kWholeString
                ? std::string_view(headers)
                : std::string_view(headers, headers_length);
  }
  log.Arg("headers", block).Hex("modifiers", modifiers);
  DWORD error = 0;
  std::shared_ptr<Request> request =
      Lookup<Request>(request_handle, Kind::kRequest, &error);
  if (request == nullptr) return log.Fail(error);
  // Only a plain add (0 or HTTP_ADDREQ_FLAG_ADD) is accepted. Lines are appended, so adding the
  // same name twice sends it twice.
  if (headers == nullptr ||
      (modifiers != 0 && modifiers != HTTP_ADDREQ_FLAG_ADD)) {
    return log.Fail(kErrorInvalidParameter);
  }
  std::vector<std::string> lines;
  if (!ParseHeaderBlock(block, &lines)) return log.Fail(kErrorInvalidParameter);
  // Parsing is done outside mu. The lock covers only the sent check and the append, so headers
  // added after a send fail with the handle-state error.
  absl::MutexLock lock(&request->mu);
  if (request->sent) return log.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  request->headers.insert(request->headers.end(), lines.begin(), lines.end());
  return log.Succeed();
}

BOOL HttpSendRequestA(HINTERNET request_handle, LPCSTR headers,
                      DWORD headers_length, LPVOID optional,
                      DWORD optional_length) {
  CallLog log("HttpSendRequestA", request_handle);
  std::string_view extra;
  if (headers != nullptr) {
    extra = headers_length == kWholeString
                ? std::string_view(headers)
                : std::string_view(headers, headers_length);
  }
  std::string_view body;
  if (optional != nullptr) {
    body =
        std::string_view(static_cast<const char*>(optional), optional_length);
  }
  log.Arg("headers", extra)
      .Number("optional_length", optional_length)
      .Arg("optional", body);
  DWORD error = 0;
  std::shared_ptr<Request> request =
      Lookup<Request>(request_handle, Kind::kRequest, &error);
  if (request == nullptr) return log.Fail(error);
  // A length without a body pointer is refused. A body pointer with length 0 sends an empty body.
  if (optional == nullptr && optional_length != 0) {
    return log.Fail(kErrorInvalidParameter);
  }
  std::vector<std::string> extra_lines;
  if (!ParseHeaderBlock(extra, &extra_lines)) {
    return log.Fail(kErrorInvalidParameter);
  }

  absl::MutexLock lock(&request->mu);
  if (request->sent) return log.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // Set before anything below can fail, so a failed send cannot be retried on this handle.
  request->sent = true;
  const Connect& connect = *request->connect;
  const Session& session = *connect.session;
  INTERNET_PORT port = connect.port;
  if (port == INTERNET_INVALID_PORT_NUMBER) {
    port = request->secure ? INTERNET_DEFAULT_HTTPS_PORT
                           : INTERNET_DEFAULT_HTTP_PORT;
  }
  const bool ipv6 = connect.host.find(':') != std::string::npos;
  TransferSpec spec;
  spec.url = absl::StrCat(request->secure ? "https://" : "http://",
                          ipv6 ? "[" : "", connect.host, ipv6 ? "]" : "", ":",
                          port, request->object_name);
  spec.verb = request->verb;
  spec.agent = session.agent;
  spec.use_environment_proxy = session.use_environment_proxy;
  // Headers added through HttpAddRequestHeadersA come first, then those passed to this call.
  spec.headers = request->headers;
  spec.headers.insert(spec.headers.end(), extra_lines.begin(),
                      extra_lines.end());
  spec.has_body = optional != nullptr;
  spec.body = std::string(body);
  // Options are read at this point, so later changes on the request do not affect this send.
  spec.decode = request->options.decoding.load() != 0;
  spec.connect_timeout_ms = request->options.connect_timeout_ms.load();
  spec.send_timeout_ms = request->options.send_timeout_ms.load();
  spec.receive_timeout_ms = request->options.receive_timeout_ms.load();
  // The hook's settings are read at each send, so a mapping or CA added after a request is opened
  // still applies to it.
  if (wininet_seam::Seam* seam = ActiveSeam()) {
    wininet_seam::Overrides overrides = seam->GetOverrides();
    spec.extra_ca_pem = std::move(overrides.extra_ca_pem);
    spec.connect_to = std::move(overrides.connect_to);
  }
  // A connection is reused only for what it was made for: the same scheme,
  // host and port, and the same hook settings (the address connected to
  // and the CAs trusted), which a channel's cached trust store and TLS
  // sessions depend on.
  std::string key = absl::StrCat(request->secure ? "https" : "http", " ",
                                 connect.host, " ", port, "\n");
  // Each part ends with a newline, and the CA text follows an empty line. Endpoints are shared
  // only when all parts match byte for byte; the host is compared as given, so hosts differing
  // only in case get separate endpoints.
  for (const std::string& entry : spec.connect_to) {
    absl::StrAppend(&key, entry, "\n");
  }
  absl::StrAppend(&key, "\n", spec.extra_ca_pem);
  // The Transfer is created under mu and published through transfer_ready before Send blocks, so
  // InternetCloseHandle can wake a send in progress.
  request->transfer = std::make_unique<Transfer>(
      session.pool->EndpointFor(key), request->options.max_connections.load(),
      &request->cancelled);
  request->transfer_ready.store(true, std::memory_order_release);
  error = request->transfer->Send(std::move(spec));
  if (error != 0) return log.Fail(error);
  // Set only on success; a failed send leaves the head unavailable for good.
  request->head_available = true;
  return log.Succeed();
}

BOOL HttpQueryInfoA(HINTERNET request_handle, DWORD info_level, LPVOID buffer,
                    LPDWORD buffer_length, LPDWORD index) {
  CallLog log("HttpQueryInfoA", request_handle);
  log.Hex("info_level", info_level)
      .Number("buffer_length", buffer_length == nullptr ? 0 : *buffer_length)
      .Arg("buffer", buffer == nullptr ? "(null)" : "(buffer)");
  DWORD error = 0;
  std::shared_ptr<Request> request =
      Lookup<Request>(request_handle, Kind::kRequest, &error);
  if (request == nullptr) return log.Fail(error);
  if (buffer_length == nullptr) return log.Fail(kErrorInvalidParameter);
  // The number flag is split off so that the same levels serve both text and number queries.
  const bool as_number = (info_level & HTTP_QUERY_FLAG_NUMBER) != 0;
  const DWORD level = info_level & ~HTTP_QUERY_FLAG_NUMBER;
  // A null index is treated as index 0 and is never written.
  const DWORD wanted_index = index == nullptr ? 0 : *index;

  absl::MutexLock lock(&request->mu);
  if (!request->head_available) {
    return log.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  }
  const Transfer& transfer = *request->transfer;
  std::string text;
  switch (level) {
    case HTTP_QUERY_STATUS_CODE:
      text = absl::StrCat(transfer.status());
      break;
    case HTTP_QUERY_CONTENT_LENGTH: {
      DWORD seen = 0;
      bool found = false;
      const std::vector<std::string>& lines = transfer.head_lines();
      for (size_t i = 1; i < lines.size() && !found; ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos ||
            !absl::EqualsIgnoreCase(
                absl::string_view(lines[i]).substr(0, colon),
                "Content-Length")) {
          continue;
        }
        // *index selects the n-th Content-Length line (0 for the first). On a hit, *index is
        // advanced, so repeated calls walk through duplicate lines.
        if (seen++ == wanted_index) {
          text = std::string(absl::StripAsciiWhitespace(
              absl::string_view(lines[i]).substr(colon + 1)));
          found = true;
        }
      }
      // Once past the last match, the call fails with header not found and leaves *index
      // unchanged.
      if (!found) return log.Fail(ERROR_HTTP_HEADER_NOT_FOUND);
      if (index != nullptr) ++*index;
      break;
    }
    case HTTP_QUERY_RAW_HEADERS: {
      // The raw block cannot be returned as a number.
      if (as_number) return log.Fail(kErrorInvalidParameter);
      std::string block;
      for (const std::string& line : transfer.head_lines()) {
        block.append(line);
        block.push_back('\0');
      }
      // The empty line that ends the block; its NUL is the final one.
      const size_t needed = block.size() + 1;
      // For lines "HTTP/1.1 200 OK" and "A: 1", block holds 16 + 5 = 21 bytes and needed is 22. On
      // success, *buffer_length becomes 21, which leaves out the final NUL.
      if (buffer == nullptr || *buffer_length < needed) {
        *buffer_length = static_cast<DWORD>(needed);
        return log.Fail(kErrorInsufficientBuffer);
      }
      std::memcpy(buffer, block.data(), block.size());
      static_cast<char*>(buffer)[block.size()] = '\0';
      *buffer_length = static_cast<DWORD>(block.size());
      return log.Succeed();
    }
    default:
      // Every other level is reported as an absent header.
      return log.Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  }
  if (as_number) {
    uint64_t value = 0;
    // Only decimal text of at most 10 characters that fits a DWORD is accepted: "4294967295"
    // passes, while "4294967296" and "-1" fail. A bad value is reported as header not found.
    if (text.empty() || text.size() > 10 ||
        !absl::SimpleAtoi(absl::string_view(text), &value) ||
        value > 0xFFFFFFFFu) {
      return log.Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    // The size check comes after the parse, so a bad value is reported even when the buffer is too
    // small.
    if (buffer == nullptr || *buffer_length < sizeof(DWORD)) {
      *buffer_length = sizeof(DWORD);
      return log.Fail(kErrorInsufficientBuffer);
    }
    const DWORD number = static_cast<DWORD>(value);
    std::memcpy(buffer, &number, sizeof(number));
    *buffer_length = sizeof(DWORD);
    return log.Succeed();
  }
  error = CopyText(text, buffer, buffer_length);
  return error == 0 ? log.Succeed() : log.Fail(error);
}

BOOL InternetReadFile(HINTERNET request_handle, LPVOID buffer,
                      DWORD bytes_to_read, LPDWORD bytes_read) {
  CallLog log("InternetReadFile", request_handle);
  log.Number("bytes_to_read", bytes_to_read);
  DWORD error = 0;
  std::shared_ptr<Request> request =
      Lookup<Request>(request_handle, Kind::kRequest, &error);
  if (request == nullptr) return log.Fail(error);
  // A zero-byte read with a null buffer is allowed.
  if (bytes_read == nullptr || (buffer == nullptr && bytes_to_read != 0)) {
    return log.Fail(kErrorInvalidParameter);
  }
  *bytes_read = 0;
  // *bytes_read was zeroed before the lock, so every failure after the argument check reports 0
  // bytes.
  absl::MutexLock lock(&request->mu);
  if (!request->head_available) {
    return log.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  }
  size_t read = 0;
  // Blocks until bytes_to_read bytes have arrived or the body ends, so TRUE with 0 bytes means the
  // end. On an error, the bytes read before it are still reported in *bytes_read.
  error =
      request->transfer->Read(static_cast<char*>(buffer), bytes_to_read, &read);
  *bytes_read = static_cast<DWORD>(read);
  log.Number("bytes_read", read);
  return error == 0 ? log.Succeed() : log.Fail(error);
}

BOOL InternetCloseHandle(HINTERNET handle) {
  CallLog log("InternetCloseHandle", handle);
  // Removing the handle first makes it invalid for every later call, even while a call on it is
  // still running.
  std::shared_ptr<Object> object = Handles().Remove(handle);
  if (object == nullptr) return log.Fail(kErrorInvalidHandle);
  if (object->kind == Kind::kSession) {
    // Endpoints close their connections only once the transfers still using them end.
    static_cast<Session*>(object.get())->pool->Close();
  }
  if (object->kind == Kind::kRequest) {
    auto* request = static_cast<Request*>(object.get());
    // A Wake happens only when a transfer has been published. The flag itself is what the transfer
    // checks between polls.
    request->cancelled.store(true, std::memory_order_release);
    if (request->transfer_ready.load(std::memory_order_acquire)) {
      request->transfer->Wake();
    }
  }
  // A call still running on the handle keeps the object alive; it ends
  // (cancelled) and the last reference frees it.
  return log.Succeed();
}
