// SystemHealth over Win32Api: every system call of the snapshot goes
// through the owned Win32Api, so a test can stand in for the system.
//
// The snapshot lists, in the order the system enumerates them, the client
// itself and each process whose parent it is (not grandchildren). A
// process that cannot be opened or read gets its error code instead of
// counters; a failed process listing gives one entry for the client with
// the error; unreadable installed memory leaves the total absent.
#ifndef CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_WIN_H_
#define CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_WIN_H_

#include <memory>

#include "client/common/system/system_health.h"
#include "client/common/system/win32_api.h"

namespace kestrune::desktop {

class SystemHealthWin : public SystemHealth {
 public:
  explicit SystemHealthWin(std::unique_ptr<Win32Api> win32_api);
  SystemHealthWin(const SystemHealthWin&) = delete;
  SystemHealthWin& operator=(const SystemHealthWin&) = delete;

  orrendel::kestrune::client::v1::SnapshotMemoryResponse SnapshotMemory()
      override;

 private:
  ~SystemHealthWin() override = default;

  const std::unique_ptr<Win32Api> win32_api_;

  IMPLEMENT_REFCOUNTING(SystemHealthWin);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_SYSTEM_SYSTEM_HEALTH_WIN_H_
