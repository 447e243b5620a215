#include "logging/delegate/registry_util.h"

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "platform/win32/win_types.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace kestrune::logging::delegate {

absl::StatusOr<uint32_t> RegistryUtilImpl::ReadDword(
    const RegistryLocation& location) const {
  HKEY key = nullptr;
  const LSTATUS opened =
      RegOpenKeyExW(location.root_key, location.sub_key.c_str(), 0,
                    KEY_READ | KEY_WOW64_64KEY, &key);
  if (opened != ERROR_SUCCESS) {
    return util::MakeStatus(
        absl::StatusCode::kNotFound,
        absl::StrCat("Could not open registry key: ", opened));
  }
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS queried =
      RegQueryValueExW(key, location.value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (queried != ERROR_SUCCESS) {
    return util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("Error querying registry value: ", queried));
  }
  if (type != REG_DWORD) {
    return util::MakeStatus(
        absl::StatusCode::kFailedPrecondition,
        absl::StrCat("Registry value type was not DWORD: ", type));
  }
  // A DWORD written with fewer than 4 bytes would leave part of `value`
  // as it was before the query; such a value is as unreadable as a damaged
  // one.
  if (size != sizeof(value)) {
    return util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("Error querying registry value: ", ERROR_INVALID_DATA));
  }
  return value;
}

RegistryUtil* CreateRegistryUtil() {
  // Never destroyed: callers may keep the pointer until the process ends.
  static RegistryUtil* const util = new RegistryUtilImpl;
  return util;
}

}  // namespace kestrune::logging::delegate
