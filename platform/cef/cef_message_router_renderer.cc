// The renderer side of the message routers: the page's query and cancel
// functions and the queries still waiting for an answer.
#include <cstdint>
#include <map>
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

// Holds the page side of one router config. Each V8 context it has set up gets a number from
// next_context_id_. Each query the page starts waits in queries_ under its (context number,
// request number) pair until an answer ends it, the page cancels it or its context goes.
class RendererSideRouter : public CefMessageRouterRendererSide {
 public:
  // The page-facing function names are kept as given, and the two message names come from
  // MessageName. Only query_message_ is matched in OnProcessMessageReceived, so answers from the
  // browser must come under that name.
  explicit RendererSideRouter(const CefMessageRouterConfig& config)
      : query_function_(config.js_query_function.ToString()),
        cancel_function_(config.js_cancel_function.ToString()),
        query_message_(MessageName(config.js_query_function)),
        cancel_message_(MessageName(config.js_cancel_function)) {}

  // A null browser or context drops that filter, so (nullptr, nullptr) counts every pending query.
  // With two queries in browser 1 and one in browser 2, passing browser 2 and a null context gives
  // 1.
  int GetPendingCount(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefV8Context> context) override {
    int count = 0;
    for (const auto& [key, q] : queries_) {
      if ((!browser || q.browser_id == browser->GetIdentifier()) &&
          (!context || q.context->IsSame(context))) {
        ++count;
      }
    }
    return count;
  }

  // Runs for each new document context: it numbers the context and installs the query and cancel
  // functions on it. A null argument skips the context, so it gets no number and no functions, and
  // OnContextReleased later finds nothing for it.
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (!browser || !frame || !context) return;
    // Numbers start at 1 and are never reused, so a released context's number cannot match a newer
    // context. That leaves 0 free to mean not found.
    const int context_id = next_context_id_++;
    contexts_.push_back({context_id, context});
    // Each installed function holds its own counted reference to the router, so the router stays
    // alive as long as those functions are kept.
    CefRefPtr<RendererSideRouter> self = this;
    const int browser_id = browser->GetIdentifier();
    platform_cef::engine::SetContextFunction(
        context, query_function_,
        [self, context_id, browser_id, frame,
         context](platform_cef::engine::ScriptCall call) -> std::int64_t {
          // Returns the request number the page later hands back to the cancel function, or 0 when
          // no query was started.
          return self->StartQuery(context_id, browser_id, frame, context,
                                  std::move(call));
        });
    platform_cef::engine::SetContextFunction(
        context, cancel_function_,
        [self, context_id,
         frame](platform_cef::engine::ScriptCall call) -> std::int64_t {
          // The page passes the number StartQuery returned; it is narrowed back to int to match
          // the map key.
          self->CancelQuery(context_id, frame, static_cast<int>(call.id));
          return 0;
        });
  }

  // Finds the context's number by IsSame and removes it from contexts_. It then drops every query
  // still waiting in that context without calling the page's callbacks.
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    int context_id = 0;
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
      if (it->second->IsSame(context)) {
        context_id = it->first;
        contexts_.erase(it);
        break;
      }
    }
    // 0 means the context was never numbered here (skipped in OnContextCreated, or already
    // released), so nothing is dropped or sent.
    if (context_id == 0) return;
    // The page's callbacks go with the document; the browser side cancels
    // whatever is still pending for it.
    bool had_queries = false;
    for (auto it = queries_.begin(); it != queries_.end();) {
      if (it->first.first == context_id) {
        had_queries = true;
        it = queries_.erase(it);
      } else {
        ++it;
      }
    }
    // The browser is told only when something was pending, through a cancel message with the
    // context number and -1 in the request slot. Without a frame there is nothing to send it
    // through.
    if (had_queries && frame) {
      CefRefPtr<CefProcessMessage> message =
          CefProcessMessage::Create(cancel_message_);
      message->GetArgumentList()->SetInt(0, context_id);
      message->GetArgumentList()->SetInt(1, -1);
      frame->SendProcessMessage(PID_BROWSER, message);
    }
  }

  // Answers carry these arguments: context number, request number, a success flag, then either the
  // response text or an error code and an error text. A message with any other name returns false,
  // which leaves it for other routers.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    if (!message || message->GetName().ToString() != query_message_) {
      return false;
    }
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const std::pair<int, int> key(args->GetInt(0), args->GetInt(1));
    auto it = queries_.find(key);
    if (it == queries_.end()) return true;  // Cancelled or released.
    // A success keeps a persistent query waiting for more answers; a failure ends any query,
    // persistent or not.
    if (args->GetBool(2)) {
      const std::string response = args->GetString(3).ToString();
      if (it->second.persistent) {
        // A copy: the page may cancel this query from inside.
        auto on_success = it->second.on_success;
        if (on_success) on_success(response);
      } else {
        // The entry is moved out and erased before the callback runs. A cancel called from inside
        // the callback then finds nothing and sends no cancel for a query that has already ended.
        PageQuery query = std::move(it->second);
        queries_.erase(it);
        if (query.on_success) query.on_success(response);
      }
    } else {
      PageQuery query = std::move(it->second);
      queries_.erase(it);
      if (query.on_failure) {
        query.on_failure(args->GetInt(3), args->GetString(4).ToString());
      }
    }
    return true;
  }

 private:
  // One waiting page query. browser_id and context serve only GetPendingCount's filters; the two
  // callbacks belong to the page.
  struct PageQuery {
    int browser_id;
    CefRefPtr<CefV8Context> context;
    bool persistent;
    std::function<void(const std::string&)> on_success;
    std::function<void(int, const std::string&)> on_failure;
  };

  // Stores the query before sending its message, so that the answer can find it. Without sending
  // anything, it returns 0 when the context is no longer valid. Otherwise it returns the request
  // number, taken from one counter shared by all contexts and starting at 1. The message's
  // arguments are the context number, the request number, the request text and the persistent
  // flag.
  std::int64_t StartQuery(int context_id, int browser_id,
                          CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context,
                          platform_cef::engine::ScriptCall call) {
    if (!context->IsValid()) return 0;
    const int request_id = next_request_id_++;
    queries_[{context_id, request_id}] = {browser_id, context, call.persistent,
                                          std::move(call.on_success),
                                          std::move(call.on_failure)};
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(query_message_);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetString(2, call.request);
    args->SetBool(3, call.persistent);
    frame->SendProcessMessage(PID_BROWSER, message);
    return request_id;
  }

  // Only a query still in queries_ is removed and reported to the browser, so cancelling twice, or
  // after the final answer, sends nothing. The page's callbacks are dropped without being called.
  void CancelQuery(int context_id, CefRefPtr<CefFrame> frame, int request_id) {
    auto it = queries_.find({context_id, request_id});
    if (it == queries_.end()) return;
    queries_.erase(it);
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(cancel_message_);
    message->GetArgumentList()->SetInt(0, context_id);
    message->GetArgumentList()->SetInt(1, request_id);
    frame->SendProcessMessage(PID_BROWSER, message);
  }

  const std::string query_function_;
  const std::string cancel_function_;
  const std::string query_message_;
  const std::string cancel_message_;
  // Pairs each live context with its number; it is searched linearly by IsSame on release.
  std::vector<std::pair<int, CefRefPtr<CefV8Context>>> contexts_;
  // The context number is the first half of the key, which is what OnContextReleased matches when
  // it drops a context's queries.
  std::map<std::pair<int, int>, PageQuery> queries_;
  int next_context_id_ = 1;
  int next_request_id_ = 1;

  IMPLEMENT_REFCOUNTING(RendererSideRouter);
};

}  // namespace

// Logs and returns null when ValidConfig rejects the config. In the tests, an empty function name,
// or equal query and cancel names, are rejected.
CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(
    const CefMessageRouterConfig& config) {
  if (!ValidConfig(config)) {
    LOG(ERROR) << "Invalid message router config";
    return nullptr;
  }
  return new RendererSideRouter(config);
}
