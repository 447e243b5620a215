// Default ports, domain tests and URI-component encoding.
#include "third_party/vexlorurl/src/url/url_util.h"

#include <cstring>

#include "third_party/vexlorurl/src/url/char_encoding.h"

namespace url {

// Searches a fixed table of eight schemes by exact bytes, so "HTTP" or a prefix such as "w" gives
// -1.
int32_t WellKnownPort(const char* scheme, int32_t length) {
  struct Entry {
    std::string_view scheme;
    int32_t port;
  };
  static constexpr Entry kPorts[] = {
      {"ws", 80},     {"ftp", 21},    {"wss", 443},    {"http", 80},
      {"https", 443}, {"gopher", 70}, {"http-so", 80}, {"https-so", 443},
  };
  // The check comes before the string_view is built, so a null pointer is never read.
  if (scheme == nullptr || length <= 0) return -1;
  const std::string_view name(scheme, static_cast<size_t>(length));
  for (const Entry& entry : kPorts) {
    if (entry.scheme == name) return entry.port;
  }
  return -1;
}

bool HostIsUnderDomain(std::string_view host, std::string_view domain) {
  if (host.empty() || domain.empty()) return false;
  size_t host_length = host.size();
  // "site.test." against "site.test" compares only the first 9 bytes; against "site.test." all 10
  // are kept.
  if (host.back() == '.' && domain.back() != '.') --host_length;
  if (host_length < domain.size()) return false;
  const size_t start = host_length - domain.size();
  if (host.substr(start, domain.size()) != domain) return false;
  // The match must start on a label boundary. "xsite.test" under "site.test" fails because the
  // byte before it is 'x'. The length test comes before host[start - 1], so a start of 0 never
  // reads before the host.
  return domain.front() == '.' || host_length == domain.size() ||
         host[start - 1] == '.';
}

void PercentEncodeComponent(const char* input, int32_t length,
                            CanonOutputT<char>* output) {
  for (int32_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    // '%' is not in the safe set, so "%41" becomes "%2541": existing escapes are encoded again.
    if (IsCharOfClass(c, kUriComponentSafe)) {
      output->push_back(static_cast<char>(c));
    } else {
      AppendEscapedByte(c, output);
    }
  }
}

}  // namespace url
