// The service's request to let a window of another process (an installer)
// come to the foreground: a zero handle lets any process take the
// foreground; another handle is brought forward, and the outcome recorded
// as event 20014 (success) or 20015 (failure).
//
// Runs on the pipe's inbox thread; the recorder is not owned and may be
// called from any thread.
#ifndef CLIENT_ALLOW_FOREGROUND_WINDOW_HANDLER_H_
#define CLIENT_ALLOW_FOREGROUND_WINDOW_HANDLER_H_

#include <memory>

#include "client/ipc/ipc_method.h"
#include "client/ipc/request_handler.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {

class AllowForegroundWindowHandler
    : public kestrune::ipc::RequestHandler<kestrune::ipc::IpcMethod<
          orrendel::kestrune::service::v1::AllowForegroundWindowRequest,
          orrendel::kestrune::service::v1::EmptyResponse>> {
 public:
  using Recorder = orrendel::metricsrecorder::MetricsRecorder<
      wireless_selvane_kestrune::RecordDetails>;
  static constexpr int kRequestCase = orrendel::kestrune::service::v1::
      Datagram::kAllowForegroundWindowRequestFieldNumber;

  explicit AllowForegroundWindowHandler(Recorder* recorder);

  void Handle(
      const orrendel::kestrune::service::v1::AllowForegroundWindowRequest&
          request,
      std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) override;

 private:
  Recorder* recorder_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_ALLOW_FOREGROUND_WINDOW_HANDLER_H_
