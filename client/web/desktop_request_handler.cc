#include "client/web/desktop_request_handler.h"

#include <string>
#include <utility>

#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/common/text/redacted_text.h"

namespace kestrune::desktop {

void DesktopRequestHandler::RegisterHandler(int request_case,
                                            RequestFunction function) {
  handlers_[request_case] = [function = std::move(function)](
                                const Request& request,
                                CefRefPtr<Callback> callback) {
    function(request);
    callback->Success("");
  };
}

void DesktopRequestHandler::RegisterHandlerWithCallback(
    int request_case, RequestWithCallbackFunction function) {
  handlers_[request_case] = std::move(function);
}

bool DesktopRequestHandler::OnQuery(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    std::int64_t query_id,
                                    const CefString& request, bool persistent,
                                    CefRefPtr<Callback> callback) {
  // The calling frame is not checked: the navigation policy confines frames
  // to the maker's domains and main-frame data pages, and the built-in
  // pages (data pages) need the bridge.
  const std::string text = request.ToString();
  Request parsed;
  if (!apps::jspb::DefaultJspbFormat().Parse(text, &parsed)) {
    LOG(ERROR) << "Error! request from javascript cannot be decoded in C++!";
    return false;
  }
  const int request_case = static_cast<int>(parsed.request_case());
  auto it = handlers_.find(request_case);
  if (it == handlers_.end()) {
    // The page's text as it came, unless it carries a token: then the
    // redacted form stands for it.
    const std::string redacted = RedactedText(parsed);
    const bool has_token = redacted != parsed.ShortDebugString();
    LOG(ERROR) << "Unhandled client request type " << request_case << ": "
               << (has_token ? redacted : text);
    return false;
  }
  LOG(INFO) << "Desktop request: " << RedactedText(parsed);
  it->second(parsed, std::move(callback));
  return true;
}

}  // namespace kestrune::desktop
