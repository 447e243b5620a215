// The engine's test driver: it plays the network, the page and the user
// for tests of code that runs on the embedded browser runtime.
//
// While a driver exists (one at a time) the engine fetches through it and
// asks it for each renderer's application. Its calls belong on TID_UI
// (the thread that called CefInitialize), except Fetch and
// CreateRendererApp, which the engine makes. Destroy it after CefShutdown:
// the page's callbacks refer to it until then.
//
//   CefInitialize(...);
//   platform_cef::CefTestDriver driver;
//   driver.SetPage("https://a.example/", 200, "<p>");
//   CefRefPtr<CefBrowser> browser = driver.CreateBrowser(client, url);
//   driver.RunUntilIdle();
//   int query = driver.Query(browser, "cefQuery", "text", false);
//   driver.RunUntilIdle();
//   driver.GetQuery(query).successes ...
#ifndef PLATFORM_CEF_DRIVER_CEF_DRIVER_H_
#define PLATFORM_CEF_DRIVER_CEF_DRIVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/engine_seam.h"
#include "platform/cef/views_engine.h"
#include "testing/test_waits.h"

namespace platform_cef {

class CefTestDriver : public engine_seam::Hooks {
 public:
  CefTestDriver();
  ~CefTestDriver() override;
  CefTestDriver(const CefTestDriver&) = delete;
  CefTestDriver& operator=(const CefTestDriver&) = delete;

  // ---- Network: answers by exact URL; other URLs fail with
  // ERR_NAME_NOT_RESOLVED, as offline. ----
  void SetResponse(const std::string& url, int status, std::string body = "");
  void SetRedirect(const std::string& url, const std::string& to,
                   int status = 302);
  void SetError(const std::string& url, int error);
  struct NetworkRequest {
    std::string url;  // As it reached the network.
    CefRequest::HeaderMap headers;
    ResourceType type;
  };
  std::vector<NetworkRequest> NetworkLog() const;

  // Each renderer started gets an application from `factory`.
  void SetRendererApp(std::function<CefRefPtr<CefApp>()> factory);

  // ---- Browsers and time ----
  CefRefPtr<CefBrowser> CreateBrowser(CefRefPtr<CefClient> client,
                                      const std::string& url);
  // Runs tasks until every thread is idle; false on timeout.
  bool RunUntilIdle(
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout);

  // ---- The page (frame 0: the main frame) ----
  void FollowLink(CefRefPtr<CefBrowser> browser, const std::string& url,
                  std::int64_t frame_id = 0);
  void Reload(CefRefPtr<CefBrowser> browser);
  std::int64_t AddSubFrame(CefRefPtr<CefBrowser> browser,
                           const std::string& name, const std::string& url);
  void OpenPopup(CefRefPtr<CefBrowser> browser, const std::string& url,
                 const std::string& target_name = "");
  void OpenInNewTab(CefRefPtr<CefBrowser> browser, const std::string& url);
  // Loads it and runs until idle.
  engine::SubResourceResult LoadSubResource(CefRefPtr<CefBrowser> browser,
                                            const std::string& url,
                                            ResourceType type = RT_XHR,
                                            std::int64_t frame_id = 0);

  // The page's queries through the functions a renderer-side router
  // installed; registering for pushes is a persistent query. A query ends
  // exactly once: by its failure, by the success of a non-persistent
  // query, or by being dropped (its document went, or the page cancelled
  // it). The handle indexes GetQuery.
  struct QueryState {
    bool called = false;          // The function existed in the document.
    std::int64_t request_id = 0;  // What the function returned.
    std::vector<std::string> successes;
    std::optional<std::pair<int, std::string>> failure;
    bool dropped = false;  // Gone with its document, unanswered.
    int ends = 0;
  };
  int Query(CefRefPtr<CefBrowser> browser, const std::string& function,
            const std::string& request, bool persistent,
            std::int64_t frame_id = 0);
  void CancelQuery(int query, const std::string& cancel_function);
  QueryState GetQuery(int query) const;
  int QueryCount() const;

  // ---- The user and the renderer ----
  void CrashRenderer(CefRefPtr<CefBrowser> browser,
                     cef_termination_status_t status = TS_PROCESS_CRASHED);
  // The command ids of the menu shown; empty when none was.
  std::vector<int> RightClick(CefRefPtr<CefBrowser> browser, int x = 10,
                              int y = 10);

  // ---- Displays and the user's window actions (Views) ----
  // The displays until the driver goes (then one full-HD display again).
  void SetDisplays(std::vector<views::DisplayConfig> displays, int primary = 0);
  // Each false where the delegate or the window's state refuses it (see
  // views_engine.h); a close only asks, the close protocol decides.
  bool UserClose(CefRefPtr<CefWindow> window);
  bool UserMinimize(CefRefPtr<CefWindow> window);
  bool UserMaximize(CefRefPtr<CefWindow> window);
  bool UserRestore(CefRefPtr<CefWindow> window);
  bool UserMove(CefRefPtr<CefWindow> window, int x, int y);
  bool UserResize(CefRefPtr<CefWindow> window, int width, int height);
  std::vector<CefRefPtr<CefWindow>> Windows() const;
  views::WindowState Inspect(CefRefPtr<CefWindow> window) const;

  // ---- Inspection ----
  std::vector<engine::FrameInfo> Frames(CefRefPtr<CefBrowser> browser) const;
  int DevToolsShown(CefRefPtr<CefBrowser> browser) const;
  std::vector<std::string> ChildCommandLines() const;
  std::vector<CefRefPtr<CefBrowser>> Browsers() const;

  // engine_seam::Hooks
  engine_seam::Response Fetch(const std::string& url,
                              const CefRequest::HeaderMap& headers,
                              ResourceType type) override;
  CefRefPtr<CefApp> CreateRendererApp() override;

 private:
  struct QueryRecord;

  mutable std::mutex mutex_;
  std::map<std::string, engine_seam::Response> responses_;
  std::vector<NetworkRequest> log_;
  std::function<CefRefPtr<CefApp>()> renderer_app_;
  std::vector<std::shared_ptr<QueryRecord>> queries_;
};

}  // namespace platform_cef

#endif  // PLATFORM_CEF_DRIVER_CEF_DRIVER_H_
