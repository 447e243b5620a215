// Components record of a URL.
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url {

// The inner record is deep-copied, so the copy never shares it with `other`.
UrlLayout::UrlLayout(const UrlLayout& other)
    : scheme(other.scheme),
      username(other.username),
      password(other.password),
      host(other.host),
      port(other.port),
      path(other.path),
      query(other.query),
      fragment(other.fragment),
      inner_(other.inner_ ? std::make_unique<UrlLayout>(*other.inner_)
                          : nullptr) {}

UrlLayout& UrlLayout::operator=(const UrlLayout& other) {
  // Without this guard, self-assignment would go through the in-place branch copying the inner
  // record onto itself.
  if (this == &other) return *this;
  scheme = other.scheme;
  username = other.username;
  password = other.password;
  host = other.host;
  port = other.port;
  path = other.path;
  query = other.query;
  fragment = other.fragment;
  // No source record drops ours; when both exist the target's allocation is reused and copied into
  // recursively; otherwise a new one is made.
  if (other.inner_ == nullptr) {
    inner_.reset();
  } else if (inner_ != nullptr) {
    *inner_ = *other.inner_;
  } else {
    inner_ = std::make_unique<UrlLayout>(*other.inner_);
  }
  return *this;
}

// Any type other than 0 to 6, out-of-range numbers included, returns the fragment.
TextRange& UrlLayout::component(int type) {
  switch (type) {
    case kScheme:
      return scheme;
    case kUsername:
      return username;
    case kPassword:
      return password;
    case kHost:
      return host;
    case kPort:
      return port;
    case kPath:
      return path;
    case kQuery:
      return query;
    default:
      return fragment;
  }
}

const TextRange& UrlLayout::component(int type) const {
  // The const form reuses the non-const switch; it only returns the reference and changes nothing.
  return const_cast<UrlLayout*>(this)->component(type);
}

void UrlLayout::set_inner_layout(const UrlLayout& inner) {
  if (inner_ != nullptr) {
    *inner_ = inner;
  } else {
    inner_ = std::make_unique<UrlLayout>(inner);
  }
}

// Without a fragment, OffsetBefore(kFragment, false) gives where one would start, which is the end
// of the last present component.
int32_t UrlLayout::TotalLength() const {
  if (fragment.is_present()) return fragment.end();
  return OffsetBefore(kFragment, false);
}

// Components are walked in order, returning the start of the first present one at or after `type`
// and otherwise tracking where the last present one ends.
int32_t UrlLayout::OffsetBefore(ComponentType type,
                                bool include_delimiter) const {
  if (type == kScheme) return scheme.begin;
  // +1 skips the ":" after the scheme; username and password likewise add 1 for their ":" or "@",
  // while the host adds none because a port's ":" or the path starts at its end.
  int32_t position = scheme.is_present() ? scheme.end() + 1 : 0;
  if (username.is_present()) {
    if (type <= kUsername) return username.begin;
    position = username.end() + 1;
  }
  if (password.is_present()) {
    if (type <= kPassword) return password.begin;
    position = password.end() + 1;
  }
  if (host.is_present()) {
    if (type <= kHost) return host.begin;
    position = host.end();
  }
  if (port.is_present()) {
    // port.begin - 1 is the ":"; every earlier type gets it too, since the host already ended
    // there.
    if (type < kPort || (type == kPort && include_delimiter))
      return port.begin - 1;
    if (type == kPort) return port.begin;
    position = port.end();
  }
  if (path.is_present()) {
    if (type <= kPath) return path.begin;
    position = path.end();
  }
  if (query.is_present()) {
    if (type < kQuery || (type == kQuery && include_delimiter))
      return query.begin - 1;
    if (type == kQuery) return query.begin;
    position = query.end();
  }
  if (fragment.is_present()) {
    // fragment.begin - 1 is the "#".
    if (type == kFragment && !include_delimiter) return fragment.begin;
    return fragment.begin - 1;
  }
  return position;
}

}  // namespace url
