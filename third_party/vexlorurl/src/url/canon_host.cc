// Host canonicalization: the host character table, the ASCII pass and the
// non-ASCII path.
#include "third_party/vexlorurl/src/url/canon_host.h"

#include <array>
#include <type_traits>

#include "third_party/vexlorurl/src/url/canon_idn.h"
#include "third_party/vexlorurl/src/url/canon_ip.h"
#include "third_party/vexlorurl/src/url/char_encoding.h"

namespace url {
namespace {

// How an ASCII byte is written in a host. Kept bytes map to themselves (letters
// to lower case); the other two kinds are written as escapes, and the last one
// also makes the host invalid.
enum HostCharKind : uint8_t { kHostKept, kHostEscaped, kHostRejected };

constexpr std::array<uint8_t, 128> BuildHostCharTable() {
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) {
    uint8_t kind = kHostRejected;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || internal::IsOneOf(c, "+-.:[]_")) {
      kind = kHostKept;
    } else if (c == ' ' || internal::IsOneOf(c, "!\"#$&'()*,<=>@`{|}")) {
      kind = kHostEscaped;
    }
    table[static_cast<size_t>(c)] = kind;
  }
  return table;
}

constexpr std::array<uint8_t, 128> kHostCharTable = BuildHostCharTable();

template <typename InT, typename OutT>
bool WriteAsciiHostImpl(const InT* host, int32_t count,
                        CanonOutputT<OutT>* output, bool* wrote_non_ascii) {
  using InUnit = std::make_unsigned_t<InT>;
  *wrote_non_ascii = false;
  bool valid = true;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t value = static_cast<InUnit>(host[i]);
    if (value == '%') {
      if (count - i > 2 && IsHexDigitChar(host[i + 1]) &&
          IsHexDigitChar(host[i + 2])) {
        value = static_cast<uint32_t>(HexDigitValue(host[i + 1]) * 16 +
                                      HexDigitValue(host[i + 2]));
        i += 2;
      } else {
        AppendEscapedByte('%', output);
        valid = false;
        continue;
      }
    }
    if (value > 0x7F) {
      // Non-ASCII goes through unchanged for the IDN step to judge.
      output->push_back(
          static_cast<OutT>(sizeof(OutT) == 1 ? (value & 0xFF) : value));
      *wrote_non_ascii = true;
      continue;
    }
    switch (kHostCharTable[value]) {
      case kHostKept:
        output->push_back(static_cast<OutT>(
            value >= 'A' && value <= 'Z' ? value + 0x20 : value));
        break;
      case kHostEscaped:
        AppendEscapedByte(static_cast<unsigned char>(value), output);
        break;
      default:
        AppendEscapedByte(static_cast<unsigned char>(value), output);
        valid = false;
        break;
    }
  }
  return valid && !output->overflowed();
}

// Rewinds `output` to `begin` and appends `text` in the escaped form of failed
// text. `text` may lie inside `output`, so it is copied first.
void RewriteAsInvalidText(const char* text, int32_t length, int32_t begin,
                          CanonOutputT<char>* output) {
  RawCanonOutput<1024> copy;
  copy.Append(text, length);
  output->set_length(begin);
  AppendInvalidText(copy.data(), 0, copy.length(), output);
}

}  // namespace

bool WriteAsciiHost(const char* host, int32_t count, CanonOutputT<char>* output,
                    bool* wrote_non_ascii) {
  return WriteAsciiHostImpl(host, count, output, wrote_non_ascii);
}

bool WriteAsciiHost(const char16_t* host, int32_t count,
                    CanonOutputT<char16_t>* output, bool* wrote_non_ascii) {
  return WriteAsciiHostImpl(host, count, output, wrote_non_ascii);
}

bool WriteAsciiHost(const char16_t* host, int32_t count,
                    CanonOutputT<char>* output, bool* wrote_non_ascii) {
  return WriteAsciiHostImpl(host, count, output, wrote_non_ascii);
}

bool WriteIdnHost(const char16_t* host, int32_t count,
                  CanonOutputT<char>* output) {
  const int32_t begin = output->length();

  // Lower-case and escape the ASCII first; what that says about validity is
  // decided on the converted text below.
  RawCanonOutputW<1024> escaped;
  bool ignored = false;
  WriteAsciiHost(host, count, &escaped, &ignored);

  RawCanonOutputW<1024> converted;
  if (escaped.overflowed() ||
      !IdnHostToAscii(escaped.data(), escaped.length(), &converted)) {
    AppendInvalidText(host, 0, count, output);
    return false;
  }

  bool wrote_non_ascii = false;
  const bool valid = WriteAsciiHost(converted.data(), converted.length(),
                                    output, &wrote_non_ascii);
  if (wrote_non_ascii) {
    output->set_length(begin);
    AppendInvalidText(converted.data(), 0, converted.length(), output);
    return false;
  }
  return valid && !output->overflowed();
}

bool WriteComplexHost(const char* host, int32_t count, bool has_escapes,
                      CanonOutputT<char>* output) {
  const int32_t begin = output->length();
  const char* utf8 = host;
  int32_t utf8_length = count;
  if (has_escapes) {
    bool wrote_non_ascii = false;
    if (!WriteAsciiHost(host, count, output, &wrote_non_ascii)) {
      // Decoded escapes may have left raw non-ASCII bytes (possibly not even
      // UTF-8); the output keeps only an escaped form.
      if (wrote_non_ascii) {
        RewriteAsInvalidText(output->data() + begin, output->length() - begin,
                             begin, output);
      }
      return false;
    }
    if (!wrote_non_ascii) return !output->overflowed();
    // The decoded bytes are the UTF-8 text to convert.
    utf8 = output->data() + begin;
    utf8_length = output->length() - begin;
  }

  RawCanonOutputW<1024> utf16;
  if (!WidenUtf8(utf8, utf8_length, &utf16) || utf16.overflowed()) {
    RewriteAsInvalidText(utf8, utf8_length, begin, output);
    return false;
  }
  output->set_length(begin);
  return WriteIdnHost(utf16.data(), utf16.length(), output);
}

void WriteHostReporting(const char* source, const TextRange& host,
                        CanonOutputT<char>* output, HostCanonResult* result) {
  *result = HostCanonResult();
  if (host.len <= 0) return;

  const int32_t begin = output->length();
  const char* text = source + host.begin;
  bool has_non_ascii = false;
  bool has_escapes = false;
  for (int32_t i = 0; i < host.len; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) has_non_ascii = true;
    if (text[i] == '%') has_escapes = true;
  }

  bool valid;
  if (!has_non_ascii && !has_escapes) {
    bool ignored = false;
    valid = WriteAsciiHost(text, host.len, output, &ignored);
  } else {
    valid = WriteComplexHost(text, host.len, has_escapes, output);
  }

  if (!valid || output->overflowed()) {
    result->family = kBadIpHost;
  } else {
    RawCanonOutput<64> address_text;
    WriteIpHost(output->data(), TextRange::FromBounds(begin, output->length()),
                &address_text, result);
    if (result->family == kIpv4Host || result->family == kIpv6Host) {
      output->set_length(begin);
      output->Append(address_text.data(), address_text.length());
    }
  }
  result->host = TextRange::FromBounds(begin, output->length());
  if (output->overflowed()) result->family = kBadIpHost;
}

bool WriteHost(const char* source, const TextRange& host,
               CanonOutputT<char>* output, TextRange* out_host) {
  HostCanonResult result;
  WriteHostReporting(source, host, output, &result);
  *out_host = result.host;
  return result.family != kBadIpHost;
}

}  // namespace url
