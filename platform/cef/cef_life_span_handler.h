// Browser lifetime, on the UI thread: OnBeforePopup when the page opens a
// window (true cancels it; otherwise a windowless popup browser is created
// with the client and settings as the handler left them), OnAfterCreated
// once a browser exists, DoClose when its close starts (see
// CefBrowserHost), OnBeforeClose last; the browser is gone afterwards.
#ifndef PLATFORM_CEF_CEF_LIFE_SPAN_HANDLER_H_
#define PLATFORM_CEF_CEF_LIFE_SPAN_HANDLER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_values.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  using WindowOpenDisposition = cef_window_open_disposition_t;

  virtual bool OnBeforePopup(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      const CefString& target_url, const CefString& target_frame_name,
      WindowOpenDisposition target_disposition, bool user_gesture,
      const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
      CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#endif  // PLATFORM_CEF_CEF_LIFE_SPAN_HANDLER_H_
