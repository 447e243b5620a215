/*
 * Converts protobuf messages to and from JSPB, a JSON encoding in which a message is an array
 * whose slot i holds field i+1, or field i when the type's message id string fills slot 0. Skipped
 * numbers get nulls, and high-numbered fields go into a trailing object keyed by decimal field
 * number. Printing walks set fields in number order through PrintMessage, PrintField and
 * PrintFieldValues or PrintMessageValues, buffers text in pending_, and flushes it to a
 * JSONGenerator once kFlushSize has built up (checked before each field) and when the outermost
 * message ends. Reading bounds JSON nesting and builds a json tree. It then descends ParseMessage,
 * ParseMessageFields and ParseSparseObject, ParseFieldValues and ParseField, setting values
 * through reflection while depth_ limits message recursion. Any messages take PrintAny and
 * ParseAny, which pair a type URL with a payload decoded by that type.
 */
#include "apps/jspb/jspb_format_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb.pb.h"
#include "apps/jspb/jspb_text.h"
#include "apps/jspb/sax_jspb_parser.h"
#include "base/log/log.h"
#include "google/protobuf/reflection.h"

namespace apps::jspb::internal {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Field numbers at or above this are printed as keys of the trailing object instead of array
// slots, so a field numbered 100000 does not need 99999 leading nulls.
constexpr int kSparseThreshold = 500;
// A trailing object whose position would be this field number or higher is only reported as a
// warning; reading still goes on.
constexpr int64_t kPivotWarningLimit = 1024;
// 2^53 is where integers stop being exactly representable as a double; 64-bit values whose
// magnitude reaches it count as unsafe for ShouldQuote64.
constexpr int64_t kMaxSafeInteger = int64_t{1} << 53;

// Compact JSON for error texts. The tree's depth is bounded before reading
// starts, so this recursion is too; invalid UTF-8 cannot throw.
std::string Compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// When this is empty, arrays carry no id element and field 1 sits at index 0; otherwise the id is
// slot 0 and field 1 sits at index 1.
const std::string& MessageId(const Descriptor& type) {
  return type.options().GetExtension(::jspb::message_id);
}

// An enum counts as closed when either the field's file or the enum's own file uses proto2 syntax;
// the lenient enum reader drops undeclared numbers only for such fields.
bool IsClosedEnumField(const FieldDescriptor& field) {
  return field.file()->syntax() == FileDescriptor::SYNTAX_PROTO2 ||
         field.enum_type()->file()->syntax() == FileDescriptor::SYNTAX_PROTO2;
}

// Truncates `value` toward zero; true when the result lies in the open or
// half-open range of T that the integer readers accept. NaN is out of range.
template <typename T>
bool TruncateInRange(double value, T* out) {
  const double t = std::trunc(value);
  bool in_range;
  if constexpr (std::is_signed_v<T>) {
    // For int32, digits is 31, so the accepted range is [-2147483648, 2147483648): 2147483647.9
    // truncates to 2147483647 and is kept, while 2147483648.0 is refused.
    const double kLow = -std::ldexp(1.0, std::numeric_limits<T>::digits);
    in_range = t >= kLow && t < -kLow;
  } else {
    const double kHigh = std::ldexp(1.0, std::numeric_limits<T>::digits);
    // For uint32, digits is 32; -0.7 truncates to -0.0, which lies above -1 and stores 0, while
    // -1.0 is refused.
    in_range = t > -1.0 && t < kHigh;
  }
  if (!in_range) return false;
  *out = static_cast<T>(t);
  return true;
}

// Reads decimal floating-point text (surrounding white space allowed). The
// abseil reader alone also takes hexadecimal and the words for infinity and
// NaN, which would turn enum value names such as "inf" into numbers.
bool ParseDecimalDouble(absl::string_view text, double* out) {
  absl::string_view number = absl::StripAsciiWhitespace(text);
  // Only one leading sign is removed, so the digit check below refuses a doubled sign such as
  // "--1".
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    number.remove_prefix(1);
  }
  if (number.empty() || !(absl::ascii_isdigit(number[0]) || number[0] == '.')) {
    return false;
  }
  // Only digits, dots, exponent letters and signs pass, so words like "inf" or "nan" and
  // hexadecimal such as "0x1p3" never reach SimpleAtod; which mixes of these characters form a
  // number is left to SimpleAtod.
  for (const char c : number) {
    if (!absl::ascii_isdigit(c) && c != '.' && c != 'e' && c != 'E' &&
        c != '+' && c != '-') {
      return false;
    }
  }
  // The full text, white space and sign included, is passed on; the checks above only filter it.
  return absl::SimpleAtod(text, out);
}

}  // namespace

// Fills *fields with the set fields of message, ascending by number; clearing first lets a caller
// reuse one vector across messages, as PrintMessage does for each nesting level.
void ListFieldsInOrder(const Message& message, const Reflection& reflection,
                       std::vector<const FieldDescriptor*>* fields) {
  fields->clear();
  reflection.ListFields(message, fields);
  // ListFields already sorts by number; keep the order explicit and cheap.
  const auto by_number = [](const FieldDescriptor* a,
                            const FieldDescriptor* b) {
    return a->number() < b->number();
  };
  if (!std::is_sorted(fields->begin(), fields->end(), by_number)) {
    std::sort(fields->begin(), fields->end(), by_number);
  }
}

// Allocates a fresh vector and uses the message's own reflection.
std::vector<const FieldDescriptor*> ListFieldsInOrder(const Message& message) {
  std::vector<const FieldDescriptor*> fields;
  ListFieldsInOrder(message, *message.GetReflection(), &fields);
  return fields;
}

// Orders two map entries by their key field through the shared reflection; equal keys compare as
// neither less, which keeps the ordering strict and weak.
bool MapEntryKeyLess::operator()(const Message* a, const Message* b) const {
  const Reflection& r = *reflection;
  switch (key->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return r.GetInt32(*a, key) < r.GetInt32(*b, key);
    case FieldDescriptor::CPPTYPE_INT64:
      return r.GetInt64(*a, key) < r.GetInt64(*b, key);
    case FieldDescriptor::CPPTYPE_UINT32:
      return r.GetUInt32(*a, key) < r.GetUInt32(*b, key);
    case FieldDescriptor::CPPTYPE_UINT64:
      return r.GetUInt64(*a, key) < r.GetUInt64(*b, key);
    case FieldDescriptor::CPPTYPE_BOOL:
      // Only the pair (false, true) is less, so entries with a false key come first.
      return !r.GetBool(*a, key) && r.GetBool(*b, key);
    case FieldDescriptor::CPPTYPE_STRING: {
      // Byte-wise: char_traits compares as unsigned char.
      std::string sa, sb;
      // The scratch strings are used only when the reflection cannot hand out a reference to the
      // stored text.
      return r.GetStringReference(*a, key, &sa) <
             r.GetStringReference(*b, key, &sb);
    }
    default:
      // Map keys cannot have other types.
      return false;
  }
}

// Collects pointers to the entries of a map field and sorts them by key, so printed maps come out
// in key order however they are stored; stable_sort keeps entries with equal keys in their stored
// order.
void SortedMapEntries(const Message& message, const Reflection& reflection,
                      const FieldDescriptor& map_field,
                      std::vector<const Message*>* out) {
  const int size = reflection.FieldSize(message, &map_field);
  out->clear();
  out->reserve(size);
  for (int i = 0; i < size; ++i) {
    out->push_back(&reflection.GetRepeatedMessage(message, &map_field, i));
  }
  // Returning here keeps the reflection lookup below from reading (*out)[0] of an empty vector.
  if (out->empty()) return;
  // Entries of one map share their type, hence their reflection.
  std::stable_sort(out->begin(), out->end(),
                   MapEntryKeyLess{map_field.message_type()->map_key(),
                                   (*out)[0]->GetReflection()});
}

// Maps a type URL to a prototype from the format's message factory. The name is looked up in the
// format's descriptor pool when it has one, else in the pool of the Any message's own type. An
// empty name or an unknown type gives null.
const Message* ResolveAnyPrototype(const JspbFormat& format,
                                   absl::string_view type_url,
                                   const Message& any) {
  const absl::string_view name = TypeNameFromUrl(type_url);
  if (name.empty()) return nullptr;
  const google::protobuf::DescriptorPool* pool =
      format.descriptor_pool() != nullptr ? format.descriptor_pool()
                                          : any.GetDescriptor()->file()->pool();
  const Descriptor* type = pool->FindMessageTypeByName(std::string(name));
  if (type == nullptr) return nullptr;
  return format.message_factory()->GetPrototype(type);
}

// ---------------------------------------------------------------------------
// Printing

void JspbFormatImpl::WriteEscaped(absl::string_view text) {
  // Grows pending_ by the worst-case escaped size first, so EscapeJsonStringTo can write straight
  // into the buffer; used_ then becomes the returned end pointer's offset from the buffer start.
  Ensure(MaxEscapedSize(text.size()));
  used_ = EscapeJsonStringTo(text, &pending_[used_]) - pending_.data();
}

// Hands all pending text to out and empties the buffer. Example: 3 GiB pending goes out as three 1
// GiB WriteRaw calls. used_ returns to zero even when out has failed.
void JspbFormatImpl::Flush(JSONGenerator* out) {
  // WriteRaw takes an int; one huge string value can leave more pending.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  for (size_t done = 0; done < used_;) {
    const size_t chunk = std::min(used_ - done, kMaxChunk);
    out->WriteRaw(pending_.data() + done, static_cast<int>(chunk));
    done += chunk;
  }
  used_ = 0;
}

// Text is batched until kFlushSize bytes build up, so small values do not each cost a WriteRaw
// call.
void JspbFormatImpl::MaybeFlush(JSONGenerator* out) {
  if (used_ >= kFlushSize) Flush(out);
}

// Overload for callers that have no reflection at hand; it uses the message's own.
bool JspbFormatImpl::PrintMessage(const Descriptor& type,
                                  const Message& message, JSONGenerator* out) {
  return PrintMessage(type, message, *message.GetReflection(), out);
}

// Writes "[", the id string if the type has one, then each set field in number order, then "]".
// Skipped numbers below kSparseThreshold become nulls, and the remaining fields go into one
// trailing object. Example without an id: int32 fields 1=5, 3=7 and 600=9 print as
// [5,null,7,{"600":9}].
bool JspbFormatImpl::PrintMessage(const Descriptor& type,
                                  const Message& message,
                                  const Reflection& reflection,
                                  JSONGenerator* out) {
  Write('[');
  bool written = false;
  const std::string& id = MessageId(type);
  if (!id.empty()) {
    WriteEscaped(id);
    written = true;
  }
  // One field list per nesting level, reused across messages; indexed, not
  // referenced, since a nested message may add a level and move them.
  const size_t level = print_depth_++;
  // A level is added the first time that depth is reached and is never removed, so later messages
  // at the same depth reuse its storage.
  if (field_lists_.size() <= level) field_lists_.resize(level + 1);
  ListFieldsInOrder(message, reflection, &field_lists_[level]);
  // previous is the last printed field number; 0 means none yet, so field 1 needs no nulls.
  int previous = 0;
  bool sparse_open = false;
  bool ok = true;
  for (size_t f = 0; f < field_lists_[level].size(); ++f) {
    MaybeFlush(out);
    // A failed generator stops the walk; the return value below then reports the failure.
    if (out->failed()) break;
    const FieldDescriptor* field = field_lists_[level][f];
    const int number = field->number();
    // Fields are sorted by number, so once the object is open every later field also goes into it.
    if (number < kSparseThreshold && !sparse_open) {
      if (written) Write(',');
      // Puts a null at each skipped number so that the next value lands at its position: after
      // field 2, field 5 adds two nulls, for 3 and 4.
      for (int n = previous + 1; n < number; ++n) Write("null,", 5);
    } else {
      if (written) Write(',');
      if (!sparse_open) {
        Write('{');
        sparse_open = true;
      }
      // The buffer holds the opening quote, the number's digits, the closing quote and the colon;
      // the to_chars limit leaves room for the last two.
      char buf[24];
      buf[0] = '"';
      char* end = std::to_chars(buf + 1, buf + sizeof(buf) - 2, number).ptr;
      *end++ = '"';
      *end++ = ':';
      Write(buf, end - buf);
    }
    // On failure the loop stops with the brackets still open, and the caller sees false.
    if (!PrintField(*field, message, reflection, out)) {
      ok = false;
      break;
    }
    written = true;
    previous = number;
  }
  // The depth drops before the check below, so only the outermost message sees zero and flushes.
  --print_depth_;
  if (ok) {
    if (sparse_open) Write('}');
    Write(']');
  }
  // The outermost message hands everything still pending to the output.
  if (print_depth_ == 0) Flush(out);
  // A generator failure during any flush is reported here even when every field printed.
  return ok && !out->failed();
}

// Prints 64-bit integers, floating-point values and bools through FormatScalar, writing a
// bracketed list for a repeated field and nothing for an unset singular one; every other kind goes
// to PrintFieldValues.
bool JspbFormatImpl::PrintField(const FieldDescriptor& field,
                                const Message& message,
                                const Reflection& reflection,
                                JSONGenerator* out) {
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_BOOL:
      if (field.is_repeated()) {
        const int size = reflection.FieldSize(message, &field);
        if (size == 0) return true;
        Write('[');
        for (int i = 0; i < size; ++i) {
          if (i > 0) Write(',');
          Write(FormatScalar(reflection, message, field, i));
        }
        Write(']');
      } else if (reflection.HasField(message, &field)) {
        Write(FormatScalar(reflection, message, field, -1));
      }
      return true;
    default:
      return PrintFieldValues(field, message, reflection, out);
  }
}

// Prints int32, uint32, enum, string and bytes values, one value for a singular field or a
// bracketed list for a repeated one; message fields go to PrintMessageValues. Enums print as their
// numbers, and bytes as base64 in quotes.
bool JspbFormatImpl::PrintFieldValues(const FieldDescriptor& field,
                                      const Message& message,
                                      const Reflection& reflection,
                                      JSONGenerator* out) {
  const FieldDescriptor::CppType cpp_type = field.cpp_type();
  if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
    return PrintMessageValues(field, message, reflection, out);
  }
  const bool repeated = field.is_repeated();
  // A singular field runs the loop below once, and the index is not used.
  const int count = repeated ? reflection.FieldSize(message, &field) : 1;
  const bool is_bytes = field.type() == FieldDescriptor::TYPE_BYTES;
  if (repeated) Write('[');
  for (int i = 0; i < count; ++i) {
    if (i > 0) Write(',');
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_INT32:
        WriteNumber(repeated ? reflection.GetRepeatedInt32(message, &field, i)
                             : reflection.GetInt32(message, &field));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        WriteNumber(repeated ? reflection.GetRepeatedUInt32(message, &field, i)
                             : reflection.GetUInt32(message, &field));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        WriteNumber(repeated
                        ? reflection.GetRepeatedEnumValue(message, &field, i)
                        : reflection.GetEnumValue(message, &field));
        break;
      case FieldDescriptor::CPPTYPE_STRING: {
        // storage is scratch for a reflection that cannot return a reference to the stored text;
        // value may refer into it, so it must outlive the write.
        std::string storage;
        const std::string& value =
            repeated ? reflection.GetRepeatedStringReference(message, &field, i,
                                                             &storage)
                     : reflection.GetStringReference(message, &field, &storage);
        // Base64 text uses only letters, digits, '+', '/' and '=', so it is written without JSON
        // escaping.
        if (is_bytes) {
          Write('"');
          Write(absl::Base64Escape(value));
          Write('"');
        } else {
          WriteEscaped(value);
        }
        break;
      }
      default:
        // The other kinds are printed by PrintField.
        break;
    }
  }
  if (repeated) Write(']');
  return true;
}

// Prints a singular message field as one nested array, or a repeated or map field as a list of
// nested arrays; Any values go through PrintAny. Each map entry prints as its own message array,
// in key order.
bool JspbFormatImpl::PrintMessageValues(const FieldDescriptor& field,
                                        const Message& message,
                                        const Reflection& reflection,
                                        JSONGenerator* out) {
  // The field's type is every value's type; looking it up on each message
  // costs more, and all of them share one reflection.
  const Descriptor& type = *field.message_type();
  const bool is_any = IsAnyType(type);
  const Reflection* sub_reflection = nullptr;
  const auto print = [&](const Message& sub) {
    if (is_any) return PrintAny(type, sub, out);
    if (sub_reflection == nullptr) sub_reflection = sub.GetReflection();
    return PrintMessage(type, sub, *sub_reflection, out);
  };
  if (!field.is_repeated())
    return print(reflection.GetMessage(message, &field));

  Write('[');
  if (field.is_map()) {
    std::vector<const Message*> entries;
    SortedMapEntries(message, reflection, field, &entries);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) Write(',');
      // A failing element stops the list without its closing bracket, and false goes up to
      // PrintMessage.
      if (!print(*entries[i])) return false;
    }
  } else {
    // One lookup of the field for all elements; message accessors need no
    // scratch space.
    const google::protobuf::RepeatedFieldRef<Message> elements =
        reflection.GetRepeatedFieldRef<Message>(message, &field);
    for (int i = 0; i < elements.size(); ++i) {
      if (i > 0) Write(',');
      if (!print(elements.Get(i, nullptr))) return false;
    }
  }
  Write(']');
  return true;
}

// Decides whether a 64-bit value prints as a quoted string. A format-wide predicate, when set,
// decides alone. Otherwise a jspb jstype of STRING, or the standard JS_STRING option when that
// extension is absent, quotes it. Failing those, only unsafe values are quoted, and only with
// serialize_unsafe_64bit_ints_as_strings on.
bool JspbFormatImpl::ShouldQuote64(const FieldDescriptor& field,
                                   bool unsafe) const {
  if (format_.int64_quote_predicate()) {
    return format_.int64_quote_predicate()(field);
  }
  const google::protobuf::FieldOptions& options = field.options();
  // When the jspb extension is present it overrides the standard jstype option, even when it asks
  // for something other than STRING.
  if (options.HasExtension(::jspb::jstype)) {
    if (options.GetExtension(::jspb::jstype) == ::jspb::STRING) return true;
  } else if (options.jstype() == google::protobuf::FieldOptions::JS_STRING) {
    return true;
  }
  return unsafe && format_.options().serialize_unsafe_64bit_ints_as_strings;
}

// Formats element index of a repeated field, or the singular value when index is negative, as the
// JSON text PrintField writes.
std::string JspbFormatImpl::FormatScalar(const Reflection& reflection,
                                         const Message& message,
                                         const FieldDescriptor& field,
                                         int index) const {
  const bool singular = index < 0;
  char buf[24];
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT64: {
      const int64_t v =
          singular ? reflection.GetInt64(message, &field)
                   : reflection.GetRepeatedInt64(message, &field, index);
      // Example: 9007199254740992 (2^53) and -9007199254740992 both count as unsafe, while 42 is
      // quoted only when its field or the predicate asks for strings.
      std::string text(buf, std::to_chars(buf, buf + sizeof(buf), v).ptr);
      return QuoteIfNeeded(
          std::move(text),
          ShouldQuote64(field, v >= kMaxSafeInteger || v <= -kMaxSafeInteger));
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const uint64_t v =
          singular ? reflection.GetUInt64(message, &field)
                   : reflection.GetRepeatedUInt64(message, &field, index);
      std::string text(buf, std::to_chars(buf, buf + sizeof(buf), v).ptr);
      return QuoteIfNeeded(
          std::move(text),
          ShouldQuote64(field, v >= static_cast<uint64_t>(kMaxSafeInteger)));
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      std::string text =
          field.cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE
              ? FormatDoubleForJspb(
                    singular
                        ? reflection.GetDouble(message, &field)
                        : reflection.GetRepeatedDouble(message, &field, index))
              : FormatFloatForJspb(
                    singular
                        ? reflection.GetFloat(message, &field)
                        : reflection.GetRepeatedFloat(message, &field, index));
      // Text that starts with neither a digit nor a minus followed by a digit is quoted, so
      // non-numeric text never appears bare in the JSON.
      const bool numeric =
          absl::ascii_isdigit(static_cast<unsigned char>(text[0])) ||
          (text[0] == '-' && text.size() > 1 &&
           absl::ascii_isdigit(static_cast<unsigned char>(text[1])));
      return QuoteIfNeeded(std::move(text), !numeric);
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      const bool v = singular
                         ? reflection.GetBool(message, &field)
                         : reflection.GetRepeatedBool(message, &field, index);
      // Booleans print as 1 and 0, which ParseBool reads back as integers.
      return v ? "1" : "0";
    }
    default:
      // Only the kinds that PrintField routes here can reach FormatScalar.
      LOG(FATAL) << "FormatScalar called for field " << field.full_name();
      return {};
  }
}

// With print_any_value_as_jspb off, the Any prints like any other message. Otherwise it prints as
// [url, payload], where payload is the value bytes decoded as the type the URL names and printed
// as a nested message.
bool JspbFormatImpl::PrintAny(const Descriptor& type, const Message& any,
                              JSONGenerator* out) {
  if (!format_.options().print_any_value_as_jspb) {
    return PrintMessage(type, any, out);
  }
  const FieldDescriptor* url_field = type.FindFieldByName("type_url");
  const FieldDescriptor* value_field = type.FindFieldByName("value");
  // Both fields must exist by name as singular strings before any value is read.
  if (url_field == nullptr || value_field == nullptr ||
      url_field->cpp_type() != FieldDescriptor::CPPTYPE_STRING ||
      value_field->cpp_type() != FieldDescriptor::CPPTYPE_STRING ||
      url_field->is_repeated() || value_field->is_repeated()) {
    LOG(INFO) << "Cannot print " << type.full_name()
              << " as Any: no type_url and value fields";
    return false;
  }
  // Payloads nest as deep as their bytes allow; printing one deeper than a
  // reader accepts would only risk the stack.
  if (print_depth_ >= static_cast<size_t>(format_.options().max_depth)) {
    LOG(INFO) << "Cannot print Any: payloads nested deeper than "
              << format_.options().max_depth << " messages";
    return false;
  }
  const Reflection& reflection = *any.GetReflection();
  const std::string url = reflection.GetString(any, url_field);
  const std::string value = reflection.GetString(any, value_field);
  // An Any with neither URL nor value prints as an empty array, which ParseMessage reads back
  // without setting anything.
  if (url.empty() && value.empty()) {
    Write("[]", 2);
    // This path skips PrintMessage, so it must do the top-level flush itself.
    if (print_depth_ == 0) Flush(out);
    return !out->failed();
  }
  const absl::string_view name = TypeNameFromUrl(url);
  const Descriptor* payload_type =
      name.empty()
          ? nullptr
          : type.file()->pool()->FindMessageTypeByName(std::string(name));
  if (payload_type == nullptr) {
    LOG(INFO) << "Cannot print Any: unknown type URL " << url;
    return false;
  }
  // The payload is a fresh instance from the format's factory, owned here and freed on return.
  std::unique_ptr<Message> payload(
      format_.message_factory()->GetPrototype(payload_type)->New());
  // A missing required field fails, as a full parse would.
  if (!payload->ParsePartialFromString(value) || !payload->IsInitialized()) {
    LOG(INFO) << "Cannot print Any: value is not a valid " << name;
    return false;
  }
  // The URL is escaped like every other string, so that no URL can end the
  // string early or break out of a page script.
  Write('[');
  WriteEscaped(url);
  Write(',');
  // Counted as a level so that the payload does not flush before the "]".
  ++print_depth_;
  // The payload prints with its own id and fields, nested one level inside the Any's array: an Any
  // holding a message with field 1=5 prints as [url,[5]].
  const bool ok = PrintMessage(*payload_type, *payload, out);
  --print_depth_;
  Write(']');
  if (print_depth_ == 0) Flush(out);
  return ok && !out->failed();
}

// ---------------------------------------------------------------------------
// Reading

int64_t JspbFormatImpl::MaxJsonNesting(int32_t max_depth) {
  // Each message level can add up to three JSON levels (its array, a trailing object, and a
  // repeated field's list), so max_depth 100 allows nesting 300; a max_depth below 1 counts as 1.
  return 3 * static_cast<int64_t>(std::max<int32_t>(max_depth, 1));
}

// Sends text to the format's error callback, with line and column 0, when one is set, and
// otherwise logs it; is_warning only chooses the log level.
void JspbFormatImpl::ReportError(const std::string& text, bool is_warning) {
  if (format_.error_callback()) {
    format_.error_callback()(0, 0, text);
    return;
  }
  if (is_warning) {
    LOG(WARNING) << "protobuf::JspbFormatImpl::Parse: " << text;
  } else {
    LOG(ERROR) << "protobuf::JspbFormatImpl::Parse: " << text;
  }
}

// Reports a field given both by array position and by object key; field is null for an unknown
// number, and then its name is left out. Reading continues after the report.
void JspbFormatImpl::ReportTwice(int64_t number, const FieldDescriptor* field) {
  const std::string text =
      absl::StrCat("message had field number ", number, " ",
                   field == nullptr ? "" : field->full_name(),
                   " in both the sparse object and the array portion.");
  if (format_.error_callback()) {
    format_.error_callback()(0, 0, text);
  } else {
    LOG(ERROR) << text;
  }
}

// Reads JSPB text into message through one of two JSON readers chosen by use_sax_parser. Each
// bounds nesting before a tree exists and hands the tree to ParseMessage. Fields already set in
// message are not cleared here.
bool JspbFormatImpl::Parse(absl::string_view text, Message* message) {
  const int32_t max_depth = format_.options().max_depth;
  if (format_.options().use_sax_parser) {
    // The SAX reader is given max_depth; its failures, whatever the cause, come back as the status
    // of GetResult.
    SaxJspbParser sax(max_depth);
    // strict=true requires the whole text to be one JSON value with nothing after it.
    json::sax_parse(text.begin(), text.end(), &sax,
                    nlohmann::detail::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/false);
    absl::StatusOr<json> tree = sax.GetResult();
    if (!tree.ok()) {
      ReportError(std::string(tree.status().message()), false);
      return false;
    }
    return ParseMessage(*tree, message);
  }
  // The tree parser builds any depth without recursing, but copying, printing
  // and reading the tree recurse: reject nesting no readable message needs
  // before the tree exists.
  if (JsonNestingExceeds(text, MaxJsonNesting(max_depth))) {
    ReportError("Too many recursions.", false);
    return false;
  }
  // With no callback and allow_exceptions false, malformed JSON yields a discarded value instead
  // of throwing.
  const json tree = json::parse(text.begin(), text.end(), nullptr,
                                /*allow_exceptions=*/false,
                                /*ignore_comments=*/false);
  if (tree.is_discarded()) {
    ReportError("Failed to parse input", false);
    return false;
  }
  return ParseMessage(tree, message);
}

// Reads one message from value: null and [] leave it unchanged, any other non-array fails without
// a report, and Any types go to ParseAny. depth_ counts nested calls, so max_depth 2 lets a
// message hold one level of submessages before "Too many recursions.".
bool JspbFormatImpl::ParseMessage(const json& value, Message* message) {
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  };
  if (depth_ >= format_.options().max_depth) {
    ReportError("Too many recursions.", false);
    return false;
  }
  // The guard undoes the count on every return path, the early ones below included.
  DepthGuard guard(depth_);
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  if (value.empty()) return true;
  if (IsAnyType(*message->GetDescriptor())) return ParseAny(value, message);
  return ParseMessageFields(value, message);
}

// Maps an array position or object key to a field, looking up extensions registered in the
// message's pool for numbers in an extension range. Numbers outside 1..kMaxNumber, such as huge
// object keys, give null, and callers skip them.
const FieldDescriptor* JspbFormatImpl::FindField(const Descriptor& type,
                                                 int64_t number) const {
  if (number < 1 || number > FieldDescriptor::kMaxNumber) return nullptr;
  // The range check above makes this narrowing exact.
  const int n = static_cast<int>(number);
  if (type.IsExtensionNumber(n)) {
    return type.file()->pool()->FindExtensionByNumber(&type, n);
  }
  return type.FindFieldByNumber(n);
}

// Reads the array form. It checks a leading id when the type has one, then reads each non-null
// element as the field at its position, then reads a trailing object, if any, by its keys.
bool JspbFormatImpl::ParseMessageFields(const json& array, Message* message) {
  const Descriptor& type = *message->GetDescriptor();
  const size_t n = array.size();
  const std::string& id = MessageId(type);
  size_t start = 0;
  if (!id.empty()) {
    // The array is not empty here, since ParseMessage returns earlier for [].
    const json& first = array[0];
    if (!first.is_string()) {
      ReportError("Failed to extract message id", false);
      return false;
    }
    if (first.get_ref<const std::string&>() != id) {
      ReportError(absl::StrCat("Unexpected first element: want '", id,
                               "' but got '", Compact(first), "'"),
                  false);
      return false;
    }
    start = 1;
  }
  // Field number of element i is i + offset.
  const int64_t offset = id.empty() ? 1 : 0;
  const json* sparse = nullptr;
  size_t end = n;
  // Only the last element can be the trailing object; an object anywhere else is read as a field
  // value.
  if (array.back().is_object()) {
    sparse = &array.back();
    end = n - 1;
    // pivot is the field number the object's position would hold: without an id, ["a",{}] has n 2
    // and pivot 2.
    const int64_t pivot = static_cast<int64_t>(n - 1) + offset;
    if (pivot >= kPivotWarningLimit) {
      ReportError(
          absl::StrCat("Parsing a message (", type.full_name(),
                       ") with a pivot (", pivot, ") >= ", kPivotWarningLimit,
                       " the serializer has produced an invalid "
                       "serialization which may lead to undefined "
                       "behavior"),
          true);
    }
  }
  for (size_t i = start; i < end; ++i) {
    const json& element = array[i];
    // A null marks a skipped number and is not checked against the object.
    if (element.is_null()) continue;
    const int64_t number = static_cast<int64_t>(i) + offset;
    const FieldDescriptor* field = FindField(type, number);
    // The key is looked up as decimal text, the form the printer writes keys in.
    if (sparse != nullptr && !sparse->empty() &&
        sparse->contains(absl::StrCat(number))) {
      ReportTwice(number, field);
    }
    // Unknown numbers are skipped silently, after any duplicate report.
    if (field == nullptr) continue;
    if (!ParseFieldValues(element, message, *field)) return false;
  }
  // The object is read after the array, so for a singular field given both ways the object's value
  // is the one kept.
  if (sparse != nullptr) return ParseSparseObject(*sparse, message);
  return true;
}

// Reads one field for each key of the trailing object. A key that is not a base-10 integer fails
// the whole message, while null values and unknown or out-of-range numbers are skipped; keys such
// as "-3" parse but match no field. Keys below kSparseThreshold are read the same way.
bool JspbFormatImpl::ParseSparseObject(const json& object, Message* message) {
  const Descriptor& type = *message->GetDescriptor();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    const json& value = it.value();
    int64_t number = 0;
    if (key.empty() || !absl::SimpleAtoi(key, &number)) return false;
    if (value.is_null()) continue;
    const FieldDescriptor* field = FindField(type, number);
    if (field == nullptr) continue;
    if (!ParseFieldValues(value, message, *field)) return false;
  }
  return true;
}

// Spreads a JSON array or object over a repeated field one element at a time. Anything else,
// including a bare scalar for a repeated field, goes to ParseField, which then appends a single
// element. A singular field receives its value whole, which is how a nested message's array
// reaches ParseMessage.
bool JspbFormatImpl::ParseFieldValues(const json& value, Message* message,
                                      const FieldDescriptor& field) {
  if (value.is_null()) return true;
  if (!field.is_repeated() || !value.is_structured()) {
    return ParseField(value, message, field);
  }
  // Arrays in order; objects by key, which is how the tree keeps them.
  for (const json& element : value) {
    if (!ParseField(element, message, field)) return false;
  }
  return true;
}

// Reads one value into field, setting a singular field or appending to a repeated one. For
// integers and enums, a value that reads without error but yields nothing (has_value false)
// succeeds without touching the message.
bool JspbFormatImpl::ParseField(const json& value, Message* message,
                                const FieldDescriptor& field) {
  const Reflection& r = *message->GetReflection();
  const bool repeated = field.is_repeated();
  const FieldDescriptor* f = &field;
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      auto read = ParseInt32(value);
      if (!read.ok) return false;
      // has_value is false for a finite float out of range, such as 1e20 for an int32; the element
      // is then dropped, not treated as an error.
      if (read.has_value) {
        repeated ? r.AddInt32(message, f, read.value)
                 : r.SetInt32(message, f, read.value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      auto read = ParseUInt32(value);
      if (!read.ok) return false;
      if (read.has_value) {
        repeated ? r.AddUInt32(message, f, read.value)
                 : r.SetUInt32(message, f, read.value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      auto read = ParseInt64(value);
      if (!read.ok) return false;
      if (read.has_value) {
        repeated ? r.AddInt64(message, f, read.value)
                 : r.SetInt64(message, f, read.value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      auto read = ParseUInt64(value);
      if (!read.ok) return false;
      if (read.has_value) {
        repeated ? r.AddUInt64(message, f, read.value)
                 : r.SetUInt64(message, f, read.value);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      auto read = ParseFloatingPoint(value);
      if (!read.ok) return false;
      repeated ? r.AddDouble(message, f, read.value)
               : r.SetDouble(message, f, read.value);
      return true;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      auto read = ParseFloatingPoint(value);
      if (!read.ok) return false;
      // The shortest text of the largest float (3.4028235e+38) lies a little
      // above it, so only what rounds beyond the largest float is infinite:
      // from the largest float plus half a unit in its last place.
      constexpr float kMax = std::numeric_limits<float>::max();
      constexpr float kInfinity = std::numeric_limits<float>::infinity();
      constexpr double kOverflow = 0x1.ffffffp127;
      const bool negative = std::signbit(read.value);
      const double magnitude = std::fabs(read.value);
      float narrowed;
      if (magnitude >= kOverflow) {
        narrowed = negative ? -kInfinity : kInfinity;
      } else if (magnitude > kMax) {
        narrowed = negative ? -kMax : kMax;
      } else {
        // NaN fails both comparisons above and is narrowed here, where it stays NaN.
        narrowed = static_cast<float>(read.value);
      }
      repeated ? r.AddFloat(message, f, narrowed)
               : r.SetFloat(message, f, narrowed);
      return true;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      auto read = ParseBool(value);
      if (!read.ok) return false;
      repeated ? r.AddBool(message, f, read.value)
               : r.SetBool(message, f, read.value);
      return true;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Strict reading stores only values the enum declares and fails otherwise; lenient reading
      // drops undeclared names, and undeclared numbers of closed enums, without failing, and keeps
      // undeclared numbers of open enums.
      if (format_.options().enum_parse_failure_fails_message_parse) {
        auto read = ParseEnumStrict(value, *field.enum_type());
        if (!read.ok) return false;
        if (read.has_value) {
          repeated ? r.AddEnum(message, f, read.value)
                   : r.SetEnum(message, f, read.value);
        }
      } else {
        auto read = ParseEnumLenient(value, field);
        if (!read.ok) return false;
        if (read.has_value) {
          repeated ? r.AddEnumValue(message, f, read.value)
                   : r.SetEnumValue(message, f, read.value);
        }
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!value.is_string()) return false;
      const std::string& text = value.get_ref<const std::string&>();
      if (field.type() == FieldDescriptor::TYPE_BYTES) {
        std::string bytes;
        // Text that is not base64 stores empty bytes, without a report.
        if (!absl::Base64Unescape(text, &bytes)) bytes.clear();
        repeated ? r.AddString(message, f, std::move(bytes))
                 : r.SetString(message, f, std::move(bytes));
      } else {
        repeated ? r.AddString(message, f, text)
                 : r.SetString(message, f, text);
      }
      return true;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      Message* sub =
          repeated ? r.AddMessage(message, f) : r.MutableMessage(message, f);
      return ParseMessage(value, sub);
    }
  }
  // Reached only for a cpp_type outside the kinds listed above.
  return false;
}

// Accepts an integer string, a JSON integer, a JSON float, or a decimal string with a fraction or
// exponent. Integer forms are cast directly, while fractional ones are truncated and kept only
// when in range.
template <typename T>
JspbFormatImpl::ReadResult<T> JspbFormatImpl::ParseInteger(const json& value) {
  ReadResult<T> result;
  double floating;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // SimpleAtoi fails on out-of-range text, so "4294967296" for a uint32 falls through to the
    // double path, where it is out of range and dropped without error.
    if (absl::SimpleAtoi(text, &result.value)) {
      result.ok = result.has_value = true;
      return result;
    }
    if (!ParseDecimalDouble(text, &floating)) {
      ReportError(absl::StrCat("Invalid integer'", Compact(value), "'."),
                  false);
      return result;
    }
  } else if (value.is_number_unsigned()) {
    result.ok = result.has_value = true;
    result.value = static_cast<T>(value.get<uint64_t>());
    return result;
  } else if (value.is_number_integer()) {
    result.ok = result.has_value = true;
    result.value = static_cast<T>(value.get<int64_t>());
    return result;
  } else if (value.is_number_float()) {
    // A JSON float such as 7.9 is read as a double and truncated below, giving 7.
    floating = value.get<double>();
  } else {
    ReportError(absl::StrCat("Invalid integer'", Compact(value), "'."), false);
    return result;
  }
  result.ok = true;
  // ok without has_value means the value is skipped: 1e300 for an int64 reads without error but
  // stores nothing.
  result.has_value = TruncateInRange(floating, &result.value);
  return result;
}

// These four wrappers fix T for ParseField and the enum readers.
JspbFormatImpl::ReadResult<int32_t> JspbFormatImpl::ParseInt32(
    const json& value) {
  return ParseInteger<int32_t>(value);
}
JspbFormatImpl::ReadResult<uint32_t> JspbFormatImpl::ParseUInt32(
    const json& value) {
  return ParseInteger<uint32_t>(value);
}
JspbFormatImpl::ReadResult<int64_t> JspbFormatImpl::ParseInt64(
    const json& value) {
  return ParseInteger<int64_t>(value);
}
JspbFormatImpl::ReadResult<uint64_t> JspbFormatImpl::ParseUInt64(
    const json& value) {
  return ParseInteger<uint64_t>(value);
}

// Accepts any JSON number, the exact strings "Infinity", "-Infinity" and "NaN", or a decimal
// string; anything else fails with a report.
JspbFormatImpl::ReadResult<double> JspbFormatImpl::ParseFloatingPoint(
    const json& value) {
  ReadResult<double> result;
  result.ok = result.has_value = true;
  if (value.is_number_float()) {
    result.value = value.get<double>();
  } else if (value.is_number_unsigned()) {
    // Unsigned integers above 2^63 must not wrap to negative.
    result.value = static_cast<double>(value.get<uint64_t>());
  } else if (value.is_number_integer()) {
    result.value = static_cast<double>(value.get<int64_t>());
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "Infinity") {
      result.value = std::numeric_limits<double>::infinity();
    } else if (text == "-Infinity") {
      result.value = -std::numeric_limits<double>::infinity();
    } else if (text == "NaN") {
      result.value = std::numeric_limits<double>::quiet_NaN();
    } else if (!ParseDecimalDouble(text, &result.value)) {
      result = {};
    }
  } else {
    result = {};
  }
  if (!result.ok) {
    ReportError(absl::StrCat("Invalid float '", Compact(value), "'."), false);
  }
  return result;
}

// Accepts JSON true and false, the integers 0 and 1, and the empty string as false; any other
// value, such as 2 or "true", fails with a report.
JspbFormatImpl::ReadResult<bool> JspbFormatImpl::ParseBool(const json& value) {
  ReadResult<bool> result;
  if (value.is_boolean()) {
    result.value = value.get<bool>();
    result.ok = result.has_value = true;
  } else if (value.is_number_unsigned() || value.is_number_integer()) {
    const bool is_zero = value.is_number_unsigned() ? value.get<uint64_t>() == 0
                                                    : value.get<int64_t>() == 0;
    const bool is_one = value.is_number_unsigned() ? value.get<uint64_t>() == 1
                                                   : value.get<int64_t>() == 1;
    if (is_zero || is_one) {
      result.value = is_one;
      result.ok = result.has_value = true;
    }
  } else if (value.is_string() && value.get_ref<const std::string&>().empty()) {
    result.value = false;
    result.ok = result.has_value = true;
  }
  if (!result.ok) {
    ReportError(
        absl::StrCat("Invalid value for boolean field: '", Compact(value),
                     "'. Expected one of: 'true', 'false', '1', '0'"),
        false);
  }
  return result;
}

// Reads an enum by number or by name and requires the enum to declare the value. A float out of
// range, which ParseInt64 reads without a value, is skipped without error.
JspbFormatImpl::ReadResult<const EnumValueDescriptor*>
JspbFormatImpl::ParseEnumStrict(const json& value, const EnumDescriptor& type) {
  ReadResult<const EnumValueDescriptor*> result;
  const ReadResult<int64_t> number = ParseInt64(value);
  if (number.ok) {
    result.ok = true;
    if (!number.has_value) return result;
    const int32_t low = static_cast<int32_t>(number.value);
    result.value = type.FindValueByNumber(low);
    if (result.value == nullptr) {
      ReportError(absl::StrCat("Unknown enumeration value of ", low,
                               " for field '", type.name(), "'."),
                  false);
      result.ok = false;
      return result;
    }
    result.has_value = true;
    return result;
  }
  // A string that is not an integer, such as a value name, reaches here after ParseInt64 has
  // already sent an invalid-integer report for it.
  if (value.is_string()) {
    const std::string& name = value.get_ref<const std::string&>();
    result.value = type.FindValueByName(name);
    if (result.value == nullptr) {
      ReportError(absl::StrCat("Unknown enumeration value of '", name,
                               "' for field '", type.name(), "'."),
                  false);
      return result;
    }
    result.ok = result.has_value = true;
    return result;
  }
  ReportError("Expected an identifier or an integer.", false);
  return result;
}

// Returns a raw number instead of a descriptor, so open enums can keep numbers they do not
// declare. Unknown names, and undeclared numbers of closed enums, are dropped with ok still true.
JspbFormatImpl::ReadResult<int> JspbFormatImpl::ParseEnumLenient(
    const json& value, const FieldDescriptor& field) {
  ReadResult<int> result;
  const EnumDescriptor& type = *field.enum_type();
  const ReadResult<int32_t> number = ParseInt32(value);
  if (number.ok) {
    result.ok = true;
    if (!number.has_value) return result;
    if (IsClosedEnumField(field) &&
        type.FindValueByNumber(number.value) == nullptr) {
      return result;
    }
    result.value = number.value;
    result.has_value = true;
    return result;
  }
  if (value.is_string()) {
    result.ok = true;
    const EnumValueDescriptor* named =
        type.FindValueByName(value.get_ref<const std::string&>());
    if (named != nullptr) {
      result.value = named->number();
      result.has_value = true;
    }
    return result;
  }
  ReportError("Expected an identifier or an integer.", false);
  return result;
}

// ---------------------------------------------------------------------------
// Any

bool JspbFormatImpl::ParseAny(const json& array, Message* any) {
  // Reads an Any from [url, value], with either part optionally in a trailing object under keys
  // "1" and "2". UnpackOpaqueAny supplies the reflection and fields through which the URL and
  // bytes are stored.
  absl::StatusOr<OpaqueAnyFields> fields = UnpackOpaqueAny(any);
  if (!fields.ok()) {
    ReportError(fields.status().ToString(), false);
    return false;
  }
  const Message* prototype = nullptr;
  const size_t n = array.size();
  for (size_t i = 0; i < n; ++i) {
    const json& element = array[i];
    // Only a final object counts as the trailing object; a non-final element at index 0 or 1 is
    // read as the URL or the value.
    if (element.is_object() && i == n - 1) {
      auto url = element.find("1");
      if (url != element.end() && !ParseAnyTypeUrl(*url, &prototype, *fields)) {
        return false;
      }
      // An object without "1" still needs the URL from index 0.
      if (prototype == nullptr) {
        ReportError("Missing type_url in Any", false);
        return false;
      }
      auto payload = element.find("2");
      if (payload != element.end() &&
          !ParseAnyValue(*payload, prototype, *fields)) {
        return false;
      }
      return true;
    }
    if (i == 0) {
      if (!ParseAnyTypeUrl(element, &prototype, *fields)) return false;
    } else if (i == 1) {
      if (!ParseAnyValue(element, prototype, *fields)) return false;
    }
  }
  // An array holding only [url] stores the URL and leaves the value as it was; elements after
  // index 1 that are not a final object are ignored.
  return true;
}

// Resolves the URL to a prototype before storing it, so an unknown type fails without changing the
// Any; a second URL for the same Any fails as a duplicate.
bool JspbFormatImpl::ParseAnyTypeUrl(const json& value,
                                     const Message** prototype,
                                     const OpaqueAnyFields& fields) {
  if (*prototype != nullptr) {
    ReportError("type_url specified twice in Any", false);
    return false;
  }
  // A URL that is not a string fails without a report.
  if (!value.is_string()) return false;
  const std::string& url = value.get_ref<const std::string&>();
  const Message* resolved = ResolveAnyPrototype(format_, url, *fields.any);
  if (resolved == nullptr) {
    ReportError(absl::StrCat("Failed to resolve type url: ", url), false);
    return false;
  }
  // The URL is stored as given, not rebuilt from the resolved type.
  fields.reflection->SetString(fields.any, fields.type_url, url);
  *prototype = resolved;
  return true;
}

// A string is base64 of payload bytes, which are decoded and stored without checking them against
// the URL's type. Any other value is parsed as a message of the URL's type into a temporary, which
// PackOpaqueAny then packs into the Any.
bool JspbFormatImpl::ParseAnyValue(const json& value, const Message* prototype,
                                   const OpaqueAnyFields& fields) {
  if (value.is_string()) {
    std::string bytes;
    if (!absl::Base64Unescape(value.get_ref<const std::string&>(), &bytes)) {
      ReportError("Invalid base64-escaped value in Any", false);
      return false;
    }
    fields.reflection->SetString(fields.any, fields.value, std::move(bytes));
    return true;
  }
  if (prototype == nullptr) return false;
  std::unique_ptr<Message> payload(prototype->New());
  return ParseMessage(value, payload.get()) && PackOpaqueAny(fields, *payload);
}

}  // namespace apps::jspb::internal
