#ifndef TESTING_MESSAGE_FILLER_TESTING_H_
#define TESTING_MESSAGE_FILLER_TESTING_H_

// Test helper: sets every field of a message through reflection, so that
// round-trip tests cover every field a schema has, including ones added later.

#include <cstdint>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"

namespace orrendel::kestrune::testing {

namespace internal {

// Sets one value of `field`: element `index` of a repeated field, or the
// field itself. Values are far from zero and differ by field and index, so a
// value that lands in the wrong place or is lost shows up.
inline void FillValue(google::protobuf::Message* message,
                      const google::protobuf::FieldDescriptor* field, int index,
                      int depth);

inline void FillMessage(google::protobuf::Message* message, int depth) {
  const google::protobuf::Descriptor* descriptor = message->GetDescriptor();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = descriptor->field(i);
    if (field->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE &&
        depth >= 6) {
      continue;
    }
    if (field->is_repeated()) {
      for (int index = 0; index < 2; ++index) {
        FillValue(message, field, index, depth);
      }
    } else {
      FillValue(message, field, 0, depth);
    }
  }
}

inline void FillValue(google::protobuf::Message* message,
                      const google::protobuf::FieldDescriptor* field, int index,
                      int depth) {
  using google::protobuf::FieldDescriptor;
  const google::protobuf::Reflection* reflection = message->GetReflection();
  const int n = field->number() + 100 * index;
  const bool repeated = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const int32_t value = -1000 * n - 7;
      repeated ? reflection->AddInt32(message, field, value)
               : reflection->SetInt32(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      const int64_t value = -(int64_t{1} << 60) - n;
      repeated ? reflection->AddInt64(message, field, value)
               : reflection->SetInt64(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const uint32_t value = 4000000000u + static_cast<uint32_t>(n);
      repeated ? reflection->AddUInt32(message, field, value)
               : reflection->SetUInt32(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const uint64_t value = (uint64_t{1} << 63) + static_cast<uint64_t>(n);
      repeated ? reflection->AddUInt64(message, field, value)
               : reflection->SetUInt64(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const float value = -0.25f - static_cast<float>(n);
      repeated ? reflection->AddFloat(message, field, value)
               : reflection->SetFloat(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const double value = 0.1 + n;
      repeated ? reflection->AddDouble(message, field, value)
               : reflection->SetDouble(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      const bool value = index == 0;
      repeated ? reflection->AddBool(message, field, value)
               : reflection->SetBool(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      // The last declared value; for the second element the one before.
      const google::protobuf::EnumDescriptor* type = field->enum_type();
      const int which = type->value_count() - 1 - index;
      const int value = type->value(which < 0 ? 0 : which)->number();
      repeated ? reflection->AddEnumValue(message, field, value)
               : reflection->SetEnumValue(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string value;
      if (field->type() == FieldDescriptor::TYPE_BYTES) {
        value = std::string("\0\xff", 2) + std::to_string(n);
      } else {
        // A map key must differ between entries; the rest of the text
        // exercises escaping and multi-byte UTF-8.
        value = "s" + std::to_string(n) + " \"<&>\\ \xc3\xa9 \xe2\x80\xa8";
      }
      repeated ? reflection->AddString(message, field, value)
               : reflection->SetString(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      google::protobuf::Message* child =
          repeated ? reflection->AddMessage(message, field)
                   : reflection->MutableMessage(message, field);
      if (field->is_map()) {
        // Entries: key (field 1) from the index, value filled in full.
        FillValue(child, child->GetDescriptor()->FindFieldByNumber(1), index,
                  depth + 1);
        FillValue(child, child->GetDescriptor()->FindFieldByNumber(2), index,
                  depth + 1);
      } else {
        FillMessage(child, depth + 1);
      }
      break;
    }
  }
}

}  // namespace internal

// Sets every field of `message`, recursively; a repeated or map field gets two
// elements and each oneof ends up with its last declared member.
inline void FillEveryField(google::protobuf::Message* message) {
  internal::FillMessage(message, 0);
}

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_MESSAGE_FILLER_TESTING_H_
