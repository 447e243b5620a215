// Encoders for building URLs (data URLs of built-in pages, query values).
#ifndef PLATFORM_CEF_CEF_PARSER_H_
#define PLATFORM_CEF_CEF_PARSER_H_

#include <cstddef>

#include "platform/cef/cef_string.h"

// Standard Base64 (RFC 4648 alphabet) with "=" padding.
CefString CefBase64Encode(const void* data, std::size_t data_size);

// Escapes `text` (as UTF-8) for a query value: ASCII letters, digits and
// - _ . ! ~ * ' ( ) stay, a space becomes "+" when `use_plus`, every other
// byte becomes "%" and two upper-case hexadecimal digits.
CefString CefURIEncode(const CefString& text, bool use_plus);

#endif  // PLATFORM_CEF_CEF_PARSER_H_
