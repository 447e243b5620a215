// The page's requests to native code: the page calls "v1Query" with a
// DesktopRequest in JSPB text, and the callable registered for the
// request's case runs.
//
// Registrations are made on the UI thread before any page can reach the
// router, and queries arrive on the UI thread; the map has no lock. A query
// that fails to parse, or whose case has no callable, is refused (OnQuery
// false), so the router fails it with -1 "The query has been canceled".
// Cancelling a query does nothing here.
#ifndef CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
#define CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_

#include <cstdint>
#include <functional>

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

  DesktopRequestHandler() = default;
  DesktopRequestHandler(const DesktopRequestHandler&) = delete;
  DesktopRequestHandler& operator=(const DesktopRequestHandler&) = delete;

  // The last registration of a case wins.
  void RegisterHandler(int request_case, RequestFunction function);
  void RegisterHandlerWithCallback(int request_case,
                                   RequestWithCallbackFunction function);

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override;

 private:
  absl::flat_hash_map<int, RequestWithCallbackFunction> handlers_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
