// Blocking pipe I/O on inherited handles, cancellable from another thread.
//
// ReadFile and WriteFile loop until all `size` bytes are done. A closed peer
// gives FALSE with ERROR_BROKEN_PIPE; the count of bytes moved before the
// failure is still stored. Overlapped I/O is not supported (pass null).
// Writing never raises SIGPIPE.
//
// CancelSynchronousIo(thread) behaves as on Windows: it ends a ReadFile or
// WriteFile that `thread` has pending at that moment (that call returns
// FALSE with ERROR_OPERATION_ABORTED) and returns TRUE. With nothing pending
// it returns FALSE with ERROR_NOT_FOUND and is forgotten: a call the thread
// starts afterwards blocks as usual. Callers that stop a worker must close
// that window themselves.
#ifndef PLATFORM_WIN32_PIPE_H_
#define PLATFORM_WIN32_PIPE_H_

#include <pthread.h>

#include "platform/win32/handle.h"
#include "platform/win32/win_types.h"

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD bytes_read,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD bytes_written,
               LPOVERLAPPED overlapped);

// `thread` is the thread's native handle (std::thread::native_handle()).
BOOL CancelSynchronousIo(pthread_t thread);
BOOL CancelSynchronousIo(HANDLE thread);

#endif  // PLATFORM_WIN32_PIPE_H_
