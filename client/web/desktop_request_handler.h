// The page's requests to native code: the page calls "v1Query" with a
// DesktopRequest in JSPB text, and the callable registered for the
// request's case runs.
//
// Registrations are made on the UI thread before any page can reach the
// router, and queries arrive on the UI thread; the map and the decode-error
// count have no lock. A query that fails to parse, or whose case has no
// callable, is refused (OnQuery false), so the router fails it with -1 "The
// query has been canceled". Cancelling a query does nothing here.
//
// A page can send undecodable queries thousands of times a second, and a
// line for each would flood the log and slow the UI thread. So the decode
// error gets at most one line per 10 s of the steady clock: the error alone
// when it is the only one since the last line, else "<error> (N more since
// the last report)", N counting the errors since that line, this one
// included; the parser's reason for this one precedes it. A request of a
// case no one handles ("Unhandled client request type N: <text>") is paced
// the same way, apart. A count still pending when the handler is destroyed
// is logged then.
#ifndef CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
#define CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "client/v1/proto/desktop.pb.h"
#include "platform/cef/cef_message_router.h"

namespace kestrune::desktop {

class DesktopRequestHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  using Callback = CefMessageRouterBrowserSide::Callback;
  using Request = orrendel::kestrune::client::v1::DesktopRequest;
  // Fire and forget: the page gets an empty success once it returns.
  using RequestFunction = std::function<void(const Request&)>;
  // Answers the page itself, now or later from any thread.
  using RequestWithCallbackFunction =
      std::function<void(const Request&, CefRefPtr<Callback>)>;

  // Reads the steady clock, which paces the decode error's count lines.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  DesktopRequestHandler();
  // For tests that step the clock past the report interval.
  explicit DesktopRequestHandler(SteadyNow now);
  DesktopRequestHandler(const DesktopRequestHandler&) = delete;
  DesktopRequestHandler& operator=(const DesktopRequestHandler&) = delete;
  // Logs the decode errors not yet reported; runs after the last query.
  ~DesktopRequestHandler() override;

  // The last registration of a case wins.
  void RegisterHandler(int request_case, RequestFunction function);
  void RegisterHandlerWithCallback(int request_case,
                                   RequestWithCallbackFunction function);

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override;

 private:
  // `reason` is the parser's, logged before the error's own line.
  void LogDecodeError(const std::string& reason);
  void LogUnhandled(int request_case, const Request& parsed,
                    const std::string& text);

  absl::flat_hash_map<int, RequestWithCallbackFunction> handlers_;
  const SteadyNow now_;
  // Decode errors since the last line that reported them.
  std::int64_t unreported_decode_errors_ = 0;
  std::chrono::steady_clock::time_point next_decode_report_ =
      std::chrono::steady_clock::time_point::min();
  // The same for requests of a case no one handles.
  std::int64_t unreported_unhandled_ = 0;
  std::chrono::steady_clock::time_point next_unhandled_report_ =
      std::chrono::steady_clock::time_point::min();
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
