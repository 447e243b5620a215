// Native pushes to the page: a page registers for them with a persistent
// "registerV1WebRequestHandler" query, and every WebRequest the client
// sends is answered on it as JSPB text.
//
// The handler keeps the latest message of each state case (5, 7, 9, 10,
// 11) and replays them, in ascending case order, to every page that
// registers; while no page is registered it queues one-off messages, which
// the next page to register as the only one receives after the cached
// ones, oldest first. Neither the cache nor the queue is ever cleared; the
// queue grows while no page is registered (the service sends one-off
// messages rarely and the first page drains it).
//
// Threads: OnQuery and OnQueryCanceled run on the UI thread; the send
// operations on any thread. One mutex guards the registered queries, the
// cache and the queue, and is held while answering (answers are delivered
// on the UI thread later, so no callback runs under it). Messages are
// serialized before the lock is taken; tokens in them are never logged.
//
// A page can ask for a non-persistent registration at will: its refusal
// ("Refusing a non-persistent web request registration") is paced as the
// desktop request handler's refusals are, one line per 10 s of the steady
// clock with a count (base/log/log_pacer.h); `LogPendingReports` logs the count
// not yet reported, and the destructor calls it. The count is the UI thread's.
#ifndef CLIENT_WEB_WEB_REQUEST_HANDLER_H_
#define CLIENT_WEB_WEB_REQUEST_HANDLER_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log_pacer.h"
#include "client/v1/proto/web.pb.h"
#include "platform/cef/cef_message_router.h"
#include "shared/v1/proto/shared.pb.h"

namespace kestrune::desktop {

class WebRequestHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  using Callback = CefMessageRouterBrowserSide::Callback;

  // Reads the steady clock, which paces the refusals' lines.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  WebRequestHandler();
  // For tests that step the clock past the report interval.
  explicit WebRequestHandler(SteadyNow now);
  WebRequestHandler(const WebRequestHandler&) = delete;
  WebRequestHandler& operator=(const WebRequestHandler&) = delete;
  ~WebRequestHandler() override;

  // Registers the page's persistent query and replays to it; a
  // non-persistent query is refused (false), since it could take only one
  // answer.
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override;
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       std::int64_t query_id) override;

  // Pushes one message; `cache` keeps it as the latest of its case. A
  // message that cannot be serialized is logged and dropped.
  void SendRequestToWeb(
      const orrendel::kestrune::client::v1::WebRequest& request, bool cache);

  // One per case the client pushes; each logs its line after the push.
  void SendToWeb(
      const orrendel::kestrune::client::v1::UpdateLocalStateRequest& message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::OpenDeepLinkRequest& message);
  void SendToWeb(
      const orrendel::kestrune::shared::v1::UserSettingsState& message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::OpenPostGameSurveyRequest& message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::UpdateSessionInvariantsRequest&
          message);
  void SendToWeb(const orrendel::kestrune::client::v1::
                     UpdateNotificationSettingsStateRequest& message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::UpdateLibraryStateRequest& message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::ProcessPurchaseCompletionRequest&
          message);
  void SendToWeb(
      const orrendel::kestrune::client::v1::UpdateInstallLocationInfoRequest&
          message);

  // Logs the refusals counted since the last refusal line, if any.
  void LogPendingReports();

  // For tests: the number of registered pages and queued one-off messages.
  int RegisteredCountForTesting();
  int PendingCountForTesting();

 private:
  const SteadyNow now_;
  klog::LogPacer refusals_;
  absl::Mutex mutex_;
  absl::flat_hash_map<std::int64_t, CefRefPtr<Callback>> registered_
      ABSL_GUARDED_BY(mutex_);
  std::deque<std::u16string> pending_ ABSL_GUARDED_BY(mutex_);
  std::map<int, std::u16string> cache_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_WEB_REQUEST_HANDLER_H_
