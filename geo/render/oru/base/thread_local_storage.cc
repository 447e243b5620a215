/*
 * Wraps the Win32 TLS index calls. The invalid key is rejected before any system call, and system
 * failures are reported through WriteError with the last error code.
 */
#include "geo/render/oru/base/thread_local_storage.h"

#include <iostream>
#include <string>

#include "platform/win32/last_error.h"
#include "platform/win32/tls.h"

namespace oru::base {

namespace {

void WriteError(const char* what) {
  // The whole line is built first and then written with a single insertion.
  std::string line = "***ORU error: ";
  line += what;
  line += ": ";
  line += std::to_string(GetLastError());
  line += "\n";
  std::cerr << line;
}

}  // namespace

int32_t CreateThreadLocalStorageKey() {
  DWORD index = TlsAlloc();
  // TLS_OUT_OF_INDEXES is all ones as a DWORD, so the cast below returns -1, which is the invalid
  // key.
  if (index == TLS_OUT_OF_INDEXES) {
    WriteError("Unable to create thread-local storage key");
  }
  return static_cast<int32_t>(index);
}

bool SetThreadLocalStorage(int32_t key, void* pointer) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!TlsSetValue(static_cast<DWORD>(key), pointer)) {
    WriteError("Unable to set thread-local storage pointer");
    return false;
  }
  return true;
}

void* GetThreadLocalStorage(int32_t key) {
  if (key == kInvalidThreadLocalStorageKey) return nullptr;
  return TlsGetValue(static_cast<DWORD>(key));
}

bool DeleteThreadLocalStorageKey(int32_t key) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!TlsFree(static_cast<DWORD>(key))) {
    WriteError("Unable to delete thread-local storage key");
    return false;
  }
  return true;
}

}  // namespace oru::base
