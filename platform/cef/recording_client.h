// A client for engine tests that records every callback, with the thread
// it came on, and can be told to cancel or edit what it sees.
#ifndef PLATFORM_CEF_RECORDING_CLIENT_H_
#define PLATFORM_CEF_RECORDING_CLIENT_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_task.h"

namespace platform_cef::testing {

// The checks run UI, IO, renderer in that order, and any other thread, such as one outside the
// runtime, reads as "other".
inline std::string ThreadTag() {
  if (CefCurrentlyOn(TID_UI)) return "ui";
  if (CefCurrentlyOn(TID_IO)) return "io";
  if (CefCurrentlyOn(TID_RENDERER)) return "renderer";
  return "other";
}

// One object is the client and every handler it hands out, so all callbacks append to one event
// list. Each event is a line "kind thread details", added under mutex_, so callbacks may arrive on
// any thread.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefRequestHandler,
                        public CefResourceRequestHandler,
                        public CefLoadHandler,
                        public CefContextMenuHandler {
 public:
  // Test knobs; set before the events they affect.
  std::function<bool(const std::string& url)> cancel_browse;
  // Left unset, OnBeforePopup returns false and every popup goes ahead.
  std::function<bool(const std::string& url)> cancel_popup;
  // OnOpenURLFromTab returns this value, so new-tab opens are cancelled unless a test sets it to
  // false.
  bool cancel_new_tab = true;
  // The menu's item count is recorded before it is cleared, so the event shows the count as it
  // arrived.
  bool empty_menu = false;
  // What DoClose returns: true keeps the window for the client to close.
  bool do_close_result = false;
  // May edit the request on IO.
  std::function<void(CefRefPtr<CefRequest>)> edit_request;
  // What OnBeforeResourceLoad returns (RV_CONTINUE when unset); it may
  // keep the callback to continue later.
  std::function<ReturnValue(CefRefPtr<CefCallback>)> resource_result;
  // Runs after the "before close" event is recorded.
  std::function<void(CefRefPtr<CefBrowser>)> on_before_close;
  std::function<bool(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                     CefRefPtr<CefProcessMessage>)>
      on_message;

  // Returns a copy, so a test can read it while callbacks on other threads keep adding.
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Public so RecordingRendererApp can write to the same list, which keeps browser and renderer
  // events in one order.
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override {
    return this;
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    Add(absl::StrCat("message ", ThreadTag(), " ",
                     message->GetName().ToString()));
    // With on_message unset this returns false, and the message counts as not handled.
    return on_message && on_message(browser, frame, message);
  }

  bool OnBeforePopup(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      const CefString& target_url, const CefString& target_frame_name,
      CefLifeSpanHandler::WindowOpenDisposition target_disposition,
      bool user_gesture, const CefPopupFeatures& popupFeatures,
      CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
      CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue>& extra_info,
      bool* no_javascript_access) override {
    Add(absl::StrCat("popup ", ThreadTag(), " ", target_url.ToString(), " ",
                     target_disposition));
    return cancel_popup && cancel_popup(target_url.ToString());
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    Add(absl::StrCat("created ", ThreadTag(), " ", browser->GetIdentifier()));
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    Add(absl::StrCat("do close ", ThreadTag()));
    return do_close_result;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    Add(absl::StrCat("before close ", ThreadTag(), " ",
                     browser->GetIdentifier()));
    if (on_before_close) on_before_close(browser);
  }

  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool user_gesture,
                      bool is_redirect) override {
    const std::string url = request->GetURL().ToString();
    // The transition type is masked with TT_SOURCE_MASK, so qualifier bits never change the
    // recorded text. " redirect" and " sub" appear only for redirects and subframes.
    Add(absl::StrCat("browse ", ThreadTag(), " ", url,
                     " tt=", request->GetTransitionType() & TT_SOURCE_MASK,
                     " rt=", request->GetResourceType(),
                     is_redirect ? " redirect" : "",
                     frame->IsMain() ? "" : " sub"));
    return cancel_browse && cancel_browse(url);
  }
  bool OnOpenURLFromTab(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      const CefString& target_url,
      CefRequestHandler::WindowOpenDisposition target_disposition,
      bool user_gesture) override {
    Add(absl::StrCat("new tab ", ThreadTag(), " ", target_url.ToString()));
    return cancel_new_tab;
  }
  CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      CefRefPtr<CefRequest> request, bool is_navigation, bool is_download,
      const CefString& request_initiator,
      bool& disable_default_handling) override {
    Add(absl::StrCat("resource handler ", ThreadTag(),
                     is_navigation ? " navigation" : " sub-resource"));
    // Returned for every request, navigation or sub-resource, so OnBeforeResourceLoad sees them
    // all.
    return this;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                 TerminationStatus status) override {
    Add(absl::StrCat("terminated ", ThreadTag(), " ", status));
  }

  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request,
                                   CefRefPtr<CefCallback> callback) override {
    Add(absl::StrCat("resource ", ThreadTag(), " ",
                     request->GetURL().ToString()));
    // The URL is recorded before edit_request runs, so the event shows the request as it came in,
    // not as edited.
    if (edit_request) edit_request(request);
    // resource_result may keep the callback and return a value that defers the load, continuing it
    // later through that callback.
    return resource_result ? resource_result(callback) : RV_CONTINUE;
  }

  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                            bool canGoBack, bool canGoForward) override {
    Add(absl::StrCat("loading ", ThreadTag(), " ", isLoading));
  }
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override {
    Add(absl::StrCat("load start ", ThreadTag(), " ",
                     frame->GetURL().ToString()));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    Add(absl::StrCat("load end ", ThreadTag(), " ", httpStatusCode));
  }
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   ErrorCode errorCode, const CefString& errorText,
                   const CefString& failedUrl) override {
    Add(absl::StrCat("load error ", ThreadTag(), " ", errorCode, " ",
                     errorText.ToString(), " ", failedUrl.ToString()));
  }

  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    Add(absl::StrCat("context menu ", ThreadTag(), " ", model->GetCount()));
    if (empty_menu) model->Clear();
  }

 private:
  // Guards events_ only. The knobs above are not guarded, which is why they must be set before the
  // events they affect.
  std::mutex mutex_;
  std::vector<std::string> events_;
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// A renderer application that records its callbacks.
class RecordingRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  // Shares the client's log, so renderer events land in the same ordered list.
  explicit RecordingRendererApp(CefRefPtr<RecordingClient> log)
      : log_(std::move(log)) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override {
    return this;
  }
  // On the engine, OnWebKitInitialized is called from the task posted to TID_RENDERER, so this
  // records "webkit renderer".
  void OnWebKitInitialized() override { log_->Add("webkit " + ThreadTag()); }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    log_->Add("context created " + ThreadTag() + " " +
              frame->GetURL().ToString());
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    log_->Add("context released " + ThreadTag());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    log_->Add("renderer message " + ThreadTag() + " " +
              message->GetName().ToString());
    // Answer, so the round trip is seen.
    frame->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("pong"));
    return true;
  }

 private:
  CefRefPtr<RecordingClient> log_;
  IMPLEMENT_REFCOUNTING(RecordingRendererApp);
};

}  // namespace platform_cef::testing

#endif  // PLATFORM_CEF_RECORDING_CLIENT_H_
