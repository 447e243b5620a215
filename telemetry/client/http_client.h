// The small asynchronous HTTP client the logging client posts through, so
// that it does not depend on a particular network stack.
//
//   HttpClient::CancelHandle cancel = client->SendPostHttpRequestAsync(
//       url, body, headers, [](absl::StatusOr<HttpResponse> response) {...});
//
// The completion runs exactly once, on the thread that completes the
// request. An HTTP error status is a response, not a failure; a failure
// means no HTTP response arrived (cancelled, transport failure).
#ifndef TELEMETRY_CLIENT_HTTP_CLIENT_H_
#define TELEMETRY_CLIENT_HTTP_CLIENT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/functional/any_invocable.h"
#include "absl/status/statusor.h"

namespace wireless_selvane_quenmark {

struct HttpResponse {
  int32_t code = 0;
  std::string body;
  // Parsed "name: value" lines; the value keeps what follows the first
  // colon, its leading space included. Names are kept as received.
  std::map<std::string, std::string> headers;
  // Lines without a colon, except a leading status line.
  std::vector<std::string> unparsed_headers;
};

class HttpClient {
 public:
  using Completion = absl::AnyInvocable<void(absl::StatusOr<HttpResponse>)>;
  // Asks for the request to be cancelled; must not be called after the
  // client is gone.
  using CancelHandle = absl::AnyInvocable<void()>;

  virtual ~HttpClient() = default;
  virtual CancelHandle SendPostHttpRequestAsync(
      std::string url, std::string body,
      std::map<std::string, std::string> headers, Completion completion) = 0;
};

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_HTTP_CLIENT_H_
