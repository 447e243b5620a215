// The seam between ShellExecuteA/W and their test hook
// (platform/win32/testing/shell_hook.h). Only the hook library defines
// RunShellExecuteHook; the stand-in refers to it weakly, so in a program
// that does not link the hook (the shipped client) it is null and every
// call is carried out. Tests use the hook's own interface, not this one.
#ifndef PLATFORM_WIN32_SHELL_SEAM_H_
#define PLATFORM_WIN32_SHELL_SEAM_H_

#include <string>

namespace platform_win32 {

// One ShellExecute call, its texts as wide strings (ShellExecuteA's
// converted from UTF-8; null arguments as empty ones).
struct ShellExecuteCall {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  int show = 0;
};

namespace shell_seam {
// True, with the value ShellExecute returns in *result, when a hook took
// the call.
bool RunShellExecuteHook(const ShellExecuteCall& call, int* result)
    __attribute__((weak));
}  // namespace shell_seam

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_SHELL_SEAM_H_
