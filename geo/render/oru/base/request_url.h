// oru::base::RequestUrl: the URL value the oru network layer passes around.
// It owns one canonical URL (url::CanonicalUrl) built from the text it is
// given; a text that does not canonicalize gives an invalid URL whose spec
// and components read as empty. Copying copies the canonical URL.
//
// A plain value: not synchronized; concurrent reads of one object are safe.
#ifndef GEO_RENDER_ORU_BASE_REQUEST_URL_H_
#define GEO_RENDER_ORU_BASE_REQUEST_URL_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "third_party/vexlorurl/src/url/canonical_url.h"

namespace oru::base {

class RequestUrl {
 public:
  explicit RequestUrl(const std::string& text);
  RequestUrl(const char* text, size_t length);
  RequestUrl(const RequestUrl& other);
  RequestUrl& operator=(const RequestUrl& other);
  ~RequestUrl();

  // Each component's text within the canonical spec, without the "?" and
  // "#" separators; empty when the component is absent or empty.
  std::string GetScheme() const;
  std::string GetHost() const;
  std::string GetPath() const;
  std::string GetQuery() const;
  std::string GetFragment() const;
  // The explicit port, else the scheme's default (80 for http, 443 for
  // https); -1 when there is neither.
  int GetPort() const;
  // The canonical text; empty for an invalid URL.
  std::string GetSpec() const;

  // Replace the host, or the port (written as decimal text), and
  // re-canonicalize. A replacement that does not canonicalize leaves an
  // invalid URL.
  void SetHost(const std::string& host);
  void SetPort(int port);

 private:
  std::unique_ptr<url::CanonicalUrl> url_;
};

// Writes the URL's full text.
std::ostream& operator<<(std::ostream& out, const RequestUrl& url);

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_REQUEST_URL_H_
