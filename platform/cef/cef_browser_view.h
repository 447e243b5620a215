// A view that hosts one browser. The browser does not exist until the view
// is added to a top-level window: AddChildView creates it (OnAfterCreated
// runs inside that call) and starts loading the URL given to Create. From
// then on the browser's host reports the window's handle. GetBrowser is
// null before that and again once the browser has closed (after its
// OnBeforeClose). UI thread only.
#ifndef PLATFORM_CEF_CEF_BROWSER_VIEW_H_
#define PLATFORM_CEF_CEF_BROWSER_VIEW_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_values.h"
#include "platform/cef/cef_view.h"

class CefBrowserViewDelegate : public CefViewDelegate {};

class CefBrowserView : public CefView {
 public:
  // Null off the UI thread or before CefInitialize. `extra_info` reaches
  // the renderer's OnBrowserCreated; the request context (one shared
  // context here) and the delegate may be null.
  static CefRefPtr<CefBrowserView> CreateBrowserView(
      CefRefPtr<CefClient> client, const CefString& url,
      const CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue> extra_info,
      CefRefPtr<CefRequestContext> request_context,
      CefRefPtr<CefBrowserViewDelegate> delegate);
  // The same, under the shorter name some callers use.
  static CefRefPtr<CefBrowserView> Create(
      CefRefPtr<CefClient> client, const CefString& url,
      const CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue> extra_info,
      CefRefPtr<CefRequestContext> request_context,
      CefRefPtr<CefBrowserViewDelegate> delegate) {
    return CreateBrowserView(client, url, settings, extra_info, request_context,
                             delegate);
  }

  CefRefPtr<CefBrowserView> AsBrowserView() override { return this; }
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

#endif  // PLATFORM_CEF_CEF_BROWSER_VIEW_H_
