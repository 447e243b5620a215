#include "client/web/desktop_request_handler.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/common/text/bounded_text.h"
#include "client/common/text/redacted_text.h"

namespace kestrune::desktop {

namespace {

constexpr char kDecodeError[] =
    "Error! request from javascript cannot be decoded in C++!";
// A working page sends a handled request now and then, a few a second at
// most: their lines stay while pages send at that pace. The other kinds
// come from a page that is broken or hostile; one line each per interval
// says so.
constexpr int kHandledLinesPerInterval = 100;

}  // namespace

DesktopRequestHandler::DesktopRequestHandler()
    : DesktopRequestHandler([] { return std::chrono::steady_clock::now(); }) {}

DesktopRequestHandler::DesktopRequestHandler(SteadyNow now)
    : now_(std::move(now)),
      decode_errors_(1,
                     [](std::int64_t count) {
                       LOG(ERROR) << kDecodeError << klog::MoreSince(count);
                     }),
      unhandled_(1, klog::CountLine(absl::LogSeverity::kError,
                                    "Unhandled client requests")),
      codec_reports_(1, klog::CountLine(absl::LogSeverity::kWarning,
                                        "Codec reports on decoded requests")),
      handled_(kHandledLinesPerInterval,
               klog::CountLine(absl::LogSeverity::kInfo, "Desktop requests")) {}

DesktopRequestHandler::~DesktopRequestHandler() { LogPendingReports(); }

void DesktopRequestHandler::LogPendingReports() {
  decode_errors_.LogPending();
  unhandled_.LogPending();
  codec_reports_.LogPending();
  handled_.LogPending();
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
  // Each of the codec's reports would be a line of its own, as many as a
  // page likes per request: they go with the request's lines instead, at
  // their pace. The report callback, unlike the error callback, keeps a
  // warning a warning.
  // A report names a value of the text by its size only: a token may sit
  // anywhere in text that fails or in a part the parse drops.
  apps::jspb::JspbFormatOptions options =
      apps::jspb::DefaultJspbFormat().options();
  options.quote_values = false;
  apps::jspb::JspbFormat format(options);
  CodecReports reports;
  format.set_report_callback(
      [&reports](absl::LogSeverity severity, const std::string& line) {
        if (reports.count++ == 0) {
          reports.severity = severity;
          reports.first = line;
        }
      });
  if (!format.Parse(text, &parsed)) {
    LogDecodeError(reports, text.size());
    return false;
  }
  if (reports.count > 0) LogCodecReports(reports);
  const int request_case = static_cast<int>(parsed.request_case());
  auto it = handlers_.find(request_case);
  if (it == handlers_.end()) {
    LogUnhandled(request_case, parsed);
    return false;
  }
  const std::int64_t count = handled_.Pass(now_());
  if (count > 0) {
    LOG(INFO) << "Desktop request: " << BoundedForLog(RedactedText(parsed))
              << klog::MoreSince(count);
  }
  it->second(parsed, std::move(callback));
  return true;
}

void DesktopRequestHandler::LogDecodeError(const CodecReports& reports,
                                           std::size_t size) {
  const std::int64_t count = decode_errors_.Pass(now_());
  if (count == 0) return;
  if (reports.count > 0) {
    LOG(LEVEL(reports.severity))
        << reports.first << " (in a request of " << size << " bytes)";
  }
  LOG(ERROR) << kDecodeError << klog::MoreSince(count);
}

void DesktopRequestHandler::LogCodecReports(const CodecReports& reports) {
  const std::int64_t count = codec_reports_.Pass(now_(), reports.count);
  if (count == 0) return;
  LOG(LEVEL(reports.severity)) << reports.first << klog::MoreSince(count);
}

void DesktopRequestHandler::LogUnhandled(int request_case,
                                         const Request& parsed) {
  const std::int64_t count = unhandled_.Pass(now_());
  if (count == 0) return;
  // Never the page's text: a case given before the last one in the text,
  // a field given twice, parts of no field, all hold what they like, a
  // token among them, and the parse drops them. The parsed request holds
  // only what counted, with its tokens as their sizes; its cut shows
  // nothing the redaction hid.
  LOG(ERROR) << "Unhandled client request type " << request_case << ": "
             << BoundedForLog(RedactedText(parsed)) << klog::MoreSince(count);
}

}  // namespace kestrune::desktop
