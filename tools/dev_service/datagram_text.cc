/*
 * Produces one-line text of a protobuf message with the values of token-named string fields
 * replaced by their length. MakePrinter walks every message type reachable from the root and
 * attaches a length-only printer to each matching field. PrinterFor builds that printer once per
 * message type and caches it under a mutex. RedactedText uses it and trims the trailing blank.
 */
#include "tools/dev_service/datagram_text.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/text_format.h"

namespace kestrune::dev_service {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::TextFormat;

// Prints a value as its length only.
class LengthPrinter : public TextFormat::FastFieldValuePrinter {
 public:
  // Only the value's size reaches the generator, never its bytes.
  void PrintString(const std::string& value,
                   TextFormat::BaseTextGenerator* generator) const override {
    generator->PrintString(
        absl::StrCat("<redacted, ", value.size(), " bytes>"));
  }
  void PrintBytes(const std::string& value,
                  TextFormat::BaseTextGenerator* generator) const override {
    PrintString(value, generator);
  }
};

// The name is lower-cased first, so "AccessToken" and "refresh_token" both match, but "tokens"
// does not. Bytes fields also have the string C++ type.
bool IsTokenField(const FieldDescriptor& field) {
  return field.cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
         absl::EndsWith(absl::AsciiStrToLower(field.name()), "token");
}

// A printer that redacts every token field of `root` and of every message
// type below it.
std::unique_ptr<TextFormat::Printer> MakePrinter(const Descriptor* root) {
  auto printer = std::make_unique<TextFormat::Printer>();
  printer->SetSingleLineMode(true);
  printer->SetHideUnknownFields(true);
  printer->SetUseUtf8StringEscaping(true);
  // seen adds each message type to the stack only once, so recursive or shared types do not loop
  // forever.
  absl::flat_hash_set<const Descriptor*> seen = {root};
  std::vector<const Descriptor*> todo = {root};
  while (!todo.empty()) {
    const Descriptor* type = todo.back();
    todo.pop_back();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (IsTokenField(*field)) {
        // Per the protobuf API, the printer takes ownership of the LengthPrinter.
        printer->RegisterFieldValuePrinter(field, new LengthPrinter);
      }
      const Descriptor* sub = field->message_type();
      // message_type is null for non-message fields, so only message fields extend the walk.
      if (sub != nullptr && seen.insert(sub).second) todo.push_back(sub);
    }
  }
  return printer;
}

const TextFormat::Printer& PrinterFor(const Descriptor* type) {
  static absl::Mutex mutex(absl::kConstInit);
  // The map is allocated on the heap and never freed, so it outlives static destruction.
  static auto* printers ABSL_GUARDED_BY(mutex) =
      new absl::flat_hash_map<const Descriptor*,
                              std::unique_ptr<TextFormat::Printer>>;
  absl::MutexLock lock(&mutex);
  // operator[] adds a null entry for a new type. It is filled while the lock is held, so each
  // type's printer is built once. The reference returned after unlocking stays valid because
  // rehashing moves the unique_ptr, not the Printer.
  std::unique_ptr<TextFormat::Printer>& printer = (*printers)[type];
  if (printer == nullptr) printer = MakePrinter(type);
  return *printer;
}

}  // namespace

std::string RedactedText(const google::protobuf::Message& message) {
  std::string text;
  PrinterFor(message.GetDescriptor()).PrintToString(message, &text);
  // Single-line mode leaves a blank after the last field.
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kestrune::dev_service
