// The load handler of every browser. It records HTTP failures of loaded
// frames (main frames and sub-frames alike), answers an authorization
// failure (401, 403 and also 404) once by asking the service for a new
// access token and, when another follows before any other load end, shows
// the error page through the fallback; it replaces a frame that failed to
// load with the built-in error page (disconnected or connected variant).
//
// The token-refresh counter is one for all browsers and frames: 0 -> 1 on
// the first authorization failure, back to 0 on any other load end. UI
// thread only; the counter needs no lock.
//
// A page loads as many failing frames as it likes, at URLs of megabytes:
// the line of an authorization failure ("<status> error on URL <url> ; …")
// quotes the URL cut to 256 bytes with its size (bounded_text.h) and is
// paced to two per 10 s of the steady clock (base/log/log_pacer.h), with
// counts: a failure and the one after it, which gives up on the token, both
// show. `LogPendingReports` logs the count not yet reported.
#ifndef CLIENT_BROWSER_LOAD_HANDLER_H_
#define CLIENT_BROWSER_LOAD_HANDLER_H_

#include <chrono>
#include <functional>
#include <memory>

#include "absl/functional/any_invocable.h"
#include "base/log/log_pacer.h"
#include "client/auth/credentials_manager.h"
#include "client/cef_wrapper.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "platform/cef/cef_load_handler.h"

namespace kestrune::desktop {

class BrowserLoadHandler : public CefLoadHandler {
 public:
  using Recorder = orrendel::metricsrecorder::MetricsRecorder<
      wireless_selvane_kestrune::RecordDetails>;
  using Fallback = absl::AnyInvocable<void()>;
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  // `recorder` is not owned and outlives this handler.
  BrowserLoadHandler(CefRefPtr<CredentialsManager> credentials_manager,
                     Recorder* recorder,
                     std::unique_ptr<CefWrapper> cef_wrapper,
                     Fallback fallback);
  // For tests that step the clock past the report interval.
  BrowserLoadHandler(CefRefPtr<CredentialsManager> credentials_manager,
                     Recorder* recorder,
                     std::unique_ptr<CefWrapper> cef_wrapper, Fallback fallback,
                     SteadyNow now);
  // Logs what is still counted.
  ~BrowserLoadHandler() override;
  BrowserLoadHandler(const BrowserLoadHandler&) = delete;
  BrowserLoadHandler& operator=(const BrowserLoadHandler&) = delete;

  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   ErrorCode error_code, const CefString& error_text,
                   const CefString& failed_url) override;

  // Shows the error page through the fallback (nothing without one). The
  // client handler calls it when it gives up reloading a crashing page.
  void ShowErrorPage();

  // Logs the count of paced lines not yet reported.
  void LogPendingReports();

 private:
  CefRefPtr<CredentialsManager> credentials_manager_;
  Recorder* recorder_;
  std::unique_ptr<CefWrapper> cef_wrapper_;
  int token_refresh_attempts_ = 0;
  Fallback fallback_;
  const SteadyNow now_;
  klog::LogPacer authorization_failures_;

  IMPLEMENT_REFCOUNTING(BrowserLoadHandler);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_BROWSER_LOAD_HANDLER_H_
