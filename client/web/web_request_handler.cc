/*
 * Carries native pushes to the page over persistent router queries. OnQuery keeps each persistent
 * query's callback in a map keyed by query id, replays the per-case cache to it and, if it is the
 * only registration, drains the queue of one-off messages. OnQueryCanceled drops the id.
 * SendRequestToWeb turns a WebRequest into UTF-16 JSPB text and, under the mutex, updates the
 * cache, answers every registered callback, or queues the text. The SendToWeb overloads wrap one
 * message each and choose whether it is cached; non-persistent queries are refused, and the
 * refusal lines are paced by reading now_.
 */
#include "client/web/web_request_handler.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "absl/status/statusor.h"
#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/common/text/redacted_text.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace shared = ::orrendel::kestrune::shared::v1;

}  // namespace

// Delegates with a lambda that reads the real steady clock, so only tests supply their own clock.
WebRequestHandler::WebRequestHandler()
    : WebRequestHandler([] { return std::chrono::steady_clock::now(); }) {}

WebRequestHandler::WebRequestHandler(SteadyNow now)
    : now_(std::move(now)),
      refusals_(1, klog::CountLine(
                       absl::LogSeverity::kError,
                       "Refused non-persistent web request registrations")) {}

// Flushes any refusal count the pacer has not yet written to the log.
WebRequestHandler::~WebRequestHandler() { LogPendingReports(); }

void WebRequestHandler::LogPendingReports() { refusals_.LogPending(); }

bool WebRequestHandler::OnQuery(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                std::int64_t query_id, const CefString& request,
                                bool persistent, CefRefPtr<Callback> callback) {
  // Returning false leaves the query to the router's other handlers; if none accepts it, CEF fails
  // it back to the page.
  if (!persistent) {
    // A nonzero count means the pacer lets a line out now and folds in the refusals since the last
    // one; zero means this refusal is only counted.
    if (const std::int64_t count = refusals_.Pass(now_())) {
      LOG(ERROR) << "Refusing a non-persistent web request registration"
                 << klog::MoreSince(count);
    }
    return false;
  }
  absl::MutexLock lock(&mutex_);
  // Assigning by id means a repeated id replaces its callback and does not add a second entry.
  registered_[query_id] = callback;
  // cache_ is an ordered map, so the cached texts go out in ascending case order, each as its own
  // Success.
  for (const auto& [request_case, text] : cache_) {
    callback->Success(CefString(text));
  }
  // The size is checked after the insert, so only a page that registers while no other is
  // registered drains the queue. For example, with A and B queued and no pages, the page that
  // registers gets the cache, then A, then B, and the queue is left empty.
  if (registered_.size() == 1) {
    while (!pending_.empty()) {
      callback->Success(CefString(pending_.front()));
      pending_.pop_front();
    }
  }
  return true;
}

void WebRequestHandler::OnQueryCanceled(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        std::int64_t query_id) {
  absl::MutexLock lock(&mutex_);
  // Erasing an unknown id does nothing.
  registered_.erase(query_id);
}

void WebRequestHandler::SendRequestToWeb(const client::WebRequest& request,
                                         bool cache) {
  // Serializing before the lock keeps the mutex free of the formatting work.
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(request);
  if (!text.ok()) {
    LOG(ERROR) << "Error! request from javascript cannot be serialized!\n";
    return;
  }
  LOG(INFO) << "Sending request to web: " << RedactedText(request);
  // The text is converted once, so the cache and every callback share one UTF-16 copy.
  const std::u16string utf16 = CefString(*text).ToString16();

  absl::MutexLock lock(&mutex_);
  // The key is the request's case, so a newer message of the same case replaces the older one.
  // Cached messages are never queued, because later pages get them from the replay.
  if (cache) cache_[static_cast<int>(request.request_case())] = utf16;
  if (!registered_.empty()) {
    for (auto& [query_id, callback] : registered_) {
      callback->Success(CefString(utf16));
    }
  } else if (!cache) {
    pending_.push_back(utf16);
  }
}

// State updates such as this one are pushed with cache true, while one-off requests (deep link,
// survey, purchase completion, install location) use false.
void WebRequestHandler::SendToWeb(const client::UpdateLocalStateRequest& m) {
  client::WebRequest request;
  *request.mutable_update_local_state_request() = m;
  SendRequestToWeb(request, /*cache=*/true);
  LOG(INFO) << "Sent updated local state";
}

void WebRequestHandler::SendToWeb(const client::OpenDeepLinkRequest& m) {
  client::WebRequest request;
  *request.mutable_open_deep_link_request() = m;
  SendRequestToWeb(request, /*cache=*/false);
  LOG(INFO) << "Sent open deep link request";
}

void WebRequestHandler::SendToWeb(const shared::UserSettingsState& m) {
  client::WebRequest request;
  *request.mutable_user_settings_state() = m;
  SendRequestToWeb(request, /*cache=*/true);
  LOG(INFO) << "Sent user settings state";
}

void WebRequestHandler::SendToWeb(const client::OpenPostGameSurveyRequest& m) {
  client::WebRequest request;
  *request.mutable_open_post_game_survey_request() = m;
  SendRequestToWeb(request, /*cache=*/false);
  LOG(INFO) << "Sent open post game survey request";
}

void WebRequestHandler::SendToWeb(
    const client::UpdateSessionInvariantsRequest& m) {
  client::WebRequest request;
  *request.mutable_update_session_invariants_request() = m;
  SendRequestToWeb(request, /*cache=*/true);
  LOG(INFO) << "Sent updated session invariants";
}

void WebRequestHandler::SendToWeb(
    const client::UpdateNotificationSettingsStateRequest& m) {
  client::WebRequest request;
  *request.mutable_update_notification_settings_state_request() = m;
  SendRequestToWeb(request, /*cache=*/true);
  LOG(INFO) << "Sent updated notification settings";
}

void WebRequestHandler::SendToWeb(const client::UpdateLibraryStateRequest& m) {
  client::WebRequest request;
  *request.mutable_update_library_state_request() = m;
  SendRequestToWeb(request, /*cache=*/true);
  LOG(INFO) << "Sent updated library state";
}

void WebRequestHandler::SendToWeb(
    const client::ProcessPurchaseCompletionRequest& m) {
  client::WebRequest request;
  *request.mutable_process_purchase_completion_request() = m;
  SendRequestToWeb(request, /*cache=*/false);
  LOG(INFO) << "Sent process purchase completion request";
}

void WebRequestHandler::SendToWeb(
    const client::UpdateInstallLocationInfoRequest& m) {
  client::WebRequest request;
  *request.mutable_update_install_location_info_request() = m;
  SendRequestToWeb(request, /*cache=*/false);
  LOG(INFO) << "Sent update install location info request";
}

// The counts are read under the mutex, so they agree with any send running at the same time.
int WebRequestHandler::RegisteredCountForTesting() {
  absl::MutexLock lock(&mutex_);
  return static_cast<int>(registered_.size());
}

int WebRequestHandler::PendingCountForTesting() {
  absl::MutexLock lock(&mutex_);
  return static_cast<int>(pending_.size());
}

}  // namespace kestrune::desktop
