// A frame of a browser: the main frame or a sub-frame the page created.
// Queries are thread-safe. LoadURL starts an explicit navigation
// (TT_EXPLICIT) on the UI thread; it may be called from any thread.
// SendProcessMessage delivers to the other side: PID_RENDERER from the
// browser side, PID_BROWSER from the renderer side, as a task on that side's
// thread; it fails (the message is dropped) when the frame is gone.
#ifndef PLATFORM_CEF_CEF_FRAME_H_
#define PLATFORM_CEF_CEF_FRAME_H_

#include <cstdint>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_string.h"

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame or its browser is gone.
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  virtual CefString GetName() = 0;
  // The URL of the document shown; empty before the first commit.
  virtual CefString GetURL() = 0;
  virtual std::int64_t GetIdentifier() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual void LoadURL(const CefString& url) = 0;
  virtual void SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};

#endif  // PLATFORM_CEF_CEF_FRAME_H_
