/*
 * Checks, through descriptors and reflection alone, that a message is the Any type with a string
 * field 1 named type_url and a bytes field 2 named value. It returns the message, its reflection
 * and those two field descriptors as one bundle. PackOpaqueAny then writes a payload through that
 * bundle, so a caller unpacks once and packs with the result. The bundle holds a pointer to the
 * message, which must outlive it.
 */
#include "apps/jspb/opaque_any.h"

#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace apps::jspb {
namespace {

using google::protobuf::FieldDescriptor;

// What the protobuf runtime writes in front of the type name when it packs.
constexpr absl::string_view kDefaultTypeUrlPrefix = "type.googleapis.com/";

// True only for a singular field with exactly this name and type; a repeated field of the right
// type still fails.
bool HasShape(const FieldDescriptor& field, absl::string_view name,
              FieldDescriptor::Type type) {
  return field.name() == name && !field.is_repeated() && field.type() == type;
}

}  // namespace

// The search takes the last slash, so "x/y/a.B" gives "a.B"; the result views the storage of
// type_url.
absl::string_view TypeNameFromUrl(absl::string_view type_url) {
  size_t slash = type_url.rfind('/');
  if (slash == absl::string_view::npos) return {};
  return type_url.substr(slash + 1);
}

absl::StatusOr<OpaqueAnyFields> UnpackOpaqueAny(
    google::protobuf::Message* any) {
  const google::protobuf::Descriptor* type = any->GetDescriptor();
  if (!IsAnyType(*type)) {
    return util::MakeStatus(absl::StatusCode::kInvalidArgument,
                            absl::StrCat("expected ", kAnyFullName, " but got ",
                                         type->full_name()));
  }
  // Fields are found by number first, then their name, cardinality and type are checked, so a
  // message named Any with other fields is rejected with INVALID_ARGUMENT.
  const FieldDescriptor* type_url = type->FindFieldByNumber(1);
  if (type_url == nullptr) {
    return util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("unable to find type_url field in ", type->DebugString()));
  }
  if (!HasShape(*type_url, "type_url", FieldDescriptor::TYPE_STRING)) {
    return util::MakeStatus(absl::StatusCode::kInvalidArgument,
                            absl::StrCat("wrong type_url field details: ",
                                         type_url->DebugString()));
  }
  const FieldDescriptor* value = type->FindFieldByNumber(2);
  if (value == nullptr) {
    return util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("unable to find value field in ", type->DebugString()));
  }
  if (!HasShape(*value, "value", FieldDescriptor::TYPE_BYTES)) {
    return util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("wrong value field details: ", value->DebugString()));
  }
  return OpaqueAnyFields{any, any->GetReflection(), type_url, value};
}

bool PackOpaqueAny(const OpaqueAnyFields& fields,
                   const google::protobuf::Message& payload) {
  // Packing does not check required fields; the partial call also keeps
  // this protobuf build from aborting on a payload that lacks one.
  std::string bytes;
  // Serializing before either field is set means a failure leaves the Any unchanged.
  if (!payload.SerializePartialToString(&bytes)) return false;
  fields.reflection->SetString(
      fields.any, fields.type_url,
      absl::StrCat(kDefaultTypeUrlPrefix,
                   payload.GetDescriptor()->full_name()));
  fields.reflection->SetString(fields.any, fields.value, std::move(bytes));
  return true;
}

}  // namespace apps::jspb
