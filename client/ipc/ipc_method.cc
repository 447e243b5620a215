/*
 * Maps a request message type to the single Datagram request_body field that carries it, by
 * walking that oneof's fields through protobuf descriptors; a type matching no field, or several,
 * is fatal.
 */
#include "client/ipc/ipc_method.h"

#include "base/log/log.h"

namespace kestrune::ipc::internal {

const google::protobuf::FieldDescriptor& RequestFieldFor(
    const google::protobuf::Descriptor* type) {
  const google::protobuf::OneofDescriptor* oneof =
      orrendel::kestrune::service::v1::Datagram::descriptor()->FindOneofByName(
          "request_body");
  CHECK(oneof != nullptr) << "Datagram has no request_body";
  const google::protobuf::FieldDescriptor* found = nullptr;
  for (int i = 0; i < oneof->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = oneof->field(i);
    // Matches on the field's message type, not on its name.
    if (field->message_type() != type) continue;
    CHECK(found == nullptr)
        << type->full_name() << " fills more than one request case";
    found = field;
  }
  CHECK(found != nullptr) << type->full_name() << " is no request of Datagram";
  return *found;
}

}  // namespace kestrune::ipc::internal
