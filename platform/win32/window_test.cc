/*
 * Exercises the window table through the foreground calls, and the icon path from resource
 * registration through LoadImageW to WM_SETICON, using icon id 1 registered at namespace scope.
 */
#include "platform/win32/window.h"

#include <unistd.h>

#include "gtest/gtest.h"
#include "platform/win32/entry.h"
#include "platform/win32/last_error.h"

namespace {

// The test only checks that LoadImageW hands back exactly these bytes.
constexpr unsigned char kIconBytes[] = {0, 0, 1, 0, 7};
// Registered during static initialization, before any test runs.
const platform_win32::IconResource kIcon(1, kIconBytes, sizeof(kIconBytes));

TEST(WindowTest, ForegroundOnlyForLiveWindows) {
  HWND window = platform_win32::AddWindow(L"Orrendel");
  EXPECT_TRUE(SetForegroundWindow(window));
  EXPECT_EQ(platform_win32::GetForegroundWindowForTesting(), window);
  platform_win32::RemoveWindow(window);
  // Removing the foreground window clears the foreground.
  EXPECT_EQ(platform_win32::GetForegroundWindowForTesting(), nullptr);
  EXPECT_FALSE(SetForegroundWindow(window));
  // Null is never a row of the table.
  EXPECT_FALSE(SetForegroundWindow(nullptr));

  EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
  // The list is process-wide, so back() checks only the latest id recorded.
  EXPECT_EQ(platform_win32::GetAllowedForegroundProcessesForTesting().back(),
            ASFW_ANY);
}

TEST(WindowTest, LoadsTheLinkedIconAndSetsIt) {
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  EXPECT_EQ(cx, 32);
  EXPECT_EQ(cy, 32);
  // LoadImageW ignores the instance, so any module handle works here.
  auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                            MAKEINTRESOURCEW(1), IMAGE_ICON, cx,
                                            cy, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  auto info = platform_win32::GetIconInfo(icon);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->resource_id, 1);
  // This is the cx that was passed in, which equals the default size.
  EXPECT_EQ(info->width, 32);
  EXPECT_EQ(info->bytes, std::string(reinterpret_cast<const char*>(kIconBytes),
                                     sizeof(kIconBytes)));

  // Id 2 was never registered.
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(2), IMAGE_ICON, 32, 32, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // The type check comes first, so even the registered id 1 fails when the type is 0.
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(1), 0, 32, 32, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

  HWND window = platform_win32::AddWindow(L"Orrendel");
  // Returns 0 because the window's big slot was still null.
  EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG,
                         reinterpret_cast<LPARAM>(icon)),
            0);
  EXPECT_EQ(platform_win32::GetWindowInfo(window)->big_icon, icon);
  EXPECT_EQ(platform_win32::GetWindowInfo(window)->small_icon, nullptr);
  platform_win32::RemoveWindow(window);
  // After removal the row is gone, so the stale handle yields nothing.
  EXPECT_FALSE(platform_win32::GetWindowInfo(window).has_value());
}

}  // namespace
