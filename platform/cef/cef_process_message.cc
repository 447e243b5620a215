/*
 * Builds named messages, each starting with a fresh list from CefListValue::Create; Copy gives the
 * new message the original list's own Copy.
 */
#include "platform/cef/cef_process_message.h"

CefProcessMessage::CefProcessMessage(const CefString& name)
    : name_(name), arguments_(CefListValue::Create()) {}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new CefProcessMessage(name);
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> copy = new CefProcessMessage(name_);
  copy->arguments_ = arguments_->Copy();
  return copy;
}
