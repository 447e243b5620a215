// The recorder a client process starts with: its log source comes from the
// machine's registry when an administrator set one, else from the caller.
//
//   std::unique_ptr<MetricsRecorder<RecordDetails>> recorder =
//       CreateKestruneRecorderFromRegistry(
//           1518, delegate::CreateRegistryUtil(), KestruneRecorder::Create);
//
// The value is the REG_DWORD "LogSource" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Vexlor\Orrendel" (64-bit view). Each step is logged: the value
// read or why it could not be, the recorder made or why not, and the
// fallback. Call it once, at start-up, before anything is recorded.
#ifndef LOGGING_KESTRUNE_RECORDER_FROM_REGISTRY_H_
#define LOGGING_KESTRUNE_RECORDER_FROM_REGISTRY_H_

#include <memory>
#include <optional>

#include "absl/functional/any_invocable.h"
#include "absl/status/statusor.h"
#include "logging/delegate/registry_util.h"
#include "logging/kestrune_recorder.h"
#include "metricsrecorder/metrics_recorder.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"

namespace kestrune::logging {

// Makes a recorder for a log source; KestruneRecorder::Create is the real
// one.
using KestruneRecorderFactory =
    absl::AnyInvocable<absl::StatusOr<std::unique_ptr<KestruneRecorder>>(
        int log_source, ::wireless_selvane_quenmark::KestruneClientInfo)>;

// The registry's log source where it is set and `recorder_factory` accepts
// it, else `fallback_log_source` when given and accepted. Null (after an
// error line) when neither gives a recorder. `registry_util` is not owned;
// the factory is released before this returns. Both are called with an
// empty client information.
std::unique_ptr<::orrendel::metricsrecorder::MetricsRecorder<RecordDetails>>
CreateKestruneRecorderFromRegistry(std::optional<int> fallback_log_source,
                                   delegate::RegistryUtil* registry_util,
                                   KestruneRecorderFactory recorder_factory);

}  // namespace kestrune::logging

#endif  // LOGGING_KESTRUNE_RECORDER_FROM_REGISTRY_H_
