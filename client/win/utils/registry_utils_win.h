// Registry values the client reads and writes: the install folder of the
// desktop services host (HKLM "Software\Vexlor\Orrendel Services", value
// "InstallFolder"), and binary values under the client's per-user key (HKCU
// "Software\Vexlor\Orrendel"), in which it keeps protobuf messages in their
// wire form and nothing else.
//
// Failures come back as statuses whose messages end in the Windows error
// code (13, ERROR_INVALID_DATA, for a value of the wrong type or shape; 2 for
// a missing key or value); nothing here logs. The functions keep no state and
// open and close their key on every call, so any thread may call them.
#ifndef CLIENT_WIN_UTILS_REGISTRY_UTILS_WIN_H_
#define CLIENT_WIN_UTILS_REGISTRY_UTILS_WIN_H_

#include <climits>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "platform/win32/win_types.h"

namespace kestrune::desktop {

// The host's install folder: the value's text up to its first NUL (empty for
// an empty value). An expandable string is returned unexpanded. Fails with
// INTERNAL when the key does not open, the value does not fit MAX_PATH wide
// characters, or it is not a NUL-terminated string.
absl::StatusOr<std::wstring> ReadServiceInstallFolder();

// The bytes of the REG_BINARY value `value_name` under the per-user key; on
// success `size` holds their count. Fails with INVALID_ARGUMENT.
absl::StatusOr<std::unique_ptr<BYTE[]>> ReadRegistryBinaryValue(
    const std::wstring& value_name, DWORD* size);

// Sets `value_name` under the per-user key, creating the key when missing, to
// `size` bytes at `data` as REG_BINARY. Fails with INTERNAL.
absl::Status WriteRegistryBinaryValue(const std::wstring& value_name,
                                      const BYTE* data, DWORD size);

// The message of type `Message` kept in `value_name`. Fails with
// INVALID_ARGUMENT, naming the read's status (which is "OK" when only the
// parse failed).
template <typename Message>
absl::StatusOr<Message> ReadProtoFromRegistry(const std::wstring& value_name) {
  DWORD size = 0;
  const absl::StatusOr<std::unique_ptr<BYTE[]>> bytes =
      ReadRegistryBinaryValue(value_name, &size);
  if (bytes.ok() && size <= static_cast<DWORD>(INT_MAX)) {
    Message message;
    if (message.ParseFromArray(bytes->get(), static_cast<int>(size))) {
      return message;
    }
  }
  return absl::InvalidArgumentError(absl::StrCat(
      "Unable to parse proto value from registry value, ERROR CODE: ",
      bytes.status().ToString()));
}

// Writes `message` in its wire form to `value_name`.
template <typename Message>
absl::Status WriteProtoToRegistry(const std::wstring& value_name,
                                  const Message& message) {
  std::string bytes;
  // Fails only for a message too large for the wire form; writing nothing
  // must not be reported as success.
  if (!message.SerializeToString(&bytes)) {
    return absl::InternalError("Unable to serialize proto value for registry");
  }
  return WriteRegistryBinaryValue(value_name,
                                  reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()));
}

}  // namespace kestrune::desktop

#endif  // CLIENT_WIN_UTILS_REGISTRY_UTILS_WIN_H_
