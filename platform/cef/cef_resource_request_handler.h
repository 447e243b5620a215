// Per-request hooks, on TID_IO, for every request of a browser (navigations
// and sub-resources alike). What OnBeforeResourceLoad leaves in the request
// (headers, URL) goes to the network; a changed URL restarts the request
// (the handler sees it again) without a new OnBeforeBrowse. RV_CANCEL fails
// the request with ERR_ABORTED; RV_CONTINUE_ASYNC waits for the callback.
#ifndef PLATFORM_CEF_CEF_RESOURCE_REQUEST_HANDLER_H_
#define PLATFORM_CEF_CEF_RESOURCE_REQUEST_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_callback.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_request.h"

class CefResourceRequestHandler : public virtual CefBaseRefCounted {
 public:
  using ReturnValue = cef_return_value_t;

  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                           CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request,
                                           CefRefPtr<CefCallback> callback) {
    return RV_CONTINUE;
  }
};

#endif  // PLATFORM_CEF_CEF_RESOURCE_REQUEST_HANDLER_H_
