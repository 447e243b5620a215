// Test hook for ShellExecuteA/W: while a hook is set, every call is handed
// to it instead of starting anything, and its result is returned. Linked
// only into tests and test-only programs.
#ifndef PLATFORM_WIN32_TESTING_SHELL_HOOK_H_
#define PLATFORM_WIN32_TESTING_SHELL_HOOK_H_

#include <functional>

#include "platform/win32/shell_seam.h"

namespace platform_win32 {

// Returns the value ShellExecute gives back (above 32 for success).
using ShellExecuteHook = std::function<int(const ShellExecuteCall&)>;

// An empty hook restores the real behaviour. The hook runs on the calling
// thread, under a lock: it must not call ShellExecute itself.
void SetShellExecuteHookForTesting(ShellExecuteHook hook);

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_TESTING_SHELL_HOOK_H_
