// Recognizing IP addresses in host names and printing them in canonical form.
//
// An IPv4 host may spell each of its one to four numbers in decimal, octal ("0"
// prefix) or hexadecimal ("0x" prefix), with the last number filling all
// remaining bytes ("0x7f.1" is 127.0.0.1, "2130706433" too). An IPv6 host is
// written in brackets, may contract one run of zero pieces with "::" and may
// end in an IPv4 address. The canonical forms are dotted decimal and the
// shortest bracketed lower-case hexadecimal form.
//
// These functions read a host that is already lower-cased and unescaped (the
// output of the host canonicalizer); they never read outside the given range.
// Stateless and thread-safe.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IP_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IP_H_

#include <cstdint>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/host_canon_result.h"
#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

// Reads an IPv4 address. kNotIpHost when the host is not shaped like one (wrong
// characters, empty or too many parts, a digit outside its radix); kBadIpHost
// when it is shaped like one but a number is out of range; kIpv4Host otherwise,
// with the address in `address` and the number of parts in `*component_count`.
HostForm ReadIpv4(const char* text, const TextRange& host, uint8_t address[4],
                  int32_t* component_count);

// Reads a bracketed IPv6 address ("[...]") into `address`. False for anything
// else.
bool ReadIpv6(const char* text, const TextRange& host, uint8_t address[16]);

// Appends the four bytes in dotted decimal.
void PrintIpv4(const uint8_t address[4], CanonOutputT<char>* output);

// Appends the address without brackets, the longest run of two or more zero
// pieces (the first of equally long runs) contracted to "::".
void PrintIpv6(const uint8_t address[16], CanonOutputT<char>* output);

// Tests the host for an IP address and, when it is one, appends its canonical
// form and fills family, host range and address of `result`. For a host that is
// not an address, the family is kBadIpHost when it contains ":", "[" or "]"
// (which only an IPv6 address may) and kNotIpHost otherwise; nothing is written
// then.
void WriteIpHost(const char* text, const TextRange& host,
                 CanonOutputT<char>* output, HostCanonResult* result);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_IP_H_
