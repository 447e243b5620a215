#include "platform/win32/entry.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/win32/text.h"

namespace {

TEST(EntryTest, CommandLineNamesThisProgramFirst) {
  std::wstring line = GetCommandLineW();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.front(), L'"');
  std::vector<std::wstring> argv = platform_win32::SplitCommandLine(line);
  // argv[0] is the executable path, so it names this test binary.
  EXPECT_NE(argv[0].find(L"entry_test"), std::wstring::npos);
  // One buffer for the whole process.
  EXPECT_EQ(GetCommandLineW(), GetCommandLineW());
}

TEST(EntryTest, RecordsTheAppUserModelId) {
  EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(L"Vexlor.Orrendel"), S_OK);
  EXPECT_EQ(platform_win32::GetAppUserModelIdForTesting(), L"Vexlor.Orrendel");
  EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(nullptr), E_INVALIDARG);
}

TEST(EntryTest, ModuleHandleIsThisProgramOnly) {
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
  EXPECT_EQ(GetModuleHandleW(L"other.dll"), nullptr);
}

}  // namespace
