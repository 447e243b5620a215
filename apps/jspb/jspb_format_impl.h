// The printing and reading halves of the JSPB codec, walking a message's
// descriptor and reflection. Reached through `JspbFormat`; one instance per
// conversion on one thread, borrowing the format for its lifetime. Printing
// lives in jspb_printer.cc, reading (with `Any` payloads) in jspb_reader.cc.

#ifndef APPS_JSPB_JSPB_FORMAT_IMPL_H_
#define APPS_JSPB_JSPB_FORMAT_IMPL_H_

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "apps/jspb/json_generator.h"
#include "apps/jspb/jspb.pb.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/opaque_any.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "nlohmann/json.hpp"

namespace apps::jspb::internal {

using json = nlohmann::json;

// The id a message type's text starts with; empty for most types.
inline const std::string& MessageId(const google::protobuf::Descriptor& type) {
  return type.options().GetExtension(::jspb::message_id);
}

class JspbFormatImpl {
 public:
  explicit JspbFormatImpl(const JspbFormat& format) : format_(format) {}
  JspbFormatImpl(const JspbFormatImpl&) = delete;
  JspbFormatImpl& operator=(const JspbFormatImpl&) = delete;

  // Printing. False when an `Any` payload cannot be printed (logged at INFO)
  // or the output failed; the text written so far stays in the output.
  bool PrintMessage(const google::protobuf::Descriptor& type,
                    const google::protobuf::Message& message,
                    JSONGenerator* out);
  bool PrintAny(const google::protobuf::Descriptor& type,
                const google::protobuf::Message& any, JSONGenerator* out);

  // Reading. False on the first error; fields stored before it stay in the
  // message. Most errors are reported (to the format's error callback, else
  // the log) before the false; a value of the wrong JSON kind where a message
  // or a string (an `Any` type URL among them) is due, and a sparse-object
  // key that is not a number, fail without a report.
  bool Parse(absl::string_view text, google::protobuf::Message* message);

 private:
  // What a value reader gives: `ok` false is an error (reported);
  // `has_value` false with `ok` means nothing is stored.
  template <typename T>
  struct ReadResult {
    bool ok = false;
    T value{};
    bool has_value = false;
  };

  // Printing (jspb_printer.cc).
  bool PrintMessage(const google::protobuf::Descriptor& type,
                    const google::protobuf::Message& message,
                    const google::protobuf::Reflection& reflection,
                    JSONGenerator* out);
  bool PrintField(const google::protobuf::FieldDescriptor& field,
                  const google::protobuf::Message& message,
                  const google::protobuf::Reflection& reflection,
                  JSONGenerator* out);
  // The value or values of a message field other than a map.
  bool PrintMessageValues(const google::protobuf::FieldDescriptor& field,
                          const google::protobuf::Message& message,
                          const google::protobuf::Reflection& reflection,
                          JSONGenerator* out);
  // One message of `type`; `reflection` is looked up on the first call and
  // kept for the values after it.
  bool PrintMessageValue(const google::protobuf::Descriptor& type,
                         const google::protobuf::Message& value,
                         const google::protobuf::Reflection*& reflection,
                         JSONGenerator* out);
  // A map field's entries by key, each as the array of its entry message.
  bool PrintMap(const google::protobuf::FieldDescriptor& field,
                const google::protobuf::Message& message,
                const google::protobuf::Reflection& reflection,
                JSONGenerator* out);
  bool ShouldQuote64(const google::protobuf::FieldDescriptor& field,
                     bool unsafe) const;

  // Value texts.
  void WriteInt64(const google::protobuf::FieldDescriptor& field,
                  int64_t value);
  void WriteUInt64(const google::protobuf::FieldDescriptor& field,
                   uint64_t value);
  template <typename T>
  void WriteInteger(T value, bool quote);
  void WriteDouble(double value);
  void WriteFloat(float value);
  void WriteFloatingText(const std::string& text);
  void WriteString(const google::protobuf::FieldDescriptor& field,
                   absl::string_view value, JSONGenerator* out);
  // Long texts are written a piece at a time and handed to `out` as the
  // pending text fills.
  void WriteEscaped(absl::string_view text, JSONGenerator* out);
  void WriteBase64(absl::string_view bytes, JSONGenerator* out);

  // Reading (jspb_reader.cc).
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
  template <typename T>
  ReadResult<T> ParseInteger(const json& value);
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
  const google::protobuf::FieldDescriptor* FindField(
      const google::protobuf::Descriptor& type, int64_t number) const;
  void ReportError(const std::string& text, bool is_warning);
  // A value of the text as a report quotes it: compact JSON, bounded, or its
  // size alone without `quote_values`.
  std::string Quote(const json& value) const;
  std::string QuoteText(absl::string_view text) const;
  // To the report callback as `prefix` + `text`, else to the error callback
  // as `text`, else to the log.
  void Report(absl::LogSeverity severity, absl::string_view prefix,
              const std::string& text);
  // Fields given both in the array and in the sparse object of one message:
  // the first of them (`field` null when the type has none of that number)
  // and how many there are.
  void ReportTwice(int64_t number,
                   const google::protobuf::FieldDescriptor* field,
                   size_t count);
  // Deepest nesting of JSON arrays and objects that a text readable at
  // `max_depth` message levels can need: a message array, its sparse object
  // and a repeated field's array or object per level.
  static int64_t MaxJsonNesting(int32_t max_depth);

  const JspbFormat& format_;
  // Message levels being read.
  int depth_ = 0;

  // Printed text not yet handed to the output: many small virtual writes
  // cost more than one copy. `pending_` holds `capacity_` bytes, filled up
  // to `used_`; it stays near `kFlushSize` plus one piece of a long string.
  void Ensure(size_t size);
  void Write(char c) {
    Ensure(1);
    pending_[used_++] = c;
  }
  void Write(const char* data, size_t size) {
    Ensure(size);
    std::memcpy(pending_.get() + used_, data, size);
    used_ += size;
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  template <typename T>
  void WriteNumber(T value) {
    Ensure(24);
    char* begin = pending_.get() + used_;
    used_ += std::to_chars(begin, begin + 24, value).ptr - begin;
  }
  void Flush(JSONGenerator* out);
  void MaybeFlush(JSONGenerator* out);
  static constexpr size_t kFlushSize = 16 * 1024;
  // Input bytes of a long string escaped at once.
  static constexpr size_t kPieceSize = 4 * 1024;
  std::unique_ptr<char[]> pending_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  // Messages being printed, and a field list per level, reused.
  size_t print_depth_ = 0;
  std::vector<std::vector<const google::protobuf::FieldDescriptor*>>
      field_lists_;
};

}  // namespace apps::jspb::internal

#endif  // APPS_JSPB_JSPB_FORMAT_IMPL_H_
