// The continuation of an operation a handler chose to finish later
// (RV_CONTINUE_ASYNC): Continue or Cancel, once, from any thread; later
// calls do nothing.
#ifndef PLATFORM_CEF_CEF_CALLBACK_H_
#define PLATFORM_CEF_CEF_CALLBACK_H_

#include "platform/cef/cef_base.h"

class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

#endif  // PLATFORM_CEF_CEF_CALLBACK_H_
