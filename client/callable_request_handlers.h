// The service-request handlers that hand their request to the browser
// application: navigation, the post-game survey and purchase completion.
// Each answers the service first, logs the request, then calls the
// callable it owns (on the pipe's inbox thread; the browser application
// moves UI work to the UI thread itself).
#ifndef CLIENT_CALLABLE_REQUEST_HANDLERS_H_
#define CLIENT_CALLABLE_REQUEST_HANDLERS_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "client/common/text/redacted_text.h"
#include "client/ipc/ipc_method.h"
#include "client/ipc/request_handler.h"
#include "client/web_bridge_access.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {

// A handler over Req that calls `function` with each request.
template <typename Req, int kCase>
class CallableRequestHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          Req, orrendel::kestrune::service::v1::EmptyResponse>> {
 public:
  static constexpr int kRequestCase = kCase;
  using Function = std::function<void(const Req&)>;

  explicit CallableRequestHandler(Function function)
      : function_(std::move(function)) {}

  void Handle(
      const Req& request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override {
    RespondWithEmptyResponse(*responder);
    LOG(INFO) << "Got " << Req::descriptor()->name() << ": "
              << RedactedText(request);
    if (function_) function_(request);
  }

 private:
  Function function_;
};

using ClientNavigateRequestHandler = CallableRequestHandler<
    orrendel::kestrune::service::v1::ClientNavigateRequest,
    orrendel::kestrune::service::v1::Datagram::
        kClientNavigateRequestFieldNumber>;
using OpenPostGameSurveyRequestHandler = CallableRequestHandler<
    orrendel::kestrune::service::v1::OpenPostGameSurveyRequest,
    orrendel::kestrune::service::v1::Datagram::
        kOpenPostGameSurveyRequestFieldNumber>;
using ProcessPurchaseCompletionRequestHandler = CallableRequestHandler<
    orrendel::kestrune::service::v1::ProcessPurchaseCompletionRequest,
    orrendel::kestrune::service::v1::Datagram::
        kProcessPurchaseCompletionRequestFieldNumber>;

}  // namespace kestrune::desktop

#endif  // CLIENT_CALLABLE_REQUEST_HANDLERS_H_
