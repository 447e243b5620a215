/*
 * Checks that a new thread starts at zero and that its SetLastError leaves the caller's 5 intact.
 */
#include "platform/win32/last_error.h"

#include <thread>

#include "gtest/gtest.h"

namespace {

TEST(LastErrorTest, EachThreadKeepsItsOwn) {
  SetLastError(5);
  DWORD seen_in_other = 1;
  std::thread other([&] {
    seen_in_other = GetLastError();
    SetLastError(109);
  });
  other.join();
  EXPECT_EQ(seen_in_other, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
