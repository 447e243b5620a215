// The requests the development service sends after the handshake: read from
// a text-format Script file, or the built-in default.
#ifndef TOOLS_DEV_SERVICE_SCRIPT_H_
#define TOOLS_DEV_SERVICE_SCRIPT_H_

#include <cstddef>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::dev_service {

// Longer script files are refused.
inline constexpr size_t kMaxScriptBytes = 16 << 20;

// Parses the text form of a Script (`datagram { sync_local_state_request {
// ... } }` ...). Every datagram must carry a request_body case and no
// response; anything else is InvalidArgument naming the datagram's index, or
// the line and column where the text stops parsing (never the text itself,
// which may hold a token).
absl::StatusOr<std::vector<orrendel::kestrune::service::v1::Datagram>>
ParseScript(absl::string_view text);

// Local-state sync, the signed-in user with a fake access token, and a
// navigation to the home page.
std::vector<orrendel::kestrune::service::v1::Datagram> DefaultScript();

}  // namespace kestrune::dev_service

#endif  // TOOLS_DEV_SERVICE_SCRIPT_H_
