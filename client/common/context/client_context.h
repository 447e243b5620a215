// The facts about this client that every request to the front-end carries
// in the "Kestrune-Client-Context" header: versions, onboarding, device and
// PC identifiers, capabilities and features.
//
// The service-request handlers and the browser application update the
// facts field by field; each setter compares first and does nothing, and
// logs nothing, when the value is unchanged. A changed field is logged and
// marks the header value stale; GetHeader computes it again (the message in
// wire form, as web-safe base64 with "=" padding) on its next call and
// reuses it until the next change. Tokens are never logged. The consistency
// token is known to the log while it is held, and so is the header value
// last sent, which carries the token in base64 where a search for the
// token's own bytes cannot find it: it stays known, with and without its
// padding, until a newer value replaces it (and a while after, for pages
// that echo it late), so no line that quotes either shows it.
//
// Threads: every operation may be called from any thread; one mutex guards
// the state, held for the whole of each operation (logging included).
// Setters run on the pipe's inbox thread and the UI thread, GetHeader on
// the IO thread for each front-end request.
#ifndef CLIENT_COMMON_CONTEXT_CLIENT_CONTEXT_H_
#define CLIENT_COMMON_CONTEXT_CLIENT_CONTEXT_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/log/held_secret.h"
#include "client/v1/proto/client_context.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "shared/v1/proto/shared.pb.h"

namespace kestrune::desktop {

// The client's file version, sent as the context's version string.
inline constexpr char kClientVersionString[] = "26.3.725.2";
inline constexpr char kClientContextHeaderName[] = "Kestrune-Client-Context";

class ClientContext {
 public:
  // Only the two version strings are present at first.
  ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  void SetOnboardingRequired(bool required);
  void SetSupportsVulkan(bool supported);
  void SetSupportsHoudini(bool supported);
  // Takes the device id (as a number) and the consistency token. A repeat
  // of the last device info received changes and logs nothing.
  void SetSelvaneDeviceInfo(
      const orrendel::kestrune::client::v1::SelvaneDeviceInfo& info);
  void SetPcId(const orrendel::kestrune::client::v1::DeviceIdInfo& info);
  void SetEncodedPerformanceCharacteristics(absl::string_view value);
  // The number of a machine tier; the two tier enumerations share numbers.
  void SetMachineTier(int tier);
  // Present from the first change on, also when empty.
  void SetKestruneWindowsId(absl::string_view id);
  void SetNumOnboardedAccounts(int32_t count);
  // The order of the list counts.
  void SetFeatures(
      const orrendel::kestrune::shared::v1::KestruneFeatures& features);

  bool onboarding_required() const;

  // ("Kestrune-Client-Context", value).
  std::pair<std::string, std::string> GetHeader();

  // The value GetHeader computes when nothing is cached, computed afresh;
  // for tests and measurements.
  std::string EncodeHeaderValueUncached() const;

 private:
  std::string EncodeLocked() const ABSL_SHARED_LOCKS_REQUIRED(mutex_);

  mutable absl::Mutex mutex_;
  orrendel::kestrune::client::v1::SelvaneDeviceInfo last_device_info_
      ABSL_GUARDED_BY(mutex_);
  orrendel::kestrune::client::v1::KestruneClientContext context_
      ABSL_GUARDED_BY(mutex_);
  // The value GetHeader last returned; stale after a change until GetHeader
  // computes it again. Held, not dropped, while stale: pages may still echo
  // the value they were sent.
  klog::HeldSecret header_value_ ABSL_GUARDED_BY(mutex_);
  // The same without its "=" padding, which URLs may escape.
  klog::HeldSecret header_unpadded_ ABSL_GUARDED_BY(mutex_);
  bool header_stale_ ABSL_GUARDED_BY(mutex_) = true;
  // The consistency token the context and the last device info hold.
  klog::HeldSecret consistency_token_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_CONTEXT_CLIENT_CONTEXT_H_
