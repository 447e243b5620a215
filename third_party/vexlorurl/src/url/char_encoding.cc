// Character classes, UTF-8/UTF-16 conversion and escaping.
#include "third_party/vexlorurl/src/url/char_encoding.h"

namespace url {
namespace {

// Trail bytes of a multi-byte UTF-8 sequence lie in 0x80-0xBF.
inline bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Writes the UTF-8 bytes of a code point (at most U+10FFFF) into `bytes`;
// returns the count.
int EncodeUtf8(uint32_t cp, unsigned char bytes[4]) {
  // Size by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else four. U+4E2D
  // gives 0xE4 0xB8 0xAD.
  if (cp < 0x80) {
    bytes[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  // Both callers reject values above U+10FFFF before calling, so this lead stays within 0xF0-0xF4.
  bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

template <typename CharT>
void AppendInvalidTextImpl(const CharT* text, int32_t begin, int32_t end,
                           CanonOutputT<char>* output) {
  for (int32_t i = begin; i < end; ++i) {
    // The cast goes through the unsigned type, so bytes above 0x7F and UTF-16 units compare as
    // positive values.
    const uint32_t unit = static_cast<std::make_unsigned_t<CharT>>(text[i]);
    if (unit <= 0x20 || unit == 0x7F) {
      AppendEscapedByte(static_cast<unsigned char>(unit), output);
    } else if (unit < 0x80) {
      output->push_back(static_cast<char>(unit));
    } else {
      uint32_t cp;
      if constexpr (sizeof(CharT) == 1) {
        // The reader leaves i on the last unit it consumed, so the loop's ++i resumes after the
        // sequence; a broken sequence is escaped as U+FFFD.
        NextUtf8CodePoint(reinterpret_cast<const char*>(text), &i, end, &cp);
      } else {
        NextUtf16CodePoint(reinterpret_cast<const char16_t*>(text), &i, end,
                           &cp);
      }
      AppendEscapedCodePoint(cp, output);
    }
  }
}

}  // namespace

const char kHexUpper[17] = "0123456789ABCDEF";

bool IsValidCodePoint(uint32_t cp) {
  if (cp < 0xD800) return true;
  if (cp < 0xE000) return false;                   // Surrogates.
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;  // Non-characters.
  if (cp > 0x10FFFF) return false;
  // Masking off bit 0 makes U+FFFE, U+FFFF, U+1FFFE, U+1FFFF and so on up to U+10FFFF all compare
  // equal to 0xFFFE.
  return (cp & 0xFFFE) != 0xFFFE;  // ...FFFE and ...FFFF.
}

bool DecodeUtf8CodePoint(const char* text, int32_t end, int32_t* index,
                         uint32_t* code_point) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int32_t i = *index;
  // The lead byte is read before any bounds test, so *index must be below end.
  const unsigned char lead = s[i];
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  int trail_count;
  uint32_t cp;
  // Bounds for the first trail byte. The lead cases narrow them to reject overlong forms (0xE0,
  // 0xF0), surrogates (0xED) and values above U+10FFFF (0xF4).
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  // Leads 0xC0, 0xC1 and 0xF5 and up fall to the last branch, which leaves the index on the lead,
  // so exactly one byte is consumed.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    *code_point =
        kReplacementCodePoint;  // Stray continuation byte or invalid lead.
    return false;
  }
  for (int k = 0; k < trail_count; ++k) {
    // A sequence cut off by end stops on the last byte read, so the lead and any valid trail bytes
    // are consumed.
    if (i + 1 >= end) {
      *index = i;
      *code_point = kReplacementCodePoint;
      return false;
    }
    const unsigned char b = s[i + 1];
    const bool ok =
        k == 0 ? (b >= second_min && b <= second_max) : IsContinuation(b);
    if (!ok) {
      *index = i;  // The breaking byte is not consumed.
      *code_point = kReplacementCodePoint;
      return false;
    }
    ++i;
    // Six payload bits per trail byte: 0xE4 0xB8 0xAD builds 0x4, then 0x138, then 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
  }
  *index = i;
  *code_point = cp;
  return cp < 0xD800 || (cp >= 0xE000 && cp <= 0x10FFFF);
}

bool DecodeUtf16CodePoint(const char16_t* text, int32_t end, int32_t* index,
                          uint32_t* code_point) {
  const uint32_t unit = text[*index];
  if (unit < 0xD800 || unit > 0xDFFF) {
    *code_point = unit;
    return true;
  }
  // Only a lead surrogate (D800-DBFF) followed by a trail (DC00-DFFF) forms a pair: D83D DE00
  // gives 0x10000 + 0xF400 + 0x200 = U+1F600. A lone or reversed surrogate leaves the index on
  // itself.
  if (unit <= 0xDBFF && *index + 1 < end) {
    const uint32_t trail = text[*index + 1];
    if (trail >= 0xDC00 && trail <= 0xDFFF) {
      *code_point = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
      ++*index;
      return true;
    }
  }
  *code_point = unit;
  return false;
}

bool NextUtf8CodePoint(const char* text, int32_t* index, int32_t end,
                       uint32_t* code_point) {
  // On either failure, decoding or the non-character test, U+FFFD is reported.
  if (!DecodeUtf8CodePoint(text, end, index, code_point) ||
      !IsValidCodePoint(*code_point)) {
    *code_point = kReplacementCodePoint;
    return false;
  }
  return true;
}

bool NextUtf16CodePoint(const char16_t* text, int32_t* index, int32_t end,
                        uint32_t* code_point) {
  if (!DecodeUtf16CodePoint(text, end, index, code_point) ||
      !IsValidCodePoint(*code_point)) {
    *code_point = kReplacementCodePoint;
    return false;
  }
  return true;
}

void AppendUtf8CodePoint(uint32_t code_point, CanonOutputT<char>* output) {
  if (code_point > 0x10FFFF) return;
  unsigned char bytes[4];
  const int n = EncodeUtf8(code_point, bytes);
  output->Append(reinterpret_cast<const char*>(bytes), n);
}

void AppendEscapedCodePoint(uint32_t code_point, CanonOutputT<char>* output) {
  if (code_point > 0x10FFFF) return;
  unsigned char bytes[4];
  const int n = EncodeUtf8(code_point, bytes);
  for (int k = 0; k < n; ++k) AppendEscapedByte(bytes[k], output);
}

void AppendUtf16CodePoint(uint32_t code_point, CanonOutputT<char16_t>* output) {
  if (code_point < 0x10000) {
    output->push_back(static_cast<char16_t>(code_point));
    return;
  }
  // (cp >> 10) + 0xD7C0 equals 0xD800 + ((cp - 0x10000) >> 10): U+1F600 gives 0xD83D, and 0xDC00 |
  // 0x200 gives 0xDE00.
  output->push_back(static_cast<char16_t>((code_point >> 10) + 0xD7C0));
  output->push_back(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
}

void AppendEscapedByClass(const char* text, int32_t length, CharClass cls,
                          CanonOutputT<char>* output) {
  for (int32_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Non-ASCII input is always written as escaped UTF-8, never copied raw, whatever the class.
    if (c >= 0x80) {
      uint32_t cp;
      NextUtf8CodePoint(text, &i, length, &cp);
      AppendEscapedCodePoint(cp, output);
    } else if (IsCharOfClass(c, cls)) {
      output->push_back(static_cast<char>(c));
    } else {
      AppendEscapedByte(c, output);
    }
  }
}

void AppendInvalidText(const char* text, int32_t begin, int32_t end,
                       CanonOutputT<char>* output) {
  AppendInvalidTextImpl(text, begin, end, output);
}

void AppendInvalidText(const char16_t* text, int32_t begin, int32_t end,
                       CanonOutputT<char>* output) {
  AppendInvalidTextImpl(text, begin, end, output);
}

bool WidenUtf8(const char* text, int32_t length,
               CanonOutputT<char16_t>* output) {
  bool all_valid = true;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t cp;
    // Invalid input still appends U+FFFD and the loop goes on; only the result records the
    // failure.
    if (!NextUtf8CodePoint(text, &i, length, &cp)) all_valid = false;
    AppendUtf16CodePoint(cp, output);
  }
  return all_valid;
}

}  // namespace url
