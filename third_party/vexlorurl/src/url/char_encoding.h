// Character classes, UTF-8/UTF-16 readers and appenders, and escaping helpers
// shared by the URL parsers and canonicalizers.
//
// Readers take a text, an in-out index and an end offset. They leave the index
// on the LAST unit they consumed, so a caller's loop advances it by one to
// continue. Invalid input is never fatal: readers report it through their
// result and hand back U+FFFD; the caller decides whether that makes its
// component invalid.
//
// Escapes are always "%" followed by two upper-case hexadecimal digits.
//
// UTF-16 text is held in char16_t units (ICU's UChar), in
// CanonOutputT<char16_t>. All functions are stateless and thread-safe.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CHAR_ENCODING_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CHAR_ENCODING_H_

#include <array>
#include <cstdint>
#include <type_traits>

#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {

// Class bits of the printable ASCII bytes. Bytes 0x00-0x20, 0x7F and 0x80-0xFF
// belong to no class.
enum CharClass : uint8_t {
  // 0x21-0x7E except the double quote, "#", "'", "<" and ">".
  kQuerySafe = 1 << 0,
  // Letters, digits and "!$%&()*+,-._~".
  kUserInfoSafe = 1 << 1,
  // Digits, a-f, A-F, "x", "X" and ".".
  kIpv4Char = 1 << 2,
  kHexDigit = 1 << 3,
  kDecimalDigit = 1 << 4,
  kOctalDigit = 1 << 5,
  // Letters, digits and "-_.!~*'()".
  kUriComponentSafe = 1 << 6,
};

namespace internal {
constexpr bool IsAsciiAlnum(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}
constexpr bool IsOneOf(int c, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}
constexpr std::array<uint8_t, 256> BuildCharClassTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0x21; c <= 0x7E; ++c) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex =
        decimal || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    uint8_t bits = 0;
    if (!IsOneOf(c, "\"#'<>")) bits |= kQuerySafe;
    if (IsAsciiAlnum(c) || IsOneOf(c, "!$%&()*+,-._~")) bits |= kUserInfoSafe;
    if (hex || IsOneOf(c, "xX.")) bits |= kIpv4Char;
    if (hex) bits |= kHexDigit;
    if (decimal) bits |= kDecimalDigit;
    if (c >= '0' && c <= '7') bits |= kOctalDigit;
    if (IsAsciiAlnum(c) || IsOneOf(c, "-_.!~*'()")) bits |= kUriComponentSafe;
    table[static_cast<size_t>(c)] = bits;
  }
  return table;
}
}  // namespace internal

// Class bits of every byte.
inline constexpr std::array<uint8_t, 256> kCharClassTable =
    internal::BuildCharClassTable();

// "0123456789ABCDEF".
extern const char kHexUpper[17];

inline constexpr uint32_t kReplacementCodePoint = 0xFFFD;

// Whether a unit (any char type; UTF-16 units above 0xFF belong to no class)
// has `cls`.
template <typename CharT>
inline bool IsCharOfClass(CharT c, CharClass cls) {
  const auto u = static_cast<std::make_unsigned_t<CharT>>(c);
  return u < 0x100 && (kCharClassTable[u] & cls) != 0;
}

template <typename CharT>
inline bool IsHexDigitChar(CharT c) {
  return IsCharOfClass(c, kHexDigit);
}

// Value 0-15 of a hexadecimal digit, -1 for anything else.
template <typename CharT>
inline int HexDigitValue(CharT c) {
  const auto u = static_cast<std::make_unsigned_t<CharT>>(c);
  if (u >= '0' && u <= '9') return static_cast<int>(u - '0');
  if (u >= 'a' && u <= 'f') return static_cast<int>(u - 'a' + 10);
  if (u >= 'A' && u <= 'F') return static_cast<int>(u - 'A' + 10);
  return -1;
}

// Appends "%XY" for one byte, to an 8-bit or a UTF-16 output.
template <typename OutT>
inline void AppendEscapedByte(unsigned char byte, CanonOutputT<OutT>* output) {
  output->push_back(static_cast<OutT>('%'));
  output->push_back(static_cast<OutT>(kHexUpper[byte >> 4]));
  output->push_back(static_cast<OutT>(kHexUpper[byte & 0xF]));
}

// Below U+D800, U+E000-U+FDCF, or U+FDF0-U+10FFFF with low 16 bits neither FFFE
// nor FFFF. Surrogates and non-characters are invalid.
bool IsValidCodePoint(uint32_t code_point);

// Reads one code point of well-formed UTF-8 at *index (before `end`). On an
// ill-formed sequence consumes its maximal well-formed prefix (at least the
// lead byte), stores U+FFFD and returns false. True for any Unicode scalar
// value.
bool DecodeUtf8CodePoint(const char* text, int32_t end, int32_t* index,
                         uint32_t* code_point);

// Reads one code point of UTF-16; a surrogate pair moves the index to the trail
// unit. A lone surrogate returns false with the unit itself as the code point.
bool DecodeUtf16CodePoint(const char16_t* text, int32_t end, int32_t* index,
                          uint32_t* code_point);

// Decode plus the validity test: on false the code point is U+FFFD.
bool NextUtf8CodePoint(const char* text, int32_t* index, int32_t end,
                       uint32_t* code_point);
bool NextUtf16CodePoint(const char16_t* text, int32_t* index, int32_t end,
                        uint32_t* code_point);

// Raw UTF-8 bytes of the code point; nothing for values above U+10FFFF.
void AppendUtf8CodePoint(uint32_t code_point, CanonOutputT<char>* output);

// The code point's UTF-8 bytes as escapes (U+00E9 -> "%C3%A9"); nothing above
// U+10FFFF.
void AppendEscapedCodePoint(uint32_t code_point, CanonOutputT<char>* output);

// One unit below U+10000, else a surrogate pair.
void AppendUtf16CodePoint(uint32_t code_point, CanonOutputT<char16_t>* output);

// Copies bytes of class `cls`, escapes other ASCII bytes, and writes non-ASCII
// input as escaped UTF-8 (U+FFFD for invalid sequences). Never fails.
void AppendEscapedByClass(const char* text, int32_t length, CharClass cls,
                          CanonOutputT<char>* output);

// Writes text that failed canonicalization in a readable, safe form: bytes
// 0x00-0x20 and 0x7F as escapes, other ASCII copied ("%" included), non-ASCII
// as escaped UTF-8 of the code points read (UTF-8 or UTF-16; U+FFFD for
// anything invalid).
void AppendInvalidText(const char* text, int32_t begin, int32_t end,
                       CanonOutputT<char>* output);
void AppendInvalidText(const char16_t* text, int32_t begin, int32_t end,
                       CanonOutputT<char>* output);

// Converts UTF-8 to UTF-16, replacing invalid sequences and code points by
// U+FFFD. Returns false if anything was replaced.
bool WidenUtf8(const char* text, int32_t length,
               CanonOutputT<char16_t>* output);

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CHAR_ENCODING_H_
