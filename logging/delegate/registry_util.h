// Reads settings that administrators put into the machine's registry. The
// reader is an interface so that code choosing a setting can be tested with
// a registry of its own; the process has one real reader.
//
//   absl::StatusOr<uint32_t> value = CreateRegistryUtil()->ReadDword(
//       {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vexlor\\Orrendel", L"LogSource"});
//
// Keys are opened for reading in the 64-bit view, so a 32-bit build reads
// what a 64-bit installer wrote. Thread-safe.
#ifndef LOGGING_DELEGATE_REGISTRY_UTIL_H_
#define LOGGING_DELEGATE_REGISTRY_UTIL_H_

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "platform/win32/registry.h"

namespace kestrune::logging::delegate {

// One value in the registry.
struct RegistryLocation {
  HKEY root_key;
  std::wstring sub_key;  // '\' between key names.
  std::wstring value_name;
};

class RegistryUtil {
 public:
  virtual ~RegistryUtil() = default;

  // The 32-bit value at `location`. NOT_FOUND "Could not open registry key:
  // <error>" when the key cannot be opened; INVALID_ARGUMENT "Error querying
  // registry value: <error>" when the value is missing, longer than 4 bytes
  // (234) or shorter (13); FAILED_PRECONDITION "Registry value type was not
  // DWORD: <type>" for a value of another type. Errors are Windows error
  // codes in decimal.
  virtual absl::StatusOr<uint32_t> ReadDword(
      const RegistryLocation& location) const = 0;
};

class RegistryUtilImpl final : public RegistryUtil {
 public:
  absl::StatusOr<uint32_t> ReadDword(
      const RegistryLocation& location) const override;
};

// The process's reader: made on first use, never destroyed, not owned by
// the caller.
RegistryUtil* CreateRegistryUtil();

}  // namespace kestrune::logging::delegate

#endif  // LOGGING_DELEGATE_REGISTRY_UTIL_H_
