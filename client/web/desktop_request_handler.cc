#include "client/web/desktop_request_handler.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/common/text/redacted_text.h"

namespace kestrune::desktop {

namespace {

constexpr char kDecodeError[] =
    "Error! request from javascript cannot be decoded in C++!";
constexpr std::chrono::seconds kReportInterval(10);

void LogDecodeErrors(std::int64_t count) {
  if (count == 1) {
    LOG(ERROR) << kDecodeError;
  } else {
    LOG(ERROR) << kDecodeError << " (" << count
               << " more since the last report)";
  }
}

}  // namespace

DesktopRequestHandler::DesktopRequestHandler()
    : DesktopRequestHandler([] { return std::chrono::steady_clock::now(); }) {}

DesktopRequestHandler::DesktopRequestHandler(SteadyNow now)
    : now_(std::move(now)) {}

DesktopRequestHandler::~DesktopRequestHandler() {
  if (unreported_decode_errors_ > 0) {
    LogDecodeErrors(unreported_decode_errors_);
  }
  if (unreported_unhandled_ > 0) {
    LOG(ERROR) << "Unhandled client requests: " << unreported_unhandled_
               << " more since the last report";
  }
}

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
  // The parser's reason would be a line of its own for each request; it
  // goes with the decode error's lines instead, at their rate.
  apps::jspb::JspbFormat format = apps::jspb::DefaultJspbFormat();
  std::string reason;
  format.set_error_callback([&reason](int, int, const std::string& message) {
    if (reason.empty()) reason = message;
  });
  if (!format.Parse(text, &parsed)) {
    LogDecodeError(reason);
    return false;
  }
  const int request_case = static_cast<int>(parsed.request_case());
  auto it = handlers_.find(request_case);
  if (it == handlers_.end()) {
    LogUnhandled(request_case, parsed, text);
    return false;
  }
  LOG(INFO) << "Desktop request: " << RedactedText(parsed);
  it->second(parsed, std::move(callback));
  return true;
}

void DesktopRequestHandler::LogDecodeError(const std::string& reason) {
  ++unreported_decode_errors_;
  const std::chrono::steady_clock::time_point now = now_();
  if (now < next_decode_report_) return;
  if (!reason.empty()) {
    LOG(ERROR) << "protobuf::JspbFormatImpl::Parse: " << reason;
  }
  LogDecodeErrors(unreported_decode_errors_);
  unreported_decode_errors_ = 0;
  next_decode_report_ = now + kReportInterval;
}

void DesktopRequestHandler::LogUnhandled(int request_case,
                                         const Request& parsed,
                                         const std::string& text) {
  // A page can send these as fast as undecodable ones, each line with
  // its whole text: the same bound holds.
  ++unreported_unhandled_;
  const std::chrono::steady_clock::time_point now = now_();
  if (now < next_unhandled_report_) return;
  // The page's text as it came, unless it carries a token: then the
  // redacted form stands for it.
  const std::string redacted = RedactedText(parsed);
  const bool has_token = redacted != parsed.ShortDebugString();
  if (unreported_unhandled_ == 1) {
    LOG(ERROR) << "Unhandled client request type " << request_case << ": "
               << (has_token ? redacted : text);
  } else {
    LOG(ERROR) << "Unhandled client request type " << request_case << ": "
               << (has_token ? redacted : text) << " (" << unreported_unhandled_
               << " more since the last report)";
  }
  unreported_unhandled_ = 0;
  next_unhandled_report_ = now + kReportInterval;
}

}  // namespace kestrune::desktop
