/*
 * Answers the service's foreground request with an empty response straight away, then acts on the
 * window handle it carries: a nonzero handle is brought forward and the outcome recorded as a
 * success or failure event, while a zero handle lets any process take the foreground.
 */
#include "client/allow_foreground_window_handler.h"

#include <cstdint>
#include <memory>

#include "base/log/log.h"
#include "client/web_bridge_access.h"
#include "logging/event_codes.pb.h"
#include "platform/win32/windows.h"

namespace kestrune::desktop {

AllowForegroundWindowHandler::AllowForegroundWindowHandler(Recorder* recorder)
    : recorder_(recorder) {}

void AllowForegroundWindowHandler::Handle(
    const orrendel::kestrune::service::v1::AllowForegroundWindowRequest&
        request,
    std::unique_ptr<kestrune::ipc::RespondOnceEnforcer> responder) {
  // The response carries no result, so it is sent before the window calls and does not wait on
  // them.
  RespondWithEmptyResponse(*responder);
  LOG(INFO) << "Received AllowForegroundWindow request";
  const uint64_t handle_value = request.window_handle();
  if (handle_value != 0) {
    // The 64-bit wire value passes through uintptr_t so that it becomes a pointer-sized handle.
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle_value));
    const BOOL result = SetForegroundWindow(window);
    recorder_->AddInstantEvent(
        result ? ::kestrune::logging::
                     KLT_CORVATH_INSTALLER_BROUGHT_TO_FOREGROUND_SUCCESS
               : ::kestrune::logging::
                     KLT_CORVATH_INSTALLER_BROUGHT_TO_FOREGROUND_FAILURE);
    LOG(INFO) << "Result of SetForegroundWindow: " << (result ? "1" : "0")
              << " for process with handle " << handle_value;
  } else {
    // Only the log shows this result; no event is recorded on this path.
    const BOOL result = AllowSetForegroundWindow(ASFW_ANY);
    LOG(INFO) << "Result of AllowSetForegroundWindow: " << result;
  }
}

}  // namespace kestrune::desktop
