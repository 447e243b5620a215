/*
 * Tests OpenUrl, ShellExecuteUrl and WideToUtf8. The fixture installs a shell hook that records
 * every ShellExecute call and answers with result_, so no real handler is started. The allow-list
 * test checks that each accepted URL makes exactly one "open" call, and that each refused URL
 * gives INVALID_ARGUMENT with the expected message and makes no call. The threshold test puts the
 * same shell results through both entry points. The conversion test walks the UTF-8 length
 * boundaries and the code points that must be refused.
 */
#include "client/common/shell/shell_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/win32/testing/shell_hook.h"

namespace kestrune::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every shell call and answers with `result`.
class ShellUtilTest : public ::testing::Test {
 protected:
  // The lambda captures this, so TearDown resets the hook to nullptr before the fixture is
  // destroyed.
  void SetUp() override {
    platform_win32::SetShellExecuteHookForTesting(
        [this](const platform_win32::ShellExecuteCall& call) {
          calls_.push_back(call);
          return result_;
        });
  }
  void TearDown() override {
    platform_win32::SetShellExecuteHookForTesting(nullptr);
  }

  // 42 is above the limit of 32, so calls succeed unless a test changes it.
  int result_ = 42;
  std::vector<platform_win32::ShellExecuteCall> calls_;
};

TEST_F(ShellUtilTest, OpenUrlStartsOnlyTheAllowedSchemes) {
  // In the megabyte row the URL has 4 + 2^20 = 1048580 ASCII units. The quote is "ftp:" plus 252
  // 'a', which makes 256 bytes, and then U+2026 as E2 80 A6 and the size.
  const struct {
    std::wstring url;
    bool opened;
    std::string message;
  } cases[] = {
      {L"https://vexlor.example/a?b=c", true, ""},
      {L"http://vexlor.example/", true, ""},
      {L"mailto:someone@vexlor.example", true, ""},
      {L"ms-settings:", true, ""},
      {L"ms-settings:network-status", true, ""},
      {L"HTTPS://vexlor.example/", false,
       "Unsupported URL HTTPS://vexlor.example/"},
      {L"Http://vexlor.example/", false,
       "Unsupported URL Http://vexlor.example/"},
      {L"file:///C:/Windows/notepad.exe", false,
       "Unsupported URL file:///C:/Windows/notepad.exe"},
      {L"javascript:alert(1)", false, "Unsupported URL javascript:alert(1)"},
      {L"https:/", false, "Unsupported URL https:/"},
      {L"ms-settings", false, "Unsupported URL ms-settings"},
      {L" https://vexlor.example/", false,
       "Unsupported URL  https://vexlor.example/"},
      {L"", false, "Unsupported URL "},
      {L"caf\u00e9:x", false, "Unsupported URL caf\xc3\xa9:x"},
      // A page's URL of a megabyte: the message quotes 256 bytes of it and
      // its size.
      {L"ftp:" + std::wstring(1 << 20, L'a'), false,
       "Unsupported URL ftp:" + std::string(252, 'a') +
           "\xE2\x80\xA6(1048580 bytes)"},
      {std::wstring(L"x:") + static_cast<wchar_t>(0xD800), false,
       "Unsupported URL <unknown>"},
      {std::wstring(L"x:") + static_cast<wchar_t>(0x110000), false,
       "Unsupported URL <unknown>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 300));
    // Cleared for each row, so the size and emptiness checks see only this row's calls.
    calls_.clear();
    const absl::Status status = OpenUrl(c.url);
    if (c.opened) {
      EXPECT_TRUE(status.ok()) << status;
      ASSERT_EQ(calls_.size(), 1u);
      EXPECT_EQ(calls_[0].verb, L"open");
      EXPECT_EQ(calls_[0].file, c.url);
      EXPECT_EQ(calls_[0].parameters, L"");
      EXPECT_EQ(calls_[0].directory, L"");
      // 1 is SW_SHOWNORMAL, and the empty parameters and directory come from the nullptr
      // arguments.
      EXPECT_EQ(calls_[0].show, 1);
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(status.message(), c.message);
      EXPECT_THAT(calls_, IsEmpty());
    }
  }
}

// 33 is the smallest success and 32 the largest failure. Both functions are checked against each
// result, which shows that OpenUrl reports what ShellExecuteUrl returns.
TEST_F(ShellUtilTest, ShellResultsAtOrBelow32AreFailures) {
  const struct {
    int result;
    bool ok;
  } cases[] = {{42, true},  {33, true}, {32, false},
               {31, false}, {2, false}, {0, false}};
  for (const auto& c : cases) {
    result_ = c.result;
    // Both calls are made when the list is built, so each result value causes two shell calls
    // before its checks.
    for (const absl::Status& status :
         {OpenUrl(L"https://vexlor.example/"),
          ShellExecuteUrl(L"C:\\Program Files\\Orrendel\\licenses")}) {
      SCOPED_TRACE(c.result);
      if (c.ok) {
        EXPECT_TRUE(status.ok()) << status;
      } else {
        EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
        EXPECT_EQ(status.message(),
                  "System failed to handle url with error code " +
                      std::to_string(c.result));
      }
    }
  }
  // ShellExecuteUrl takes folders and any scheme: the caller vouches.
  EXPECT_EQ(calls_.back().file, L"C:\\Program Files\\Orrendel\\licenses");
}

// The rows cover the edges of each UTF-8 length (0x7F/0x80, 0x7FF/0x800, 0xFFFF, 0x10FFFF). 0xD7FF
// and 0xE000 are accepted next to the surrogate range. An embedded NUL is kept by giving both
// strings an explicit length of 3. One bad unit after valid text still fails the whole conversion.
TEST(WideToUtf8Test, ConvertsCodePointsAndRefusesWhatIsNotText) {
  const struct {
    std::wstring text;
    std::optional<std::string> utf8;
  } cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {L"\u00e9", "\xc3\xa9"},
      {L"\u20ac", "\xe2\x82\xac"},
      {L"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::wstring(1, static_cast<wchar_t>(0x7F)), "\x7f"},
      {std::wstring(1, static_cast<wchar_t>(0x80)), "\xc2\x80"},
      {std::wstring(1, static_cast<wchar_t>(0x7FF)), "\xdf\xbf"},
      {std::wstring(1, static_cast<wchar_t>(0x800)), "\xe0\xa0\x80"},
      {std::wstring(1, static_cast<wchar_t>(0xFFFF)), "\xef\xbf\xbf"},
      {std::wstring(1, static_cast<wchar_t>(0x10FFFF)), "\xf4\x8f\xbf\xbf"},
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
      {std::wstring(1, static_cast<wchar_t>(0xD7FF)), "\xed\x9f\xbf"},
      {std::wstring(1, static_cast<wchar_t>(0xE000)), "\xee\x80\x80"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)), std::nullopt},
      {std::wstring(1, static_cast<wchar_t>(0xDFFF)), std::nullopt},
      {L"ok" + std::wstring(1, static_cast<wchar_t>(0xDC00)), std::nullopt},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), std::nullopt},
      {std::wstring(1, static_cast<wchar_t>(-1)), std::nullopt},
  };
  for (const auto& c : cases) {
    // Unary + prints the last unit as a number instead of as a wide character.
    EXPECT_EQ(WideToUtf8(c.text), c.utf8)
        << "code point " << (c.text.empty() ? 0 : +c.text.back());
  }
}

}  // namespace
}  // namespace kestrune::desktop
