/*
 * Tests the command-line rules with fixed cases and two random round trips, and the UTF-8
 * conversions with fixed and random input. The random tests use fixed seeds, so a failure repeats,
 * and print the line that failed.
 */
#include "platform/win32/text.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform_win32 {
namespace {

TEST(CommandLineRulesTest, SplitsByTheWindowsRules) {
  struct Case {
    std::wstring line;
    std::vector<std::wstring> argv;
  };
  // Each entry is a C++ literal, so a doubled backslash in it is one backslash on the command
  // line.
  const Case cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" a", {L"C:\\Program Files\\x.exe", L"a"}},
      {L"p \"a b\"  c\t d", {L"p", L"a b", L"c", L"d"}},
      {L"p \"\"", {L"p", L""}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {L"p \"a\\\\\"", {L"p", L"a\\"}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {L"p --x=\"a b\"", {L"p", L"--x=a b"}},
      {L"p   ", {L"p"}},
      {L"", {L""}},
      // The program is read up to the next quote, backslashes and all.
      {L"\"C:\\dir\\\" a", {L"C:\\dir\\", L"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.argv) << WideToUtf8(c.line);
  }
}

// Only arguments with white space, a quote or nothing at all are quoted; backslashes alone are
// left bare.
TEST(CommandLineRulesTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::wstring arg;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"a\\b", L"a\\b"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteArgument(c.arg), c.quoted) << WideToUtf8(c.arg);
  }
}

TEST(CommandLineRulesTest, RandomArgvSurvivesQuoteAndSplit) {
  std::mt19937 random(1234);
  // Space, tab, quote and a doubled backslash, so runs of backslashes before quotes are common,
  // plus characters outside ASCII.
  const std::wstring alphabet = L"ab \t\"\\\\=-/x\u00e9\u4e2d";
  for (int round = 0; round < 5000; ++round) {
    // The program holds a space and backslashes but no quote, which QuoteCommandLine would drop.
    std::vector<std::wstring> argv = {L"C:\\Program Files\\client.exe"};
    const int count = random() % 6;
    for (int i = 0; i < count; ++i) {
      std::wstring arg;
      const int length = random() % 8;
      for (int j = 0; j < length; ++j) {
        arg += alphabet[random() % alphabet.size()];
      }
      argv.push_back(arg);
    }
    ASSERT_EQ(SplitCommandLine(QuoteCommandLine(argv)), argv)
        << WideToUtf8(QuoteCommandLine(argv));
  }
}

TEST(CommandLineRulesTest, HostileLinesSplitIntoArgvThatQuotesBack) {
  // Any line splits; the argv it gives quotes into a line that splits the
  // same way, so nothing is lost or invented on a second trip.
  std::mt19937 random(4321);
  // Newline and vertical tab do not separate arguments but do make QuoteArgument quote; the last
  // character lies outside the Basic Multilingual Plane.
  const std::wstring alphabet = L"\"\\ \t\n\va=-\u00e9\U0001F600";
  for (int round = 0; round < 20000; ++round) {
    std::wstring line;
    const int length = random() % 24;
    for (int j = 0; j < length; ++j) {
      line += alphabet[random() % alphabet.size()];
    }
    std::vector<std::wstring> argv = SplitCommandLine(line);
    ASSERT_FALSE(argv.empty());
    // The program name cannot hold a quote on Windows; QuoteCommandLine
    // drops it, so compare without.
    std::erase(argv[0], L'"');
    ASSERT_EQ(SplitCommandLine(QuoteCommandLine(argv)), argv)
        << WideToUtf8(line);
  }
}

TEST(TextTest, ConvertsUtf8AndReplacesMalformedInput) {
  EXPECT_EQ(Utf8ToWide("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"),
            L"a\u00e9\u4e2d\U0001F600");
  EXPECT_EQ(WideToUtf8(L"a\u00e9\u4e2d\U0001F600"),
            "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8ToWide("\xff"), L"\uFFFD");
  // 0xC0 is not a lead byte the decoder accepts, so it gives one U+FFFD and the lone continuation
  // byte after it another.
  EXPECT_EQ(Utf8ToWide("\xc0\xaf"), L"\uFFFD\uFFFD");  // Overlong.
  EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), L"\uFFFD");    // Surrogate.
  // The lead and its single continuation give only one U+FFFD.
  EXPECT_EQ(Utf8ToWide("\xe4\xb8"), L"\uFFFD");        // Truncated.
  // The encoder turns a lone surrogate into the UTF-8 form of U+FFFD.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))),
            "\xef\xbf\xbd");
  EXPECT_EQ(ToNativePath(L"a\\b/c\\"), "a/b/c/");
}

TEST(TextTest, RandomBytesNeverBreakTheDecoder) {
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    // Up to 11 random bytes per round, empty input included.
    std::string bytes(random() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::wstring wide = Utf8ToWide(bytes);
    // One wide character per byte at most.
    EXPECT_LE(wide.size(), bytes.size());
    // What comes out is valid and survives another round unchanged.
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  }
}

}  // namespace
}  // namespace platform_win32
