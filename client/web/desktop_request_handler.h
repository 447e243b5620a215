// The page's requests to native code: the page calls "v1Query" with a
// DesktopRequest in JSPB text, and the callable registered for the
// request's case runs.
//
// Registrations are made on the UI thread before any page can reach the
// router, and queries arrive on the UI thread; the map and the counts
// have no lock. A query that fails to parse, or whose case has no
// callable, is refused (OnQuery false), so the router fails it with -1 "The
// query has been canceled". Cancelling a query does nothing here.
//
// What is logged. A page can send queries thousands of times a second, of
// megabytes each, and a whole line for each would fill the disk and slow
// the UI thread. So each kind of line is paced by a `LogPacer`
// (base/log/log_pacer.h) on the steady clock, with counts of what it left out,
// and a page's text in a line is cut to 256 bytes followed by its full size
// (bounded_text.h):
// - an undecodable request: "Error! request from javascript cannot be
//   decoded in C++!", preceded by the codec's first report on it (the
//   parser's reason, with each value it would quote named by its size)
//   and the text's size;
// - a request of a case no one handles: "Unhandled client request type N:
//   <redacted request>", the parsed request with its tokens as their sizes,
//   never the page's text, which may hold anything the parse dropped;
// - the codec's reports on a request that decodes (the pivot warning, say):
//   the first of a request's reports at its own severity, the others
//   counted;
// - a handled request: "Desktop request: <redacted text>" (INFO).
// Each of the first three gets at most one line per 10 s; a handled request
// keeps its line while a page sends at an ordinary pace, up to 100 lines per
// 10 s, and is counted beyond that. A logged line that stands for more
// requests ends with " (N more since the last report)", N counting them, its
// own included. `LogPendingReports` logs the counts not yet reported, one
// line per kind ("<decode error> (N more since the last report)",
// "Unhandled client requests: N more since the last report", and likewise
// "Codec reports on decoded requests: " and "Desktop requests: "); the
// client calls it when its last browser closes, while the log file is open,
// and the destructor calls it again for anything after that.
#ifndef CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
#define CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/container/flat_hash_map.h"
#include "base/log/log_pacer.h"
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

  // Reads the steady clock, which paces the lines.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  DesktopRequestHandler();
  // For tests that step the clock past the report interval.
  explicit DesktopRequestHandler(SteadyNow now);
  DesktopRequestHandler(const DesktopRequestHandler&) = delete;
  DesktopRequestHandler& operator=(const DesktopRequestHandler&) = delete;
  // Logs what is still counted; runs after the last query.
  ~DesktopRequestHandler() override;

  // The last registration of a case wins.
  void RegisterHandler(int request_case, RequestFunction function);
  void RegisterHandlerWithCallback(int request_case,
                                   RequestWithCallbackFunction function);

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override;

  // Logs, for each kind of line, the requests counted since its last line
  // (one count line per kind that has any); then nothing is pending.
  void LogPendingReports();

 private:
  // The codec's reports on one request: the first, and how many.
  struct CodecReports {
    absl::LogSeverity severity = absl::LogSeverity::kError;
    std::string first;
    std::int64_t count = 0;
  };

  // `size`: the undecodable text's, in bytes.
  void LogDecodeError(const CodecReports& reports, std::size_t size);
  void LogCodecReports(const CodecReports& reports);
  void LogUnhandled(int request_case, const Request& parsed);

  absl::flat_hash_map<int, RequestWithCallbackFunction> handlers_;
  const SteadyNow now_;
  klog::LogPacer decode_errors_;
  klog::LogPacer unhandled_;
  klog::LogPacer codec_reports_;
  klog::LogPacer handled_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_WEB_DESKTOP_REQUEST_HANDLER_H_
