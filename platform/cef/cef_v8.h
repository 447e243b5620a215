// A page document's script context, as the renderer side sees it. There is
// no script engine here: a context carries the functions the renderer side
// installs into its window object, and the page (played by the test driver)
// calls them. Created and released on TID_RENDERER; one per document.
#ifndef PLATFORM_CEF_CEF_V8_H_
#define PLATFORM_CEF_CEF_V8_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_frame.h"

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // False once the document is released.
  virtual bool IsValid() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

// Argument types of the renderer callbacks that nothing here reads.
class CefV8Exception : public virtual CefBaseRefCounted {};
class CefV8StackTrace : public virtual CefBaseRefCounted {};

#endif  // PLATFORM_CEF_CEF_V8_H_
