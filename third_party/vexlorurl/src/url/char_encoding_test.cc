/*
 * Tests the character helpers: byte-class lookup, hex digit values, code point validity, UTF-8 and
 * UTF-16 decoding, and the appenders that write UTF-8, UTF-16 and percent-escaped text into
 * canonical output buffers. Each case runs a helper on a fixed input and compares the returned
 * flag, the decoded value, the index left behind or the buffer text with an expected value.
 * Several output buffers are declared with a template argument smaller than the text they must end
 * up holding.
 */
#include "third_party/vexlorurl/src/url/char_encoding.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace url {
namespace {

// Copies exactly length() bytes from data(), so the comparison sees only what was written and does
// not depend on any terminator.
std::string Contents(const CanonOutputT<char>& out) {
  return std::string(out.data(), static_cast<size_t>(out.length()));
}

TEST(CharClassTest, Members) {
  struct Case {
    CharClass cls;
    const char* members;
    const char* non_members;
  };
  const Case cases[] = {
      {kQuerySafe, "!$%&()*+,-./:;=?@[\\]^_`{|}~aZ09", "\"#'<> \x7f\x80"},
      {kUserInfoSafe, "aZ09!$%&()*+,-._~", "@:/;=?#[]' \x7f\xff"},
      {kIpv4Char, "0123456789abcdefABCDEFxX.", "gG:-"},
      {kHexDigit, "0123456789abcdefABCDEF", "gGxX."},
      {kDecimalDigit, "0123456789", "aA."},
      {kOctalDigit, "01234567", "89a"},
      {kUriComponentSafe, "aZ09-_.!~*'()", "$&+,/:;=?@# %\x80"},
  };
  for (const Case& c : cases) {
    for (const char* p = c.members; *p; ++p) {
      EXPECT_TRUE(IsCharOfClass(*p, c.cls))
          << "class " << int{c.cls} << " byte " << *p;
    }
    for (const char* p = c.non_members; *p; ++p) {
      EXPECT_FALSE(IsCharOfClass(*p, c.cls))
          << "class " << int{c.cls} << " byte " << *p;
    }
  }
  // Control bytes, space, and every byte from 0x7F up carry no class bits, so no class admits
  // them.
  for (int b = 0; b <= 0x20; ++b) EXPECT_EQ(kCharClassTable[b], 0) << b;
  for (int b = 0x7F; b <= 0xFF; ++b) EXPECT_EQ(kCharClassTable[b], 0) << b;
  // The unit is above 0xFF and is rejected outright rather than looked up by its low byte.
  EXPECT_FALSE(IsCharOfClass(char16_t{0x161},
                             kQuerySafe));  // 0x161 & 0xFF would be 'a'.
}

TEST(CharEncodingTest, HexDigitValue) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Anything that is not a hex digit gives -1 rather than a value.
  EXPECT_EQ(HexDigitValue('g'), -1);
}

// Rejected: surrogates, 0xFDD0 through 0xFDEF, values ending in FFFE or FFFF such as 0x1FFFF, and
// anything above 0x10FFFF.
TEST(CharEncodingTest, ValidCodePoints) {
  EXPECT_TRUE(IsValidCodePoint(0));
  EXPECT_TRUE(IsValidCodePoint(0xD7FF));
  EXPECT_FALSE(IsValidCodePoint(0xD800));
  EXPECT_FALSE(IsValidCodePoint(0xDFFF));
  EXPECT_TRUE(IsValidCodePoint(0xE000));
  EXPECT_TRUE(IsValidCodePoint(0xFDCF));
  EXPECT_FALSE(IsValidCodePoint(0xFDD0));
  EXPECT_FALSE(IsValidCodePoint(0xFDEF));
  EXPECT_TRUE(IsValidCodePoint(0xFDF0));
  EXPECT_FALSE(IsValidCodePoint(0xFFFE));
  EXPECT_FALSE(IsValidCodePoint(0x1FFFF));
  EXPECT_FALSE(IsValidCodePoint(0x10FFFF));
  EXPECT_TRUE(IsValidCodePoint(0x10FFFD));
  EXPECT_FALSE(IsValidCodePoint(0x110000));
}

struct Utf8Case {
  std::string bytes;
  bool valid;
  uint32_t code_point;
  int32_t last_index;  // Where the reader leaves the index.
};

// The index is left on the last byte consumed, not one past it. Valid sequences end on their final
// byte, as 2 for the three-byte 0x20AC. An overlong, surrogate or out-of-range lead leaves 0. A
// well-formed non-character leaves 2. A truncated sequence stops on its last continuation byte, so
// the next byte is read again. Every failure reports 0xFFFD.
TEST(CharEncodingTest, NextUtf8CodePoint) {
  const Utf8Case cases[] = {
      {"a", true, 'a', 0},
      {"\xC3\xA9", true, 0xE9, 1},
      {"\xE2\x82\xAC", true, 0x20AC, 2},
      {"\xF0\x9F\x98\x80", true, 0x1F600, 3},
      {"\xC0\x80", false, 0xFFFD, 0},      // Overlong.
      {"\xED\xA0\x80", false, 0xFFFD, 0},  // Surrogate.
      {"\xEF\xB7\x90", false, 0xFFFD,
       2},  // U+FDD0, well-formed but a non-character.
      {"\xEF\xBF\xBE", false, 0xFFFD, 2},  // U+FFFE.
      {"\xE2\x82"
       "A",
       false, 0xFFFD, 1},  // Truncated; "A" is left for the caller.
      {"\xE0\x80\x80", false, 0xFFFD, 0},      // Overlong three-byte form.
      {"\xF4\x90\x80\x80", false, 0xFFFD, 0},  // Above U+10FFFF.
      {"\xF5\x80", false, 0xFFFD, 0},
      {"\x80", false, 0xFFFD, 0},          // Stray continuation.
      {"\xF0\x9F\x98", false, 0xFFFD, 2},  // Lead at the end of the text.
      {"\xC3", false, 0xFFFD, 0},
  };
  for (const Utf8Case& c : cases) {
    int32_t index = 0;
    uint32_t cp = 0;
    EXPECT_EQ(NextUtf8CodePoint(c.bytes.data(), &index,
                                static_cast<int32_t>(c.bytes.size()), &cp),
              c.valid)
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(cp, c.code_point) << testing::PrintToString(c.bytes);
    EXPECT_EQ(index, c.last_index) << testing::PrintToString(c.bytes);
  }
}

// Unlike NextUtf8CodePoint, this decoder accepts 0xFFFE. It also takes the length before the index
// pointer.
TEST(CharEncodingTest, DecodeUtf8AcceptsNonCharactersAsScalarValues) {
  const std::string bytes = "\xEF\xBF\xBE";
  int32_t index = 0;
  uint32_t cp = 0;
  EXPECT_TRUE(DecodeUtf8CodePoint(bytes.data(), 3, &index, &cp));
  EXPECT_EQ(cp, 0xFFFEu);
}

// On failure DecodeUtf16CodePoint returns the unpaired unit itself and leaves the index at 0.
// NextUtf16CodePoint instead returns kReplacementCodePoint, as the lone 0xDC00 case below shows.
TEST(CharEncodingTest, DecodeUtf16) {
  struct Case {
    std::u16string units;
    bool valid;
    uint32_t code_point;
    int32_t last_index;
  };
  const Case cases[] = {
      {u"a", true, 'a', 0},
      {std::u16string{0xD83D, 0xDE00}, true, 0x1F600, 1},
      {std::u16string{0xDE00, u'a'}, false, 0xDE00, 0},
      {std::u16string{0xD83D}, false, 0xD83D, 0},
      {std::u16string{0xD83D, u'a'}, false, 0xD83D, 0},
  };
  for (const Case& c : cases) {
    int32_t index = 0;
    uint32_t cp = 0;
    EXPECT_EQ(
        DecodeUtf16CodePoint(c.units.data(),
                             static_cast<int32_t>(c.units.size()), &index, &cp),
        c.valid);
    EXPECT_EQ(cp, c.code_point);
    EXPECT_EQ(index, c.last_index);
  }
  const std::u16string lone = {0xDC00};
  int32_t index = 0;
  uint32_t cp = 0;
  EXPECT_FALSE(NextUtf16CodePoint(lone.data(), &index, 1, &cp));
  EXPECT_EQ(cp, kReplacementCodePoint);
}

// Values above 0x10FFFF append nothing in either form. Escaped output writes one upper-case %XX
// per UTF-8 byte, so 0xE9 becomes "%C3%A9".
TEST(CharEncodingTest, AppendUtf8AndEscaped) {
  RawCanonOutput<8> out;
  AppendUtf8CodePoint('a', &out);
  AppendUtf8CodePoint(0xE9, &out);
  AppendUtf8CodePoint(0x20AC, &out);
  AppendUtf8CodePoint(0x1F600, &out);
  AppendUtf8CodePoint(0x110000, &out);  // Nothing.
  EXPECT_EQ(Contents(out), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

  RawCanonOutput<8> escaped;
  AppendEscapedCodePoint(0xE9, &escaped);
  AppendEscapedCodePoint(0xFFFD, &escaped);
  AppendEscapedCodePoint(0x110000, &escaped);
  EXPECT_EQ(Contents(escaped), "%C3%A9%EF%BF%BD");
}

// 0x1F600 and 0x10FFFF each take a surrogate pair, giving 1 + 2 + 2 = 5 units.
TEST(CharEncodingTest, AppendUtf16) {
  RawCanonOutputW<8> out;
  AppendUtf16CodePoint('a', &out);
  AppendUtf16CodePoint(0x1F600, &out);
  AppendUtf16CodePoint(0x10FFFF, &out);
  ASSERT_EQ(out.length(), 5);
  EXPECT_EQ(std::u16string(out.data(), 5),
            (std::u16string{u'a', 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
}

// '%' is a member of kUserInfoSafe, so "%41" passes through unchanged. An invalid byte or a
// truncated sequence becomes one escaped U+FFFD, and the byte that follows it is kept. NUL is
// escaped like any other control byte.
TEST(CharEncodingTest, AppendEscapedByClass) {
  struct Case {
    std::string input;
    CharClass cls;
    std::string expected;
  };
  const Case cases[] = {
      {"a@b:c", kUserInfoSafe, "a%40b%3Ac"},
      {"%41", kUserInfoSafe, "%41"},
      {"a b\"<>", kQuerySafe, "a%20b%22%3C%3E"},
      {"\xC3\xA9", kQuerySafe, "%C3%A9"},
      {"\xFFx", kQuerySafe, "%EF%BF%BDx"},
      {"\xE2\x82"
       "A",
       kQuerySafe, "%EF%BF%BDA"},
      {std::string("a\0b", 3), kQuerySafe, "a%00b"},
  };
  for (const Case& c : cases) {
    RawCanonOutput<4> out;
    AppendEscapedByClass(c.input.data(), static_cast<int32_t>(c.input.size()),
                         c.cls, &out);
    EXPECT_EQ(Contents(out), c.expected) << testing::PrintToString(c.input);
  }
}

// '%' is copied as is. Space, 0x7F, non-ASCII bytes and invalid bytes are escaped. The bounds (2,
// 4) select bytes 2 and 3. Wide input is decoded first, so the pair becomes a four-byte escape and
// the lone 0xDC00 becomes escaped U+FFFD.
TEST(CharEncodingTest, AppendInvalidText) {
  const std::string input = "a b\x7F\xC3\xA9%\xFF";
  RawCanonOutput<4> out;
  AppendInvalidText(input.data(), 0, static_cast<int32_t>(input.size()), &out);
  EXPECT_EQ(Contents(out), "a%20b%7F%C3%A9%%EF%BF%BD");

  RawCanonOutput<4> partial;
  AppendInvalidText(input.data(), 2, 4, &partial);
  EXPECT_EQ(Contents(partial), "b%7F");

  const std::u16string wide = {u'x', u' ', 0xE9, 0xD83D, 0xDE00, 0xDC00};
  RawCanonOutput<4> from_wide;
  AppendInvalidText(wide.data(), 0, static_cast<int32_t>(wide.size()),
                    &from_wide);
  EXPECT_EQ(Contents(from_wide), "x%20%C3%A9%F0%9F%98%80%EF%BF%BD");
}

// A false result still leaves the widened text. 0xFF gives one U+FFFD, and the rejected surrogate
// encoding gives three, since the index stays on its lead byte.
TEST(CharEncodingTest, WidenUtf8) {
  RawCanonOutputW<4> out;
  EXPECT_TRUE(
      WidenUtf8("\xF0\x9F\x98\x80"
                "a",
                5, &out));
  EXPECT_EQ(std::u16string(out.data(), static_cast<size_t>(out.length())),
            (std::u16string{0xD83D, 0xDE00, u'a'}));

  RawCanonOutputW<4> bad;
  EXPECT_FALSE(
      WidenUtf8("a\xFF"
                "b\xED\xA0\x80",
                6, &bad));
  EXPECT_EQ(std::u16string(bad.data(), static_cast<size_t>(bad.length())),
            (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace url
