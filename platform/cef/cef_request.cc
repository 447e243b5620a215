/*
 * Keeps each request's fields behind one mutex, so every getter and setter locks it for a single
 * read or write and getters hand back copies. Header lookups compare names ignoring ASCII case,
 * while the multimap orders its keys case-sensitively, so one name may sit under several
 * spellings.
 */
#include "platform/cef/cef_request.h"

#include <atomic>
#include <iterator>

#include "absl/strings/match.h"

namespace {

// Shared by all requests and starting at 1; the atomic fetch_add gives each request its own value.
std::atomic<std::uint64_t> g_next_request_id{1};

bool SameName(const CefString& a, const CefString& b) {
  return absl::EqualsIgnoreCase(a.ToString(), b.ToString());
}

}  // namespace

CefRequest::CefRequest() : identifier_(g_next_request_id.fetch_add(1)) {}

CefRefPtr<CefRequest> CefRequest::Create() { return new CefRequest(); }

CefString CefRequest::GetURL() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void CefRequest::SetURL(const CefString& url) {
  std::lock_guard lock(mutex_);
  url_ = url;
}

CefString CefRequest::GetMethod() const {
  std::lock_guard lock(mutex_);
  return method_;
}

void CefRequest::SetMethod(const CefString& method) {
  std::lock_guard lock(mutex_);
  method_ = method;
}

void CefRequest::GetHeaderMap(HeaderMap& headers) const {
  std::lock_guard lock(mutex_);
  headers = headers_;
}

void CefRequest::SetHeaderMap(const HeaderMap& headers) {
  std::lock_guard lock(mutex_);
  headers_ = headers;
}

CefString CefRequest::GetHeaderByName(const CefString& name) const {
  std::lock_guard lock(mutex_);
  // Walks in key order, so among spellings of one name the first by that order wins, e.g. "Accept"
  // before "accept".
  for (const auto& [key, value] : headers_) {
    if (SameName(key, name)) return value;
  }
  return CefString();
}

void CefRequest::SetHeaderByName(const CefString& name, const CefString& value,
                                 bool overwrite) {
  std::lock_guard lock(mutex_);
  if (overwrite) {
    for (auto it = headers_.begin(); it != headers_.end();) {
      // erase returns the following element, so the loop never steps past a removed one; with
      // overwrite false, the new value joins any existing ones.
      it = SameName(it->first, name) ? headers_.erase(it) : std::next(it);
    }
  }
  headers_.emplace(name, value);
}

TransitionType CefRequest::GetTransitionType() const {
  std::lock_guard lock(mutex_);
  return transition_type_;
}

ResourceType CefRequest::GetResourceType() const {
  std::lock_guard lock(mutex_);
  return resource_type_;
}

void CefRequest::SetTransitionType(TransitionType type) {
  std::lock_guard lock(mutex_);
  transition_type_ = type;
}

void CefRequest::SetResourceType(ResourceType type) {
  std::lock_guard lock(mutex_);
  resource_type_ = type;
}
