// The registry: two hives (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) kept as
// files under one root directory, chosen by the environment setting
// KS_REGISTRY_DIR, an absolute path (default
// "$XDG_CONFIG_HOME/kestrune/registry", or
// "$HOME/.config/kestrune/registry").
//
// Key and value names are case-insensitive (ASCII letters); a value keeps
// the case of its first write, its type and its bytes exactly. Sizes are in
// bytes, as on Windows; string values (REG_SZ, REG_EXPAND_SZ) hold wchar_t
// text, 4 bytes a character here, so buffers for them are sized in wchar_t
// units (sizeof(buffer) of a wchar_t array), never as byte literals. Key paths
// use '\' between names. Each write replaces the key's file atomically
// under a lock, so readers and other processes see a value whole, never
// torn. Every call returns a Windows error code: ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_MORE_DATA (with the size needed) for a buffer
// that is too small, ERROR_ACCESS_DENIED for a key opened without the
// access the call needs, ERROR_BADDB for a damaged store file. Thread-safe.
#ifndef PLATFORM_WIN32_REGISTRY_H_
#define PLATFORM_WIN32_REGISTRY_H_

#include "platform/win32/win_types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(std::uintptr_t{0x80000000}))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t{0x80000001}))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(std::uintptr_t{0x80000002}))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
// The registry views of a 64-bit system. Here there is one view, so both
// are accepted and change nothing.
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access,
                      PHKEY result);
// `class_name`, `security` and `options` are accepted and ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved,
                        LPWSTR class_name, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
// With `data` null, stores only the type and size (in bytes).
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved,
                         LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size);
LSTATUS RegCloseKey(HKEY key);

#endif  // PLATFORM_WIN32_REGISTRY_H_
