// JSPB: the JSON-array text form in which protobuf messages cross the bridge
// between native code and the web front-end. A message is a JSON array whose
// positions stand for field numbers; fields numbered 500 and above go into a
// trailing JSON object keyed by number.
//
// `JspbFormat` holds the conversion options and converts any message, by its
// descriptor and reflection, to JSPB text and back. Build one per conversion
// (normally with `DefaultJspbFormat()`) and drop it afterwards; a format is
// not meant to be shared between threads, but separate formats on separate
// threads share nothing.
//
// Failures: printing reports an `UNKNOWN` status or false (an `Any` that
// cannot be printed is logged at INFO). Parsing returns false; most failures
// are logged with the prefix "protobuf::JspbFormatImpl::Parse: " (or handed
// to the error or the report callback), but a value of the wrong JSON kind
// where a message or a string (an `Any` type URL among them) is due, and a
// sparse-object key that is not a number, fail without a report. A report
// quotes at most 256 bytes of any value of the text, followed by the value's
// full length (or only the length, without `quote_values`), and fields given
// both in a message's array and in its sparse object make one report per
// message. Parsing never throws and never crashes on hostile text: nesting is
// limited by `max_depth` before any recursion over the input.

#ifndef APPS_JSPB_JSPB_FORMAT_H_
#define APPS_JSPB_JSPB_FORMAT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/message.h"

namespace apps::jspb {

struct JspbFormatOptions {
  // Print the packed message of an `Any` as a JSPB array instead of base64.
  bool print_any_value_as_jspb = false;
  // An enum value that cannot be read fails the whole parse.
  bool enum_parse_failure_fails_message_parse = true;
  // Quote 64-bit integers of magnitude 2^53 and above.
  bool serialize_unsafe_64bit_ints_as_strings = false;
  // Read the JSON text with the streaming parser instead of the tree parser.
  bool use_sax_parser = false;
  // Most message levels (and, for the streaming parser, JSON arrays) that a
  // text may nest.
  int32_t max_depth = 100;
  // Reports quote the values of the text (bounded, as below). Text that may
  // hold a secret anywhere, in any shape, is read without: each value a
  // report would quote is named by its size alone, "…(N bytes)".
  bool quote_values = true;
};

class JspbFormat {
 public:
  // Decides whether a 64-bit integer field prints quoted; replaces the rules
  // of the field options when set.
  using Int64QuotePredicate =
      std::function<bool(const google::protobuf::FieldDescriptor&)>;
  // Receives each parse error (line and column are always 0) instead of the
  // log.
  using ErrorCallback =
      std::function<void(int line, int column, const std::string& message)>;
  // Receives each report with its severity and worded as the log would
  // carry it (with the parse prefix where the log has it), instead of the
  // log and of the error callback. Unlike the error callback it tells a
  // warning from an error. Not every report fails the parse: the pivot
  // warning never does, nor do fields given twice or an enum value given by
  // name.
  using ReportCallback =
      std::function<void(absl::LogSeverity severity, const std::string& line)>;

  explicit JspbFormat(JspbFormatOptions options);
  JspbFormat(JspbFormat&&) = default;
  JspbFormat& operator=(JspbFormat&&) = default;
  ~JspbFormat();

  // Prints `message` as JSPB. Fails with `UNKNOWN` only when printing fails
  // (an `Any` payload that cannot be unpacked under
  // `print_any_value_as_jspb`); the partial text is discarded.
  absl::StatusOr<std::string> Serialize(
      const google::protobuf::Message& message) const;
  // Appends the text to `*out`. On failure the partial text stays there.
  bool SerializeToString(const google::protobuf::Message& message,
                         std::string* out) const;
  // Writes the text to `out`, handing unused buffer space back at the end.
  bool SerializeToStream(const google::protobuf::Message& message,
                         google::protobuf::io::ZeroCopyOutputStream* out) const;

  // Clears `message` and reads `text` into it. On failure the message keeps
  // what was read before the failure; the reason has been reported, except
  // for the silent failures named at the top of this file.
  bool Parse(absl::string_view text, google::protobuf::Message* message) const;
  bool DoParse(absl::string_view text,
               google::protobuf::Message* message) const;

  const JspbFormatOptions& options() const { return options_; }

  // Pool in which `Any` type URLs are resolved; when unset, the pool of the
  // `Any` message's own descriptor. Not owned; must outlive the format.
  void set_descriptor_pool(const google::protobuf::DescriptorPool* pool) {
    pool_ = pool;
  }
  const google::protobuf::DescriptorPool* descriptor_pool() const {
    return pool_;
  }
  void set_int64_quote_predicate(Int64QuotePredicate predicate) {
    int64_quote_predicate_ = std::move(predicate);
  }
  const Int64QuotePredicate& int64_quote_predicate() const {
    return int64_quote_predicate_;
  }
  void set_error_callback(ErrorCallback callback) {
    error_callback_ = std::move(callback);
  }
  const ErrorCallback& error_callback() const { return error_callback_; }
  void set_report_callback(ReportCallback callback) {
    report_callback_ = std::move(callback);
  }
  const ReportCallback& report_callback() const { return report_callback_; }

  // Makes the prototypes of `Any` payload types; they live as long as the
  // format.
  google::protobuf::MessageFactory* message_factory() const {
    return factory_.get();
  }

 private:
  JspbFormatOptions options_;
  const google::protobuf::DescriptorPool* pool_ = nullptr;
  Int64QuotePredicate int64_quote_predicate_;
  ErrorCallback error_callback_;
  ReportCallback report_callback_;
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
};

// The configuration the program uses, from the jspb_* flags and the
// "TEST_TMPDIR" environment variable (see jspb_format_flags.h). Thread-safe.
JspbFormat DefaultJspbFormat();

}  // namespace apps::jspb

#endif  // APPS_JSPB_JSPB_FORMAT_H_
