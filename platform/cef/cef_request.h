// One network request: URL, method, headers (a multimap: a name may occur
// more than once), and how it came about (transition and resource type).
// The runtime hands it to the request handlers, which may edit URL and
// headers; what they leave is what reaches the network. Thread-safe.
#ifndef PLATFORM_CEF_CEF_REQUEST_H_
#define PLATFORM_CEF_CEF_REQUEST_H_

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/cef_string.h"

class CefRequest : public CefBaseRefCounted {
 public:
  using HeaderMap = std::multimap<CefString, CefString>;

  static CefRefPtr<CefRequest> Create();

  bool IsReadOnly() const { return false; }
  CefString GetURL() const;
  void SetURL(const CefString& url);
  CefString GetMethod() const;
  void SetMethod(const CefString& method);
  void GetHeaderMap(HeaderMap& headers) const;
  void SetHeaderMap(const HeaderMap& headers);
  // The first value of `name` (case-insensitive), empty when absent.
  CefString GetHeaderByName(const CefString& name) const;
  // Replaces every value of `name` when `overwrite`, else adds one.
  void SetHeaderByName(const CefString& name, const CefString& value,
                       bool overwrite);
  TransitionType GetTransitionType() const;
  ResourceType GetResourceType() const;
  std::uint64_t GetIdentifier() const { return identifier_; }

  // Set by the runtime when it builds a request.
  void SetTransitionType(TransitionType type);
  void SetResourceType(ResourceType type);

 private:
  CefRequest();

  const std::uint64_t identifier_;
  mutable std::mutex mutex_;
  CefString url_;
  CefString method_ = "GET";
  HeaderMap headers_;
  TransitionType transition_type_ = TT_EXPLICIT;
  ResourceType resource_type_ = RT_MAIN_FRAME;

  IMPLEMENT_REFCOUNTING(CefRequest);
};

#endif  // PLATFORM_CEF_CEF_REQUEST_H_
