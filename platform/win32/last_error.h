// The calling thread's last-error code, as Windows keeps it: every stand-in
// call that fails sets it, and it survives until the next call sets it again.
// Each thread has its own.
#ifndef PLATFORM_WIN32_LAST_ERROR_H_
#define PLATFORM_WIN32_LAST_ERROR_H_

#include "platform/win32/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

#endif  // PLATFORM_WIN32_LAST_ERROR_H_
