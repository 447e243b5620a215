// Error spaces over canonical status codes.
//
// A status may carry, besides its canonical code, a code from a named error
// space. The canonical code, message and payloads live in absl::Status; the
// space's name and its space-specific code travel as the payload
// `util.ErrorSpacePayload` (kErrorSpacePayloadUrl). A status without that
// payload belongs to the canonical space "generic", whose codes are the
// canonical codes. Two spaces are built in: "generic" and
// "UnknownErrorSpace", which stands in for any space name that is not
// registered.
//
// Linking this library installs FormatStatusPayload as the status payload
// printer (status_extension.h) and registers the flag
// util_status_save_stack_trace.
//
// Everything here is thread-safe. Nothing reports errors: unknown spaces
// resolve to "UnknownErrorSpace" and unreadable payloads are ignored.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_H_

#include <cstdint>
#include <string>
#include <variant>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "third_party/quorbit/util/status/source_location.h"
#include "third_party/quorbit/util/status/status_extension.h"

// "Save and display the full stack trace of the point of error": when true,
// every error status built through this layer captures its stack
// (status_extension.h). Default false.
ABSL_DECLARE_FLAG(bool, util_status_save_stack_trace);

namespace util {

// A named table of three operations. Tables are static and immutable, and
// a space is identified by the address of its table.
struct ErrorSpace {
  // The space's name, in static storage.
  absl::string_view (*SpaceName)();
  // The text of a space-specific code.
  std::string (*String)(int code);
  // The canonical code of a space-specific code.
  absl::StatusCode (*CanonicalCode)(int code);
};

// Returns a space table; registered with RegisterErrorSpace.
using ErrorSpaceFactory = const ErrorSpace* (*)();

// The type URL of the error-space payload.
inline constexpr absl::string_view kErrorSpacePayloadUrl =
    "type.googleapis.com/util.ErrorSpacePayload";

// "OK" for 0, the canonical names for 1 to 16 ("CANCELLED" ...
// "UNAUTHENTICATED"), "UNKNOWN" for 20, and the signed decimal number for
// every other value.
std::string CanonicalCodeToString(int code);

// The built-in spaces.
const ErrorSpace* GenericErrorSpace();
const ErrorSpace* UnknownErrorSpace();

// Registers a space factory; a later space of the same name replaces an
// earlier one, and the name "generic" is reserved. Factories registered
// before the first lookup are called at that lookup, later ones at once.
// Returns true.
bool RegisterErrorSpace(ErrorSpaceFactory factory);

// The space of that name, or null when none is registered. "generic" is
// always found.
const ErrorSpace* FindErrorSpace(absl::string_view name);

// A status with the space-specific `code` of `space`.
// - The generic space, or code 0: a plain status with `code` as its
//   canonical code (0 gives OK).
// - Otherwise the canonical code is `canonical_code`, or the space's
//   mapping of `code` when none is given, and the status carries the
//   error-space payload. A non-zero space code never yields an OK status:
//   where the canonical code would be OK the status reads UNKNOWN.
// `location` is added to the status's locations unless it is empty.
absl::Status MakeErrorSpaceStatus(
    const ErrorSpace* space, int code, absl::string_view message,
    absl::optional<absl::StatusCode> canonical_code = absl::nullopt,
    SourceLocation location = SourceLocation::current());

// A status's space (by name when it came from a payload, by table for the
// generic space) and its space-specific code.
struct ErrorSpaceAndCode {
  std::variant<std::string, const ErrorSpace*> space;
  int32_t code = 0;

  // The space's table: a name goes through FindErrorSpace, and a name that
  // is not registered gives UnknownErrorSpace().
  const ErrorSpace* Resolve() const;
};

// The space and code named by the status's error-space payload; the generic
// space and the status's raw code when there is no payload or it cannot be
// read.
ErrorSpaceAndCode GetErrorSpaceAndCode(const absl::Status& status);

// Sets the error-space payload of `space` and `code` on an error status.
// Does nothing for the generic space or an OK status.
void AttachErrorSpacePayload(const ErrorSpace* space, int code,
                             absl::Status* status);

// The contents of an error-space payload.
struct ParsedErrorSpacePayload {
  std::string space;
  int32_t code = 0;
};

// Reads the payload bytes: a sequence of fields 1 (code, varint) and 2
// (space name, length-delimited), later fields replacing earlier ones.
// Nothing when a field is missing, a tag is unknown, a varint is truncated
// or longer than 32 bits, a length runs past the end, or the bytes are
// empty. Safe on any input.
absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(
    absl::string_view bytes);
absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(
    const absl::Cord& bytes);

// The status with `message` joined to its own with "; " (or `message`
// alone when its own is empty), keeping its space, code, payloads, stack
// trace and locations. OK stays OK; an empty `message` changes nothing.
absl::Status AnnotateStatus(const absl::Status& status,
                            absl::string_view message);

// The status with its message replaced, keeping its space, space code,
// canonical code, other payloads, stack trace and locations.
absl::Status WithMessage(const absl::Status& status, absl::string_view message);

// Gives a status of a non-generic space a different canonical code, keeping
// its message, payloads and locations; 0 means the space's own mapping of
// its code. Statuses of the generic space are left alone.
void SetCanonicalCode(int canonical_code, absl::Status* status);

// The payload printer: "space::code text" for the error-space payload (for
// example "generic::NOT_FOUND" or "UnknownErrorSpace::UNKNOWN (code=7)");
// for a message-set payload or a payload whose type URL names a message
// linked into the program, the message in single-line text form. Nothing
// when the payload cannot be read.
absl::optional<std::string> FormatStatusPayload(absl::string_view type_url,
                                                const absl::Cord& payload);

}  // namespace util

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_H_
