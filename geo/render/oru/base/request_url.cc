/*
 * Holds a canonical URL behind a pointer and reads each component by cutting its range out of the
 * canonical text. Each setter fills a replacement set for one component and swaps in the
 * re-canonicalized result.
 */
#include "geo/render/oru/base/request_url.h"

#include <string_view>

#include "third_party/vexlorurl/src/url/url_replace.h"

namespace oru::base {

namespace {

std::string ComponentText(const url::CanonicalUrl& url,
                          const url::TextRange& range) {
  const std::string& spec = url.text();
  // A range with no length, a negative start or an end past the text reads as empty; this covers
  // absent components and the empty text of an invalid URL.
  if (range.len < 1 || range.begin < 0 ||
      static_cast<size_t>(range.end()) > spec.size()) {
    return std::string();
  }
  return spec.substr(static_cast<size_t>(range.begin),
                     static_cast<size_t>(range.len));
}

}  // namespace

RequestUrl::RequestUrl(const std::string& text)
    : url_(std::make_unique<url::CanonicalUrl>(text)) {}

// A null pointer is read as empty text and its length is ignored, so (nullptr, 5) gives an invalid
// URL.
RequestUrl::RequestUrl(const char* text, size_t length)
    : url_(std::make_unique<url::CanonicalUrl>(std::string_view(
          text == nullptr ? "" : text, text == nullptr ? 0 : length))) {}

RequestUrl::RequestUrl(const RequestUrl& other)
    : url_(std::make_unique<url::CanonicalUrl>(*other.url_)) {}

RequestUrl& RequestUrl::operator=(const RequestUrl& other) {
  // Assigns into the canonical URL already held, so the pointer itself is never replaced;
  // self-assignment does nothing.
  if (this != &other) *url_ = *other.url_;
  return *this;
}

RequestUrl::~RequestUrl() = default;

std::string RequestUrl::GetScheme() const {
  return ComponentText(*url_, url_->components().scheme);
}
std::string RequestUrl::GetHost() const {
  return ComponentText(*url_, url_->components().host);
}
std::string RequestUrl::GetPath() const {
  return ComponentText(*url_, url_->components().path);
}
std::string RequestUrl::GetQuery() const {
  return ComponentText(*url_, url_->components().query);
}
std::string RequestUrl::GetFragment() const {
  return ComponentText(*url_, url_->components().fragment);
}

int RequestUrl::GetPort() const {
  int port = url_->PortOrDefault();
  // Any negative answer, as for an invalid URL, is reported as -1.
  return port < 0 ? -1 : port;
}

std::string RequestUrl::GetSpec() const { return url_->text(); }

void RequestUrl::SetHost(const std::string& host) {
  url::ReplacementSet replacements;
  replacements.Set(url::UrlLayout::kHost, host);
  *url_ = url_->WithReplacements(replacements);
}

void RequestUrl::SetPort(int port) {
  // The port goes in as decimal text, so values out of range, such as 65536 or -1, reach the
  // canonicalizer as they are.
  const std::string text = std::to_string(port);
  url::ReplacementSet replacements;
  replacements.Set(url::UrlLayout::kPort, text);
  *url_ = url_->WithReplacements(replacements);
}

std::ostream& operator<<(std::ostream& out, const RequestUrl& url) {
  return out << url.GetSpec();
}

}  // namespace oru::base
