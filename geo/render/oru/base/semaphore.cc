/*
 * Keeps units in an atomic count and creates the kernel semaphore at zero, so the kernel only
 * carries wakeups that Post sends to threads counted as blocked.
 */
#include "geo/render/oru/base/semaphore.h"

#include "geo/render/oru/base/logging.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/synch.h"

namespace oru::base {

namespace {
constexpr LONG kMaximumCount = 0x7FFFFFFF;
}  // namespace

Semaphore::Semaphore(int32_t initial_count) : count_(0) {
  handle_ = CreateSemaphoreW(nullptr, 0, kMaximumCount, nullptr);
  if (handle_ == nullptr) {
    // Units still count; only blocking and waking need the handle, and
    // those calls now fail.
    ORU_LOG(ERROR) << "Could not create a semaphore: " << GetLastError();
  }
  count_.exchange(initial_count);
}

Semaphore::~Semaphore() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool Semaphore::Post() {
  // For example, at -1 one thread is blocked: the add returns -1, the sum 0 is not positive, and
  // one waiter is released. Starting from 0, the sum is 1 and no kernel call is made.
  if (count_.fetch_add(1) + 1 <= 0) {
    return ReleaseSemaphore(handle_, 1, nullptr) != FALSE;
  }
  return true;
}

bool Semaphore::TryWait() {
  int32_t count = count_.load();
  while (count > 0) {
    if (count_.compare_exchange_weak(count, count - 1)) return true;
  }
  return false;
}

bool Semaphore::Wait() {
  for (int pass = 0; pass < 2; ++pass) {
    if (TryWait()) return true;
  }
  // If the count was positive, a unit is taken; otherwise this thread is now counted as blocked,
  // so 0 becomes -1.
  if (count_.fetch_sub(1) > 0) return true;
  if (WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0) return true;
  // The failed wait gives back the place this thread took in the count.
  count_.fetch_add(1);
  return false;
}

}  // namespace oru::base
