/*
 * Escapes text byte by byte into C backslash forms and splits text into the runs between delimiter
 * bytes; both build new strings and leave the input untouched.
 */
#include "geo/render/oru/base/string_util.h"

namespace oru::base {

std::string EscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Zero means no escape is needed. No escape letter is zero, so this sentinel cannot be
    // confused with a real letter. For example, a double quote yields the two bytes backslash and
    // quote.
    char escape = 0;
    switch (c) {
      case '\a':
        escape = 'a';
        break;
      case '\b':
        escape = 'b';
        break;
      case '\t':
        escape = 't';
        break;
      case '\n':
        escape = 'n';
        break;
      case '\v':
        escape = 'v';
        break;
      case '\f':
        escape = 'f';
        break;
      case '\r':
        escape = 'r';
        break;
      case '"':
        escape = '"';
        break;
      case '\'':
        escape = '\'';
        break;
      case '\\':
        escape = '\\';
        break;
      default:
        break;
    }
    if (escape != 0) {
      out.push_back('\\');
      out.push_back(escape);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> SplitString(std::string_view text,
                                     std::string_view delimiters) {
  std::vector<std::string> pieces;
  // Skipping delimiters first stops leading ones from making an empty piece. With empty
  // delimiters, any non-empty text comes back as one piece. Trace for "/a//b/": start 1 and end 2
  // give "a", start 4 and end 5 give "b", then npos ends the loop.
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string_view::npos) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.emplace_back(text.substr(start, end - start));
    start = text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

}  // namespace oru::base
