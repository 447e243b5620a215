/*
 * Adapts the oru network manager to HttpClient. A POST is turned into an oru request, and the
 * caller's completion is wrapped so that the manager's callback reaches OnResponse. OnResponse
 * builds an HttpResponse, with header lines split by ParseHeaderLines, or a failed status whose
 * message is ResponseInfoText. The cancel handle holds the client pointer and the request id. The
 * destructor cancels every request before it releases the manager.
 */
#include "telemetry/client/oru_http_client.h"

#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "geo/render/oru/base/allocation.h"
#include "geo/render/oru/base/request_url.h"
#include "geo/render/oru/base/string_util.h"
#include "geo/render/oru/net/windows/windowsnetworkmanager.h"

namespace wireless_selvane_quenmark {

namespace {

// The lifetime of the allocator the client's manager is made with.
constexpr int32_t kManagerLifetime = 2;

void ParseHeaderLines(const std::vector<std::string>& lines,
                      HttpResponse* response) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // The split is at the first colon, and assignment overwrites. So "X-A: 1" then "X-A: 2"
      // gives " 2", and "Empty:" gives "".
      response->headers[line.substr(0, colon)] = line.substr(colon + 1);
    } else if (i == 0 && line.size() > 4 && absl::StartsWith(line, "HTTP/")) {
      // The status line.
    } else {
      response->unparsed_headers.push_back(line);
    }
  }
}

}  // namespace

OruHttpClient::OruHttpClient()
    : OruHttpClient(oru::net::CreateWindowsNetworkManager(
          oru::base::AllocationManager::GetInstance()->LifetimeAllocator(
              kManagerLifetime))) {}

OruHttpClient::OruHttpClient(
    oru::base::SharedPtr<oru::net::NetworkInterface> manager)
    : manager_(std::move(manager)) {}

// A null manager needs no teardown. Cancelling comes first so outstanding completions run as
// cancelled, and PrepareForRelease applies only to AbstractNetworkManager managers.
OruHttpClient::~OruHttpClient() {
  if (!manager_) return;
  manager_->CancelAllRequests();
  if (auto* abstract =
          dynamic_cast<oru::net::AbstractNetworkManager*>(manager_.get())) {
    abstract->PrepareForRelease();
  }
  manager_.reset();
}

HttpClient::CancelHandle OruHttpClient::SendPostHttpRequestAsync(
    std::string url, std::string body,
    std::map<std::string, std::string> headers, Completion completion) {
  oru::net::HttpRequest request;
  request.method = oru::net::kMethodPost;
  request.headers = std::move(headers);
  request.body = std::move(body);
  // Calling an AnyInvocable is non-const, so the lambda must be mutable and OnResponse takes the
  // completion by reference.
  oru::net::CompletionCallback wrapped =
      [completion = std::move(completion)](
          std::string received, const oru::net::ResponseInfo& info) mutable {
        OnResponse(completion, std::move(received), info);
      };
  const uint32_t id =
      manager_->Send(oru::base::RequestUrl(url), request, std::move(wrapped));
  // The handle keeps the raw client pointer, so it must not run once the client is destroyed.
  return [this, id] {
    if (manager_) manager_->CancelRequest(id);
  };
}

void OruHttpClient::OnResponse(Completion& completion, std::string body,
                               const oru::net::ResponseInfo& info) {
  // Any HTTP status, 404 included, becomes a response; only a status that is not HTTP becomes an
  // error.
  if (info.status.type == oru::net::kStatusTypeHttp) {
    HttpResponse response;
    response.code = info.status.code;
    response.body = std::move(body);
    // With no header object, both header containers stay empty.
    if (info.headers) ParseHeaderLines(info.headers->lines(), &response);
    completion(std::move(response));
    return;
  }
  absl::StatusCode code;
  // Cancelled maps to kCancelled and failed maps to kInternal. Every other code maps to kUnknown.
  switch (info.status.code) {
    case oru::net::kStatusCodeCancelled:
      code = absl::StatusCode::kCancelled;
      break;
    case oru::net::kStatusCodeFailed:
      code = absl::StatusCode::kInternal;
      break;
    default:
      code = absl::StatusCode::kUnknown;
  }
  completion(absl::Status(code, ResponseInfoText(info)));
}

std::string OruHttpClient::ResponseInfoText(
    const oru::net::ResponseInfo& info) {
  std::string headers;
  // Without lines the text ends "headers: ]". Otherwise each line follows a newline and two tabs.
  if (info.headers && !info.headers->lines().empty()) {
    headers =
        absl::StrCat("\n\t\t", absl::StrJoin(info.headers->lines(), "\n\t\t"));
  }
  // The description is escaped so that quotes and newlines in it stay inside the quoted field.
  return absl::StrCat("ResponseInfo[id: ", info.id,
                      ", type: ", info.status.type,
                      ", code: ", info.status.code, ", description: \"",
                      oru::base::EscapeString(info.status.description),
                      "\", headers: ", headers, "]");
}

}  // namespace wireless_selvane_quenmark
