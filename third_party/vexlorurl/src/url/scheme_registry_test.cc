/*
 * Tests for the scheme registry and scheme comparison helpers. They check which names count as
 * standard and that case is ignored, that the TextRange offsets select the scheme inside a larger
 * text, that first use from many threads sees the whole list, the char and char16_t forms of
 * EqualsLowerAscii, absent and empty schemes in SchemeEqualsIgnoringCase, and SchemeCharTable over
 * all 256 byte values.
 */
#include "third_party/vexlorurl/src/url/scheme_registry.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace url {
namespace {

// The whole string is taken as the scheme range.
bool IsStandard(const std::string& scheme) {
  return HasStandardScheme(scheme.data(),
                           TextRange(0, static_cast<int32_t>(scheme.size())));
}

TEST(SchemeRegistryTest, StandardSchemes) {
  for (const char* scheme :
       {"http", "HTTP", "https", "file", "ftp", "gopher", "ws", "wss",
        "filesystem", "quic-transport", "http-so", "Https-So"}) {
    EXPECT_TRUE(IsStandard(scheme)) << scheme;
  }
  // Near misses: an empty name, a prefix, a trailing ":" and a standard name cut short.
  for (const char* scheme : {"about", "mailto", "data", "", "http:", "htt",
                             "https-s", "javascript"}) {
    EXPECT_FALSE(IsStandard(scheme)) << scheme;
  }
  EXPECT_FALSE(HasStandardScheme("http", TextRange()));  // Absent.
}

TEST(SchemeRegistryTest, ComponentOffsetsAreHonoured) {
  const std::string text = "xxHTTPyy";
  EXPECT_TRUE(HasStandardScheme(text.data(), TextRange(2, 4)));
  // Range (2, 5) covers "HTTPy", one byte too many.
  EXPECT_FALSE(HasStandardScheme(text.data(), TextRange(2, 5)));
}

// The first use may race; every thread must see the complete list.
TEST(SchemeRegistryTest, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, 0);
  // Each of the 8 threads writes only its own element, so results needs no lock.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &results] {
      results[static_cast<size_t>(t)] =
          IsStandard("https-so") && !IsStandard("about");
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int r : results) EXPECT_EQ(r, 1);
  // A call after the registry already exists must also be harmless.
  EnsureSchemeRegistry();
}

TEST(SchemeRegistryTest, EqualsLowerAscii) {
  const std::string text = "MaIlTo";
  EXPECT_TRUE(
      EqualsLowerAscii(text.data(), text.data() + text.size(), "mailto"));
  EXPECT_FALSE(
      EqualsLowerAscii(text.data(), text.data() + text.size(), "MAILTO"));
  EXPECT_FALSE(EqualsLowerAscii(text.data(), text.data() + 5, "mailto"));
  EXPECT_TRUE(EqualsLowerAscii(text.data(), text.data(), ""));
  const std::u16string wide = u"FiLe";
  EXPECT_TRUE(EqualsLowerAscii(wide.data(), wide.data() + wide.size(), "file"));
  // Only A-Z fold: a byte that folds into a letter in other encodings does not.
  const std::string latin = "\xC1";
  EXPECT_FALSE(EqualsLowerAscii(latin.data(), latin.data() + 1, "\xE1"));
}

TEST(SchemeRegistryTest, SchemeEqualsIgnoringCase) {
  const std::string text = "FILE:x";
  EXPECT_TRUE(SchemeEqualsIgnoringCase(text.data(), TextRange(0, 4), "file"));
  EXPECT_FALSE(SchemeEqualsIgnoringCase(text.data(), TextRange(0, 4), "fil"));
  EXPECT_TRUE(SchemeEqualsIgnoringCase(text.data(), TextRange(), ""));
  EXPECT_TRUE(SchemeEqualsIgnoringCase(text.data(), TextRange(0, 0), ""));
  EXPECT_FALSE(SchemeEqualsIgnoringCase(text.data(), TextRange(), "file"));
}

TEST(SchemeRegistryTest, SchemeCharTable) {
  // The expected table is built independently; c + 32 maps "A"-"Z" onto "a"-"z".
  for (int c = 0; c < 256; ++c) {
    const char expected =
        (c >= 'a' && c <= 'z')   ? static_cast<char>(c)
        : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32)
        : ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
            ? static_cast<char>(c)
            : 0;
    EXPECT_EQ(SchemeCharTable(static_cast<unsigned char>(c)), expected) << c;
  }
  EXPECT_EQ(SchemeCharTable(u'Q'), 'q');
  EXPECT_EQ(SchemeCharTable(char16_t{0x141}), 0);  // Low byte is 'A'.
  // Through the char overload a byte above 0x7F becomes 193 and maps to 0.
  EXPECT_EQ(SchemeCharTable('\xC1'), 0);
}

}  // namespace
}  // namespace url
