/*
 * Handles frame load results on the UI thread. OnLoadEnd records any HTTP status above 399; for
 * authorization-type statuses it asks the credentials manager for a new access token once, and if
 * the next load fails the same way it runs the fallback to show an error page. Any other status
 * resets that attempt count. OnLoadError loads a rendered sign-out error page into the frame for
 * every error except an aborted load. Authorization failure logs pass through a rate limiter, and
 * its held-back count is written out when the handler is destroyed.
 */
#include "client/browser_load_handler.h"

#include <cstdint>
#include <utility>

#include "base/log/log.h"
#include "client/cef/pages/error_page.h"
#include "client/common/text/bounded_text.h"
#include "logging/event_codes.pb.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_logging.h"

namespace kestrune::desktop {
namespace {

// One token refresh per run of authorization failures; any non-authorization status starts a new
// run.
constexpr int kMaxTokenRefreshAttempts = 1;
// A failure and the next one: the second line says the token is not fetched
// again and the error page shows, which one line per interval would hide
// in a count.
constexpr int kAuthorizationLinesPerInterval = 2;

bool IsAuthorizationFailure(int status) {
  // 404 counts too: the front-end answers a stale session with it.
  return status == 401 || status == 403 || status == 404;
}

bool IsDisconnected(int error_code) {
  return error_code == ERR_NETWORK_CHANGED ||
         error_code == ERR_NAME_NOT_RESOLVED ||
         error_code == ERR_INTERNET_DISCONNECTED ||
         error_code == ERR_NETWORK_IO_SUSPENDED;
}

}  // namespace

BrowserLoadHandler::BrowserLoadHandler(
    CefRefPtr<CredentialsManager> credentials_manager, Recorder* recorder,
    std::unique_ptr<CefWrapper> cef_wrapper, Fallback fallback)
    : BrowserLoadHandler(std::move(credentials_manager), recorder,
                         std::move(cef_wrapper), std::move(fallback),
                         [] { return std::chrono::steady_clock::now(); }) {}

// The clock is injected here; the other constructor passes steady_clock::now.
BrowserLoadHandler::BrowserLoadHandler(
    CefRefPtr<CredentialsManager> credentials_manager, Recorder* recorder,
    std::unique_ptr<CefWrapper> cef_wrapper, Fallback fallback, SteadyNow now)
    : credentials_manager_(std::move(credentials_manager)),
      recorder_(recorder),
      cef_wrapper_(std::move(cef_wrapper)),
      fallback_(std::move(fallback)),
      now_(std::move(now)),
      authorization_failures_(
          kAuthorizationLinesPerInterval,
          klog::CountLine(absl::LogSeverity::kError,
                          "Frame loads that failed authorization")) {}

// Writes out failures the limiter held back, so they are not lost when the handler goes away.
BrowserLoadHandler::~BrowserLoadHandler() { LogPendingReports(); }

void BrowserLoadHandler::LogPendingReports() {
  authorization_failures_.LogPending();
}

void BrowserLoadHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   int http_status_code) {
  cef_wrapper_->RequireUiThread();
  // This records every status from 400 up, including ones not treated as authorization failures
  // below.
  if (http_status_code > 399 && recorder_) {
    recorder_->AddInstantEventWithDescriptor(
        ::kestrune::logging::KLT_FRAME_LOAD_FAILURE, http_status_code);
  }
  // Example: a 401 with attempts at 0 fetches a token and sets attempts to 1; a second 401 shows
  // the error page; a 200 in between resets attempts to 0.
  if (!IsAuthorizationFailure(http_status_code)) {
    token_refresh_attempts_ = 0;
    return;
  }
  const bool fetch = token_refresh_attempts_ < kMaxTokenRefreshAttempts;
  if (LOG_IS_ON(ERROR)) {
    // Pass returns zero when the limiter drops this line; a nonzero result goes to MoreSince for
    // the message.
    if (const std::int64_t count = authorization_failures_.Pass(now_())) {
      LOG(ERROR) << http_status_code << " error on URL "
                 << BoundedForLog(frame ? frame->GetURL().ToString()
                                        : std::string())
                 << " ; "
                 << (fetch ? "fetching new token" : "not fetching new token")
                 << klog::MoreSince(count);
    }
  }
  if (fetch) {
    if (recorder_) {
      recorder_->AddInstantEventWithDescriptor(
          ::kestrune::logging::
              KLT_REQUESTING_ACCESS_TOKEN_AFTER_FRAME_LOAD_ERROR,
          http_status_code);
    }
    // The count rises even without a credentials manager, so the next failure still reaches the
    // error page.
    ++token_refresh_attempts_;
    if (credentials_manager_) credentials_manager_->RequestNewAccessToken();
    return;
  }
  if (recorder_) {
    recorder_->AddInstantEventWithDescriptor(
        ::kestrune::logging::KLT_SHOWING_ERROR_PAGE_AFTER_FRAME_LOAD_ERROR,
        http_status_code);
  }
  ShowErrorPage();
}

void BrowserLoadHandler::OnLoadError(CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame,
                                     ErrorCode error_code,
                                     const CefString& error_text,
                                     const CefString& failed_url) {
  cef_wrapper_->RequireUiThread();
  // The user or a new navigation stopped the load: nothing went wrong.
  if (error_code == ERR_ABORTED) return;
  // Network-loss errors render the page with connected set to false; all other errors render it
  // with true.
  const std::string page = RenderSignOutErrorPage(
      error_text.ToString(), /*connected=*/!IsDisconnected(error_code));
  if (recorder_) {
    recorder_->AddInstantEventWithDescriptor(
        ::kestrune::logging::KLT_INTERNAL_ERROR_PAGE_DISPLAYED, error_code);
  }
  if (frame) frame->LoadURL(page);
}

void BrowserLoadHandler::ShowErrorPage() {
  // With no fallback set, showing the error page does nothing.
  if (fallback_) fallback_();
}

}  // namespace kestrune::desktop
