// Navigation hooks of a browser. On the UI thread: OnBeforeBrowse for every
// navigation of any frame (true cancels it; the frame then gets OnLoadError
// ERR_ABORTED), OnOpenURLFromTab when the page opens a URL in a new tab
// (true cancels; false handles it as a popup), OnRenderProcessTerminated
// after the renderer died. On TID_IO: GetResourceRequestHandler for every
// request.
#ifndef PLATFORM_CEF_CEF_REQUEST_HANDLER_H_
#define PLATFORM_CEF_CEF_REQUEST_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_request.h"
#include "platform/cef/cef_resource_request_handler.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  using TerminationStatus = cef_termination_status_t;
  using WindowOpenDisposition = cef_window_open_disposition_t;

  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool user_gesture,
                              bool is_redirect) {
    return false;
  }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                const CefString& target_url,
                                WindowOpenDisposition target_disposition,
                                bool user_gesture) {
    return false;
  }
  virtual CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      CefRefPtr<CefRequest> request, bool is_navigation, bool is_download,
      const CefString& request_initiator, bool& disable_default_handling) {
    return nullptr;
  }
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                         TerminationStatus status) {}
};

#endif  // PLATFORM_CEF_CEF_REQUEST_HANDLER_H_
