/*
 * Exercises the growable buffers: the inline-then-heap RawCanonOutput, the string-backed
 * StdStringCanonOutput, and a bare subclass that starts with no buffer. The tests pin down the
 * doubling steps, that contents survive each Grow, that set_length only rewinds, that
 * StdStringCanonOutput appends after a string's bytes and writes into its reserved storage, and
 * that an append past a lowered growth limit is dropped and stays flagged.
 */
#include "third_party/vexlorurl/src/url/canon_output.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

// Only the written units; data() may point at spare capacity beyond length().
std::string Contents(const CanonOutputT<char>& out) {
  return std::string(out.data(), static_cast<size_t>(out.length()));
}

// A buffer that starts with no room at all, to see the first growth step.
class EmptyOutput : public CanonOutputT<char> {
 public:
  // Starts with a null buffer and zero capacity, so MakeRoom's first step is visible.
  ~EmptyOutput() override { delete[] buffer_; }
  void Grow(int32_t new_capacity) override {
    char* grown = new char[new_capacity];
    if (length_ > 0) std::memcpy(grown, buffer_, static_cast<size_t>(length_));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = new_capacity;
  }
};

TEST(RawCanonOutputTest, GrowsOnceByDoublingAndKeepsContents) {
  RawCanonOutput<64> out;
  EXPECT_EQ(out.capacity(), 64);
  std::string expected;
  for (int i = 0; i < 65; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    out.push_back(c);
    expected.push_back(c);
  }
  EXPECT_EQ(out.capacity(), 128);
  EXPECT_EQ(Contents(out), expected);
  EXPECT_FALSE(out.overflowed());
}

// At capacity 0, MakeRoom starts from 16 and its do-while doubles at least once, so the first Grow
// asks for 32, not 16.
TEST(RawCanonOutputTest, EmptyBufferGrowsTo32OnFirstByte) {
  EmptyOutput out;
  out.push_back('x');
  EXPECT_EQ(out.capacity(), 32);
  EXPECT_EQ(Contents(out), "x");
}

// 100 bytes from capacity 16: doubling 32, 64, 128 stops at the first capacity of at least 100.
TEST(RawCanonOutputTest, AppendDoublesUntilItFits) {
  RawCanonOutput<16> out;
  const std::string text(100, 'z');
  out.Append(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(out.capacity(), 128);
  EXPECT_EQ(Contents(out), text);
}

// Reserve(10) does nothing because 16 already suffices. Reserve(100) grows to exactly 100 + 8 =
// 108, not a doubled size, and keeps "abc".
TEST(RawCanonOutputTest, ReserveAddsEightOnlyWhenTooSmall) {
  RawCanonOutput<16> out;
  out.Reserve(10);
  EXPECT_EQ(out.capacity(), 16);
  out.Append("abc", 3);
  out.Reserve(100);
  EXPECT_EQ(out.capacity(), 108);
  EXPECT_EQ(Contents(out), "abc");
}

TEST(RawCanonOutputTest, SetLengthRewinds) {
  RawCanonOutput<16> out;
  out.Append("abcdef", 6);
  out.set_length(2);
  out.push_back('z');
  EXPECT_EQ(Contents(out), "abz");
}

TEST(RawCanonOutputDeathTest, SetLengthForwardIsAProgrammingError) {
  RawCanonOutput<16> out;
  out.Append("ab", 2);
  EXPECT_DEATH(out.set_length(3), "beyond length");
}

// Four inline units hold too few, so the append doubles to 8. Surrogate halves stay separate
// units.
TEST(RawCanonOutputTest, Utf16Units) {
  RawCanonOutputW<4> out;
  const char16_t units[] = {0xD83D, 0xDE00, u'a', u'b', u'c'};
  out.Append(units, 5);
  ASSERT_EQ(out.length(), 5);
  EXPECT_EQ(out.at(0), 0xD83D);
  EXPECT_EQ(out.at(4), u'c');
}

TEST(StdStringCanonOutputTest, AppendsAfterExistingContents) {
  std::string str = "ab";
  StdStringCanonOutput out(&str);
  EXPECT_EQ(out.length(), 2);
  out.Append("cdefghijklmnopqrstuvwxyz", 24);
  out.push_back('!');
  out.Finish();
  EXPECT_EQ(str, "abcdefghijklmnopqrstuvwxyz!");
  // After Finish, capacity shrinks to the written length.
  EXPECT_EQ(out.capacity(), out.length());
}

TEST(StdStringCanonOutputTest, FinishCutsToWrittenBytes) {
  std::string str;
  StdStringCanonOutput out(&str);
  EXPECT_EQ(out.length(), 0);
  out.Append("hello", 5);
  EXPECT_GE(str.size(), 5u);  // Grown, not yet cut.
  out.set_length(4);
  out.Finish();
  EXPECT_EQ(str, "hell");
}

TEST(StdStringCanonOutputTest, WritesIntoTheRoomTheStringHas) {
  // What the caller reserved is used as is: no allocation until it is full.
  std::string str;
  str.reserve(100);
  const char* reserved = str.data();
  StdStringCanonOutput out(&str);
  EXPECT_EQ(out.length(), 0);
  EXPECT_GE(out.capacity(), 100);
  const std::string text(100, 'x');
  out.Append(text.data(), 100);
  out.Finish();
  EXPECT_EQ(str.data(), reserved);
  EXPECT_EQ(str, text);
}

// An append past the growth limit is dropped, and the buffer says so for good:
// a canonicalizer must not hand out the truncated text as a valid URL.
TEST(CanonOutputOverflowTest, AppendBeyondLimitIsDroppedAndFlagged) {
  // With limit 32, doubling goes 16 to 32 to 64, because each capacity not above 32 may still
  // double. The 65th byte needs more than 64, which is past the limit.
  RawCanonOutput<16> out;
  out.set_growth_limit_for_testing(
      32);  // 16 -> 32 -> 64, then no more doubling.
  const std::string text(64, 'a');
  out.Append(text.data(), 64);
  EXPECT_FALSE(out.overflowed());
  EXPECT_EQ(out.capacity(), 64);
  out.push_back('b');
  EXPECT_TRUE(out.overflowed());
  EXPECT_EQ(out.length(), 64);
  out.set_length(0);
  EXPECT_TRUE(out.overflowed()) << "rewinding must not hide a lost append";
}

// Doubling stops once capacity passes 1024, far short of 5000. The whole append is dropped rather
// than partly written, so length stays 0.
TEST(CanonOutputOverflowTest, SingleHugeAppendIsDropped) {
  std::string str;
  StdStringCanonOutput out(&str);
  out.set_growth_limit_for_testing(1024);
  const std::string text(5000, 'x');
  out.Append(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_TRUE(out.overflowed());
  EXPECT_EQ(out.length(), 0);
  out.Finish();
  EXPECT_EQ(str, "");
}

// Under the default limit, 16 doubles to 2^20 and the append fits exactly.
TEST(CanonOutputOverflowTest, DefaultLimitAllowsLargeTexts) {
  RawCanonOutput<16> out;
  const std::string text(1 << 20, 'q');
  out.Append(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_FALSE(out.overflowed());
  EXPECT_EQ(out.length(), 1 << 20);
}

}  // namespace
}  // namespace url
