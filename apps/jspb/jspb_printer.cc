#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "apps/jspb/jspb_format_impl.h"
#include "apps/jspb/jspb_text.h"
#include "base/log/log.h"
#include "google/protobuf/map_field.h"
#include "google/protobuf/message.h"
#include "google/protobuf/reflection.h"

// protobuf 3.21 keeps a map field's own reading (its entries in place, and
// whether a repeated-field copy of them exists) private, and lets a class of
// this one name reach it, for readers of maps outside the library; nothing
// else in this program defines it. The public accessors read a map through a
// repeated field of entry messages that they build and the message then
// keeps, a second copy of every entry.
#ifndef GOOGLE_PROTOBUF_HAS_CEL_MAP_REFLECTION_FRIEND
#error "printing maps needs protobuf's map reflection friend class"
#endif
namespace google::protobuf::expr {

class CelMapReflectionFriend {
 public:
  // One entry of a map as it lies in the map; valid while the map is not
  // changed.
  struct Entry {
    MapKey key;
    MapValueConstRef value;
  };

  // True when `message` holds the entries of `field` as entry messages too.
  static bool HasEntryMessages(const Reflection& reflection,
                               const Message& message,
                               const FieldDescriptor& field) {
    return reflection.GetMapData(message, &field)->IsRepeatedFieldValid();
  }

  // The entries of `field`, in the map's own order. Only reads: with no
  // entry messages, the map itself is the current state of the field.
  static void Read(const Reflection& reflection, const Message& message,
                   const FieldDescriptor& field, std::vector<Entry>* out) {
    // The iterators take a mutable message but do not change it.
    Message* map_owner = const_cast<Message*>(&message);
    out->clear();
    out->reserve(reflection.MapSize(message, &field));
    const MapIterator end = reflection.MapEnd(map_owner, &field);
    for (MapIterator it = reflection.MapBegin(map_owner, &field); it != end;
         ++it) {
      out->push_back(Entry{it.GetKey(), it.GetValueRef()});
    }
  }
};

}  // namespace google::protobuf::expr

namespace apps::jspb::internal {
namespace {

using MapReader = google::protobuf::expr::CelMapReflectionFriend;

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr int kSparseThreshold = 500;
constexpr int64_t kMaxSafeInteger = int64_t{1} << 53;

// Present fields of `message`, extensions included, by ascending number.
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

// Orders map entries by key: numbers by value (signed or unsigned by type),
// false before true, strings byte-wise.
struct MapEntryKeyLess {
  const FieldDescriptor* key;
  // Of the entry type.
  const Reflection* reflection;
  bool operator()(const Message* a, const Message* b) const;
};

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
      return !r.GetBool(*a, key) && r.GetBool(*b, key);
    case FieldDescriptor::CPPTYPE_STRING: {
      // Byte-wise: char_traits compares as unsigned char.
      std::string sa, sb;
      return r.GetStringReference(*a, key, &sa) <
             r.GetStringReference(*b, key, &sb);
    }
    default:
      // Map keys cannot have other types.
      return false;
  }
}

// The entries of `map_field`, stably sorted by key.
void SortedMapEntries(const Message& message, const Reflection& reflection,
                      const FieldDescriptor& map_field,
                      std::vector<const Message*>* out) {
  const int size = reflection.FieldSize(message, &map_field);
  out->clear();
  out->reserve(size);
  for (int i = 0; i < size; ++i) {
    out->push_back(&reflection.GetRepeatedMessage(message, &map_field, i));
  }
  if (out->empty()) return;
  // Entries of one map share their type, hence their reflection.
  std::stable_sort(out->begin(), out->end(),
                   MapEntryKeyLess{map_field.message_type()->map_key(),
                                   (*out)[0]->GetReflection()});
}

}  // namespace

void JspbFormatImpl::WriteEscaped(absl::string_view text, JSONGenerator* out) {
  Write('"');
  // A piece at a time, handed on as it fills: escaping may grow a string
  // sixfold, and the whole of a long one must never be held twice.
  while (!text.empty()) {
    const size_t piece = EscapePieceSize(text, kPieceSize);
    Ensure(MaxEscapedSize(piece));
    used_ = EscapeJsonPieceTo(text.substr(0, piece), pending_.get() + used_) -
            pending_.get();
    text.remove_prefix(piece);
    MaybeFlush(out);
  }
  Write('"');
}

void JspbFormatImpl::WriteBase64(absl::string_view bytes, JSONGenerator* out) {
  Write('"');
  // Whole groups of three bytes encode on their own, without padding, so the
  // pieces join into the encoding of the whole.
  constexpr size_t kBase64Piece = kPieceSize / 4 * 3;
  std::string encoded;
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), kBase64Piece);
    absl::Base64Escape(bytes.substr(0, piece), &encoded);
    Write(encoded.data(), encoded.size());
    bytes.remove_prefix(piece);
    MaybeFlush(out);
  }
  Write('"');
}

void JspbFormatImpl::Ensure(size_t size) {
  if (capacity_ - used_ >= size) return;
  // Grown by hand: a string would zero what is about to be written over.
  const size_t capacity = std::max(capacity_ * 2, used_ + size + 256);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used_ > 0) std::memcpy(grown.get(), pending_.get(), used_);
  pending_ = std::move(grown);
  capacity_ = capacity;
}

void JspbFormatImpl::Flush(JSONGenerator* out) {
  // WriteRaw takes an int; one huge string value can leave more pending.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  for (size_t done = 0; done < used_;) {
    const size_t chunk = std::min(used_ - done, kMaxChunk);
    out->WriteRaw(pending_.get() + done, static_cast<int>(chunk));
    done += chunk;
  }
  used_ = 0;
}

void JspbFormatImpl::MaybeFlush(JSONGenerator* out) {
  if (used_ >= kFlushSize) Flush(out);
}

bool JspbFormatImpl::PrintMessage(const Descriptor& type,
                                  const Message& message, JSONGenerator* out) {
  return PrintMessage(type, message, *message.GetReflection(), out);
}

bool JspbFormatImpl::PrintMessage(const Descriptor& type,
                                  const Message& message,
                                  const Reflection& reflection,
                                  JSONGenerator* out) {
  Write('[');
  bool written = false;
  const std::string& id = MessageId(type);
  if (!id.empty()) {
    WriteEscaped(id, out);
    written = true;
  }
  // One field list per nesting level, reused across messages; indexed, not
  // referenced, since a nested message may add a level and move them.
  const size_t level = print_depth_++;
  if (field_lists_.size() <= level) field_lists_.resize(level + 1);
  ListFieldsInOrder(message, reflection, &field_lists_[level]);
  int previous = 0;
  bool sparse_open = false;
  bool ok = true;
  for (size_t f = 0; f < field_lists_[level].size(); ++f) {
    MaybeFlush(out);
    if (out->failed()) break;
    const FieldDescriptor* field = field_lists_[level][f];
    const int number = field->number();
    if (number < kSparseThreshold && !sparse_open) {
      if (written) Write(',');
      for (int n = previous + 1; n < number; ++n) Write("null,", 5);
    } else {
      if (written) Write(',');
      if (!sparse_open) {
        Write('{');
        sparse_open = true;
      }
      char buf[24];
      buf[0] = '"';
      char* end = std::to_chars(buf + 1, buf + sizeof(buf) - 2, number).ptr;
      *end++ = '"';
      *end++ = ':';
      Write(buf, end - buf);
    }
    if (!PrintField(*field, message, reflection, out)) {
      ok = false;
      break;
    }
    written = true;
    previous = number;
  }
  --print_depth_;
  if (ok) {
    if (sparse_open) Write('}');
    Write(']');
  }
  // The outermost message hands everything still pending to the output.
  if (print_depth_ == 0) Flush(out);
  return ok && !out->failed();
}

bool JspbFormatImpl::PrintField(const FieldDescriptor& field,
                                const Message& message,
                                const Reflection& reflection,
                                JSONGenerator* out) {
  const FieldDescriptor::CppType cpp_type = field.cpp_type();
  if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
    if (field.is_map()) return PrintMap(field, message, reflection, out);
    return PrintMessageValues(field, message, reflection, out);
  }
  const FieldDescriptor* f = &field;
  if (!field.is_repeated()) {
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_INT32:
        WriteNumber(reflection.GetInt32(message, f));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        WriteNumber(reflection.GetUInt32(message, f));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        WriteNumber(reflection.GetEnumValue(message, f));
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        WriteInt64(field, reflection.GetInt64(message, f));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        WriteUInt64(field, reflection.GetUInt64(message, f));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        WriteDouble(reflection.GetDouble(message, f));
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        WriteFloat(reflection.GetFloat(message, f));
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        Write(reflection.GetBool(message, f) ? '1' : '0');
        break;
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string storage;
        WriteString(field, reflection.GetStringReference(message, f, &storage),
                    out);
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
    return true;
  }
  const int size = reflection.FieldSize(message, f);
  Write('[');
  for (int i = 0; i < size; ++i) {
    if (i > 0) Write(',');
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_INT32:
        WriteNumber(reflection.GetRepeatedInt32(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        WriteNumber(reflection.GetRepeatedUInt32(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        WriteNumber(reflection.GetRepeatedEnumValue(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        WriteInt64(field, reflection.GetRepeatedInt64(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        WriteUInt64(field, reflection.GetRepeatedUInt64(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        WriteDouble(reflection.GetRepeatedDouble(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        WriteFloat(reflection.GetRepeatedFloat(message, f, i));
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        Write(reflection.GetRepeatedBool(message, f, i) ? '1' : '0');
        break;
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string storage;
        WriteString(
            field,
            reflection.GetRepeatedStringReference(message, f, i, &storage),
            out);
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
    MaybeFlush(out);
  }
  Write(']');
  return true;
}

bool JspbFormatImpl::PrintMessageValue(const Descriptor& type,
                                       const Message& value,
                                       const Reflection*& reflection,
                                       JSONGenerator* out) {
  if (IsAnyType(type)) return PrintAny(type, value, out);
  // All values of one field share their reflection; looking it up once is
  // cheaper.
  if (reflection == nullptr) reflection = value.GetReflection();
  return PrintMessage(type, value, *reflection, out);
}

bool JspbFormatImpl::PrintMessageValues(const FieldDescriptor& field,
                                        const Message& message,
                                        const Reflection& reflection,
                                        JSONGenerator* out) {
  // The field's type is every value's type; looking it up on each message
  // costs more.
  const Descriptor& type = *field.message_type();
  const Reflection* sub_reflection = nullptr;
  if (!field.is_repeated()) {
    return PrintMessageValue(type, reflection.GetMessage(message, &field),
                             sub_reflection, out);
  }
  // One lookup of the field for all elements; message accessors need no
  // scratch space.
  const google::protobuf::RepeatedFieldRef<Message> elements =
      reflection.GetRepeatedFieldRef<Message>(message, &field);
  Write('[');
  for (int i = 0; i < elements.size(); ++i) {
    if (i > 0) Write(',');
    if (!PrintMessageValue(type, elements.Get(i, nullptr), sub_reflection,
                           out)) {
      return false;
    }
  }
  Write(']');
  return true;
}

bool JspbFormatImpl::PrintMap(const FieldDescriptor& field,
                              const Message& message,
                              const Reflection& reflection,
                              JSONGenerator* out) {
  const Descriptor& entry_type = *field.message_type();
  const Reflection* entry_reflection = nullptr;
  // Where the message already keeps its entries as messages (they were added
  // that way, or something read them so), printing them costs nothing more.
  // Other messages than generated ones are read the same way: their entry
  // messages say which of an entry's fields are present.
  if (MapReader::HasEntryMessages(reflection, message, field) ||
      reflection.GetMessageFactory() !=
          google::protobuf::MessageFactory::generated_factory()) {
    std::vector<const Message*> entries;
    SortedMapEntries(message, reflection, field, &entries);
    Write('[');
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) Write(',');
      if (!PrintMessageValue(entry_type, *entries[i], entry_reflection, out)) {
        return false;
      }
    }
    Write(']');
    return true;
  }

  // A generated entry prints both its fields whatever their values, as
  // [key,value].
  std::vector<MapReader::Entry> entries;
  MapReader::Read(reflection, message, field, &entries);
  std::vector<const MapReader::Entry*> sorted(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) sorted[i] = &entries[i];
  std::sort(sorted.begin(), sorted.end(),
            [](const MapReader::Entry* a, const MapReader::Entry* b) {
              return a->key < b->key;
            });
  const FieldDescriptor& key_field = *entry_type.map_key();
  const FieldDescriptor& value_field = *entry_type.map_value();
  const Descriptor* value_type = value_field.message_type();
  const Reflection* value_reflection = nullptr;
  Write('[');
  for (size_t i = 0; i < sorted.size(); ++i) {
    const google::protobuf::MapKey& key = sorted[i]->key;
    const google::protobuf::MapValueConstRef& value = sorted[i]->value;
    Write(i > 0 ? ",[" : "[", i > 0 ? 2 : 1);
    switch (key_field.cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        WriteNumber(key.GetInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        WriteNumber(key.GetUInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        WriteInt64(key_field, key.GetInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        WriteUInt64(key_field, key.GetUInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        Write(key.GetBoolValue() ? '1' : '0');
        break;
      default:
        WriteString(key_field, key.GetStringValue(), out);
        break;
    }
    Write(',');
    switch (value_field.cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        WriteNumber(value.GetInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        WriteNumber(value.GetUInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        WriteNumber(value.GetEnumValue());
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        WriteInt64(value_field, value.GetInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        WriteUInt64(value_field, value.GetUInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        WriteDouble(value.GetDoubleValue());
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        WriteFloat(value.GetFloatValue());
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        Write(value.GetBoolValue() ? '1' : '0');
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        WriteString(value_field, value.GetStringValue(), out);
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        if (!PrintMessageValue(*value_type, value.GetMessageValue(),
                               value_reflection, out)) {
          return false;
        }
        break;
    }
    Write(']');
    MaybeFlush(out);
  }
  Write(']');
  return true;
}

bool JspbFormatImpl::ShouldQuote64(const FieldDescriptor& field,
                                   bool unsafe) const {
  if (format_.int64_quote_predicate()) {
    return format_.int64_quote_predicate()(field);
  }
  const google::protobuf::FieldOptions& options = field.options();
  if (options.HasExtension(::jspb::jstype)) {
    if (options.GetExtension(::jspb::jstype) == ::jspb::STRING) return true;
  } else if (options.jstype() == google::protobuf::FieldOptions::JS_STRING) {
    return true;
  }
  return unsafe && format_.options().serialize_unsafe_64bit_ints_as_strings;
}

void JspbFormatImpl::WriteInt64(const FieldDescriptor& field, int64_t value) {
  const bool quote = ShouldQuote64(
      field, value >= kMaxSafeInteger || value <= -kMaxSafeInteger);
  WriteInteger(value, quote);
}

void JspbFormatImpl::WriteUInt64(const FieldDescriptor& field, uint64_t value) {
  const bool quote =
      ShouldQuote64(field, value >= static_cast<uint64_t>(kMaxSafeInteger));
  WriteInteger(value, quote);
}

template <typename T>
void JspbFormatImpl::WriteInteger(T value, bool quote) {
  Ensure(24);
  char* begin = &pending_[used_];
  char* p = begin;
  if (quote) *p++ = '"';
  p = std::to_chars(p, begin + 22, value).ptr;
  if (quote) *p++ = '"';
  used_ += p - begin;
}

void JspbFormatImpl::WriteFloatingText(const std::string& text) {
  // Infinity and NaN have no JSON number; they go as strings.
  const bool numeric =
      absl::ascii_isdigit(static_cast<unsigned char>(text[0])) ||
      (text[0] == '-' && text.size() > 1 &&
       absl::ascii_isdigit(static_cast<unsigned char>(text[1])));
  if (!numeric) Write('"');
  Write(text);
  if (!numeric) Write('"');
}

void JspbFormatImpl::WriteDouble(double value) {
  WriteFloatingText(FormatDoubleForJspb(value));
}

void JspbFormatImpl::WriteFloat(float value) {
  WriteFloatingText(FormatFloatForJspb(value));
}

void JspbFormatImpl::WriteString(const FieldDescriptor& field,
                                 absl::string_view value, JSONGenerator* out) {
  if (field.type() == FieldDescriptor::TYPE_BYTES) {
    WriteBase64(value, out);
  } else {
    WriteEscaped(value, out);
  }
}

bool JspbFormatImpl::PrintAny(const Descriptor& type, const Message& any,
                              JSONGenerator* out) {
  if (!format_.options().print_any_value_as_jspb) {
    return PrintMessage(type, any, out);
  }
  const FieldDescriptor* url_field = type.FindFieldByName("type_url");
  const FieldDescriptor* value_field = type.FindFieldByName("value");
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
  if (url.empty() && value.empty()) {
    Write("[]", 2);
    if (print_depth_ == 0) Flush(out);
    return !out->failed();
  }
  const absl::string_view name = TypeNameFromUrl(url);
  const Descriptor* payload_type =
      name.empty()
          ? nullptr
          : type.file()->pool()->FindMessageTypeByName(std::string(name));
  if (payload_type == nullptr) {
    LOG(INFO) << "Cannot print Any: unknown type URL " << BoundedForLog(url);
    return false;
  }
  std::unique_ptr<Message> payload(
      format_.message_factory()->GetPrototype(payload_type)->New());
  // A missing required field fails, as a full parse would.
  if (!payload->ParsePartialFromString(value) || !payload->IsInitialized()) {
    LOG(INFO) << "Cannot print Any: value is not a valid "
              << BoundedForLog(name);
    return false;
  }
  // The URL is escaped like every other string, so that no URL can end the
  // string early or break out of a page script.
  Write('[');
  WriteEscaped(url, out);
  Write(',');
  // Counted as a level so that the payload does not flush before the "]".
  ++print_depth_;
  const bool ok = PrintMessage(*payload_type, *payload, out);
  --print_depth_;
  Write(']');
  if (print_depth_ == 0) Flush(out);
  return ok && !out->failed();
}

}  // namespace apps::jspb::internal
