// Internationalized host names: the wrapper around ICU's UTS 46 processing
// (transitional processing, bidi checks, no STD3 rules) that converts a Unicode
// host to its ASCII ("xn--") form. What a host looks like before and after the
// conversion is canon_host.h's business.
//
// The ICU converter is process-wide: it is built on first use under a
// thread-safe once-only guard (later callers wait for the first) and never
// freed. After that it is used read-only, so every function here may be called
// from any thread. Failing to build it (missing ICU data) ends the process.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IDN_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IDN_H_

#include <unicode/uidna.h>

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {

// Appends the UTS 46 ASCII form of `count` UTF-16 units to `output`. False (and
// nothing reliable appended) when ICU reports an error for the name.
bool IdnHostToAscii(const char16_t* text, int32_t count,
                    CanonOutputT<char16_t>* output);

// The process-wide UTS 46 converter.
UIDNA* SharedUts46();

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IDN_H_
