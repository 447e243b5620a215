// Access to the two fields of a message of the well-known `Any` type through
// reflection alone, so that dynamic messages of that type work like the
// generated class.

#ifndef APPS_JSPB_OPAQUE_ANY_H_
#define APPS_JSPB_OPAQUE_ANY_H_

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"

namespace apps::jspb {

inline constexpr absl::string_view kAnyFullName = "google.protobuf.Any";

// True when `type` is the well-known `Any` type (matched by full name).
inline bool IsAnyType(const google::protobuf::Descriptor& type) {
  return type.full_name() == kAnyFullName;
}

struct OpaqueAnyFields {
  google::protobuf::Message* any;  // Not owned.
  const google::protobuf::Reflection* reflection;
  const google::protobuf::FieldDescriptor* type_url;
  const google::protobuf::FieldDescriptor* value;
};

// Checks that `any` has the shape of `Any` (an `INVALID_ARGUMENT` status
// otherwise) and returns its fields.
absl::StatusOr<OpaqueAnyFields> UnpackOpaqueAny(google::protobuf::Message* any);

// Packs `payload` into the `Any`: the default type-URL prefix and the
// payload's full name, and its binary form. False when serializing fails.
bool PackOpaqueAny(const OpaqueAnyFields& fields,
                   const google::protobuf::Message& payload);

// The full type name a type URL names: its part after the last "/". Empty
// when the URL has no "/" or ends with one.
absl::string_view TypeNameFromUrl(absl::string_view type_url);

}  // namespace apps::jspb

#endif  // APPS_JSPB_OPAQUE_ANY_H_
