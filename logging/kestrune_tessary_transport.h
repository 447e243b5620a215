// The recorder's transports: the logging transport for a log source, and
// the factory body that falls back to printing batches when the logging
// transport cannot be made, so that a recorder never runs without one.
#ifndef LOGGING_KESTRUNE_TESSARY_TRANSPORT_H_
#define LOGGING_KESTRUNE_TESSARY_TRANSPORT_H_

#include <memory>

#include "absl/status/statusor.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/tessary_transport.h"
#include "telemetry/proto/wireless/selvane/quenmark/cplusplus/proto/log_context.pb.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"

namespace kestrune::logging {

// True for the three log sources this client uploads under: 1518, 1649 and
// 2003.
bool IsAcceptedLogSource(int log_source);

// Where every logging transport uploads. The host is a reserved example
// name, so no run sends metrics to anyone; tests connect it to a local
// server through the WinINet stand-in's test hook.
inline constexpr char kKestruneUploadUrl[] =
    "https://logs.vexlor.example/log?hasfast=true";

// The log context of a recorder's uploads: the log source (left out when
// the log-source enum does not list it), and this client's type with
// `client_info` as its own information. No account, no cookie.
wireless_selvane_quenmark::cplusplus::proto::LogContext KestruneLogContext(
    int log_source, wireless_selvane_quenmark::KestruneClientInfo client_info);

// The logging transport for `log_source`, uploading under
// KestruneLogContext to kKestruneUploadUrl. INVALID_ARGUMENT "Invalid log
// source value: %d" for a log source that is not accepted; otherwise what
// making the transport gives.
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
