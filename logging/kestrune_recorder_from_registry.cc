/*
 * Picks the log source for a new recorder. It first tries a DWORD read through the registry
 * helper, then the caller's fallback, and hands each candidate to the factory in turn. Every step
 * is logged. The factory is moved into a local, so whichever return ends the function also
 * destroys it and anything its captures hold.
 */
#include "logging/kestrune_recorder_from_registry.h"

#include <cstdint>
#include <utility>

#include "base/log/log.h"
#include "platform/win32/registry.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace kestrune::logging {

std::unique_ptr<::orrendel::metricsrecorder::MetricsRecorder<RecordDetails>>
CreateKestruneRecorderFromRegistry(std::optional<int> fallback_log_source,
                                   delegate::RegistryUtil* registry_util,
                                   KestruneRecorderFactory recorder_factory) {
  // Released on every return, so nothing it holds outlives the choice.
  KestruneRecorderFactory factory = std::move(recorder_factory);
  LOG(INFO) << "Creating KestruneRecorder from registry";
  // This fails when the key or the value is missing, when the value is not of DWORD type, or when
  // it is shorter than a DWORD, as the test cases show; the status text goes into the error line
  // and control drops to the fallback.
  const absl::StatusOr<uint32_t> read = registry_util->ReadDword(
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vexlor\\Orrendel", L"LogSource"});
  if (read.ok()) {
    const uint32_t log_source = *read;
    LOG(INFO) << "Log source value read from registry: " << log_source;
    // A value above the int range cannot be a log source; the factory
    // refuses it as the negative number it becomes.
    auto recorder = factory(static_cast<int>(log_source),
                            ::wireless_selvane_quenmark::KestruneClientInfo());
    if (recorder.ok()) {
      LOG(INFO) << "Successfully initialized recorder using log source value "
                   "read from registry: "
                << log_source;
      return *std::move(recorder);
    }
    LOG(ERROR) << "Unable to initialize recorder with log source value read "
                  "from registry: "
               << util::StatusToString(recorder.status());
  } else {
    LOG(ERROR) << "Unable to read log source value from registry: "
               << util::StatusToString(read.status());
  }

  if (fallback_log_source.has_value()) {
    LOG(INFO) << "Using fallback log source: " << *fallback_log_source;
    // Reached both after a failed read and after the factory refused the registry value, so the
    // factory can be called twice in one creation, for example with 7 and then with 1518.
    auto recorder = factory(*fallback_log_source,
                            ::wireless_selvane_quenmark::KestruneClientInfo());
    if (recorder.ok()) {
      LOG(INFO) << "Successfully initialized recorder using fallback log "
                   "source value: "
                << *fallback_log_source;
      return *std::move(recorder);
    }
    LOG(ERROR) << "Unable to initialize recorder with fallback log source: "
               << util::StatusToString(recorder.status());
  } else {
    LOG(ERROR) << "No fallback log source provided.";
  }
  LOG(ERROR) << "Unable to initialize KestruneRecorder from registry.";
  // Null only after the factory refused or was never given a usable source; the caller must check
  // for it, since no recorder exists to log through.
  return nullptr;
}

}  // namespace kestrune::logging
