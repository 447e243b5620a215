// A named message with an argument list, sent between the browser and a
// renderer with CefFrame::SendProcessMessage. Sending hands the message
// over: the sender must not touch it afterwards.
#ifndef PLATFORM_CEF_CEF_PROCESS_MESSAGE_H_
#define PLATFORM_CEF_CEF_PROCESS_MESSAGE_H_

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_values.h"

class CefProcessMessage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return false; }
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }

 private:
  explicit CefProcessMessage(const CefString& name);

  CefString name_;
  CefRefPtr<CefListValue> arguments_;

  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};

#endif  // PLATFORM_CEF_CEF_PROCESS_MESSAGE_H_
