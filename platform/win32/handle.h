// Handles and CloseHandle.
//
// A HANDLE whose value is 1..0x7FFFFFFE is a file descriptor (the pipe ends a
// process inherits arrive as their decimal values); null is never a valid
// handle, as on Windows, so it cannot reach standard input. Other kernel
// objects (opened processes, snapshots) live in a table whose handle values
// lie above the 32-bit range, so the two never collide. The pseudo-handles
// of GetCurrentProcess ((HANDLE)-1) and GetCurrentThread ((HANDLE)-2) need
// no closing; closing them succeeds and does nothing.
#ifndef PLATFORM_WIN32_HANDLE_H_
#define PLATFORM_WIN32_HANDLE_H_

#include <memory>

#include "platform/win32/win_types.h"

// Closes a descriptor, a semaphore (synch.h) or a table object. FALSE with
// ERROR_INVALID_HANDLE for a value that names none of them.
BOOL CloseHandle(HANDLE handle);

namespace platform_win32 {

// Base of every table object; the table owns them until CloseHandle.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind `handle`, or null when it is no table handle.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// The descriptor a handle carries, or -1 when it carries none.
int HandleToFd(HANDLE handle);

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_HANDLE_H_
