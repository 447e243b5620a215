/*
 * Reads and writes registry values: the service install folder as a string under
 * HKEY_LOCAL_MACHINE, and binary values under a per-user client key in HKEY_CURRENT_USER. Each
 * function opens its key into a ScopedKey, so the handle is closed on every return path. Each one
 * turns a failing Win32 status into an absl error that carries the code.
 */
#include "client/win/utils/registry_utils_win.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "platform/win32/registry.h"
#include "platform/win32/win_types.h"

namespace kestrune::desktop {
namespace {

constexpr wchar_t kServiceKeyPath[] = L"Software\\Vexlor\\Orrendel Services";
constexpr wchar_t kServiceInstallFolderValue[] = L"InstallFolder";
constexpr wchar_t kClientKeyPath[] = L"Software\\Vexlor\\Orrendel";

// Closes an opened key on every way out.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  HKEY get() const { return key_; }
  // Hands out the handle's address so a Reg*Ex call can write the key it opened into it.
  PHKEY receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Every failure while reading a binary value becomes InvalidArgument; a wrong value type is
// reported as ERROR_INVALID_DATA.
absl::Status ReadBinaryError(LSTATUS code) {
  return absl::InvalidArgumentError(absl::StrCat(
      "Unable to read binary value from registry key, ERROR CODE: ", code));
}

}  // namespace

absl::StatusOr<std::wstring> ReadServiceInstallFolder() {
  ScopedKey key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKeyPath, 0,
                                       KEY_READ, key.receive());
  if (opened != ERROR_SUCCESS) {
    return absl::InternalError(absl::StrCat(
        "Unable to open HXS base path registry key, ERROR CODE: ", opened));
  }
  // size is in bytes. A value longer than MAX_PATH wide characters makes the query fail, and that
  // failure is returned as an error.
  wchar_t buffer[MAX_PATH] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof(buffer);
  LSTATUS result =
      RegQueryValueExW(key.get(), kServiceInstallFolderValue, nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer), &size);
  if (result == ERROR_SUCCESS) {
    const bool is_string = type == REG_SZ || type == REG_EXPAND_SZ;
    // A stored string must end in its NUL; anything else is not a path.
    const bool terminated =
        size == 0 || (size % sizeof(wchar_t) == 0 &&
                      buffer[size / sizeof(wchar_t) - 1] == L'\0');
    if (is_string && terminated) return std::wstring(buffer);
    // A wrong type or a missing terminator is reported like any other read failure.
    result = ERROR_INVALID_DATA;
  }
  return absl::InternalError(absl::StrCat(
      "Unable to read HXS base path from registry, ERROR CODE: ", result));
}

absl::StatusOr<std::unique_ptr<BYTE[]>> ReadRegistryBinaryValue(
    const std::wstring& value_name, DWORD* size) {
  ScopedKey key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kClientKeyPath, 0,
                                       KEY_READ, key.receive());
  if (opened != ERROR_SUCCESS) return ReadBinaryError(opened);

  DWORD type = REG_NONE;
  // The first query passes no buffer, so it only learns the value's type and byte size.
  DWORD needed = 0;
  LSTATUS result = RegQueryValueExW(key.get(), value_name.c_str(), nullptr,
                                    &type, nullptr, &needed);
  if (result != ERROR_SUCCESS) return ReadBinaryError(result);
  // The type is checked before anything is allocated.
  if (type != REG_BINARY) return ReadBinaryError(ERROR_INVALID_DATA);

  auto bytes = std::make_unique<BYTE[]>(needed);  // Zero-filled.
  // read starts as the buffer's capacity, and the second call sets it to the bytes actually
  // written. *size is set only on success.
  DWORD read = needed;
  result = RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type,
                            bytes.get(), &read);
  if (result != ERROR_SUCCESS) return ReadBinaryError(result);
  // The type is checked again because the value can change between the two queries.
  if (type != REG_BINARY) return ReadBinaryError(ERROR_INVALID_DATA);
  *size = read;
  return bytes;
}

absl::Status WriteRegistryBinaryValue(const std::wstring& value_name,
                                      const BYTE* data, DWORD size) {
  ScopedKey key;
  // RegCreateKeyExW opens the key or creates it if it does not exist, so a write works before the
  // key exists.
  LSTATUS result = RegCreateKeyExW(HKEY_CURRENT_USER, kClientKeyPath, 0,
                                   nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, key.receive(), nullptr);
  // If creating the key fails, the set is skipped, and both failures give the same error text.
  if (result == ERROR_SUCCESS) {
    result = RegSetValueExW(key.get(), value_name.c_str(), 0, REG_BINARY, data,
                            size);
  }
  if (result != ERROR_SUCCESS) {
    return absl::InternalError(
        absl::StrCat("Unable to set registry value, ERROR CODE: ", result));
  }
  return absl::OkStatus();
}

}  // namespace kestrune::desktop
