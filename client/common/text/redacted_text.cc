#include "client/common/text/redacted_text.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/text_format.h"

namespace kestrune::desktop {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::TextFormat;

// Prints a value as its length only; the text is never touched.
class LengthOnlyPrinter : public TextFormat::FastFieldValuePrinter {
 public:
  void PrintString(const std::string& value,
                   TextFormat::BaseTextGenerator* generator) const override {
    PrintLength(value, generator);
  }
  void PrintBytes(const std::string& value,
                  TextFormat::BaseTextGenerator* generator) const override {
    PrintLength(value, generator);
  }

 private:
  static void PrintLength(const std::string& value,
                          TextFormat::BaseTextGenerator* generator) {
    generator->PrintString(absl::StrCat("[", value.size(), " bytes]"));
  }
};

bool IsTokenField(const FieldDescriptor& field) {
  return (field.type() == FieldDescriptor::TYPE_STRING ||
          field.type() == FieldDescriptor::TYPE_BYTES) &&
         absl::EndsWith(field.name(), "token");
}

// Registers the length-only printer for every token field reachable from
// `type`, extensions of the reached types included.
void RegisterTokenFields(const Descriptor* type, TextFormat::Printer* printer,
                         absl::flat_hash_set<const Descriptor*>* seen) {
  if (!seen->insert(type).second) return;
  if (type->well_known_type() == Descriptor::WELLKNOWNTYPE_ANY) {
    // The payload's type is not known here, so its fields cannot be
    // checked: it is printed as its length too.
    auto length_only = std::make_unique<LengthOnlyPrinter>();
    if (printer->RegisterFieldValuePrinter(type->FindFieldByName("value"),
                                           length_only.get())) {
      length_only.release();
    }
    return;
  }
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < type->field_count(); ++i)
    fields.push_back(type->field(i));
  for (int i = 0; i < type->extension_count(); ++i) {
    fields.push_back(type->extension(i));
  }
  std::vector<const FieldDescriptor*> extensions;
  type->file()->pool()->FindAllExtensions(type, &extensions);
  fields.insert(fields.end(), extensions.begin(), extensions.end());
  for (const FieldDescriptor* field : fields) {
    if (IsTokenField(*field)) {
      auto length_only = std::make_unique<LengthOnlyPrinter>();
      // The printer takes ownership only when it accepts the registration.
      if (printer->RegisterFieldValuePrinter(field, length_only.get())) {
        length_only.release();
      }
    } else if (field->type() == FieldDescriptor::TYPE_MESSAGE ||
               field->type() == FieldDescriptor::TYPE_GROUP) {
      RegisterTokenFields(field->message_type(), printer, seen);
    }
  }
}

}  // namespace

std::string RedactedText(const google::protobuf::Message& message) {
  TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetHideUnknownFields(true);
  printer.SetExpandAny(false);
  // Names and titles in any script read as themselves. Control bytes are
  // still escaped here; bytes above 0x7f pass as they are, also where they
  // are not UTF-8, since the log escapes those when it writes the line.
  // Bytes fields keep the octal form: they are not text.
  printer.SetUseUtf8StringEscaping(true);
  absl::flat_hash_set<const Descriptor*> seen;
  RegisterTokenFields(message.GetDescriptor(), &printer, &seen);
  std::string text;
  printer.PrintToString(message, &text);
  // The single-line form ends with a separator space; a log line does not.
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kestrune::desktop
