/*
 * Turns strings and numbers into the text the JSPB codec writes, and scans incoming JSON text for
 * bracket depth. All escaping runs through EscapeJsonPieceTo, which reads the compile-time
 * kSpecial table. EscapeJsonStringTo wraps that core in quotes, and EscapeJsonString sizes a
 * std::string for it with MaxEscapedSize; callers that escape a long string in pieces cut it with
 * EscapePieceSize first. The log helpers cap quoted text at kMaxLoggedBytes and end it with the
 * "…(N bytes)" suffix. No function keeps state between calls.
 */
#include "apps/jspb/jspb_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "absl/strings/str_cat.h"

namespace apps::jspb::internal {
namespace {

// Nonzero for bytes that EscapeJsonString must look at.
constexpr std::array<bool, 256> MakeSpecialTable() {
  // Every other byte is copied without a look, including 0x7F and every byte from 0x80 up except
  // 0xE2. 0xE2 is marked because it leads U+2028 and U+2029, and the escaper checks the two bytes
  // after it.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table['&'] = table['<'] = table['>'] = true;
  table[0xE2] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecialTable();

template <typename T>
bool ReadsBackAs(const char* begin, const char* end, T value) {
  T read{};
  auto [ptr, ec] = std::from_chars(begin, end, read);
  return ec == std::errc() && ptr == end && read == value;
}

}  // namespace

char* EscapeJsonStringTo(absl::string_view text, char* out) {
  *out++ = '"';
  out = EscapeJsonPieceTo(text, out);
  *out++ = '"';
  return out;
}

size_t EscapePieceSize(absl::string_view text, size_t limit) {
  // Text that fits is taken whole, so the last piece is never shortened. Otherwise, with limit 4
  // and bytes "abc" E2 80 A8, byte 3 is E2 and the piece shrinks to 3; with "ab" E2 80 it shrinks
  // to 2. A complete E2 80 A8 inside the piece is left alone.
  if (text.size() <= limit) return text.size();
  // U+2028 and U+2029 are E2 80 A8/A9: a piece ending in E2 or E2 80 could
  // split one, and would then let it through unescaped.
  size_t size = limit;
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  if (byte(size - 1) == 0xE2) {
    size -= 1;
  } else if (byte(size - 2) == 0xE2 && byte(size - 1) == 0x80) {
    size -= 2;
  }
  return size;
}

std::string SizeForLog(size_t size) {
  return absl::StrCat("\xE2\x80\xA6(", size, " bytes)");
}

std::string BoundedForLog(absl::string_view text) {
  return BoundedForLog(text, text.size());
}

std::string BoundedForLog(absl::string_view head, size_t full_size) {
  if (full_size <= kMaxLoggedBytes && head.size() == full_size) {
    return std::string(head);
  }
  // Example: 255 'a' then C3 A9 gives size 256. head[256] is A9, a continuation byte, so size
  // backs up to 255 and the whole two-byte character is dropped. The loop stops after three steps,
  // so text that is not UTF-8 loses at most three bytes.
  size_t size = std::min(head.size(), kMaxLoggedBytes);
  // Back up over continuation bytes to the start of the character that
  // would be cut, so the line stays valid UTF-8 where the text was.
  for (size_t back = 0; back < 3 && size > 0 && size < head.size() &&
                        (static_cast<unsigned char>(head[size]) & 0xC0) == 0x80;
       ++back) {
    --size;
  }
  std::string out(head.substr(0, size));
  out += "\xE2\x80\xA6(";
  out += std::to_string(full_size);
  out += " bytes)";
  return out;
}

char* EscapeJsonPieceTo(absl::string_view text, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    // Plain bytes go through in blocks; most strings have no special byte.
    const unsigned char* run = p;
    // Four table lookups joined with | test a block in one branch. The byte loop after it handles
    // the tail and stops on the first special byte.
    while (end - p >= 4 && !(kSpecial[p[0]] | kSpecial[p[1]] | kSpecial[p[2]] |
                             kSpecial[p[3]])) {
      p += 4;
    }
    while (p < end && !kSpecial[*p]) ++p;
    std::memcpy(out, run, p - run);
    out += p - run;
    if (p == end) break;

    const unsigned char c = *p++;
    const char* replacement = nullptr;
    switch (c) {
      case '"':
        replacement = "\\\"";
        break;
      case '\\':
        replacement = "\\\\";
        break;
      case '\b':
        replacement = "\\b";
        break;
      case '\t':
        replacement = "\\t";
        break;
      case '\n':
        replacement = "\\n";
        break;
      case '\f':
        replacement = "\\f";
        break;
      case '\r':
        replacement = "\\r";
        break;
      case '&':
        replacement = "\\u0026";
        break;
      case '<':
        replacement = "\\u003c";
        break;
      case '>':
        replacement = "\\u003e";
        break;
      case 0xE2:
        // Only a full E2 80 A8 or E2 80 A9 is replaced, and both of the following bytes are
        // consumed with it. A shorter tail, as at a piece's end, takes the else branch.
        if (end - p >= 2 && p[0] == 0x80 && (p[1] == 0xA8 || p[1] == 0xA9)) {
          replacement = p[1] == 0xA8 ? "\\u2028" : "\\u2029";
          p += 2;
        } else {
          *out++ = static_cast<char>(c);  // A lone E2 stays.
          continue;
        }
        break;
      default:  // Other control bytes.
        *out++ = '\\';
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 0xF];
        continue;
    }
    const size_t length = std::strlen(replacement);
    std::memcpy(out, replacement, length);
    out += length;
  }
  return out;
}

void EscapeJsonString(absl::string_view text, std::string* out) {
  const size_t old_size = out->size();
  // Grows the string to the worst case so the writer needs no bounds checks, then shrinks it to
  // what was written; content before old_size is kept.
  out->resize(old_size + MaxEscapedSize(text.size()));
  char* end = EscapeJsonStringTo(text, out->data() + old_size);
  out->resize(end - out->data());
}

std::string FormatDoubleForJspb(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  // Tries 15 significant digits first, and 0.1 prints as "0.1" and reads back. For 1.0/3,
  // "0.333333333333333" reads back as another double, so 17 digits are written:
  // "0.33333333333333331".
  auto result = std::to_chars(buf, buf + sizeof(buf), value,
                              std::chars_format::general, 15);
  if (!ReadsBackAs(buf, result.ptr, value)) {
    result = std::to_chars(buf, buf + sizeof(buf), value,
                           std::chars_format::general, 17);
  }
  return std::string(buf, result.ptr);
}

std::string FormatFloatForJspb(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Shortest round-trip digits, as d[.ddd]e±XX.
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof(buf), value,
                              std::chars_format::scientific);
  const char* const end = result.ptr;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', end - buf));
  int exponent = 0;
  // from_chars accepts no leading '+', so it is skipped here. A '-' is left in place and read as a
  // negative exponent.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
  if (exponent < -4 || exponent >= 8) return std::string(buf, end - buf);

  const char* p = buf;
  std::string out;
  if (*p == '-') out.push_back(*p++);
  std::string digits;
  for (; p < e; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  // The mantissa digits, with sign and point removed, are placed by the exponent. "1e+02" has one
  // digit and needs three integer digits, so two zeros are added to give "100". "3.25e+00" puts
  // one digit before the point, giving "3.25".
  if (exponent >= 0) {
    const size_t int_digits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_digits) {
      out += digits;
      out.append(int_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, int_digits);
      out.push_back('.');
      out.append(digits, int_digits, std::string::npos);
    }
  } else {
    // A negative exponent n needs -n-1 zeros after "0.", so "1e-04" becomes "0.0001".
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string QuoteIfNeeded(std::string text, bool quote) {
  // Only the first byte is checked, so any text that starts with a quote counts as already quoted.
  if (!quote || (!text.empty() && text[0] == '"')) return text;
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted += text;
  quoted.push_back('"');
  return quoted;
}

bool JsonNestingExceeds(absl::string_view text, int64_t limit) {
  int64_t depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    switch (*p++) {
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // Unbalanced text is the JSON parser's to reject; only the depth
        // matters here.
        if (depth > 0) --depth;
        break;
      case '"':
        // Skip the string; an escape hides the next byte.
        while (p < end && *p != '"') {
          if (*p == '\\') {
            // A backslash as the last byte leaves the string unterminated, and no bracket can
            // follow it, so the answer is false.
            if (end - p < 2) return false;
            ++p;
          }
          ++p;
        }
        if (p < end) ++p;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace apps::jspb::internal
