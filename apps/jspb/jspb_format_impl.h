// The printing and reading halves of the JSPB codec, walking a message's
// descriptor and reflection. Reached through `JspbFormat`; one instance per
// conversion on one thread, borrowing the format for its lifetime.

#ifndef APPS_JSPB_JSPB_FORMAT_IMPL_H_
#define APPS_JSPB_JSPB_FORMAT_IMPL_H_

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "apps/jspb/json_generator.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/opaque_any.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "nlohmann/json.hpp"

namespace apps::jspb::internal {

using json = nlohmann::json;

// Present fields of `message`, extensions included, by ascending number.
std::vector<const google::protobuf::FieldDescriptor*> ListFieldsInOrder(
    const google::protobuf::Message& message);
void ListFieldsInOrder(
    const google::protobuf::Message& message,
    const google::protobuf::Reflection& reflection,
    std::vector<const google::protobuf::FieldDescriptor*>* fields);

// Orders map entries by key: numbers by value (signed or unsigned by type),
// false before true, strings byte-wise.
struct MapEntryKeyLess {
  const google::protobuf::FieldDescriptor* key;
  // Of the entry type.
  const google::protobuf::Reflection* reflection;
  bool operator()(const google::protobuf::Message* a,
                  const google::protobuf::Message* b) const;
};

// The entries of `map_field`, stably sorted by key.
void SortedMapEntries(const google::protobuf::Message& message,
                      const google::protobuf::Reflection& reflection,
                      const google::protobuf::FieldDescriptor& map_field,
                      std::vector<const google::protobuf::Message*>* out);

// Finds the type named by `type_url` in the format's pool (or the pool of
// `any`'s descriptor) and returns the format factory's prototype for it; null
// when the type is unknown.
const google::protobuf::Message* ResolveAnyPrototype(
    const JspbFormat& format, absl::string_view type_url,
    const google::protobuf::Message& any);

class JspbFormatImpl {
 public:
  explicit JspbFormatImpl(const JspbFormat& format) : format_(format) {}
  JspbFormatImpl(const JspbFormatImpl&) = delete;
  JspbFormatImpl& operator=(const JspbFormatImpl&) = delete;

  // Printing. False when an `Any` payload cannot be printed or the output
  // failed; the text written so far stays in the output.
  bool PrintMessage(const google::protobuf::Descriptor& type,
                    const google::protobuf::Message& message,
                    JSONGenerator* out);
  bool PrintMessage(const google::protobuf::Descriptor& type,
                    const google::protobuf::Message& message,
                    const google::protobuf::Reflection& reflection,
                    JSONGenerator* out);
  bool PrintAny(const google::protobuf::Descriptor& type,
                const google::protobuf::Message& any, JSONGenerator* out);
  bool PrintField(const google::protobuf::FieldDescriptor& field,
                  const google::protobuf::Message& message,
                  const google::protobuf::Reflection& reflection,
                  JSONGenerator* out);
  bool PrintFieldValues(const google::protobuf::FieldDescriptor& field,
                        const google::protobuf::Message& message,
                        const google::protobuf::Reflection& reflection,
                        JSONGenerator* out);
  // The value or values of a message field.
  bool PrintMessageValues(const google::protobuf::FieldDescriptor& field,
                          const google::protobuf::Message& message,
                          const google::protobuf::Reflection& reflection,
                          JSONGenerator* out);
  // Text of one int64, uint64, double, float or bool value; `index` -1 reads
  // the singular value.
  std::string FormatScalar(const google::protobuf::Reflection& reflection,
                           const google::protobuf::Message& message,
                           const google::protobuf::FieldDescriptor& field,
                           int index) const;

  // Reading. False on the first error, which has been reported; fields
  // stored before it stay in the message.
  bool Parse(absl::string_view text, google::protobuf::Message* message);
  bool ParseMessage(const json& value, google::protobuf::Message* message);
  bool ParseMessageFields(const json& array,
                          google::protobuf::Message* message);
  bool ParseSparseObject(const json& object,
                         google::protobuf::Message* message);
  bool ParseFieldValues(const json& value, google::protobuf::Message* message,
                        const google::protobuf::FieldDescriptor& field);
  bool ParseField(const json& value, google::protobuf::Message* message,
                  const google::protobuf::FieldDescriptor& field);
  bool ParseAny(const json& array, google::protobuf::Message* any);
  bool ParseAnyTypeUrl(const json& value,
                       const google::protobuf::Message** prototype,
                       const OpaqueAnyFields& fields);
  bool ParseAnyValue(const json& value,
                     const google::protobuf::Message* prototype,
                     const OpaqueAnyFields& fields);

  // What a value reader gives: `ok` false is an error (reported);
  // `has_value` false with `ok` means nothing is stored.
  template <typename T>
  struct ReadResult {
    bool ok = false;
    T value{};
    bool has_value = false;
  };
  ReadResult<int32_t> ParseInt32(const json& value);
  ReadResult<uint32_t> ParseUInt32(const json& value);
  ReadResult<int64_t> ParseInt64(const json& value);
  ReadResult<uint64_t> ParseUInt64(const json& value);
  ReadResult<double> ParseFloatingPoint(const json& value);
  ReadResult<bool> ParseBool(const json& value);
  ReadResult<const google::protobuf::EnumValueDescriptor*> ParseEnumStrict(
      const json& value, const google::protobuf::EnumDescriptor& type);
  ReadResult<int> ParseEnumLenient(
      const json& value, const google::protobuf::FieldDescriptor& field);

  void ReportError(const std::string& text, bool is_warning);

  // Deepest nesting of JSON arrays and objects that a text readable at
  // `max_depth` message levels can need: a message array, its sparse object
  // and a repeated field's array or object per level.
  static int64_t MaxJsonNesting(int32_t max_depth);

 private:
  template <typename T>
  ReadResult<T> ParseInteger(const json& value);
  bool ShouldQuote64(const google::protobuf::FieldDescriptor& field,
                     bool unsafe) const;
  const google::protobuf::FieldDescriptor* FindField(
      const google::protobuf::Descriptor& type, int64_t number) const;
  void ReportTwice(int64_t number,
                   const google::protobuf::FieldDescriptor* field);

  const JspbFormat& format_;
  // Message levels being read.
  int depth_ = 0;
  // Printed text not yet handed to the output: many small virtual writes
  // cost more than one copy. `pending_` is grown ahead and filled up to
  // `used_`.
  void Ensure(size_t size) {
    if (pending_.size() - used_ < size) {
      pending_.resize(std::max(pending_.size() * 2, used_ + size + 256));
    }
  }
  void Write(char c) {
    Ensure(1);
    pending_[used_++] = c;
  }
  void Write(const char* data, size_t size) {
    Ensure(size);
    std::memcpy(&pending_[used_], data, size);
    used_ += size;
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void WriteEscaped(absl::string_view text);
  template <typename T>
  void WriteNumber(T value) {
    Ensure(24);
    char* begin = &pending_[used_];
    used_ += std::to_chars(begin, begin + 24, value).ptr - begin;
  }
  void Flush(JSONGenerator* out);
  void MaybeFlush(JSONGenerator* out);
  static constexpr size_t kFlushSize = 16 * 1024;
  std::string pending_;
  size_t used_ = 0;
  // Messages being printed, and a field list per level, reused.
  size_t print_depth_ = 0;
  std::vector<std::vector<const google::protobuf::FieldDescriptor*>>
      field_lists_;
};

}  // namespace apps::jspb::internal

#endif  // APPS_JSPB_JSPB_FORMAT_IMPL_H_
