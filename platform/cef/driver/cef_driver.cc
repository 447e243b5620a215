/*
 * Registers the driver as the engine's process-wide hooks, so while it exists the engine fetches
 * through it and asks it for each renderer's application. Canned responses and the request log sit
 * in maps and vectors guarded by one mutex, which Fetch reads and writes from engine threads. Each
 * page query gets a shared record, indexed by the handle Query returns; the callbacks handed to
 * the page write its state under the same mutex, and an EndWatch they share marks the query
 * dropped once both are released unanswered. Most other methods forward to engine:: or views::
 * functions.
 */
#include "platform/cef/driver/cef_driver.h"

#include <atomic>

#include "base/log/log.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef {
namespace {

// Null while no driver exists; the constructor's compare-exchange makes this the guard for one
// driver at a time.
std::atomic<CefTestDriver*> g_driver{nullptr};

}  // namespace

namespace engine_seam {
// Null when no driver exists; an atomic load because the engine may ask from threads other than
// TID_UI.
Hooks* TestEngineHooks() { return g_driver.load(); }
}  // namespace engine_seam

// Shared by queries_ and the page callbacks, so those callbacks can still write state after Query
// has returned.
struct CefTestDriver::QueryRecord {
  CefRefPtr<CefFrame> frame;
  QueryState state;  // Guarded by the driver's mutex.
};

namespace {

// Held by both page callbacks of a query: when the router lets go of them
// unanswered, the query was dropped with its document.
struct EndWatch {
  std::function<void()> on_drop;
  // Runs when the last holder lets go, which is after both callbacks have been destroyed.
  ~EndWatch() { on_drop(); }
};

}  // namespace

CefTestDriver::CefTestDriver() {
  CefTestDriver* expected = nullptr;
  // Succeeds only while the slot is null; a second live driver fails the CHECK.
  CHECK(g_driver.compare_exchange_strong(expected, this))
      << "One CefTestDriver at a time";
}

CefTestDriver::~CefTestDriver() {
  // Puts back the default displays before the hooks go away.
  views::ResetDisplays();
  g_driver = nullptr;
}

void CefTestDriver::SetResponse(const std::string& url, int status,
                                std::string body) {
  std::lock_guard lock(mutex_);
  engine_seam::Response& response = responses_[url];
  // Cleared first so fields from an earlier call for this URL do not linger; for example,
  // SetRedirect followed by SetResponse leaves no redirect_url behind.
  response = {};
  response.status = status;
  response.body = std::move(body);
}

void CefTestDriver::SetRedirect(const std::string& url, const std::string& to,
                                int status) {
  std::lock_guard lock(mutex_);
  engine_seam::Response& response = responses_[url];
  response = {};
  response.status = status;
  response.redirect_url = to;
}

void CefTestDriver::SetError(const std::string& url, int error) {
  std::lock_guard lock(mutex_);
  engine_seam::Response& response = responses_[url];
  response = {};
  response.error = error;
}

std::vector<CefTestDriver::NetworkRequest> CefTestDriver::NetworkLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void CefTestDriver::SetRendererApp(std::function<CefRefPtr<CefApp>()> factory) {
  std::lock_guard lock(mutex_);
  renderer_app_ = std::move(factory);
}

engine_seam::Response CefTestDriver::Fetch(const std::string& url,
                                           const CefRequest::HeaderMap& headers,
                                           ResourceType type) {
  std::lock_guard lock(mutex_);
  // Each fetch is logged, including fetches of URLs with no answer set.
  log_.push_back({url, headers, type});
  auto it = responses_.find(url);
  if (it != responses_.end()) return it->second;
  // A URL with no answer fails as if offline.
  engine_seam::Response offline;
  offline.error = ERR_NAME_NOT_RESOLVED;
  return offline;
}

CefRefPtr<CefApp> CefTestDriver::CreateRendererApp() {
  // Copied under the lock and called outside it, so a factory that calls back into the driver does
  // not deadlock on the non-recursive mutex; with no factory set the result is null.
  std::function<CefRefPtr<CefApp>()> factory;
  {
    std::lock_guard lock(mutex_);
    factory = renderer_app_;
  }
  return factory ? factory() : nullptr;
}

CefRefPtr<CefBrowser> CefTestDriver::CreateBrowser(CefRefPtr<CefClient> client,
                                                   const std::string& url) {
  CefWindowInfo window_info;
  window_info.SetAsWindowless(nullptr);
  return CefBrowserHost::CreateBrowserSync(window_info, std::move(client), url,
                                           CefBrowserSettings(), nullptr,
                                           nullptr);
}

bool CefTestDriver::RunUntilIdle(absl::Duration timeout) {
  return platform_cef::RunUntilIdle(timeout);
}

void CefTestDriver::FollowLink(CefRefPtr<CefBrowser> browser,
                               const std::string& url, std::int64_t frame_id) {
  engine::PageFollowLink(engine::FindFrame(browser, frame_id), url);
}

void CefTestDriver::Reload(CefRefPtr<CefBrowser> browser) {
  engine::PageReload(browser);
}

std::int64_t CefTestDriver::AddSubFrame(CefRefPtr<CefBrowser> browser,
                                        const std::string& name,
                                        const std::string& url) {
  return engine::PageAddSubFrame(browser, name, url);
}

void CefTestDriver::OpenPopup(CefRefPtr<CefBrowser> browser,
                              const std::string& url,
                              const std::string& target_name) {
  engine::PageOpenPopup(engine::FindFrame(browser, 0), url, target_name);
}

void CefTestDriver::OpenInNewTab(CefRefPtr<CefBrowser> browser,
                                 const std::string& url) {
  engine::PageOpenInNewTab(engine::FindFrame(browser, 0), url);
}

engine::SubResourceResult CefTestDriver::LoadSubResource(
    CefRefPtr<CefBrowser> browser, const std::string& url, ResourceType type,
    std::int64_t frame_id) {
  // Stays ERR_ABORTED if the page never reports before idle.
  auto result = std::make_shared<engine::SubResourceResult>();
  result->error = ERR_ABORTED;
  engine::PageLoadSubResource(
      engine::FindFrame(browser, frame_id), url, type,
      [result](const engine::SubResourceResult& got) { *result = got; });
  // The timeout result is ignored; the caller only sees the result.
  RunUntilIdle();
  return *result;
}

int CefTestDriver::Query(CefRefPtr<CefBrowser> browser,
                         const std::string& function,
                         const std::string& request, bool persistent,
                         std::int64_t frame_id) {
  auto record = std::make_shared<QueryRecord>();
  record->frame = engine::FindFrame(browser, frame_id);
  int handle;
  {
    std::lock_guard lock(mutex_);
    queries_.push_back(record);
    // Records are never removed, so a handle stays valid for the driver's lifetime.
    handle = static_cast<int>(queries_.size()) - 1;
  }
  std::mutex* mutex = &mutex_;
  auto watch = std::make_shared<EndWatch>();
  watch->on_drop = [mutex, record] {
    std::lock_guard lock(*mutex);
    QueryState& state = record->state;
    // Counts as dropped only if the function was found and nothing has ended the query yet. A
    // non-persistent success or a failure has already set ends to 1, so a later release adds
    // nothing. Persistent successes leave ends at 0, so a push registration that is released still
    // ends as dropped.
    if (state.called && state.ends == 0) {
      state.dropped = true;
      ++state.ends;
    }
  };
  engine::ScriptCall call;
  call.request = request;
  call.persistent = persistent;
  call.on_success = [mutex, record, persistent,
                     watch](const std::string& response) {
    std::lock_guard lock(*mutex);
    record->state.successes.push_back(response);
    // A persistent query keeps receiving pushes and does not end on success.
    if (!persistent) ++record->state.ends;
  };
  call.on_failure = [mutex, record, watch](int code,
                                           const std::string& message) {
    std::lock_guard lock(*mutex);
    record->state.failure = std::make_pair(code, message);
    ++record->state.ends;
  };
  // Releasing the local copy lets the destructor fire once the router releases both callbacks. On
  // the early return below, the callbacks die with `call` while called is false, so no drop is
  // recorded.
  watch = nullptr;  // Only the callbacks hold it now.
  if (!record->frame) return handle;
  engine::PageCallFunction(record->frame, function, std::move(call),
                           [mutex, record](bool found, std::int64_t id) {
                             std::lock_guard lock(*mutex);
                             // False when the document lacks the function; such a query can then
                             // never count as dropped.
                             record->state.called = found;
                             record->state.request_id = id;
                           });
  return handle;
}

void CefTestDriver::CancelQuery(int query, const std::string& cancel_function) {
  std::shared_ptr<QueryRecord> record;
  {
    std::lock_guard lock(mutex_);
    // Unknown handles are ignored.
    if (query < 0 || query >= static_cast<int>(queries_.size())) return;
    record = queries_[query];
  }
  if (!record->frame) return;
  // The id is known once the query call ran, which is before this task on
  // the renderer thread.
  CefPostTask(TID_RENDERER, [this, record, cancel_function] {
    // The id is read under the lock inside the task, because the completion callback of the query
    // wrote it on this thread.
    engine::ScriptCall call;
    {
      std::lock_guard lock(mutex_);
      call.id = record->state.request_id;
    }
    engine::PageCallFunction(record->frame, cancel_function, std::move(call),
                             nullptr);
  });
}

CefTestDriver::QueryState CefTestDriver::GetQuery(int query) const {
  std::lock_guard lock(mutex_);
  // An unknown handle reads as a default state: not called, no ends.
  if (query < 0 || query >= static_cast<int>(queries_.size())) return {};
  return queries_[query]->state;
}

int CefTestDriver::QueryCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queries_.size());
}

void CefTestDriver::CrashRenderer(CefRefPtr<CefBrowser> browser,
                                  cef_termination_status_t status) {
  engine::CrashRenderer(browser, status);
}

std::vector<int> CefTestDriver::RightClick(CefRefPtr<CefBrowser> browser, int x,
                                           int y) {
  return engine::RightClick(browser, x, y);
}

std::vector<engine::FrameInfo> CefTestDriver::Frames(
    CefRefPtr<CefBrowser> browser) const {
  return engine::Frames(browser);
}

int CefTestDriver::DevToolsShown(CefRefPtr<CefBrowser> browser) const {
  return engine::DevToolsShownCount(browser);
}

std::vector<std::string> CefTestDriver::ChildCommandLines() const {
  return engine::ChildCommandLines();
}

void CefTestDriver::SetDisplays(std::vector<views::DisplayConfig> displays,
                                int primary) {
  // Replaced until the destructor resets to the default displays.
  views::SetDisplays(std::move(displays), primary);
}

// Forwards the request and returns the views layer's verdict; true means the action was not
// refused, and for a close it does not mean the window closed.
bool CefTestDriver::UserClose(CefRefPtr<CefWindow> window) {
  return views::UserClose(window);
}

bool CefTestDriver::UserMinimize(CefRefPtr<CefWindow> window) {
  return views::UserMinimize(window);
}

bool CefTestDriver::UserMaximize(CefRefPtr<CefWindow> window) {
  return views::UserMaximize(window);
}

bool CefTestDriver::UserRestore(CefRefPtr<CefWindow> window) {
  return views::UserRestore(window);
}

bool CefTestDriver::UserMove(CefRefPtr<CefWindow> window, int x, int y) {
  return views::UserMove(window, x, y);
}

bool CefTestDriver::UserResize(CefRefPtr<CefWindow> window, int width,
                               int height) {
  return views::UserResize(window, width, height);
}

std::vector<CefRefPtr<CefWindow>> CefTestDriver::Windows() const {
  return views::TopLevelWindows();
}

views::WindowState CefTestDriver::Inspect(CefRefPtr<CefWindow> window) const {
  return views::Inspect(window);
}

std::vector<CefRefPtr<CefBrowser>> CefTestDriver::Browsers() const {
  return engine::AllBrowsers();
}

}  // namespace platform_cef
