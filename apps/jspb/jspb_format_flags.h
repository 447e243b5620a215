// Flags that choose the options of `DefaultJspbFormat()`. They are registered
// with the flag registry; nothing parses them from the command line, so each
// keeps its default unless code sets it.

#ifndef APPS_JSPB_JSPB_FORMAT_FLAGS_H_
#define APPS_JSPB_JSPB_FORMAT_FLAGS_H_

#include "absl/flags/declare.h"

// Defined in jspb_format.cc.
ABSL_DECLARE_FLAG(bool, jspb_format_print_any_value_as_jspb);

ABSL_DECLARE_FLAG(bool, jspb_enum_parse_failure_fails_message_parse);
ABSL_DECLARE_FLAG(bool, jspb_enable_sampling_for_b68949432_fix);
ABSL_DECLARE_FLAG(bool, jspb_serialize_unsafe_64bit_ints_as_strings);
ABSL_DECLARE_FLAG(bool, jspb_use_sax_parser);

#endif  // APPS_JSPB_JSPB_FORMAT_FLAGS_H_
