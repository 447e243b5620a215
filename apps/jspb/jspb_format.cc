/*
 * Implements JspbFormat's entry points and builds the program's default format. Printing wraps the
 * destination in a JSONGeneratorImpl and hands the message to a JspbFormatImpl printer, which
 * takes the Any path when the descriptor says so. Parsing clears the message first and then hands
 * the text to a JspbFormatImpl reader. DefaultJspbFormat reads the flags on every call. Under the
 * sampling flag it draws enum strictness for each format from one process-wide random generator
 * guarded by a mutex.
 */
#include "apps/jspb/jspb_format.h"

#include <cstdlib>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "absl/random/random.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "apps/jspb/json_generator.h"
#include "apps/jspb/jspb_format_flags.h"
#include "apps/jspb/jspb_format_impl.h"
#include "apps/jspb/opaque_any.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "third_party/quorbit/util/status/status_extension.h"

// Read only by DefaultJspbFormat; a format built directly from options ignores it.
ABSL_FLAG(bool, jspb_format_print_any_value_as_jspb, false,
          "Print the value of google.protobuf.Any as a JSPB array-format "
          "message instead of a base64 string. Temporary: it is to default to "
          "true and then be removed.");

namespace apps::jspb {
namespace {

// A test environment (TEST_TMPDIR set and not empty) always quotes unsafe
// 64-bit integers, so tests see the precision-preserving form.
bool InTestEnvironment() {
  // Computed once, on the first call, so later changes to the environment are not seen.
  static const bool in_test = [] {
    const char* dir = std::getenv("TEST_TMPDIR");
    return dir != nullptr && *dir != '\0';
  }();
  return in_test;
}

// Draws the sampled enum-parsing choice: one format in a hundred reads enums
// leniently.
bool SampledStrictEnums() {
  struct Sampler {
    absl::Mutex mutex;
    absl::BitGen generator ABSL_GUARDED_BY(mutex);
  };
  // Allocated once and never destroyed; the mutex lets callers on any thread share the one BitGen.
  static Sampler* const sampler = new Sampler();
  absl::MutexLock lock(&sampler->mutex);
  return absl::Uniform<int>(absl::IntervalClosedClosed, sampler->generator, 0,
                            99) != 0;
}

}  // namespace

JspbFormat::JspbFormat(JspbFormatOptions options)
    : options_(options),
      factory_(std::make_unique<google::protobuf::DynamicMessageFactory>()) {
  // Generated types read into their generated classes, which is faster and
  // packs to the same bytes.
  factory_->SetDelegateToGeneratedFactory(true);
}

JspbFormat::~JspbFormat() = default;

absl::StatusOr<std::string> JspbFormat::Serialize(
    const google::protobuf::Message& message) const {
  std::string text;
  if (!SerializeToString(message, &text)) {
    return util::MakeStatus(absl::StatusCode::kUnknown,
                            "Serialization failed; see INFO log for details");
  }
  return text;
}

bool JspbFormat::SerializeToString(const google::protobuf::Message& message,
                                   std::string* out) const {
  google::protobuf::io::StringOutputStream stream(out);
  return SerializeToStream(message, &stream);
}

bool JspbFormat::SerializeToStream(
    const google::protobuf::Message& message,
    google::protobuf::io::ZeroCopyOutputStream* out) const {
  // The generator is destroyed only after the print result is taken, so the stream's unused buffer
  // is backed up; for SerializeToString this trims the string to the printed text.
  internal::JSONGeneratorImpl generator(out);
  internal::JspbFormatImpl printer(*this);
  const google::protobuf::Descriptor& type = *message.GetDescriptor();
  // A top-level Any is chosen here by its descriptor, so it goes to PrintAny rather than to the
  // ordinary message printer.
  return IsAnyType(type) ? printer.PrintAny(type, message, &generator)
                         : printer.PrintMessage(type, message, &generator);
}

bool JspbFormat::Parse(absl::string_view text,
                       google::protobuf::Message* message) const {
  return DoParse(text, message);
}

bool JspbFormat::DoParse(absl::string_view text,
                         google::protobuf::Message* message) const {
  // Clearing first makes a parse replace the message's contents instead of merging into them.
  message->Clear();
  internal::JspbFormatImpl reader(*this);
  return reader.Parse(text, message);
}

JspbFormat DefaultJspbFormat() {
  JspbFormatOptions options;
  options.print_any_value_as_jspb =
      absl::GetFlag(FLAGS_jspb_format_print_any_value_as_jspb);
  // The strict flag takes precedence over sampling. With neither flag set, enum failures are
  // lenient, unlike the option's own default of true.
  if (absl::GetFlag(FLAGS_jspb_enum_parse_failure_fails_message_parse)) {
    options.enum_parse_failure_fails_message_parse = true;
  } else if (absl::GetFlag(FLAGS_jspb_enable_sampling_for_b68949432_fix)) {
    // Drawn on each call, so two default formats in one process can differ.
    options.enum_parse_failure_fails_message_parse = SampledStrictEnums();
  } else {
    options.enum_parse_failure_fails_message_parse = false;
  }
  // Either the test environment or the flag turns quoting on; neither can turn it off.
  options.serialize_unsafe_64bit_ints_as_strings =
      InTestEnvironment() ||
      absl::GetFlag(FLAGS_jspb_serialize_unsafe_64bit_ints_as_strings);
  options.use_sax_parser = absl::GetFlag(FLAGS_jspb_use_sax_parser);
  options.max_depth = 100;
  return JspbFormat(options);
}

}  // namespace apps::jspb
