// A browser (one page with its frames) and its host (the browser-process
// side that owns it). Created on the UI thread with
// CefBrowserHost::CreateBrowserSync (windowless here) or by the Views
// layer; OnAfterCreated follows, then the initial URL loads.
//
// Closing is never synchronous: the first TryCloseBrowser returns false and
// starts the close in a later UI task (DoClose, then OnBeforeClose once the
// close may proceed); once the close may proceed TryCloseBrowser returns
// true. Host calls belong on the UI thread; IsSame and GetIdentifier work
// anywhere.
#ifndef PLATFORM_CEF_CEF_BROWSER_H_
#define PLATFORM_CEF_CEF_BROWSER_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_types.h"
#include "platform/cef/cef_values.h"

class CefBrowserHost;
class CefClient;
// The request context argument; one shared context here.
class CefRequestContext : public virtual CefBaseRefCounted {};

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsValid() = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Creates a browser on the UI thread and starts loading `url`; null when
  // called elsewhere or before CefInitialize.
  static CefRefPtr<CefBrowser> CreateBrowserSync(
      const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
      const CefString& url, const CefBrowserSettings& settings,
      CefRefPtr<CefDictionaryValue> extra_info,
      CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual bool TryCloseBrowser() = 0;
  // Null for a windowless browser.
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual void ShowDevTools(const CefWindowInfo& window_info,
                            CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
};

#endif  // PLATFORM_CEF_CEF_BROWSER_H_
