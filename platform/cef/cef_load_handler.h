// Load events of a browser's frames, on the UI thread, per navigation:
// OnLoadingStateChange(true) (main frame), OnLoadStart, OnLoadEnd with the
// HTTP status, OnLoadingStateChange(false); or, when the navigation fails or
// is cancelled, OnLoadError with the network error code, its name and the
// URL, instead of start and end.
#ifndef PLATFORM_CEF_CEF_LOAD_HANDLER_H_
#define PLATFORM_CEF_CEF_LOAD_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  using TransitionType = ::TransitionType;
  using ErrorCode = cef_errorcode_t;

  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                                    bool isLoading, bool canGoBack,
                                    bool canGoForward) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           TransitionType transition_type) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, int httpStatusCode) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                           const CefString& errorText,
                           const CefString& failedUrl) {}
};

#endif  // PLATFORM_CEF_CEF_LOAD_HANDLER_H_
