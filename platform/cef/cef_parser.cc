/*
 * Turns bytes into text for URLs. CefBase64Encode writes standard padded Base64, and CefURIEncode
 * percent-escapes a string's UTF-8 bytes. Each builds a std::string and returns it as a CefString.
 * They can be chained, Base64 first, to get a value safe for a query.
 */
#include "platform/cef/cef_parser.h"

#include <string>

CefString CefBase64Encode(const void* data, std::size_t data_size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = static_cast<const unsigned char*>(data);
  std::string out;
  // Reserves the exact output size. For 4 bytes, (4+2)/3*4 = 8: four characters for the full group
  // plus four for the padded tail.
  out.reserve((data_size + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 3 <= data_size so that a size under 3 cannot underflow; 0 bytes gives an empty
  // string.
  for (; i + 3 <= data_size; i += 3) {
    // Each group of three bytes becomes four characters of six bits each, taken from the high end.
    // For "foo", v = 0x666F6F gives indices 25, 38, 61 and 47, which is "Zm9v".
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", so "f" becomes "Zg==". Two leftover bytes
  // give three characters and "=", so "fo" becomes "Zm8=".
  if (data_size - i == 1) {
    const unsigned v = in[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (data_size - i == 2) {
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return CefString(out);
}

CefString CefURIEncode(const CefString& text, bool use_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Escaping works on UTF-8 bytes, so each byte of a multibyte character gets its own escape.
  const std::string utf8 = text.ToString();
  std::string out;
  out.reserve(utf8.size() * 3);
  for (unsigned char c : utf8) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                            c == '.' || c == '!' || c == '~' || c == '*' ||
                            c == '\'' || c == '(' || c == ')';
    if (unreserved) {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      // c is an unsigned char, so c >> 4 stays within 0..15 even for bytes at or above 0x80; 0xC3
      // becomes "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return CefString(out);
}
