// url::HostCanonResult: what canonicalizing one host found out about it --
// whether it is an ordinary name, an IPv4 or IPv6 address, or invalid -- and
// where it landed in the output. A plain value; no ownership, no
// synchronization needed.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_HOST_CANON_RESULT_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_HOST_CANON_RESULT_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

enum HostForm : int32_t {
  // An ordinary host name.
  kNotIpHost = 0,
  // Invalid: a character or escape was rejected, or the host looks like an IP
  // address but is not a valid one.
  kBadIpHost = 1,
  kIpv4Host = 2,
  kIpv6Host = 3,
};

struct HostCanonResult {
  // Bytes of `address` in use: 4 for IPv4, 16 for IPv6, 0 otherwise.
  int32_t AddressLength() const {
    return family == kIpv4Host ? 4 : (family == kIpv6Host ? 16 : 0);
  }

  HostForm family = kNotIpHost;
  // For kIpv4Host, how many dot-separated numbers the input had (1 to 4).
  int32_t ipv4_component_count = 0;
  // The canonical host's range in the output; absent when the input host was
  // absent or empty.
  TextRange host;
  // The address in network byte order.
  uint8_t address[16] = {};
};

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_HOST_CANON_RESULT_H_
