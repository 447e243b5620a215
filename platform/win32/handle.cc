/*
 * Maps HANDLE values either to file descriptors or to shared kernel objects kept in one
 * process-wide table. Small values are descriptors taken as they stand. AddHandle hands out table
 * values from 2^40 upward, and FindHandle and CloseHandle look them up under the table mutex.
 * CloseHandle tries pseudo-handles, then semaphores, then descriptors, then the table, in that
 * order.
 */
#include "platform/win32/handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32/last_error.h"
#include "platform/win32/process.h"
#include "platform/win32/synch.h"

namespace platform_win32 {
namespace {

constexpr std::uintptr_t kMaxFdHandle = 0x7FFFFFFE;
constexpr std::uintptr_t kFirstTableHandle = std::uintptr_t{1} << 40;

struct Table {
  std::mutex mutex;
  std::uintptr_t next = kFirstTableHandle;
  std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
};

Table& GetTable() {
  // Allocated once and never deleted, so the table is still valid while other statics are being
  // destroyed.
  static Table* table = new Table;
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Values only grow and are never reused: the first object gets 2^40, the next 2^40 + 4.
  const std::uintptr_t value = table.next;
  table.next += 4;  // Windows handle values are multiples of 4.
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

int HandleToFd(HANDLE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // For example, 5 gives fd 5, while 0, the pseudo-handle -1 (all bits set) and table values such
  // as 2^40 give -1.
  if (value == 0 || value > kMaxFdHandle) return -1;
  return static_cast<int>(value);
}

}  // namespace platform_win32

BOOL CloseHandle(HANDLE handle) {
  using platform_win32::GetTable;
  if (handle == GetCurrentProcess() || handle == GetCurrentThread()) {
    return TRUE;
  }
  if (CloseSemaphoreHandle(handle)) return TRUE;
  const int fd = platform_win32::HandleToFd(handle);
  if (fd >= 0) {
    if (close(fd) == 0) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& table = GetTable();
  std::shared_ptr<platform_win32::KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    table.objects.erase(it);
  }
  return TRUE;  // `object` is released outside the lock.
}
