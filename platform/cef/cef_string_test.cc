/*
 * Checks round trips among the three forms on fixed samples, replacement of malformed input,
 * comparison and printing, and a seeded random sweep of UTF-16 that may hold lone surrogates.
 */
#include "platform/cef/cef_string.h"

#include <random>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(CefStringTest, ConvertsBetweenUtf8WideAndUtf16) {
  struct Case {
    std::string utf8;
    std::wstring wide;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", L"", u""},
      {"renderer", L"renderer", u"renderer"},
      {"\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9", u"\u00e9t\u00e9"},
      {"\xe4\xb8\xad", L"\u4e2d", u"\u4e2d"},
      // Outside the BMP: one wide character, two UTF-16 units.
      {"\xf0\x9f\x98\x80", L"\U0001F600", u"\xD83D\xDE00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CefString(c.utf8).ToString16(), c.utf16) << c.utf8;
    EXPECT_EQ(CefString(c.wide).ToString16(), c.utf16) << c.utf8;
    EXPECT_EQ(CefString(c.utf16).ToString(), c.utf8);
    EXPECT_EQ(CefString(c.utf16).ToWString(), c.wide);
  }
  // One code point beyond the BMP counts as two, since length is in UTF-16 units.
  EXPECT_EQ(CefString("\xf0\x9f\x98\x80").length(), 2u);
  // A null pointer is read as an empty string, not dereferenced.
  EXPECT_EQ(CefString(static_cast<const char*>(nullptr)), CefString());
}

TEST(CefStringTest, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(CefString("a\xff").ToString16(), u"a\uFFFD");
  EXPECT_EQ(CefString(std::u16string(u"\xD800x")).ToString(),
            "\xef\xbf\xbdx");  // Unpaired high surrogate.
  EXPECT_EQ(CefString(std::u16string(u"\xDC00")).ToWString(), L"\uFFFD");
  EXPECT_EQ(
      CefString(std::wstring(1, static_cast<wchar_t>(0x110000))).ToString16(),
      u"\uFFFD");
}

TEST(CefStringTest, ComparesAndPrintsAsText) {
  EXPECT_EQ(CefString("abc"), CefString(L"abc"));
  EXPECT_TRUE(CefString("abc") == "abc");
  // Ordering compares UTF-16 units, which for this text is alphabetical.
  EXPECT_LT(CefString("abc"), CefString("abd"));
  std::ostringstream out;
  out << CefString(L"\u00e9");
  EXPECT_EQ(out.str(), "\xc3\xa9");
  // The implicit std::string conversion yields UTF-8.
  const std::string as_utf8 = CefString(u"x");
  EXPECT_EQ(as_utf8, "x");
}

TEST(CefStringTest, RandomUtf16ConvertsAlikeThroughEveryForm) {
  // The fixed seed keeps every run on the same inputs.
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    const int length = random() % 10;
    for (int i = 0; i < length; ++i) {
      // Any unit value, surrogates included, so unpaired ones reach the converters.
      text += static_cast<char16_t>(random() % 0x10000);
    }
    const CefString value(text);
    // Whatever came in, UTF-8 and wide forms agree and are stable.
    const CefString via_utf8(value.ToString());
    EXPECT_EQ(CefString(value.ToWString()), via_utf8);
    EXPECT_EQ(CefString(via_utf8.ToString()), via_utf8);
  }
}

}  // namespace
