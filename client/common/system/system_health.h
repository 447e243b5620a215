// The memory snapshot the page can ask for: installed memory, and the
// memory counters of the client's own process and its direct children
// (the embedded browser's helper processes).
//
// Shared by counted reference; created by the process entry. The snapshot
// runs on the thread for blocking user-visible work and touches no shared
// state. It never fails as a whole: failures are reported per process as
// the Windows error code.
#ifndef CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_H_
#define CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_H_

#include "client/v1/proto/desktop.pb.h"
#include "platform/cef/cef_base.h"

namespace kestrune::desktop {

class SystemHealth : public CefBaseRefCounted {
 public:
  virtual orrendel::kestrune::client::v1::SnapshotMemoryResponse
  SnapshotMemory() = 0;

 protected:
  ~SystemHealth() override = default;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_H_
