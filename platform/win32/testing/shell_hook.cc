/*
 * Keeps one process-wide ShellExecute hook behind a mutex: the setter replaces it, and the seam
 * calls it under the same lock in place of the real call.
 */
#include "platform/win32/testing/shell_hook.h"

#include <mutex>
#include <utility>

namespace platform_win32 {
namespace {

std::mutex& HookMutex() {
  // Never deleted, so it stays usable while statics are destroyed.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

ShellExecuteHook& Hook() {
  static auto* hook = new ShellExecuteHook;
  return *hook;
}

}  // namespace

void SetShellExecuteHookForTesting(ShellExecuteHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

bool shell_seam::RunShellExecuteHook(const ShellExecuteCall& call,
                                     int* result) {
  std::lock_guard<std::mutex> lock(HookMutex());
  // With no hook, false tells the caller to make the real call.
  if (!Hook()) return false;
  *result = Hook()(call);
  return true;
}

}  // namespace platform_win32
