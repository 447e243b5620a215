// Thread-local storage keys of the oru base layer: one process-wide key
// under which every thread keeps its own pointer (null until set). The key -1
// is invalid; calls with it do nothing and report failure. Failures of the
// system are written to standard error as
// "***ORU error: <what>: <error code>" and reported by the result; nothing
// is thrown. All functions are thread-safe.
#ifndef GEO_RENDER_ORU_BASE_THREAD_LOCAL_STORAGE_H_
#define GEO_RENDER_ORU_BASE_THREAD_LOCAL_STORAGE_H_

#include <cstdint>

namespace oru::base {

inline constexpr int32_t kInvalidThreadLocalStorageKey = -1;

// A new key, or -1 when none can be made.
int32_t CreateThreadLocalStorageKey();
bool SetThreadLocalStorage(int32_t key, void* pointer);
// The calling thread's pointer under `key`; null for the invalid key.
void* GetThreadLocalStorage(int32_t key);
bool DeleteThreadLocalStorageKey(int32_t key);

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_THREAD_LOCAL_STORAGE_H_
