// Windows thread-local storage slots, as the oru base layer uses them: a
// process-wide index from TlsAlloc under which every thread keeps its own
// pointer (null until the thread sets it), readable and writable only by
// that thread, and freed with TlsFree. Nothing is destroyed when a thread
// ends, as on Windows; owners of the pointers release them themselves.
//
// Failures return TLS_OUT_OF_INDEXES or FALSE with the reason in
// GetLastError: ERROR_INVALID_PARAMETER (87) for an index that is not
// allocated, ERROR_NO_MORE_ITEMS (259) when no index is left. TlsGetValue
// sets the last error to 0 on success, since null is a valid value. All
// calls are thread-safe.
#ifndef PLATFORM_WIN32_TLS_H_
#define PLATFORM_WIN32_TLS_H_

#include <cstdint>

#include "platform/win32/win_types.h"

#ifndef TLS_OUT_OF_INDEXES
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#endif

DWORD TlsAlloc();
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
BOOL TlsFree(DWORD index);

// How often the four calls above have been made in this process, so that
// tests can see whether a caller reached them.
int64_t GetTlsCallCount();

#endif  // PLATFORM_WIN32_TLS_H_
