// Windows semaphores and thread yielding, as the oru base layer uses them:
// unnamed counting semaphores created with default security, released one
// unit at a time and waited on without a time-out (a finite time-out and a
// zero time-out also work), and SwitchToThread to give up the processor.
//
// A semaphore handle is valid from CreateSemaphoreW until
// CloseSemaphoreHandle; waiting on or releasing a handle that is being closed
// is the caller's error, as on Windows. Calls on handles that are not
// semaphores fail with ERROR_INVALID_HANDLE (6) through SetLastError. All
// calls are thread-safe. A wait is retried when a signal interrupts it.
#ifndef PLATFORM_WIN32_SYNCH_H_
#define PLATFORM_WIN32_SYNCH_H_

#include <cstdint>

#include "platform/win32/win_types.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif

// Security attributes are not modelled: only null (default security) is
// meaningful. `name` must be null; named semaphores fail with
// ERROR_NOT_SUPPORTED (50). Counts must satisfy 0 <= initial <= maximum and
// maximum > 0, else ERROR_INVALID_PARAMETER (87). Returns null on failure.
HANDLE CreateSemaphoreW(const void* security_attributes, LONG initial_count,
                        LONG maximum_count, const WCHAR* name);

// Adds `release_count` (> 0) units; fails with ERROR_TOO_MANY_POSTS (298)
// when that would pass the maximum. `previous_count` may be null.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count,
                      LONG* previous_count);

// Takes one unit of a semaphore, blocking up to `milliseconds` (INFINITE:
// without limit). WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the reason
// in GetLastError. Only semaphore handles can be waited on here.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Yields the processor to another ready thread. Always TRUE.
BOOL SwitchToThread();

// The calling thread's pseudo-handle, (HANDLE)-2 as on Windows: it names
// whichever thread uses it and needs no closing.
HANDLE GetCurrentThread();

// The semaphore half of CloseHandle: destroys a semaphore made by
// CreateSemaphoreW and returns true; returns false, touching nothing and
// leaving the last error alone, when `handle` is not such a semaphore, so
// that CloseHandle can try the other kinds of handle.
bool CloseSemaphoreHandle(HANDLE handle);

// How often ReleaseSemaphore and WaitForSingleObject have been called in
// this process, so that tests can see when a caller reaches the kernel.
struct SemaphoreCallCounts {
  int64_t release_semaphore = 0;
  int64_t wait_for_single_object = 0;
};
SemaphoreCallCounts GetSemaphoreCallCounts();

#endif  // PLATFORM_WIN32_SYNCH_H_
