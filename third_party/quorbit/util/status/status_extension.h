// What this program needs of a status beyond public absl::Status: a list of
// source locations, a captured stack trace, payload visiting and printing
// that leave those two out, and a payload-printer hook that keeps the first
// printer installed.
//
// Design: a thin layer over absl::Status, not a new status type. The
// locations and the stack trace travel as ordinary payloads under private
// type URLs, so they survive every copy and move of the status and are
// dropped with the payloads when a status becomes OK. They are "hidden":
// ForEachStatusPayload and StatusToString skip them. absl::Status's own
// ForEachPayload and ToString know nothing of this and do show them (as
// escaped bytes), so code that prints or copies payloads should use the
// functions here.
//
// Only statuses built through this layer (MakeStatus, and the error-space
// functions and status builder on top of it) capture stack traces; the
// absl::Status constructors cannot be hooked.
//
// Everything here is thread-safe. Nothing fails: malformed hidden payloads
// read as far as they are well-formed.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_EXTENSION_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_EXTENSION_H_

#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "absl/types/span.h"
#include "third_party/quorbit/util/status/source_location.h"

namespace util {

// Type URLs of the hidden payloads.
inline constexpr absl::string_view kStackTracePayloadUrl =
    "AbslStatusStackTracePayload";
inline constexpr absl::string_view kSourceLocationsPayloadUrl =
    "QuorbitStatusSourceLocationsPayload";

// True for the type URLs above.
bool IsHiddenStatusPayload(absl::string_view type_url);

// ---- Construction and source locations ---------------------------------

// A status with `code` and `message` that carries `location` (when it is an
// error and the location is not empty) and, when saving stack traces is on,
// the stack of its caller.
absl::Status MakeStatus(absl::StatusCode code, absl::string_view message,
                        SourceLocation location = SourceLocation::current());

// Appends `location` to the status's list. Does nothing for an OK status or
// a location with an empty file name.
void AddSourceLocation(absl::Status* status, SourceLocation location);

// The status's locations, oldest first. The file names stay valid for the
// life of the process.
std::vector<SourceLocation> GetSourceLocations(const absl::Status& status);

// Moves `status` out and, when it is an error, appends `location`: for
// returning a callee's error with the current place added.
absl::Status MoveStatusAndAddSourceLocation(
    absl::Status&& status, SourceLocation location = SourceLocation::current());

// ---- Stack traces --------------------------------------------------------

// The process-wide setting read by every error status built here; the flag
// util_status_save_stack_trace (status.h) keeps it. Off by default.
void SetSaveStackTrace(bool save);
bool SaveStackTraceEnabled();

// The most frames one capture stores.
inline constexpr int kMaxStatusStackFrames = 20;

// The return addresses in the status's stack-trace payload, innermost first
// (after WithMessage, the older trace comes first); empty when it has none.
std::vector<void*> GetStatusStackTrace(const absl::Status& status);
// Replaces the stack-trace payload; an empty list removes it. Does nothing
// for an OK status.
void SetStatusStackTrace(absl::Status* status, absl::Span<void* const> frames);

// ---- Visiting and printing ------------------------------------------------

// Calls `visitor` with every payload except the hidden ones, in the status's
// payload order.
void ForEachStatusPayload(
    const absl::Status& status,
    absl::FunctionRef<void(absl::string_view type_url, const absl::Cord&)>
        visitor);

// The text form of a status: "OK", or the canonical code's name, ": ", the
// message, and for each visible payload " [type_url='text']" where the text
// comes from the installed payload printer or, when it has none or it
// declines, is the payload's bytes with C escapes.
std::string StatusToString(const absl::Status& status);

// A printer for payloads; returns nothing for a payload it cannot render.
using StatusPayloadPrinter = absl::optional<std::string> (*)(
    absl::string_view type_url, const absl::Cord& payload);

// Installs the printer used by StatusToString and by absl::Status::ToString.
// The first printer installed stays: later calls, and null, change nothing
// and return false. Returns true when `printer` was installed.
bool SetStatusPayloadPrinter(StatusPayloadPrinter printer);
// The installed printer, or null.
StatusPayloadPrinter GetStatusPayloadPrinter();

}  // namespace util

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_EXTENSION_H_
