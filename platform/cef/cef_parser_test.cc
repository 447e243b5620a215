/*
 * Checks both encoders against fixed expected strings, then checks that chaining them over every
 * byte value leaves only letters, digits and % escapes.
 */
#include "platform/cef/cef_parser.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(CefParserTest, Base64EncodesWithPadding) {
  struct Case {
    std::string data;
    std::string encoded;
  };
  // Covers lengths 0 to 3 and 6, which hits both padding cases and full groups. The three high
  // bytes produce "+" and "/", and the zero bytes produce "A".
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
      {"<html>\xc3\xa9</html>", "PGh0bWw+w6k8L2h0bWw+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CefBase64Encode(c.data.data(), c.data.size()).ToString(),
              c.encoded)
        << c.encoded;
  }
}

TEST(CefParserTest, UriEncodesQueryValues) {
  struct Case {
    std::string text;
    bool use_plus;
    std::string encoded;
  };
  // The Base64 characters +, / and = are all escaped, so Base64 output needs URI encoding before
  // it goes into a query value.
  const Case cases[] = {
      {"+/=", false, "%2B%2F%3D"},
      {"PGh0bWw+w6k8L2h0bWw+", false, "PGh0bWw%2Bw6k8L2h0bWw%2B"},
      {"Zg==", false, "Zg%3D%3D"},
      {"AZaz09-_.!~*'()", false, "AZaz09-_.!~*'()"},
      {"a b", false, "a%20b"},
      {"a b", true, "a+b"},
      {"?&#%", false, "%3F%26%23%25"},
      {"https://x.example/a?b=c", false, "https%3A%2F%2Fx.example%2Fa%3Fb%3Dc"},
      // Non-ASCII goes out as its UTF-8 bytes.
      {"\xc3\xa9", false, "%C3%A9"},
      {"\xe4\xb8\xad", false, "%E4%B8%AD"},
      {"\xf0\x9f\x98\x80", false, "%F0%9F%98%80"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CefURIEncode(CefString(c.text), c.use_plus).ToString(), c.encoded)
        << c.text;
  }
}

TEST(CefParserTest, DataUrlOfAPageNeedsNoFurtherEscaping) {
  // Every byte value goes through Base64 and then URI encoding into text
  // made only of letters, digits and %XX escapes.
  std::string bytes;
  // Covers every byte value. Base64 output holds only letters, digits, +, / and =, and URI
  // encoding turns the last three into %XX escapes.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  const std::string encoded =
      CefURIEncode(CefBase64Encode(bytes.data(), bytes.size()), false)
          .ToString();
  for (char c : encoded) {
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '%') << c;
  }
}

}  // namespace
