// Scheme, user information, port, query, fragment and opaque-part
// canonicalizers.
#include "third_party/vexlorurl/src/url/canon_components.h"

#include "third_party/vexlorurl/src/url/char_encoding.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"
#include "third_party/vexlorurl/src/url/url_parse.h"

namespace url {
namespace {

// Digits are collected least significant first and then emitted in reverse. For 8080 the buffer
// holds '0','8','0','8' and the output gets "8080". The do-while makes 0 write "0". Ten slots fit
// any non-negative `int32_t`.
void AppendDecimal(int32_t value, CanonOutputT<char>* output) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) output->push_back(digits[--count]);
}

}  // namespace

bool WriteScheme(const char* source, const TextRange& scheme,
                 CanonOutputT<char>* output, TextRange* out_scheme) {
  // A negative length (absent) and a zero length (empty) are treated alike. The range is recorded
  // as empty at the current output position, and the ':' is still written so the URL keeps its
  // shape.
  if (scheme.len <= 0) {
    *out_scheme = TextRange(output->length(), 0);
    output->push_back(':');
    return false;
  }
  const int32_t begin = output->length();
  const int32_t end = scheme.end();
  bool valid = true;
  for (int32_t i = scheme.begin; i < end; ++i) {
    const char c = source[i];
    // Only the first byte must be a letter. Later bytes pass when the table maps them to something
    // nonzero, and the mapped byte is what gets written (e.g. "HtTp" becomes "http").
    const bool accepted =
        i == scheme.begin ? IsAsciiAlpha(c) : SchemeCharTable(c) != 0;
    if (accepted) {
      output->push_back(SchemeCharTable(c));
    } else if (c == '%') {
      output->push_back('%');
      valid = false;
    } else {
      uint32_t code_point;
      // `NextUtf8CodePoint` moves `i` to the last byte of the sequence, so the loop's `++i` lands
      // on the next one. A NUL or space also comes here and is written escaped.
      NextUtf8CodePoint(source, &i, end, &code_point);
      AppendEscapedCodePoint(code_point, output);
      valid = false;
    }
  }
  *out_scheme = TextRange::FromBounds(begin, output->length());
  output->push_back(':');
  return valid && !output->overflowed();
}

bool WriteUserInfo(const char* username_source, const TextRange& username,
                   const char* password_source, const TextRange& password,
                   CanonOutputT<char>* output, TextRange* out_username,
                   TextRange* out_password) {
  // Both parts missing writes nothing, not even '@'.
  if (username.len <= 0 && password.len <= 0) {
    out_username->reset();
    out_password->reset();
    return true;
  }
  // The username range is recorded even when the username is empty, so ":x@" yields a present,
  // empty username at the current position.
  const int32_t username_begin = output->length();
  if (username.len > 0) {
    AppendEscapedByClass(username_source + username.begin, username.len,
                         kUserInfoSafe, output);
  }
  *out_username = TextRange::FromBounds(username_begin, output->length());
  // The ':' appears only with a nonempty password, and the password range starts after it.
  if (password.len > 0) {
    output->push_back(':');
    const int32_t password_begin = output->length();
    AppendEscapedByClass(password_source + password.begin, password.len,
                         kUserInfoSafe, output);
    *out_password = TextRange::FromBounds(password_begin, output->length());
  } else {
    out_password->reset();
  }
  output->push_back('@');
  return !output->overflowed();
}

bool WritePort(const char* source, const TextRange& port, int32_t default_port,
               CanonOutputT<char>* output, TextRange* out_port) {
  // `ReadPort` yields the number or one of two sentinels, so leading zeros are already gone.
  // "00080" with a default of 80 compares equal and is omitted.
  const int32_t number = ReadPort(source, port);
  if (number == kPortAbsent || number == default_port) {
    out_port->reset();
    return true;
  }
  output->push_back(':');
  const int32_t begin = output->length();
  bool valid = true;
  // The original bytes are kept in escaped form, e.g. "8 0" becomes ":8%200", so the text survives
  // but the URL is invalid.
  if (number == kPortInvalid) {
    AppendInvalidText(source, port.begin, port.end(), output);
    valid = false;
  } else {
    // The value is rewritten rather than copied, so "00080" with no default (-1) becomes ":80".
    AppendDecimal(number, output);
  }
  *out_port = TextRange::FromBounds(begin, output->length());
  return valid && !output->overflowed();
}

void WriteQuery(const char* source, const TextRange& query,
                CanonOutputT<char>* output, TextRange* out_query) {
  // Only a negative length means absent. An empty query still writes "?".
  if (query.len < 0) {
    out_query->reset();
    return;
  }
  output->push_back('?');
  const int32_t begin = output->length();
  const char* text = source + query.begin;
  bool all_ascii = true;
  // This pre-scan stops at the first byte at or above 0x80.
  for (int32_t i = 0; i < query.len; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      all_ascii = false;
      break;
    }
  }
  if (all_ascii) {
    // The common case needs no UTF-8 reading.
    for (int32_t i = 0; i < query.len; ++i) {
      if (IsCharOfClass(text[i], kQuerySafe)) {
        output->push_back(text[i]);
      } else {
        // Unsafe ASCII is escaped one byte at a time.
        AppendEscapedByte(static_cast<unsigned char>(text[i]), output);
      }
    }
  } else {
    // Once any non-ASCII byte is present, the whole query is escaped by the UTF-8-aware path.
    AppendEscapedByClass(text, query.len, kQuerySafe, output);
  }
  *out_query = TextRange::FromBounds(begin, output->length());
}

void WriteFragment(const char* source, const TextRange& fragment,
                   CanonOutputT<char>* output, TextRange* out_fragment) {
  if (fragment.len < 0) {
    out_fragment->reset();
    return;
  }
  output->push_back('#');
  const int32_t begin = output->length();
  const int32_t end = fragment.end();
  for (int32_t i = fragment.begin; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    // NUL bytes are dropped outright: "a\0b" becomes "#ab".
    if (c == 0) continue;
    if (c < 0x20) {
      AppendEscapedByte(c, output);
    } else if (c < 0x80) {
      output->push_back(static_cast<char>(c));
    } else {
      uint32_t code_point;
      // Non-ASCII is decoded and re-encoded as raw UTF-8, not escaped. An invalid sequence comes
      // out as the replacement character's bytes.
      NextUtf8CodePoint(source, &i, end, &code_point);
      AppendUtf8CodePoint(code_point, output);
    }
  }
  *out_fragment = TextRange::FromBounds(begin, output->length());
}

bool WriteOpaquePart(const char* source, const TextRange& component,
                     char separator, CanonOutputT<char>* output,
                     TextRange* out_component) {
  // An absent component writes no separator and counts as valid.
  if (component.len < 0) {
    out_component->reset();
    return true;
  }
  if (separator != 0) output->push_back(separator);
  const int32_t begin = output->length();
  const int32_t end = component.end();
  bool valid = true;
  for (int32_t i = component.begin; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    // 0x7F is below 0x80, so it is copied as well.
    if (c >= 0x20 && c < 0x80) {
      output->push_back(static_cast<char>(c));
      continue;
    }
    uint32_t code_point;
    // Control bytes also take this path and come out escaped ("\t" becomes "%09") while staying
    // valid. Only a failed decode clears `valid`, and whatever decodes is still escaped.
    if (!NextUtf8CodePoint(source, &i, end, &code_point)) valid = false;
    AppendEscapedCodePoint(code_point, output);
  }
  *out_component = TextRange::FromBounds(begin, output->length());
  return valid && !output->overflowed();
}

}  // namespace url
