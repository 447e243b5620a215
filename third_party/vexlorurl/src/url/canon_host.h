// Canonicalization of the host of a URL.
//
// A host is lower-cased and its escapes are decoded; characters that may not
// stand in a host are written as escapes, and some of them make the host
// invalid. A host that contains non-ASCII text (raw or escaped UTF-8) goes
// through IDN processing (UTS 46) to its ASCII form. A host that spells an IPv4
// or IPv6 address in any accepted form is rewritten in that address's canonical
// form.
//
// Every function appends to the caller's output and never fails to write: an
// invalid host is written in a readable, escaped form and reported through the
// result. A host whose output passed the output's growth limit
// (output->overflowed()) is reported invalid. Nothing but printable ASCII is
// ever written to an 8-bit output.
//
// The common host (no "%", no byte above 0x7F) takes one pass without
// allocating; longer or non-ASCII hosts use stack buffers of 1024 units that
// move to the heap only for longer hosts.
//
// Thread-safe: everything works on the caller's buffers; the shared UTS 46
// converter (canon_idn.h) is read-only once built.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_HOST_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_HOST_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/host_canon_result.h"
#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

// Appends the canonical form of `source`'s `host` component and records its
// range in `*out_host` (absent for an absent or empty host, which writes
// nothing and is valid). Returns false for an invalid host.
bool WriteHost(const char* source, const TextRange& host,
               CanonOutputT<char>* output, TextRange* out_host);

// As WriteHost, but reports everything it learned: the family (kBadIpHost for
// an invalid host), the address of an IP host and the host's range in the
// output.
void WriteHostReporting(const char* source, const TextRange& host,
                        CanonOutputT<char>* output, HostCanonResult* result);

// One pass over a host's units: decodes valid "%XY" escapes, lower-cases ASCII
// letters, escapes what the host table says to escape, and writes every unit
// (or decoded value) above 0x7F unchanged (its low 8 bits for an 8-bit output),
// setting `*wrote_non_ascii`. Returns false when a rejected character or a
// broken escape was seen. Used for the 8-bit host, and on UTF-16 text before
// and after IDN conversion.
bool WriteAsciiHost(const char* host, int32_t count, CanonOutputT<char>* output,
                    bool* wrote_non_ascii);
bool WriteAsciiHost(const char16_t* host, int32_t count,
                    CanonOutputT<char16_t>* output, bool* wrote_non_ascii);
bool WriteAsciiHost(const char16_t* host, int32_t count,
                    CanonOutputT<char>* output, bool* wrote_non_ascii);

// The host path for text with escapes or bytes above 0x7F: decodes escapes,
// reads the result as UTF-8 and converts it with IDN. Invalid UTF-8 or a failed
// conversion writes the host with every non-ASCII character escaped and returns
// false.
bool WriteComplexHost(const char* host, int32_t count, bool has_escapes,
                      CanonOutputT<char>* output);

// Appends the canonical ASCII form of a UTF-16 host: ASCII is lower-cased and
// escaped, the result is converted by IDN, and the converted text's escapes are
// decoded again. When the conversion fails or leaves non-ASCII text, appends
// the host with its non-ASCII characters escaped and returns false.
bool WriteIdnHost(const char16_t* host, int32_t count,
                  CanonOutputT<char>* output);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_HOST_H_
