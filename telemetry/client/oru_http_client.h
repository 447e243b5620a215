// HttpClient over the oru network manager: a POST becomes an oru request,
// its completion an HttpResponse or a failed status.
//
// Each client owns its manager (and so its WinINet session and its worker
// pool). Destroying the client cancels every outstanding request (each
// completes with CANCELLED before the destructor returns) and leaves the
// manager cancelling every later one.
//
// Threads: SendPostHttpRequestAsync returns at once and may be called from
// any thread. Completions run on a worker thread of the manager, or on the
// calling thread when the manager completes a request at once. The client
// holds no lock of its own.
#ifndef TELEMETRY_CLIENT_ORU_HTTP_CLIENT_H_
#define TELEMETRY_CLIENT_ORU_HTTP_CLIENT_H_

#include <map>
#include <string>

#include "absl/status/statusor.h"
#include "geo/render/oru/base/shareable.h"
#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "telemetry/client/http_client.h"

namespace wireless_selvane_quenmark {

class OruHttpClient : public HttpClient {
 public:
  // A client with a Windows network manager of its own.
  OruHttpClient();
  // A client over `manager`, for tests of the client alone.
  explicit OruHttpClient(
      oru::base::SharedPtr<oru::net::NetworkInterface> manager);
  OruHttpClient(const OruHttpClient&) = delete;
  OruHttpClient& operator=(const OruHttpClient&) = delete;
  ~OruHttpClient() override;

  CancelHandle SendPostHttpRequestAsync(
      std::string url, std::string body,
      std::map<std::string, std::string> headers,
      Completion completion) override;

  // Calls `completion` with the response for `info`: an HttpResponse when
  // an HTTP response arrived, else CANCELLED, INTERNAL or UNKNOWN with the
  // text of ResponseInfoText.
  static void OnResponse(Completion& completion, std::string body,
                         const oru::net::ResponseInfo& info);
  // "ResponseInfo[id: 7, type: 0, code: 1, description: \"\", headers: ]".
  static std::string ResponseInfoText(const oru::net::ResponseInfo& info);

 private:
  oru::base::SharedPtr<oru::net::NetworkInterface> manager_;
};

}  // namespace wireless_selvane_quenmark

#endif  // TELEMETRY_CLIENT_ORU_HTTP_CLIENT_H_
