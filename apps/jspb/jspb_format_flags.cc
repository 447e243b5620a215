/*
 * Defines the boolean flags that the matching header declares, which choose how JSPB text is read
 * and written. The first says whether an enum that cannot be read fails the whole message, and
 * defaults to true. The others turn on sampling of the lenient enum behavior, print 64-bit
 * integers as strings whatever their jstype, and select the SAX JSON reader; these three default
 * to false.
 */
#include "apps/jspb/jspb_format_flags.h"

#include "absl/flags/flag.h"

ABSL_FLAG(bool, jspb_enum_parse_failure_fails_message_parse, true,
          "Whether failing to parse an enum, for any reason, should cause the "
          "entire message parse to fail. Historically, this has been "
          "JspbFormat's behavior (i.e. set to true).");

ABSL_FLAG(bool, jspb_enable_sampling_for_b68949432_fix, false,
          "Turns on sampling of the enum-parsing fix (a parse that does not "
          "fail on an enum error). Meant only for gradual roll-outs driven by "
          "a web framework's scaffolding; other servers should toggle the fix "
          "with --jspb_enum_parse_failure_fails_message_parse.");

ABSL_FLAG(bool, jspb_serialize_unsafe_64bit_ints_as_strings, false,
          "Preserve precision for 64-bit int fields, regardless of the proto's "
          "jstype annotations. This flag is only safe to enable if you are "
          "sure your client-side code has been completely migrated away from "
          "`_asLegacyNumberOrString`-suffixed accessors.");

ABSL_FLAG(bool, jspb_use_sax_parser, false,
          "Use the experimental SAX parser for initial JSON parsing.");
