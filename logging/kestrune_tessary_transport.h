// The recorder's transports: the logging transport for a log source, and
// the factory body that falls back to printing batches when the logging
// transport cannot be made, so that a recorder never runs without one.
#ifndef LOGGING_KESTRUNE_TESSARY_TRANSPORT_H_
#define LOGGING_KESTRUNE_TESSARY_TRANSPORT_H_

#include <memory>

#include "absl/status/statusor.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/tessary_transport.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"

namespace kestrune::logging {

// True for the three log sources this client uploads under: 1518, 1649 and
// 2003.
bool IsAcceptedLogSource(int log_source);

// The logging transport for `log_source`. INVALID_ARGUMENT "Invalid log
// source value: %d" for a log source that is not accepted. Until the upload
// library is part of the build, every other log source gives UNIMPLEMENTED,
// and recorders print their batches instead.
absl::StatusOr<std::unique_ptr<orrendel::metricsrecorder::TessaryTransport>>
CreateKestruneTessaryTransport(
    int log_source, wireless_selvane_quenmark::KestruneClientInfo client_info);

// The logging transport for `log_source`, or, when it cannot be made, a
// DebugTransport after an error line that says why. Never null.
std::unique_ptr<orrendel::metricsrecorder::TransportInterface>
CreateTransportOrDebug(
    int log_source,
    const wireless_selvane_quenmark::KestruneClientInfo& client_info);

}  // namespace kestrune::logging

#endif  // LOGGING_KESTRUNE_TESSARY_TRANSPORT_H_
