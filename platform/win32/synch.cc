/*
 * Provides Windows-style semaphore calls on top of unnamed POSIX semaphores. A handle is a pointer
 * to a heap SemaphoreObject that holds the sem_t and its maximum. Every object is entered in a
 * registry when it is created, and each call checks the handle against that registry before using
 * it. CloseSemaphoreHandle removes the object from the registry and then destroys it. Release and
 * wait calls are counted for GetSemaphoreCallCounts.
 */
#include "platform/win32/synch.h"

#include <errno.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/win32/last_error.h"

namespace {

constexpr DWORD kErrorNotSupported = 50;
constexpr DWORD kErrorTooManyPosts = 298;

struct SemaphoreObject {
  sem_t sem;
  // The upper bound given at creation; sem_t has no limit of its own, so ReleaseSemaphore enforces
  // it.
  LONG maximum;
};

// Incremented before the handle is validated, so failed calls are counted too; relaxed ordering
// suffices for plain counts.
std::atomic<int64_t> release_calls{0};
std::atomic<int64_t> wait_calls{0};

// The live semaphores, so that a stray or closed handle is refused instead
// of being dereferenced. Never destroyed: handles may be used during exit.
std::mutex& RegistryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::unordered_set<SemaphoreObject*>& Registry() {
  static auto* registry = new std::unordered_set<SemaphoreObject*>;
  return *registry;
}

// The lock guards only the membership test; a registered handle is returned as the object pointer
// itself.
SemaphoreObject* Lookup(HANDLE handle) {
  auto* object = static_cast<SemaphoreObject*>(handle);
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (handle == nullptr || Registry().count(object) == 0) return nullptr;
  return object;
}

// Any errno not listed becomes ERROR_INVALID_PARAMETER.
DWORD FromErrno(int error) {
  // The few errno values these calls produce, as Windows would say them.
  switch (error) {
    case EINVAL:
      return ERROR_INVALID_HANDLE;
    case EOVERFLOW:
      return kErrorTooManyPosts;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

HANDLE CreateSemaphoreW(const void* security_attributes, LONG initial_count,
                        LONG maximum_count, const WCHAR* name) {
  // Only unnamed semaphores are supported; any name fails before any allocation.
  if (name != nullptr) {
    SetLastError(kErrorNotSupported);
    return nullptr;
  }
  if (maximum_count <= 0 || initial_count < 0 ||
      initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* object = new (std::nothrow) SemaphoreObject;
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->maximum = maximum_count;
  // A pshared value of 0 makes the semaphore usable only by threads of this process.
  if (sem_init(&object->sem, 0, static_cast<unsigned>(initial_count)) != 0) {
    SetLastError(FromErrno(errno));
    delete object;
    return nullptr;
  }
  // The object is registered only after sem_init succeeds, so Lookup never returns one that is
  // half-built.
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(object);
  return object;
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count,
                      LONG* previous_count) {
  release_calls.fetch_add(1, std::memory_order_relaxed);
  SemaphoreObject* object = Lookup(semaphore);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int value = 0;
  sem_getvalue(&object->sem, &value);
  if (value < 0) value = 0;  // Some systems count waiters as negative.
  // The sum is done in 64 bits. With maximum 3, count 2 and a release of 2, the sum 4 exceeds the
  // maximum and nothing is posted.
  if (int64_t{value} + release_count > object->maximum) {
    SetLastError(kErrorTooManyPosts);
    return FALSE;
  }
  // Written only once the release is known to fit, so a refused call leaves *previous_count
  // untouched.
  if (previous_count != nullptr) *previous_count = value;
  for (LONG i = 0; i < release_count; ++i) {
    if (sem_post(&object->sem) != 0) {
      SetLastError(FromErrno(errno));
      return FALSE;
    }
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  wait_calls.fetch_add(1, std::memory_order_relaxed);
  SemaphoreObject* object = Lookup(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (milliseconds == INFINITE) {
    while (sem_wait(&object->sem) != 0) {
      if (errno != EINTR) {
        SetLastError(FromErrno(errno));
        return WAIT_FAILED;
      }
    }
    return WAIT_OBJECT_0;
  }
  if (milliseconds == 0) {
    // A zero timeout polls: EAGAIN means the count was zero and maps to WAIT_TIMEOUT.
    while (sem_trywait(&object->sem) != 0) {
      if (errno == EAGAIN) return WAIT_TIMEOUT;
      if (errno != EINTR) {
        SetLastError(FromErrno(errno));
        return WAIT_FAILED;
      }
    }
    return WAIT_OBJECT_0;
  }
  // sem_timedwait measures against the real-time clock.
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // Both parts start below one second, so one carry is enough. For example, 700000000 ns plus 500
  // ms gives 1200000000, stored as one more second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // A retry after EINTR reuses the same absolute deadline, so interruptions do not extend the
  // wait.
  while (sem_timedwait(&object->sem, &deadline) != 0) {
    if (errno == ETIMEDOUT) return WAIT_TIMEOUT;
    if (errno != EINTR) {
      SetLastError(FromErrno(errno));
      return WAIT_FAILED;
    }
  }
  return WAIT_OBJECT_0;
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

HANDLE GetCurrentThread() {
  // The same fixed value on every call; it is never registered, so Lookup refuses it as a
  // semaphore handle.
  return reinterpret_cast<HANDLE>(~std::uintptr_t{1});
}

bool CloseSemaphoreHandle(HANDLE handle) {
  auto* object = static_cast<SemaphoreObject*>(handle);
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // Erasing under the lock makes a second close of the same handle return false instead of
    // freeing twice.
    if (handle == nullptr || Registry().erase(object) == 0) return false;
  }
  sem_destroy(&object->sem);
  delete object;
  return true;
}

SemaphoreCallCounts GetSemaphoreCallCounts() {
  SemaphoreCallCounts counts;
  counts.release_semaphore = release_calls.load(std::memory_order_relaxed);
  counts.wait_for_single_object = wait_calls.load(std::memory_order_relaxed);
  return counts;
}
