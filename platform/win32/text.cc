/*
 * Converts between UTF-8 and UTF-32 wide text and applies the Windows command-line rules. The
 * decoder reads one sequence at a time and emits U+FFFD for each malformed one, and the encoder
 * writes U+FFFD for any value that is not a Unicode scalar, so neither fails. QuoteArgument and
 * SplitCommandLine share the backslash rule: backslashes are literal unless a quote follows, where
 * 2n of them mean n backslashes and 2n+1 mean n and a literal quote.
 */
#include "platform/win32/text.h"

#include <cstdint>

namespace platform_win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A scalar is at most 0x10FFFF and outside the surrogate range 0xD800 to 0xDFFF.
bool IsScalar(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(char32_t c, std::string& out) {
  if (!IsScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Example: U+00E9 is below 0x800, giving 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Only space and tab separate arguments; NeedsQuotes also quotes newline and vertical tab, which
// is harmless.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

bool NeedsQuotes(std::wstring_view arg) {
  // An empty argument must be quoted, or it would vanish when the line is split.
  if (arg.empty()) return true;
  for (wchar_t c : arg) {
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'"') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  // Each byte yields at most one wide character, so the output is never longer than the input.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
    } else {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= utf8.size() ||
          (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    // Overlong forms and surrogates are malformed too.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Example: ED A0 80 builds 0xD800, a surrogate, and becomes one U+FFFD with all three bytes
    // consumed.
    if (!ok || c < kMin[extra] || !IsScalar(c)) {
      out += static_cast<wchar_t>(kReplacement);
      // A complete but invalid sequence is dropped whole; an incomplete one resumes after its lead
      // byte.
      i = ok ? j : i + 1;
      // Skip the continuation bytes that belonged to the bad sequence.
      if (!ok) {
        // Example: E4 B8 at the end of input finds one of two continuations, so i moves past the
        // lead and then past B8, which is below j, giving one U+FFFD.
        while (i < utf8.size() &&
               (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80 && i < j) {
          ++i;
        }
      }
      continue;
    }
    out += static_cast<wchar_t>(c);
    i = j;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) {
    // Each wide unit is taken as one code point; units that are not scalars, negative ones
    // included, come out as U+FFFD.
    AppendUtf8(static_cast<char32_t>(static_cast<std::uint32_t>(c)), out);
  }
  return out;
}

std::string ToNativePath(std::string_view windows_path) {
  std::string out(windows_path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ToNativePath(std::wstring_view windows_path) {
  return ToNativePath(WideToUtf8(windows_path));
}

std::wstring QuoteArgument(std::wstring_view arg) {
  // Bare when nothing needs quoting: backslashes that no quote follows are literal, so a\b stays
  // as it is.
  if (!NeedsQuotes(arg)) return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // 2n+1 backslashes then a quote read back as n backslashes and '"'.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote the backslashes must be doubled.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring QuoteCommandLine(const std::vector<std::wstring>& argv) {
  std::wstring out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // The program is read up to the next quote, without escapes.
      std::wstring program;
      for (wchar_t c : argv[0]) {
        if (c != L'"') program += c;
      }
      out += L'"';
      out += program;
      out += L'"';
    } else {
      out += L' ';
      out += QuoteArgument(argv[i]);
    }
  }
  return out;
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> argv;
  size_t i = 0;
  // The program: quoted up to the next quote, or bare up to white space.
  std::wstring program;
  // After the program's closing quote no white space is needed: text right after it starts the
  // first argument.
  if (i < line.size() && line[i] == L'"') {
    ++i;
    while (i < line.size() && line[i] != L'"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !IsSpace(line[i])) program += line[i++];
  }
  // The program is always pushed, even empty, so the result is never empty.
  argv.push_back(std::move(program));
  while (true) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsSpace(line[i]))) {
      if (line[i] == L'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == L'\\') {
          ++n;
          ++i;
        }
        if (i < line.size() && line[i] == L'"') {
          // An even run keeps half its backslashes and leaves the quote to toggle quoting; an odd
          // run also yields a literal quote and consumes it.
          arg.append(n / 2, L'\\');
          if (n % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(n, L'\\');
        }
        continue;
      }
      if (line[i] == L'"') {
        // Inside quotes, "" is a literal quote that keeps the quotes open.
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          continue;
        }
        // Outside quotes, a "" pair opens and closes quoting at once, giving an empty argument.
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // Pushed once any non-space character was read, even if it was only quotes.
    argv.push_back(std::move(arg));
  }
  return argv;
}

}  // namespace platform_win32
