// The message routers: a page calls a query function installed in its
// script context, the renderer side carries the query to the browser side
// as a process message, a browser-side Handler answers through its
// Callback, and the answer travels back to the page.
//
// Browser side (UI thread, except Callback): handlers are asked in order
// until one takes the query (OnQuery true); a query nobody takes fails with
// -1 "The query has been canceled". Callback::Success and Failure may be
// called from any thread and are delivered on TID_UI; a non-persistent query
// ends with its first answer, a persistent one only with Failure, so only a
// persistent query can succeed more than once. A main-frame navigation
// (OnBeforeBrowse), close (OnBeforeClose), renderer crash
// (OnRenderProcessTerminated), the page's cancel call, the release of the
// page's context, or RemoveHandler cancels the pending queries concerned:
// the handler that took each gets OnQueryCanceled once, and its callback
// does nothing afterwards. Handlers are not owned and must outlive their
// registration.
//
// Renderer side (TID_RENDERER): OnContextCreated installs the config's two
// functions into the context; OnContextReleased forgets that context's
// queries and tells the browser side to cancel them.
//
// A router reads only process messages named after its own config, so
// several routers with different configs share one browser.
#ifndef PLATFORM_CEF_CEF_MESSAGE_ROUTER_H_
#define PLATFORM_CEF_CEF_MESSAGE_ROUTER_H_

#include <cstdint>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_frame.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_v8.h"

struct CefMessageRouterConfig {
  CefString js_query_function = "cefQuery";
  CefString js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  class Callback : public virtual CefBaseRefCounted {
   public:
    virtual void Success(const CefString& response) = 0;
    virtual void Failure(int error_code, const CefString& error_message) = 0;
  };

  class Handler {
   public:
    using Callback = CefMessageRouterBrowserSide::Callback;

    virtual bool OnQuery(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, std::int64_t query_id,
                         const CefString& request, bool persistent,
                         CefRefPtr<Callback> callback) {
      return false;
    }
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 std::int64_t query_id) {}
    virtual ~Handler() = default;
  };

  // Null when the config's function names are empty or equal.
  static CefRefPtr<CefMessageRouterBrowserSide> Create(
      const CefMessageRouterConfig& config);

  // False when the handler is already added.
  virtual bool AddHandler(Handler* handler, bool first) = 0;
  // Cancels the handler's pending queries; false when it was not added.
  virtual bool RemoveHandler(Handler* handler) = 0;
  // Null browser or handler: all of them.
  virtual void CancelPending(CefRefPtr<CefBrowser> browser,
                             Handler* handler) = 0;
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser,
                              Handler* handler) = 0;

  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame) = 0;
  virtual bool OnProcessMessageReceived(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;
};

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(
      const CefMessageRouterConfig& config);

  // Pending queries of the browser (null: all) in the context (null: all).
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  virtual bool OnProcessMessageReceived(
      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
      CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;
};

#endif  // PLATFORM_CEF_CEF_MESSAGE_ROUTER_H_
