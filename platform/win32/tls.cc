#include "platform/win32/tls.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>

#include <array>
#include <atomic>

#include "platform/win32/last_error.h"

namespace {

constexpr DWORD kErrorNoMoreItems = 259;

// An index is the pthread key itself. Keys are small numbers below
// PTHREAD_KEYS_MAX; which of them are ours is tracked here so that a stale
// or made-up index is refused rather than handed to pthreads.
std::array<std::atomic<bool>, PTHREAD_KEYS_MAX> allocated{};

std::atomic<int64_t> calls{0};

bool IsAllocated(DWORD index) {
  return index < allocated.size() &&
         allocated[index].load(std::memory_order_acquire);
}

}  // namespace

DWORD TlsAlloc() {
  calls.fetch_add(1, std::memory_order_relaxed);
  pthread_key_t key;
  int error = pthread_key_create(&key, nullptr);
  if (error != 0) {
    SetLastError(error == EAGAIN ? kErrorNoMoreItems : ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
  }
  if (key >= allocated.size()) {
    pthread_key_delete(key);
    SetLastError(kErrorNoMoreItems);
    return TLS_OUT_OF_INDEXES;
  }
  allocated[key].store(true, std::memory_order_release);
  return static_cast<DWORD>(key);
}

LPVOID TlsGetValue(DWORD index) {
  calls.fetch_add(1, std::memory_order_relaxed);
  if (!IsAllocated(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(0);
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  calls.fetch_add(1, std::memory_order_relaxed);
  if (!IsAllocated(index) ||
      pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL TlsFree(DWORD index) {
  calls.fetch_add(1, std::memory_order_relaxed);
  // The exchange makes one of two racing frees the one that deletes.
  if (index >= allocated.size() ||
      !allocated[index].exchange(false, std::memory_order_acq_rel)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pthread_key_delete(static_cast<pthread_key_t>(index));
  return TRUE;
}

int64_t GetTlsCallCount() { return calls.load(std::memory_order_relaxed); }
