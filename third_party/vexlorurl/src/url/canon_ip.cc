// IPv4 and IPv6 host recognition and canonical printing.
#include "third_party/vexlorurl/src/url/canon_ip.h"

#include <cstring>

#include "third_party/vexlorurl/src/url/char_encoding.h"

namespace url {
namespace {

// Digits beyond this many are ignored when a part's value is computed: 16
// hexadecimal digits still fit in 64 bits, and any 16 significant digits of any
// radix already make a value too large for 32 bits, so the ignored digits
// cannot change the outcome.
constexpr int kMaxSignificantDigits = 16;

enum class PartNumber { kValid, kNotNumber };

// Reads one non-empty IPv4 part [begin, end) as a number in its radix.
// kNotNumber when a byte is not a digit of that radix.
PartNumber ReadIpv4Part(const char* text, int32_t begin, int32_t end,
                        uint64_t* value) {
  int radix = 10;
  CharClass digit_class = kDecimalDigit;
  if (end - begin > 1 && text[begin] == '0') {
    if (text[begin + 1] == 'x' || text[begin + 1] == 'X') {
      radix = 16;
      digit_class = kHexDigit;
      begin += 2;
    } else {
      radix = 8;
      digit_class = kOctalDigit;
      begin += 1;
    }
  }
  while (begin < end && text[begin] == '0') ++begin;

  uint64_t number = 0;
  int digits = 0;
  for (int32_t i = begin; i < end; ++i) {
    if (!IsCharOfClass(text[i], digit_class)) return PartNumber::kNotNumber;
    if (digits < kMaxSignificantDigits) {
      number = number * static_cast<uint64_t>(radix) +
               static_cast<uint64_t>(HexDigitValue(text[i]));
      ++digits;
    }
  }
  *value = number;
  return PartNumber::kValid;
}

void AppendDecimal(uint32_t value, CanonOutputT<char>* output) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) output->push_back(digits[--count]);
}

void AppendLowerHex(uint32_t value, CanonOutputT<char>* output) {
  static constexpr char kHexLower[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHexLower[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) output->push_back(digits[--count]);
}

bool ContainsIpv6Delimiter(const char* text, const TextRange& host) {
  for (int32_t i = host.begin; i < host.end(); ++i) {
    if (text[i] == ':' || text[i] == '[' || text[i] == ']') return true;
  }
  return false;
}

}  // namespace

HostForm ReadIpv4(const char* text, const TextRange& host, uint8_t address[4],
                  int32_t* component_count) {
  if (host.len <= 0) return kNotIpHost;
  const int32_t end = host.end();

  // Split at "." into at most four non-empty parts; only a single "." ending
  // the host may follow the last one.
  TextRange parts[4];
  int part_count = 0;
  int32_t i = host.begin;
  while (true) {
    const int32_t part_begin = i;
    while (i < end && text[i] != '.') {
      if (!IsCharOfClass(text[i], kIpv4Char)) return kNotIpHost;
      ++i;
    }
    if (i == part_begin) {
      // Empty: allowed only after a final "." that ends the host.
      if (part_count == 0 || i != end) return kNotIpHost;
      break;
    }
    if (part_count == 4) return kNotIpHost;
    parts[part_count++] = TextRange::FromBounds(part_begin, i);
    if (i == end) break;
    ++i;  // The ".".
  }

  uint64_t values[4] = {};
  bool overflow = false;
  for (int p = 0; p < part_count; ++p) {
    if (ReadIpv4Part(text, parts[p].begin, parts[p].end(), &values[p]) !=
        PartNumber::kValid) {
      return kNotIpHost;
    }
    if (values[p] > 0xFFFFFFFFu) overflow = true;
  }
  if (overflow) return kBadIpHost;

  uint8_t bytes[4];
  for (int p = 0; p < part_count - 1; ++p) {
    if (values[p] > 0xFF) return kBadIpHost;
    bytes[p] = static_cast<uint8_t>(values[p]);
  }
  // The last number fills the remaining bytes, most significant first.
  const int last_bytes = 5 - part_count;
  const uint64_t last = values[part_count - 1];
  if (last_bytes < 8 && (last >> (8 * last_bytes)) != 0) return kBadIpHost;
  for (int b = 0; b < last_bytes; ++b) {
    bytes[part_count - 1 + b] =
        static_cast<uint8_t>(last >> (8 * (last_bytes - 1 - b)));
  }
  std::memcpy(address, bytes, sizeof(bytes));
  *component_count = part_count;
  return kIpv4Host;
}

bool ReadIpv6(const char* text, const TextRange& host, uint8_t address[16]) {
  if (host.len < 3) return false;
  if (text[host.begin] != '[' || text[host.end() - 1] != ']') return false;
  const int32_t begin = host.begin + 1;
  const int32_t end = host.end() - 1;  // The "]".

  uint16_t pieces[8] = {};
  int piece_count = 0;
  int contraction_at = -1;       // Index into pieces where "::" stands.
  int32_t contraction_end = -1;  // Text offset just after the "::".
  TextRange ipv4_part;           // Absent unless the address ends in IPv4 form.

  int32_t piece_begin = begin;
  for (int32_t i = begin;; ++i) {
    if (i == end || text[i] == ':') {
      const int32_t piece_len = i - piece_begin;
      if (piece_len > 4) return false;
      const bool contraction_here =
          i < end && i + 1 < end && text[i + 1] == ':';
      if (piece_len == 0) {
        const bool leading_contraction =
            piece_begin == begin && contraction_here;
        const bool trailing_contraction =
            i == end && piece_begin == contraction_end;
        if (!leading_contraction && !trailing_contraction) return false;
      } else {
        if (piece_count == 8) return false;
        uint32_t value = 0;
        for (int32_t d = piece_begin; d < i; ++d) {
          value = (value << 4) | static_cast<uint32_t>(HexDigitValue(text[d]));
        }
        pieces[piece_count++] = static_cast<uint16_t>(value);
      }
      if (i == end) break;
      if (contraction_here) {
        if (contraction_at >= 0) return false;
        contraction_at = piece_count;
        ++i;  // The second ":".
        contraction_end = i + 1;
      }
      piece_begin = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    if (IsHexDigitChar(c)) continue;
    if (IsCharOfClass(c, kIpv4Char)) {
      ipv4_part = TextRange::FromBounds(piece_begin, end);
      break;
    }
    return false;
  }

  const int known_bytes = 2 * piece_count + (ipv4_part.is_present() ? 4 : 0);
  int zero_bytes = 0;
  if (contraction_at >= 0)
    zero_bytes = 16 - known_bytes < 2 ? 2 : 16 - known_bytes;
  if (known_bytes + zero_bytes != 16) return false;

  uint8_t result[16] = {};
  int out = 0;
  for (int p = 0; p <= piece_count; ++p) {
    if (p == contraction_at) out += zero_bytes;  // Already zero.
    if (p == piece_count) break;
    result[out++] = static_cast<uint8_t>(pieces[p] >> 8);
    result[out++] = static_cast<uint8_t>(pieces[p] & 0xFF);
  }
  if (ipv4_part.is_present()) {
    int32_t ignored_count = 0;
    if (ReadIpv4(text, ipv4_part, result + 12, &ignored_count) != kIpv4Host)
      return false;
  }
  std::memcpy(address, result, sizeof(result));
  return true;
}

void PrintIpv4(const uint8_t address[4], CanonOutputT<char>* output) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) output->push_back('.');
    AppendDecimal(address[i], output);
  }
}

void PrintIpv6(const uint8_t address[16], CanonOutputT<char>* output) {
  uint16_t pieces[8];
  for (int i = 0; i < 8; ++i) {
    pieces[i] =
        static_cast<uint16_t>((address[2 * i] << 8) | address[2 * i + 1]);
  }

  // The longest run of at least two zero pieces; the first wins a tie.
  int run_begin = -1;
  int run_len = 0;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i >= 2 && j - i > run_len) {
      run_begin = i;
      run_len = j - i;
    }
    i = j;
  }

  for (int i = 0; i < 8; ++i) {
    if (i == run_begin) {
      // The piece before already wrote one ":" unless the run starts the
      // address.
      output->push_back(':');
      if (i == 0) output->push_back(':');
      i += run_len - 1;
      continue;
    }
    AppendLowerHex(pieces[i], output);
    if (i != 7) output->push_back(':');
  }
}

void WriteIpHost(const char* text, const TextRange& host,
                 CanonOutputT<char>* output, HostCanonResult* result) {
  const HostForm ipv4 =
      ReadIpv4(text, host, result->address, &result->ipv4_component_count);
  if (ipv4 == kBadIpHost) {
    result->family = kBadIpHost;
    return;
  }
  if (ipv4 == kIpv4Host) {
    const int32_t begin = output->length();
    PrintIpv4(result->address, output);
    result->host = TextRange::FromBounds(begin, output->length());
    result->family = kIpv4Host;
    return;
  }
  if (ReadIpv6(text, host, result->address)) {
    const int32_t begin = output->length();
    output->push_back('[');
    PrintIpv6(result->address, output);
    output->push_back(']');
    result->host = TextRange::FromBounds(begin, output->length());
    result->family = kIpv6Host;
    return;
  }
  result->family = ContainsIpv6Delimiter(text, host) ? kBadIpHost : kNotIpHost;
}

}  // namespace url
