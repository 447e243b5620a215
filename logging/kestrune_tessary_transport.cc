/*
 * Builds the recorder's upload transport. IsAcceptedLogSource gates the log source, and
 * KestruneLogContext tags each upload with that source and this client's type and information.
 * CreateKestruneTessaryTransport passes both, with kKestruneUploadUrl, to
 * TessaryTransportImpl::Create. CreateTransportOrDebug wraps that call: on failure it logs the
 * status and returns a DebugTransport of KestruneRecordBatch, so its caller gets a transport
 * either way.
 */
#include "logging/kestrune_tessary_transport.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_format.h"
#include "base/log/log.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/debug_transport.h"
#include "metricsrecorder/tessary_transport_impl.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/log_source_enum.pb.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace kestrune::logging {

bool IsAcceptedLogSource(int log_source) {
  namespace sources = ::wireless_selvane_quenmark::LogSourceEnum;
  // Exactly these three enum values pass; any other int is rejected, whether or not the log-source
  // enum lists it.
  return log_source == sources::KESTRUNE_RECORDER ||
         log_source == sources::KESTRUNE_RECORDER_TESTING ||
         log_source == sources::KESTRUNE_RECORDER_AUTOMATION;
}

wireless_selvane_quenmark::cplusplus::proto::LogContext KestruneLogContext(
    int log_source, wireless_selvane_quenmark::KestruneClientInfo client_info) {
  wireless_selvane_quenmark::cplusplus::proto::LogContext context;
  // The enum is closed: a value it does not list is left out.
  if (wireless_selvane_quenmark::LogSourceEnum::LogSource_IsValid(log_source)) {
    context.set_log_source(
        static_cast<wireless_selvane_quenmark::LogSourceEnum::LogSource>(
            log_source));
  }
  // mutable_client_info creates the sub-message, so the context always carries client info, even
  // for an empty client_info.
  wireless_selvane_quenmark::ClientInfo* info = context.mutable_client_info();
  info->set_client_type(wireless_selvane_quenmark::ClientInfo::KESTRUNE);
  *info->mutable_kestrune_client_info() = std::move(client_info);
  return context;
}

absl::StatusOr<std::unique_ptr<orrendel::metricsrecorder::TessaryTransport>>
CreateKestruneTessaryTransport(
    int log_source, wireless_selvane_quenmark::KestruneClientInfo client_info) {
  // This check comes first, so an unaccepted source never reaches TessaryTransportImpl::Create.
  // For 7 the result is INVALID_ARGUMENT "Invalid log source value: 7".
  if (!IsAcceptedLogSource(log_source)) {
    return absl::InvalidArgumentError(
        absl::StrFormat("Invalid log source value: %d", log_source));
  }
  return orrendel::metricsrecorder::TessaryTransportImpl::Create(
      KestruneLogContext(log_source, std::move(client_info)),
      kKestruneUploadUrl);
}

std::unique_ptr<orrendel::metricsrecorder::TransportInterface>
CreateTransportOrDebug(
    int log_source,
    const wireless_selvane_quenmark::KestruneClientInfo& client_info) {
  // client_info is copied here, because the callee takes it by value and this function holds only
  // a const reference.
  auto transport = CreateKestruneTessaryTransport(log_source, client_info);
  if (transport.ok()) return *std::move(transport);
  LOG(ERROR) << "Unable to create KestruneTessaryTransport: "
             << util::StatusToString(transport.status())
             << ". Falling back to DebugTransport.";
  // The template argument fixes the batch type the debug transport prints.
  return std::make_unique<orrendel::metricsrecorder::DebugTransport<
      wireless_selvane_kestrune::KestruneRecordBatch>>();
}

}  // namespace kestrune::logging
