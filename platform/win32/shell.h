// The shell: starting programs and documents, and the user's folders.
//
// ShellExecuteA/W with the verb "open" (or null):
// - a URL (a scheme of two or more characters, then ':') with scheme http,
//   https, mailto or file goes to xdg-open; other schemes ("ms-settings:")
//   have no handler here: SE_ERR_NOASSOC (31);
// - otherwise `file` is a Windows-form path; a relative one is resolved
//   against `directory`, itself relative to the working directory. A
//   folder goes to xdg-open; an executable file starts detached in
//   `directory` (or the working directory) with `parameters` split by the
//   Windows rules; other files go to xdg-open.
// Results as on Windows: a value above 32 is success; SE_ERR_FNF (2) for a
// missing file, SE_ERR_PNF (3) for a missing directory, SE_ERR_NOASSOC
// (31) when nothing can open it. `show` is ignored.
//
// When a test hook is set (platform/win32/testing/shell_hook.h), or the
// environment setting KS_SHELL_EXECUTE_LOG names a file (for tests of the
// whole program), calls are recorded there instead and nothing is started:
// the file gets one line per call, "verb\tfile\tparameters\tdirectory\tshow"
// in UTF-8, and the call returns 42 (5 when the file cannot be written).
//
// SHGetKnownFolderPath: Documents, Desktop and Downloads from XDG_*_DIR or
// under HOME; Profile is HOME; LocalAppData is XDG_DATA_HOME or
// HOME/.local/share. Only absolute settings count; E_FAIL when none is
// set. The path is freed with CoTaskMemFree.
#ifndef PLATFORM_WIN32_SHELL_H_
#define PLATFORM_WIN32_SHELL_H_

#include "platform/win32/win_types.h"

inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_PNF = 3;
inline constexpr INT SE_ERR_ACCESSDENIED = 5;
inline constexpr INT SE_ERR_NOASSOC = 31;

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT show);
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file,
                        LPCWSTR parameters, LPCWSTR directory, INT show);

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
  friend bool operator==(const GUID&, const GUID&) = default;
};
using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

inline constexpr KNOWNFOLDERID FOLDERID_Documents = {
    0xFDD39AD0,
    0x238F,
    0x46AF,
    {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr KNOWNFOLDERID FOLDERID_Desktop = {
    0xB4BFCC3A,
    0xDB2C,
    0x424C,
    {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr KNOWNFOLDERID FOLDERID_Downloads = {
    0x374DE290,
    0x123F,
    0x4565,
    {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
inline constexpr KNOWNFOLDERID FOLDERID_Profile = {
    0x5E6C858F,
    0x0E22,
    0x4760,
    {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785,
    0x6FBA,
    0x4FCF,
    {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

inline constexpr DWORD KF_FLAG_DEFAULT = 0;

// `token` must be null (the current user). On failure *path is null.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token,
                             PWSTR* path);
void CoTaskMemFree(LPVOID memory);

#endif  // PLATFORM_WIN32_SHELL_H_
