/*
 * Tests TLS slots: per-thread values, a last error of 0 after a successful read of null, refusal
 * with error 87 of freed, out-of-range and TLS_OUT_OF_INDEXES indexes, and the call counter.
 */
#include "platform/win32/tls.h"

#include <thread>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"

namespace {

TEST(TlsTest, EachThreadSeesItsOwnValue) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1;
  int theirs = 2;
  // 99 must become 0: a null from TlsGetValue is a valid value, told apart only by the last error.
  SetLastError(99);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(TlsSetValue(index, &mine));
  std::thread other([&] {
    // A new thread starts with null in the slot, whatever the main thread stored.
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_TRUE(TlsSetValue(index, &theirs));
    EXPECT_EQ(TlsGetValue(index), &theirs);
  });
  other.join();
  EXPECT_EQ(TlsGetValue(index), &mine);
  EXPECT_TRUE(TlsFree(index));
}

TEST(TlsTest, UnallocatedIndexesAreRefused) {
  DWORD freed = TlsAlloc();
  ASSERT_NE(freed, TLS_OUT_OF_INDEXES);
  ASSERT_TRUE(TlsFree(freed));
  int value = 0;
  for (DWORD index : {freed, DWORD{5000}, TLS_OUT_OF_INDEXES}) {
    SetLastError(0);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_FALSE(TlsSetValue(index, &value));
    EXPECT_FALSE(TlsFree(index));
    EXPECT_EQ(GetLastError(), 87u);
  }
}

TEST(TlsTest, CallsAreCounted) {
  int64_t before = GetTlsCallCount();
  DWORD index = TlsAlloc();
  TlsGetValue(index);
  TlsFree(index);
  // The counter is process-wide, so only the difference is checked: three calls add three.
  EXPECT_EQ(GetTlsCallCount() - before, 3);
}

}  // namespace
