// Process entry: what a Windows program learns about itself at start-up.
//
// The program defines wWinMain; the platform_win32_main library supplies
// the main() that calls it with this module's instance handle, the command
// line without the program name, and SW_SHOWNORMAL.
//
// GetCommandLineW is the process's own argv, quoted by the Windows rules, so
// that splitting it again (CefCommandLine::InitFromString) gives argv back
// exactly. The returned buffer lives as long as the process. Thread-safe.
#ifndef PLATFORM_WIN32_ENTRY_H_
#define PLATFORM_WIN32_ENTRY_H_

#include <string>

#include "platform/win32/win_types.h"

#define SW_SHOWNORMAL 1

// Defined by the program.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line,
             int show_command);

LPWSTR GetCommandLineW();

// The executable's module for a null name; no other module is known here
// (null with ERROR_FILE_NOT_FOUND).
HMODULE GetModuleHandleW(LPCWSTR module_name);

// Recorded for the process (S_OK); E_INVALIDARG for a null id.
HRESULT SetCurrentProcessExplicitAppUserModelID(PCWSTR app_id);

namespace platform_win32 {
// What SetCurrentProcessExplicitAppUserModelID recorded (empty if nothing).
std::wstring GetAppUserModelIdForTesting();
}  // namespace platform_win32

#endif  // PLATFORM_WIN32_ENTRY_H_
