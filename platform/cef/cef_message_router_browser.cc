// The browser side of the message routers: the handlers and the queries
// they have not ended yet.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/message_router_internal.h"

using platform_cef::router::MessageName;
using platform_cef::router::ValidConfig;

namespace {

// Sent as the failure code when no handler takes a query, or when a cancellation is reported to
// the renderer.
constexpr int kCanceledErrorCode = -1;
constexpr char kCanceledErrorMessage[] = "The query has been canceled";

class BrowserSideRouter;

// Given to the handler that takes a query. It keeps the router alive until the query ends. Success
// and Failure may run on any thread, so router_ is guarded by mutex_. They reach the router only
// by posting Answer to TID_UI.
class QueryCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  QueryCallback(CefRefPtr<BrowserSideRouter> router, std::int64_t query_id,
                bool persistent)
      : router_(std::move(router)),
        query_id_(query_id),
        persistent_(persistent) {}

  void Success(const CefString& response) override;
  void Failure(int error_code, const CefString& error_message) override;
  // The query ended: later answers do nothing.
  void Detach() {
    std::lock_guard lock(mutex_);
    router_ = nullptr;
  }

 private:
  std::mutex mutex_;
  // Null once the query is over; every answer after that is dropped.
  CefRefPtr<BrowserSideRouter> router_;
  const std::int64_t query_id_;
  const bool persistent_;
  IMPLEMENT_REFCOUNTING(QueryCallback);
};

// Its handlers and queries are touched only on the UI thread and have no lock. Only QueryCallback
// crosses threads.
class BrowserSideRouter : public CefMessageRouterBrowserSide {
 public:
  // The names come from the config, so this router recognizes only messages built from its own
  // function names.
  explicit BrowserSideRouter(const CefMessageRouterConfig& config)
      : query_message_(MessageName(config.js_query_function)),
        cancel_message_(MessageName(config.js_cancel_function)) {}

  // A null or already-added handler is rejected. first=true puts it at the front, so it is asked
  // before the earlier handlers.
  bool AddHandler(Handler* handler, bool first) override {
    if (!handler || Find(handler) != handlers_.end()) return false;
    handlers_.insert(first ? handlers_.begin() : handlers_.end(), handler);
    return true;
  }

  // The handler's queries are cancelled with renderer notification, so each page gets the -1
  // failure.
  bool RemoveHandler(Handler* handler) override {
    auto it = Find(handler);
    if (it == handlers_.end()) return false;
    handlers_.erase(it);
    Cancel([&](const Query& q) { return q.handler == handler; }, true);
    return true;
  }

  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    Cancel(
        [&](const Query& q) {
          return (!browser || q.browser_id == browser->GetIdentifier()) &&
                 (!handler || q.handler == handler);
        },
        true);
  }

  // Matches queries as CancelPending does: null browser or null handler matches all.
  int GetPendingCount(CefRefPtr<CefBrowser> browser,
                      Handler* handler) override {
    int count = 0;
    for (const auto& [id, q] : queries_) {
      if ((!browser || q.browser_id == browser->GetIdentifier()) &&
          (!handler || q.handler == handler)) {
        ++count;
      }
    }
    return count;
  }

  // After a close or a renderer crash the page is gone, so the renderer is not told.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    CancelBrowser(browser);
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override {
    CancelBrowser(browser);
  }
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame) override {
    // A sub-frame's queries go with its document's context instead.
    if (frame && frame->IsMain()) CancelBrowser(browser);
  }

  // A query carries [context_id, request_id, request, persistent]. A cancel carries [context_id,
  // request_id], where request_id -1 cancels all of that context's queries. Other names return
  // false so another router can take them.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    if (!browser || !message) return false;
    const std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (name == query_message_) {
      OnQueryMessage(browser, frame, args->GetInt(0), args->GetInt(1),
                     args->GetString(2), args->GetBool(3));
      return true;
    }
    if (name == cancel_message_) {
      const int context_id = args->GetInt(0);
      const int request_id = args->GetInt(1);
      // The renderer sent this cancel, so it is not told back.
      Cancel(
          [&](const Query& q) {
            return q.browser_id == browser->GetIdentifier() &&
                   q.context_id == context_id &&
                   (request_id == -1 || q.request_id == request_id);
          },
          false);
      return true;
    }
    return false;
  }

  // TID_UI: an answer from a callback.
  void Answer(std::int64_t query_id, bool success, const CefString& response,
              int error_code) {
    auto it = queries_.find(query_id);
    if (it == queries_.end()) return;  // Ended or cancelled meanwhile.
    Query& query = it->second;
    SendAnswer(query.frame, query.context_id, query.request_id, success,
               response, error_code);
    if (!success || !query.persistent) {
      query.callback->Detach();
      queries_.erase(it);
    }
  }

 private:
  // browser_id is kept for matching without calling into the browser. handler stays null until the
  // query is first offered.
  struct Query {
    int browser_id;
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
    int context_id;
    int request_id;
    bool persistent;
    Handler* handler;
    CefRefPtr<QueryCallback> callback;
  };

  std::vector<Handler*>::iterator Find(Handler* handler) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (*it == handler) return it;
    }
    return handlers_.end();
  }

  // Replies reuse the query message name. Success sends [context_id, request_id, true, response],
  // and failure sends [context_id, request_id, false, error_code, error_message]. With no frame,
  // nothing is sent.
  void SendAnswer(CefRefPtr<CefFrame> frame, int context_id, int request_id,
                  bool success, const CefString& text, int error_code) {
    if (!frame) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(query_message_);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetBool(2, success);
    if (success) {
      args->SetString(3, text);
    } else {
      args->SetInt(3, error_code);
      args->SetString(4, text);
    }
    frame->SendProcessMessage(PID_RENDERER, message);
  }

  void OnQueryMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      int context_id, int request_id, const CefString& request,
                      bool persistent) {
    // Ids start at 1 and only increase, so a late answer never reaches a newer query.
    const std::int64_t query_id = next_query_id_++;
    CefRefPtr<QueryCallback> callback =
        new QueryCallback(this, query_id, persistent);
    // Registered first, so an answer given inside OnQuery finds it.
    queries_[query_id] = {browser->GetIdentifier(),
                          browser,
                          frame,
                          context_id,
                          request_id,
                          persistent,
                          nullptr,
                          callback};
    // A handler removed during the walk is not asked.
    const std::vector<Handler*> handlers = handlers_;
    for (Handler* handler : handlers) {
      // Skips handlers removed by a call made inside an earlier OnQuery.
      if (Find(handler) == handlers_.end()) continue;
      // A call inside an earlier OnQuery, such as CancelPending, may have erased the query. The
      // walk then stops without replying.
      auto it = queries_.find(query_id);
      if (it == queries_.end()) return;
      // Set before asking, so a cancellation during or after OnQuery reaches the handler holding
      // the query. A declining handler is overwritten by the next.
      it->second.handler = handler;
      if (handler->OnQuery(browser, frame, query_id, request, persistent,
                           callback)) {
        return;
      }
    }
    // No handler took the query. Detaching makes a callback kept by a declining handler do
    // nothing, and the page gets -1.
    callback->Detach();
    queries_.erase(query_id);
    SendAnswer(frame, context_id, request_id, false, kCanceledErrorMessage,
               kCanceledErrorCode);
  }

  // Works in two passes. Matching queries are detached and erased first, and only then are
  // handlers and the renderer told.
  template <class Pred>
  void Cancel(Pred matches, bool notify_renderer) {
    // Taken out first: a handler's OnQueryCanceled may reach the router.
    std::vector<std::pair<std::int64_t, Query>> canceled;
    for (auto it = queries_.begin(); it != queries_.end();) {
      // A query with no handler yet is still being offered and is left to OnQueryMessage.
      if (it->second.handler != nullptr && matches(it->second)) {
        // Detached before OnQueryCanceled runs, so an answer given from that call does nothing.
        it->second.callback->Detach();
        canceled.emplace_back(it->first, std::move(it->second));
        it = queries_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [id, query] : canceled) {
      query.handler->OnQueryCanceled(query.browser, query.frame, id);
      if (notify_renderer) {
        SendAnswer(query.frame, query.context_id, query.request_id, false,
                   kCanceledErrorMessage, kCanceledErrorCode);
      }
    }
  }

  // A null browser cancels nothing. The renderer is not notified.
  void CancelBrowser(CefRefPtr<CefBrowser> browser) {
    if (!browser) return;
    const int id = browser->GetIdentifier();
    Cancel([id](const Query& q) { return q.browser_id == id; }, false);
  }

  const std::string query_message_;
  const std::string cancel_message_;
  std::vector<Handler*> handlers_;
  std::map<std::int64_t, Query> queries_;
  std::int64_t next_query_id_ = 1;

  IMPLEMENT_REFCOUNTING(BrowserSideRouter);
};

// A non-persistent query clears router_ at once, so a second Success or a Failure is dropped. A
// persistent one keeps it for further answers. The posted task holds the router, keeping it alive
// until Answer runs.
void QueryCallback::Success(const CefString& response) {
  CefRefPtr<BrowserSideRouter> router;
  {
    std::lock_guard lock(mutex_);
    router = router_;
    if (!persistent_) router_ = nullptr;
  }
  if (!router) return;
  CefPostTask(TID_UI, [router, id = query_id_, response] {
    router->Answer(id, true, response, 0);
  });
}

// Always takes the router, so Failure is the last answer for either kind of query.
void QueryCallback::Failure(int error_code, const CefString& error_message) {
  CefRefPtr<BrowserSideRouter> router;
  {
    std::lock_guard lock(mutex_);
    router = std::move(router_);
  }
  if (!router) return;
  CefPostTask(TID_UI, [router, id = query_id_, error_code, error_message] {
    router->Answer(id, false, error_message, error_code);
  });
}

}  // namespace

// Rejected configs give null and an error log. Accepted ones are recorded in the process-wide list
// that RememberedConfigs reads.
CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(
    const CefMessageRouterConfig& config) {
  if (!ValidConfig(config)) {
    LOG(ERROR) << "Invalid message router config";
    return nullptr;
  }
  platform_cef::router::RememberConfig(config);
  return new BrowserSideRouter(config);
}

namespace platform_cef::router {
namespace {

// Allocated and never destroyed, so it stays usable from code that runs during process exit.
std::mutex& ConfigsMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::vector<RememberedConfig>& Configs() {
  static auto* configs = new std::vector<RememberedConfig>();
  return *configs;
}

}  // namespace

// A config with the same two function names is stored once, and entries keep their order of first
// registration.
void RememberConfig(const CefMessageRouterConfig& config) {
  RememberedConfig entry{config.js_query_function.ToString(),
                         config.js_cancel_function.ToString(),
                         MessageName(config.js_query_function),
                         MessageName(config.js_cancel_function)};
  std::lock_guard lock(ConfigsMutex());
  for (const RememberedConfig& known : Configs()) {
    if (known.query_function == entry.query_function &&
        known.cancel_function == entry.cancel_function) {
      return;
    }
  }
  Configs().push_back(std::move(entry));
}

// Returns a copy, so callers iterate without holding the lock.
std::vector<RememberedConfig> RememberedConfigs() {
  std::lock_guard lock(ConfigsMutex());
  return Configs();
}

}  // namespace platform_cef::router
