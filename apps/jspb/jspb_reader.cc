/*
 * Reads JSPB text, JSON whose messages are arrays, into protobuf messages through reflection.
 * Parse turns the text into a JSON tree, either with a SAX parser that bounds depth as it reads or
 * with the tree parser after a nesting pre-check, and ParseMessage then walks that tree. In a
 * message array, each element stands for a field by its position, and a trailing object holds
 * further fields keyed by field number as text. ParseFieldValues spreads repeated values over
 * ParseField, which picks a reader by C++ type; each reader returns a ReadResult whose ok means
 * the input was acceptable and whose has_value means something should be stored. Nested reads
 * share depth_ as their recursion count, Any messages take their own path through type-URL lookup
 * and the opaque-any helpers, and every report goes through Report.
 */
#include <algorithm>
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
#include "apps/jspb/jspb_format_impl.h"
#include "apps/jspb/jspb_text.h"
#include "apps/jspb/opaque_any.h"
#include "apps/jspb/sax_jspb_parser.h"
#include "base/log/log.h"

namespace apps::jspb::internal {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// A trailing sparse object whose own position, counted as a field number, reaches this limit is
// still read but draws a warning. Example: with no message id, an array of 1025 elements ending in
// an object has pivot 1024 + 1 = 1025, which is at least 1024.
constexpr int64_t kPivotWarningLimit = 1024;

// Keeps the start of the text written to it and counts the rest.
class BoundedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char c) override { write_characters(&c, 1); }
  // Bytes past the kept head are dropped but still counted, so the log can state the true size of
  // a value it quotes only in part.
  void write_characters(const char* s, std::size_t length) override {
    if (head_.size() < kKept) {
      head_.append(s, std::min(length, kKept - head_.size()));
    }
    size_ += length;
  }
  std::string Text() const { return BoundedForLog(head_, size_); }
  size_t size() const { return size_; }

 private:
  // One byte more than a log line quotes, to see where a character ends.
  static constexpr size_t kKept = kMaxLoggedBytes + 1;
  std::string head_;
  size_t size_ = 0;
};

// Compact JSON for error texts, bounded as every quote of outside text in
// the log is: a page may put megabytes where a number is due. The tree's
// depth is bounded before reading starts, so this recursion is too; invalid
// UTF-8 cannot throw.
std::string Compact(const json& value, bool quote) {
  // The nlohmann serializer takes its output adapter as a shared pointer.
  auto output = std::make_shared<BoundedOutput>();
  nlohmann::detail::serializer<json> serializer(output, ' ',
                                                json::error_handler_t::replace);
  serializer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false,
                  /*indent_step=*/0);
  // With quote_values off, only the size of the compact text reaches the log, never the text
  // itself.
  return quote ? output->Text() : SizeForLog(output->size());
}

// Counted as closed when either the field's file or the enum's own file is proto2;
// ParseEnumLenient drops unknown numbers only for such fields.
bool IsClosedEnumField(const FieldDescriptor& field) {
  return field.file()->syntax() == FileDescriptor::SYNTAX_PROTO2 ||
         field.enum_type()->file()->syntax() == FileDescriptor::SYNTAX_PROTO2;
}

// Truncates `value` toward zero; true when the result lies in the open or
// half-open range of T that the integer readers accept. NaN is out of range.
template <typename T>
bool TruncateInRange(double value, T* out) {
  // Example for int32: digits is 31, so the accepted range is [-2^31, 2^31); 2147483647.9
  // truncates to 2147483647 and is kept, while 2147483648.0 is refused. Every comparison with NaN
  // is false, so NaN is refused too.
  const double t = std::trunc(value);
  bool in_range;
  if constexpr (std::is_signed_v<T>) {
    const double kLow = -std::ldexp(1.0, std::numeric_limits<T>::digits);
    in_range = t >= kLow && t < -kLow;
  } else {
    const double kHigh = std::ldexp(1.0, std::numeric_limits<T>::digits);
    // Unsigned: -0.5 truncates to -0, which is above -1 and is stored as 0, while -1.0 is refused.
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
  // The sign and the white space are removed only for these checks; SimpleAtod still reads the
  // original text.
  absl::string_view number = absl::StripAsciiWhitespace(text);
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    number.remove_prefix(1);
  }
  // Requiring a digit or '.' first, after at most one sign, refuses words such as "inf" or "-nan".
  // The loop below refuses hexadecimal such as "0x10" at its 'x', and leaves malformed text built
  // from allowed characters, such as "1e+-", for SimpleAtod to refuse.
  if (number.empty() || !(absl::ascii_isdigit(number[0]) || number[0] == '.')) {
    return false;
  }
  for (const char c : number) {
    if (!absl::ascii_isdigit(c) && c != '.' && c != 'e' && c != 'E' &&
        c != '+' && c != '-') {
      return false;
    }
  }
  return absl::SimpleAtod(text, out);
}

// Finds the type named by `type_url` in the format's pool (or the pool of
// `any`'s descriptor) and returns the format factory's prototype for it; null
// when the type is unknown.
const Message* ResolveAnyPrototype(const JspbFormat& format,
                                   absl::string_view type_url,
                                   const Message& any) {
  const absl::string_view name = TypeNameFromUrl(type_url);
  if (name.empty()) return nullptr;
  // The format's own pool, when one is set, takes precedence over the pool of the Any's
  // descriptor.
  const google::protobuf::DescriptorPool* pool =
      format.descriptor_pool() != nullptr ? format.descriptor_pool()
                                          : any.GetDescriptor()->file()->pool();
  const Descriptor* type = pool->FindMessageTypeByName(std::string(name));
  if (type == nullptr) return nullptr;
  return format.message_factory()->GetPrototype(type);
}

}  // namespace

// Allows three JSON levels for each message level: a message's array, its sparse object and a
// repeated field's array can nest before the next message's array. A max_depth below 1 counts as
// 1, so max_depth 100 allows 300 levels.
int64_t JspbFormatImpl::MaxJsonNesting(int32_t max_depth) {
  return 3 * static_cast<int64_t>(std::max<int32_t>(max_depth, 1));
}

std::string JspbFormatImpl::Quote(const json& value) const {
  return Compact(value, format_.options().quote_values);
}

std::string JspbFormatImpl::QuoteText(absl::string_view text) const {
  return format_.options().quote_values ? BoundedForLog(text)
                                        : SizeForLog(text.size());
}

// The prefix names the parser in every message sent to the log or the report callback.
void JspbFormatImpl::ReportError(const std::string& text, bool is_warning) {
  Report(is_warning ? absl::LogSeverity::kWarning : absl::LogSeverity::kError,
         "protobuf::JspbFormatImpl::Parse: ", text);
}

// The report callback wins and gets the prefixed text with its severity; without it, the error
// callback gets line and column 0 and the bare text, with no severity; without either, the text is
// logged at the given severity.
void JspbFormatImpl::Report(absl::LogSeverity severity,
                            absl::string_view prefix, const std::string& text) {
  if (format_.report_callback()) {
    format_.report_callback()(severity, absl::StrCat(prefix, text));
  } else if (format_.error_callback()) {
    format_.error_callback()(0, 0, text);
  } else {
    LOG(LEVEL(severity)) << prefix << text;
  }
}

// `field` is null when the number names no field of the type; when more than one number was given
// twice, the text adds the total count.
void JspbFormatImpl::ReportTwice(int64_t number, const FieldDescriptor* field,
                                 size_t count) {
  std::string text =
      absl::StrCat("message had field number ", number, " ",
                   field == nullptr ? "" : field->full_name(),
                   " in both the sparse object and the array portion.");
  if (count > 1) {
    absl::StrAppend(&text, " ", count, " field numbers were given twice.");
  }
  Report(absl::LogSeverity::kError, "", text);
}

// The SAX path gets both max_depth and quote_values, and its result carries its own error text.
// The tree path checks nesting on the raw text first.
bool JspbFormatImpl::Parse(absl::string_view text, Message* message) {
  const int32_t max_depth = format_.options().max_depth;
  if (format_.options().use_sax_parser) {
    SaxJspbParser sax(max_depth, format_.options().quote_values);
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
  // With exceptions off, malformed input yields a discarded value rather than throwing, which the
  // next check catches.
  const json tree = json::parse(text.begin(), text.end(), nullptr,
                                /*allow_exceptions=*/false,
                                /*ignore_comments=*/false);
  if (tree.is_discarded()) {
    ReportError("Failed to parse input", false);
    return false;
  }
  return ParseMessage(tree, message);
}

bool JspbFormatImpl::ParseMessage(const json& value, Message* message) {
  // Restores depth_ on every return below, including failures deep in the recursion.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  };
  // Checked before the guard, so a refused level is never counted. Example: with max_depth 100,
  // the message reached while 100 enclosing reads are open fails here.
  if (depth_ >= format_.options().max_depth) {
    ReportError("Too many recursions.", false);
    return false;
  }
  DepthGuard guard(depth_);
  // Null and an empty array both leave the message untouched and succeed; any other non-array
  // value fails without a report.
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  if (value.empty()) return true;
  if (IsAnyType(*message->GetDescriptor())) return ParseAny(value, message);
  return ParseMessageFields(value, message);
}

const FieldDescriptor* JspbFormatImpl::FindField(const Descriptor& type,
                                                 int64_t number) const {
  // Numbers outside [1, kMaxNumber] give null before the narrowing to int, so even huge sparse
  // keys are simply skipped.
  if (number < 1 || number > FieldDescriptor::kMaxNumber) return nullptr;
  const int n = static_cast<int>(number);
  if (type.IsExtensionNumber(n)) {
    // Extensions are found only in the pool of the type's own file.
    return type.file()->pool()->FindExtensionByNumber(&type, n);
  }
  return type.FindFieldByNumber(n);
}

// ParseMessage has already returned on an empty array, so array[0] and array.back() exist here.
bool JspbFormatImpl::ParseMessageFields(const json& array, Message* message) {
  const Descriptor& type = *message->GetDescriptor();
  const size_t n = array.size();
  const std::string& id = MessageId(type);
  size_t start = 0;
  if (!id.empty()) {
    const json& first = array[0];
    if (!first.is_string()) {
      ReportError("Failed to extract message id", false);
      return false;
    }
    if (first.get_ref<const std::string&>() != id) {
      ReportError(absl::StrCat("Unexpected first element: want '", id,
                               "' but got '", Quote(first), "'"),
                  false);
      return false;
    }
    start = 1;
  }
  // Field number of element i is i + offset.
  const int64_t offset = id.empty() ? 1 : 0;
  const json* sparse = nullptr;
  size_t end = n;
  // Only the final element can be the sparse object; an object anywhere else is read as the value
  // of its field.
  if (array.back().is_object()) {
    sparse = &array.back();
    end = n - 1;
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
  // A number counts as given twice only when its array element is not null and the sparse object
  // has exactly its decimal text as a key. Both values are still read: the array first, then the
  // object, so for a singular field the sparse value is the one kept, while a repeated field gets
  // both.
  if (sparse != nullptr && !sparse->empty()) {
    // One report per message however many fields a page gives twice: a line
    // per field would let one text write millions of lines.
    int64_t first = 0;
    size_t count = 0;
    for (size_t i = start; i < end; ++i) {
      if (array[i].is_null()) continue;
      const int64_t number = static_cast<int64_t>(i) + offset;
      if (sparse->contains(absl::StrCat(number))) {
        if (count++ == 0) first = number;
      }
    }
    if (count > 0) ReportTwice(first, FindField(type, first), count);
  }
  for (size_t i = start; i < end; ++i) {
    const json& element = array[i];
    if (element.is_null()) continue;
    const int64_t number = static_cast<int64_t>(i) + offset;
    const FieldDescriptor* field = FindField(type, number);
    // Numbers that name no field are skipped without a report.
    if (field == nullptr) continue;
    if (!ParseFieldValues(element, message, *field)) return false;
  }
  if (sparse != nullptr) return ParseSparseObject(*sparse, message);
  return true;
}

// Any key that SimpleAtoi cannot read as an integer fails the whole message without a report;
// numbers that name no field are skipped.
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

// A repeated field given a single scalar gets that one element. A singular field given an array
// hands the array whole to ParseField, which is how a message field receives its message. A
// repeated message field therefore reads an array of arrays.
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

// Singular fields are set and repeated fields are appended. A result that is ok but has no value,
// such as an out-of-range float for an integer field, stores nothing and still succeeds.
bool JspbFormatImpl::ParseField(const json& value, Message* message,
                                const FieldDescriptor& field) {
  const Reflection& r = *message->GetReflection();
  const bool repeated = field.is_repeated();
  const FieldDescriptor* f = &field;
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      auto read = ParseInt32(value);
      if (!read.ok) return false;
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
      // Casting a double beyond the float range to float is undefined, so such values are clamped
      // or made infinite first. Example: the double nearest 3.4028235e38 lies above kMax but below
      // kOverflow and is stored as kMax; 3.5e38 is at least kOverflow and becomes infinity. NaN
      // fails both comparisons and is cast as it is.
      constexpr double kOverflow = 0x1.ffffffp127;
      const bool negative = std::signbit(read.value);
      const double magnitude = std::fabs(read.value);
      float narrowed;
      if (magnitude >= kOverflow) {
        narrowed = negative ? -kInfinity : kInfinity;
      } else if (magnitude > kMax) {
        narrowed = negative ? -kMax : kMax;
      } else {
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
      // A non-string value fails here without a report.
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
      // The element is appended before its contents are read, so a failed read leaves a partly
      // filled element in the message.
      Message* sub =
          repeated ? r.AddMessage(message, f) : r.MutableMessage(message, f);
      return ParseMessage(value, sub);
    }
  }
  // Reached only for a C++ type that the switch does not name.
  return false;
}

template <typename T>
JspbFormatImpl::ReadResult<T> JspbFormatImpl::ParseInteger(const json& value) {
  ReadResult<T> result;
  double floating;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (absl::SimpleAtoi(text, &result.value)) {
      result.ok = result.has_value = true;
      return result;
    }
    if (!ParseDecimalDouble(text, &floating)) {
      ReportError(absl::StrCat("Invalid integer'", Quote(value), "'."), false);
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
    floating = value.get<double>();
  } else {
    ReportError(absl::StrCat("Invalid integer'", Quote(value), "'."), false);
    return result;
  }
  result.ok = true;
  result.has_value = TruncateInRange(floating, &result.value);
  return result;
}

// These four fix the integer type so that ParseField and the enum readers can name one reader
// each.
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
    ReportError(absl::StrCat("Invalid float '", Quote(value), "'."), false);
  }
  return result;
}

JspbFormatImpl::ReadResult<bool> JspbFormatImpl::ParseBool(const json& value) {
  // Accepts true and false, the integers 0 and 1 exactly, and the empty string as false. The
  // strings "true" or "1", the number 2 and the floating 1.0 all fail with a report.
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
    ReportError(absl::StrCat("Invalid value for boolean field: '", Quote(value),
                             "'. Expected one of: 'true', 'false', '1', '0'"),
                false);
  }
  return result;
}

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
  if (value.is_string()) {
    const std::string& name = value.get_ref<const std::string&>();
    result.value = type.FindValueByName(name);
    if (result.value == nullptr) {
      ReportError(
          absl::StrCat("Unknown enumeration value of '", QuoteText(name),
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

// Accepts the URL at position 0 and the payload at position 1, or a trailing object with keys "1"
// and "2" for them. Example: ["u", {"2": "..."}] takes the URL from position 0 and the payload
// from key "2", while a "1" key there as well fails as a second URL. Elements beyond position 1
// are ignored.
bool JspbFormatImpl::ParseAny(const json& array, Message* any) {
  absl::StatusOr<OpaqueAnyFields> fields = UnpackOpaqueAny(any);
  if (!fields.ok()) {
    ReportError(fields.status().ToString(), false);
    return false;
  }
  const Message* prototype = nullptr;
  const size_t n = array.size();
  for (size_t i = 0; i < n; ++i) {
    const json& element = array[i];
    // An object is read as the keyed form only in the last position; in any earlier position it is
    // handed on by its index like any other element.
    if (element.is_object() && i == n - 1) {
      auto url = element.find("1");
      if (url != element.end() && !ParseAnyTypeUrl(*url, &prototype, *fields)) {
        return false;
      }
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
  return true;
}

// A second URL fails with a report and a non-string URL fails without one. The URL is stored
// exactly as given, and only after its type has been found.
bool JspbFormatImpl::ParseAnyTypeUrl(const json& value,
                                     const Message** prototype,
                                     const OpaqueAnyFields& fields) {
  if (*prototype != nullptr) {
    ReportError("type_url specified twice in Any", false);
    return false;
  }
  if (!value.is_string()) return false;
  const std::string& url = value.get_ref<const std::string&>();
  const Message* resolved = ResolveAnyPrototype(format_, url, *fields.any);
  if (resolved == nullptr) {
    ReportError(absl::StrCat("Failed to resolve type url: ", QuoteText(url)),
                false);
    return false;
  }
  fields.reflection->SetString(fields.any, fields.type_url, url);
  *prototype = resolved;
  return true;
}

bool JspbFormatImpl::ParseAnyValue(const json& value, const Message* prototype,
                                   const OpaqueAnyFields& fields) {
  // A string payload is taken as base64 bytes and stored as it is, without being checked against
  // the resolved type.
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
  // The payload is read into a fresh message, with ParseMessage counting it as one more level, and
  // packed into the Any only when that read succeeds.
  return ParseMessage(value, payload.get()) && PackOpaqueAny(fields, *payload);
}

}  // namespace apps::jspb::internal
