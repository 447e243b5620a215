/*
 * Runs one HTTP exchange synchronously over WinINet and reports it as a RequestStatus. Each step
 * (connect, open, send, read) returns a status. A finished step returns type HTTP with code 200,
 * so IsSuccess lets the next step run, and the first other status ends the chain. ConnectionCache
 * shares one connect handle per scheme, host and port among overlapping exchanges and keeps only
 * weak references to them. Cancel may come from another thread: it sets a flag that is checked
 * between steps and closes the request handle under handle_mutex_. Closing the handle ends a
 * blocked WinINet call, and Execute then turns the resulting non-HTTP status into a cancellation.
 */
#include "geo/render/oru/net/windows/wininet_exchange.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "geo/render/oru/base/logging.h"

namespace oru::net {

namespace {

// Every request bypasses the cache for reading and writing, keeps its connection alive for reuse
// and never shows UI.
constexpr DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
    INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI;
// Set on each connect handle so that many exchanges to one host can be on the wire at once over
// that one handle.
constexpr DWORD kMaxConnectionsPerServer = 20;
// Floor for the body read chunk, and also for the raw-header buffer.
constexpr DWORD kMinReadSize = 2048;
// Chunk used when there is no Content-Length, and the ceiling when there is one.
constexpr DWORD kMaxReadSize = 1048576;
// The error HttpQueryInfoA gives when asked for the raw headers' size with no buffer; any other
// error there is a failure.
constexpr DWORD kErrorInsufficientBuffer = 122;

// Type HTTP, code 200: what a finished step returns, so that IsSuccess lets the next step run.
RequestStatus StepSuccess() {
  RequestStatus status;
  status.type = kStatusTypeHttp;
  status.code = 200;
  return status;
}

RequestStatus Cancelled() {
  RequestStatus status;
  status.type = kStatusTypeNone;
  status.code = kStatusCodeCancelled;
  return status;
}

// system_error keeps the code bit for bit, so 0x80000001 becomes a negative int32 here while the
// description prints it unsigned.
RequestStatus Failed(std::string description, uint32_t error) {
  RequestStatus status;
  status.type = kStatusTypeNone;
  status.code = kStatusCodeFailed;
  status.description = std::move(description);
  status.system_error = static_cast<int32_t>(error);
  return status;
}

RequestStatus HttpStatus(int32_t code) {
  RequestStatus status;
  status.type = kStatusTypeHttp;
  status.code = code;
  return status;
}

// Accepts 200 through 206 inclusive, so 204 and 206 count; a step success (type HTTP, 200) passes
// too.
bool IsSuccess(const RequestStatus& status) {
  return status.type == kStatusTypeHttp && status.code >= 200 &&
         status.code <= 206;
}

// Inclusive ranges of error codes.
struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// Linear scan; the first range that holds the code wins.
bool InRanges(uint32_t code, std::initializer_list<CodeRange> ranges) {
  for (const CodeRange& range : ranges) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

// Picks the description prefix. 122 has its own prefix, the first table gives Status_Inval, the
// second gives the mixed prefix, and anything else falls to Status_ConnectFailed. For example,
// 12005 gives "Status_Inval: ", 12025 gives "Status_ConnectFailed or Status_Inval: " and 12172
// gives "Status_ConnectFailed: ".
const char* ErrorPrefix(uint32_t error) {
  if (error == 122) return "Status_URLTooLong: ";
  if (InRanges(error, {{6, 6},
                       {18, 18},
                       {259, 259},
                       {12005, 12006},
                       {12008, 12008},
                       {12012, 12012},
                       {12018, 12020},
                       {12023, 12023},
                       {12033, 12033},
                       {12047, 12047},
                       {12158, 12159},
                       {12167, 12167}})) {
    return "Status_Inval: ";
  }
  if (InRanges(
          error,
          {{12003, 12003}, {12009, 12009}, {12011, 12011}, {12013, 12013},
           {12015, 12016}, {12021, 12021}, {12024, 12026}, {12028, 12028},
           {12032, 12032}, {12034, 12034}, {12036, 12037}, {12039, 12041},
           {12043, 12043}, {12045, 12046}, {12048, 12049}, {12053, 12053},
           {12157, 12157}, {12163, 12163}, {12165, 12165}, {12169, 12171}})) {
    return "Status_ConnectFailed or Status_Inval: ";
  }
  return "Status_ConnectFailed: ";
}

// Must be called right after the failing WinINet call, before anything else can change the
// thread's last error.
RequestStatus LastWininetError() {
  return StatusFromWininetError(GetLastError());
}

}  // namespace

std::string BuildConnectionKey(const RequestUrl& url) {
  return absl::StrCat(url.GetScheme(), "://", url.GetHost(), ":",
                      url.GetPort());
}

RequestStatus StatusFromWininetError(uint32_t error) {
  // Checked before the prefix tables, so 0 and 12017 never get a description.
  if (error == 0) return StepSuccess();
  if (error == 12017) return Cancelled();
  return Failed(absl::StrCat(ErrorPrefix(error), error), error);
}

void AppendRawHeaderLines(std::string_view block, HeaderLines* lines) {
  while (!block.empty()) {
    // find gives npos when no NUL is left; the min turns the last, unterminated piece into a whole
    // line.
    const size_t end = std::min(block.find('\0'), block.size());
    // An empty line (two NULs in a row, or a leading NUL) ends the block, and whatever follows is
    // ignored.
    if (end == 0) break;
    lines->emplace_back(block.substr(0, end));
    // Skips the NUL as well, but never past the end when the last line had none.
    block.remove_prefix(std::min(end + 1, block.size()));
  }
}

WininetConnection::~WininetConnection() {
  // Runs when the last SharedPtr to the connection goes away, that is, after every exchange that
  // held it has let go.
  if (handle_ != nullptr) InternetCloseHandle(handle_);
}

// Dropping the weak entries closes nothing: exchanges that still hold a connection keep it, and
// later requests open new ones on the new session.
void ConnectionCache::SetSession(HINTERNET session) {
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = session;
  connections_.clear();
}

RequestStatus ConnectionCache::GetConnection(
    const RequestUrl& url, SharedPtr<WininetConnection>* out) {
  // The key is built before locking; everything after this runs under the mutex, so two exchanges
  // to one new key open one connect handle, not two.
  const std::string key = BuildConnectionKey(url);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = connections_.find(key);
  if (it != connections_.end()) {
    // Acquire gives null once every holder has let go and the handle is closed; the stale entry is
    // then overwritten below.
    if (SharedPtr<WininetConnection> live = it->second.Acquire()) {
      *out = std::move(live);
      return StepSuccess();
    }
  }
  const std::string host = url.GetHost();
  const auto port = static_cast<INTERNET_PORT>(url.GetPort());
  HINTERNET handle = InternetConnectA(session_, host.c_str(), port, nullptr,
                                      nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // Nothing is cached on failure, so the next request to this key tries again.
  if (handle == nullptr) return LastWininetError();
  DWORD limit = kMaxConnectionsPerServer;
  // Set before the connection is handed out, so no request on it runs under the default limit.
  InternetSetOptionA(handle, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit,
                     sizeof(limit));
  // TLS follows the scheme, never the port: an https URL on any port (or
  // rewritten by a host override) must not go out in clear, and an http URL
  // on port 443 must not try TLS.
  const bool secure = url.GetScheme() == "https";
  SharedPtr<WininetConnection> connection(
      new (base::AllocationManager::GetInstance()->DefaultLifetimeAllocator())
          WininetConnection(handle, secure));
  // Stops the process rather than hand out a null connection.
  ORU_CHECK(connection) << "Out of memory for a WinINet connection.";
  // Only a weak reference is cached: the cache never keeps a connection, or its handle, alive.
  connections_[key] = base::WeakReferentPtr<WininetConnection>(connection);
  *out = std::move(connection);
  return StepSuccess();
}

WininetHttpRequest::WininetHttpRequest(SharedPtr<ActiveRequest> active,
                                       HttpRequest request)
    : active_(std::move(active)), request_(std::move(request)) {}

WininetHttpRequest::~WininetHttpRequest() = default;

void WininetHttpRequest::Execute(
    ConnectionCache* connections,
    const std::map<std::string, std::string>& headers) {
  // A request cancelled while it waited completes here without connecting; done is still posted so
  // that a waiter is released.
  if (cancelled()) {
    active_->Complete(Cancelled(), nullptr);
    done_.Post();
    return;
  }
  SharedPtr<WininetConnection> connection;
  RequestStatus status =
      connections->GetConnection(active_->url(), &connection);
  HeaderLines lines{
      base::ContainerAllocator<std::string>(active_->NonNullAllocator())};
  // When GetConnection fails, connection stays empty, Run is skipped and that failure is reported
  // as it is.
  if (IsSuccess(status)) status = Run(*connection, headers, &lines);
  // A call that Cancel cut short fails as a closed handle does; the request
  // was cancelled all the same.
  if (cancelled() && status.type != kStatusTypeHttp) status = Cancelled();
  // Closed before Complete and before done is posted, so nothing waiting on done still finds the
  // request handle open. It does nothing when Cancel already closed the handle or Open never got
  // one.
  CloseRequestHandle();
  active_->Complete(status, &lines);
  done_.Post();
  // `lines` and `connection` go here; the last exchange holding the
  // connection closes its handle.
}

// Checks the flag before each step, so a cancel between steps costs no further WinINet call.
RequestStatus WininetHttpRequest::Run(
    const WininetConnection& connection,
    const std::map<std::string, std::string>& headers, HeaderLines* lines) {
  if (cancelled()) return Cancelled();
  RequestStatus status = Open(connection);
  if (!IsSuccess(status)) return status;
  if (cancelled()) return Cancelled();
  status = Send(headers);
  if (!IsSuccess(status)) return status;
  if (cancelled()) return Cancelled();
  return ReadResponse(lines);
}

RequestStatus WininetHttpRequest::Open(const WininetConnection& connection) {
  // Any method other than POST, PUT and DELETE goes out as GET.
  const char* verb = "GET";
  switch (request_.method) {
    case kMethodPost:
      verb = "POST";
      break;
    case kMethodPut:
      verb = "PUT";
      break;
    case kMethodDelete:
      verb = "DELETE";
      break;
  }
  const RequestUrl& url = active_->url();
  // The object name carries the query and the fragment: "/frag?x=y#part" is sent whole.
  std::string object = url.GetPath();
  const std::string query = url.GetQuery();
  if (!query.empty()) absl::StrAppend(&object, "?", query);
  const std::string fragment = url.GetFragment();
  if (!fragment.empty()) absl::StrAppend(&object, "#", fragment);
  DWORD flags = kRequestFlags;
  if (connection.secure()) flags |= INTERNET_FLAG_SECURE;
  HINTERNET handle = HttpOpenRequestA(connection.handle(), verb, object.c_str(),
                                      nullptr, nullptr, nullptr, flags, 0);
  if (handle == nullptr) return LastWininetError();
  {
    // Published under the lock. A concurrent Cancel either sees the handle and closes it, or sees
    // null and leaves the check below to catch the cancel.
    std::lock_guard<std::mutex> lock(handle_mutex_);
    request_handle_ = handle;
  }
  // A Cancel that came before the handle was known could not close it.
  if (cancelled()) return Cancelled();
  return StepSuccess();
}

void WininetHttpRequest::Cancel() {
  // The flag is set before the handle is closed, so an exchange whose call is cut short already
  // sees cancelled() and reports a cancellation, not a failure.
  MarkCancelled();
  CloseRequestHandle();
}

void WininetHttpRequest::CloseRequestHandle() {
  std::lock_guard<std::mutex> lock(handle_mutex_);
  // The handle is null before Open succeeds; handle_closed_ keeps Cancel and Execute from closing
  // it twice.
  if (request_handle_ == nullptr || handle_closed_) return;
  handle_closed_ = true;
  InternetCloseHandle(request_handle_);
}

RequestStatus WininetHttpRequest::Send(
    const std::map<std::string, std::string>& headers) {
  // GET sends no body even when request_.body is set; the body length passed is then 0.
  const bool has_body = request_.method == kMethodPost ||
                        request_.method == kMethodPut ||
                        request_.method == kMethodDelete;
  std::string block;
  // Only the exact key "Cookie" adds the flush line, and it goes first; std::map orders the rest
  // by key, case-sensitively.
  if (headers.count("Cookie") != 0) block = "Cookie: flush\r\n";
  for (const auto& [name, value] : headers) {
    absl::StrAppend(&block, name, ": ", value, "\r\n");
  }
  if (!block.empty()) {
    HttpAddRequestHeadersA(request_handle_, block.c_str(),
                           static_cast<DWORD>(block.size()),
                           HTTP_ADDREQ_FLAG_ADD);
  }
  // Turns on WinINet's content decoding for this request; if setting it fails, the exchange ends.
  DWORD decoding = 1;
  if (!InternetSetOptionA(request_handle_, INTERNET_OPTION_HTTP_DECODING,
                          &decoding, sizeof(decoding))) {
    return LastWininetError();
  }
  if (!HttpSendRequestA(
          request_handle_, nullptr, 0,
          has_body ? request_.body.data() : nullptr,
          has_body ? static_cast<DWORD>(request_.body.size()) : 0)) {
    return LastWininetError();
  }
  return StepSuccess();
}

RequestStatus WininetHttpRequest::ReadResponse(HeaderLines* lines) {
  DWORD code = 0;
  DWORD length = sizeof(code);
  // Asked for as a number, so the status arrives in code directly.
  if (!HttpQueryInfoA(request_handle_,
                      HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code,
                      &length, nullptr)) {
    return Failed("Status_DownloadFailed", GetLastError());
  }
  const int32_t status_code = static_cast<int32_t>(code);
  // Any status outside 200 to 206 returns before the body and headers are read, so the active
  // request gets no body bytes and no header lines.
  if (code < 200 || code > 206) return HttpStatus(status_code);

  DWORD content_length = 0;
  length = sizeof(content_length);
  DWORD read_size = kMaxReadSize;
  if (HttpQueryInfoA(request_handle_,
                     HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                     &content_length, &length, nullptr)) {
    // Clamped: a length of 100 reads in 2048-byte chunks, 5000 in 5000 and 1.5 MiB in 1048576.
    read_size = std::min(std::max(content_length, kMinReadSize), kMaxReadSize);
  }
  // Only a cancellation makes ReadBody return type none; a failed read just ends the body, and the
  // status below stands.
  if (ReadBody(read_size).type == kStatusTypeNone) return Cancelled();

  DWORD headers_length = 0;
  // With no buffer, this call reports the size needed; failing with the buffer error is the
  // expected path.
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, nullptr,
                      &headers_length, nullptr)) {
    const DWORD error = GetLastError();
    if (error != kErrorInsufficientBuffer) {
      return Failed("Status_IoFailed_1", error);
    }
  }
  // No headers reported: the status still stands, with no lines.
  if (headers_length == 0) return HttpStatus(status_code);
  headers_length = std::max(headers_length, kMinReadSize);
  // Sized from the reported length, but at least kMinReadSize.
  std::string buffer(headers_length, '\0');
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, buffer.data(),
                      &headers_length, nullptr)) {
    return Failed("Status_IoFailed_2", GetLastError());
  }
  // The second query updates headers_length; the min keeps the view inside the buffer.
  AppendRawHeaderLines(
      std::string_view(buffer.data(),
                       std::min<size_t>(headers_length, buffer.size())),
      lines);
  return HttpStatus(status_code);
}

// Appends to the active request's data rather than to a local string, so bytes read before a
// cancel stay there.
RequestStatus WininetHttpRequest::ReadBody(DWORD read_size) {
  std::string buffer(read_size, '\0');
  std::string* body = active_->GetMutableData();
  while (true) {
    if (cancelled()) return Cancelled();
    // One byte past the cap tells a body that ends at the cap from one that
    // goes on.
    const size_t room =
        kMaxResponseBody - std::min(body->size(), kMaxResponseBody);
    // With 1 MiB chunks, four reads fill 4194304 bytes, room becomes 0 and the fifth read asks for
    // 1 byte. A byte back means the body goes on; no byte means the body ended exactly at the cap.
    const DWORD wanted =
        static_cast<DWORD>(std::min<size_t>(read_size, room + 1));
    DWORD read = 0;
    // A failed read ends the body without error: the status decides.
    if (!InternetReadFile(request_handle_, buffer.data(), wanted, &read) ||
        read == 0) {
      // A read cut short by Cancel closing the handle fails here; it counts as a cancellation, not
      // as the end of the body.
      if (cancelled()) return Cancelled();
      break;
    }
    // read can exceed room only by the one extra byte asked for, and that byte is dropped.
    if (read > room) {
      body->append(buffer.data(), room);
      ORU_LOG(WARNING) << "Response body of request " << active_->id()
                       << " is longer than " << kMaxResponseBody
                       << " bytes; the rest is not read.";
      break;
    }
    body->append(buffer.data(), read);
  }
  return StepSuccess();
}

}  // namespace oru::net
