// Path canonicalization: escaping, dot segments and the re-escaping of broken
// "%".
#include "third_party/vexlorurl/src/url/canon_path.h"

#include <array>

#include "third_party/vexlorurl/src/url/char_encoding.h"
#include "third_party/vexlorurl/src/url/url_parse.h"

namespace url {
namespace {

enum PathCharKind : uint8_t {
  kPathPass,         // Copied.
  kPathUnescapable,  // Copied; decoded when written as an escape.
  kPathEscape,       // Written as an escape.
  kPathSpecial,      // ".", "%" and backslash: handled one by one.
  kPathInvalid,      // NUL: escaped, and the path is invalid.
};

constexpr std::array<uint8_t, 256> BuildPathCharTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t kind = kPathEscape;
    if (c == 0) {
      kind = kPathInvalid;
    } else if (internal::IsAsciiAlnum(c) || internal::IsOneOf(c, "-_~")) {
      kind = kPathUnescapable;
    } else if (internal::IsOneOf(c, "!$&'()*+,/:;=@[]")) {
      kind = kPathPass;
    } else if (internal::IsOneOf(c, ".%\\")) {
      kind = kPathSpecial;
    }
    table[static_cast<size_t>(c)] = kind;
  }
  return table;
}

constexpr std::array<uint8_t, 256> kPathCharTable = BuildPathCharTable();

inline PathCharKind KindOf(unsigned char c) {
  return static_cast<PathCharKind>(kPathCharTable[c]);
}

// One walk over a path's source range, appending to the output.
class PathWriter {
 public:
  PathWriter(const char* source, const TextRange& path, int32_t path_start,
             CanonOutputT<char>* output)
      : source_(source),
        begin_(path.begin),
        end_(path.len > 0 ? path.end() : path.begin),
        path_start_(path_start),
        output_(output) {}

  bool Run() {
    for (int32_t i = begin_; i < end_; ++i) {
      const unsigned char c = static_cast<unsigned char>(source_[i]);
      switch (KindOf(c)) {
        case kPathPass:
        case kPathUnescapable:
          output_->push_back(static_cast<char>(c));
          break;
        case kPathEscape:
          AppendEscapedByte(c, output_);
          break;
        case kPathInvalid:
          AppendEscapedByte(c, output_);
          valid_ = false;
          break;
        case kPathSpecial:
          if (c == '\\') {
            output_->push_back('/');
          } else if (c == '.') {
            i = HandleDot(i, 1);
          } else {
            i = HandlePercent(i);
          }
          break;
      }
    }
    return valid_ && !output_->overflowed();
  }

 private:
  // Length of a dot token ("." or "%2e" in either case) at `i`, or 0.
  int32_t DotTokenLength(int32_t i) const {
    if (i >= end_) return 0;
    if (source_[i] == '.') return 1;
    if (source_[i] == '%' && end_ - i >= 3 && source_[i + 1] == '2' &&
        (source_[i + 2] == 'e' || source_[i + 2] == 'E')) {
      return 3;
    }
    return 0;
  }

  bool AtSegmentStart() const {
    const int32_t length = output_->length();
    return length > path_start_ && output_->at(length - 1) == '/';
  }

  // Handles a dot token of `token_length` bytes at `i`; returns the offset of
  // the last source byte consumed.
  int32_t HandleDot(int32_t i, int32_t token_length) {
    const int32_t after = i + token_length;
    if (AtSegmentStart()) {
      if (after == end_) return end_ - 1;         // A final "." segment.
      if (IsSlash(source_[after])) return after;  // A "./" segment.
      const int32_t second_length = DotTokenLength(after);
      if (second_length > 0) {
        const int32_t after_second = after + second_length;
        if (after_second == end_) {
          RemoveLastSegment();
          return end_ - 1;
        }
        if (IsSlash(source_[after_second])) {
          RemoveLastSegment();
          return after_second;
        }
      }
    }
    output_->push_back('.');
    return after - 1;
  }

  // The output ends with "/": cuts it back to just after the "/" before that,
  // never at or before the path's own leading "/".
  void RemoveLastSegment() {
    const int32_t length = output_->length();
    int32_t cut = path_start_ + 1;
    for (int32_t j = length - 2; j > path_start_; --j) {
      if (output_->at(j) == '/') {
        cut = j + 1;
        break;
      }
    }
    output_->set_length(cut);
    // A remembered broken "%" that was cut away must not steer the re-escaping
    // of what is written in its place.
    if (last_broken_percent_ >= cut) last_broken_percent_ = -1;
  }

  // Handles the "%" at `i`; returns the offset of the last source byte
  // consumed.
  int32_t HandlePercent(int32_t i) {
    if (end_ - i < 3) return WriteBrokenPercent(i);
    if (DotTokenLength(i) == 3) return HandleDot(i, 3);
    if (!IsHexDigitChar(source_[i + 1]) || !IsHexDigitChar(source_[i + 2])) {
      return WriteBrokenPercent(i);
    }
    const auto value = static_cast<unsigned char>(
        HexDigitValue(source_[i + 1]) * 16 + HexDigitValue(source_[i + 2]));
    if (KindOf(value) == kPathUnescapable) {
      output_->push_back(static_cast<char>(value));
      ReEscapeBrokenPercent(static_cast<char>(value), i + 3);
    } else {
      // Kept exactly as written, digit case included.
      output_->push_back('%');
      output_->push_back(source_[i + 1]);
      output_->push_back(source_[i + 2]);
      if (value == 0) valid_ = false;
    }
    return i + 2;
  }

  int32_t WriteBrokenPercent(int32_t i) {
    last_broken_percent_ = output_->length();
    output_->push_back('%');
    return i;
  }

  // After decoding `decoded` from an escape that ended just before `next`: when
  // it would form a new escape with a broken "%" written before it, that "%"
  // becomes "%25", so the text keeps its meaning when it is read again.
  void ReEscapeBrokenPercent(char decoded, int32_t next) {
    const int32_t p = last_broken_percent_;
    if (p < 0 || !IsHexDigitChar(decoded)) return;
    const int32_t length = output_->length();
    if (p >= length || output_->at(p) != '%') return;
    if (p == length - 3) {
      const char between = output_->at(length - 2);
      if (!IsHexDigitChar(between)) return;
      output_->set_length(p);
      AppendPercent25();
      output_->push_back(between);
      output_->push_back(decoded);
    } else if (p == length - 2) {
      if (next >= end_) return;
      const unsigned char following = static_cast<unsigned char>(source_[next]);
      if (following >= 0x80 || !IsHexDigitChar(following)) return;
      output_->set_length(p);
      AppendPercent25();
      output_->push_back(decoded);
    }
  }

  void AppendPercent25() {
    output_->push_back('%');
    output_->push_back('2');
    output_->push_back('5');
  }

  const char* const source_;
  const int32_t begin_;
  const int32_t end_;
  const int32_t path_start_;
  CanonOutputT<char>* const output_;
  // Output offset of the last "%" written for a broken escape, -1 for none.
  int32_t last_broken_percent_ = -1;
  bool valid_ = true;
};

}  // namespace

bool WritePathTail(const char* source, const TextRange& path,
                   int32_t path_start, CanonOutputT<char>* output) {
  return PathWriter(source, path, path_start, output).Run();
}

bool WritePath(const char* source, const TextRange& path,
               CanonOutputT<char>* output, TextRange* out_path) {
  const int32_t begin = output->length();
  if (path.len <= 0) {
    output->push_back('/');
    *out_path = TextRange::FromBounds(begin, output->length());
    return !output->overflowed();
  }
  if (!IsSlash(source[path.begin])) output->push_back('/');
  const bool valid = WritePathTail(source, path, begin, output);
  *out_path = TextRange::FromBounds(begin, output->length());
  return valid;
}

}  // namespace url
