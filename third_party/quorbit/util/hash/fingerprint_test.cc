#include "third_party/quorbit/util/hash/fingerprint.h"

#include <cstdint>
#include <random>
#include <string>

#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "third_party/quorbit/util/hash/farmhash_reference.h"

namespace {

std::string Counting(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Bytes 3, 10, 17, ... : not a run, so every word differs.
std::string Spread(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 3));
  return s;
}

TEST(FingerprintTest, KnownValues) {
  struct Case {
    std::string input;
    uint64_t expected;
  };
  const Case cases[] = {
      {"", 0x176e3bc8de21ae68ULL},
      {"abc", 0xe146234512ba711bULL},
      {std::string(8, '\0'), 0x7588c08081fb4c30ULL},
      {Counting(33), 0x6a63714c3e018fc8ULL},   // first medium input
      {Counting(65), 0x44a6acf1587f9686ULL},   // one long chunk
      {Counting(200), 0xcecdaf88f48451e1ULL},  // three long chunks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fingerprint(c.input), c.expected) << "length " << c.input.size();
  }
}

TEST(MurmurHash64ATest, KnownValue) {
  EXPECT_EQ(MurmurHash64A("abc", 0xec9b9ee68cf8f8ddULL), 0x41f12a5a45f0ac07ULL);
}

TEST(HashStringForLogStoreTest, KnownValues) {
  EXPECT_EQ(HashStringForLogStore(""), 0x9ae16a3b2f904014ULL);
  EXPECT_EQ(HashStringForLogStore("abc"), 0x24a5b3a074e7f332ULL);
}

// The library behind HashStringForLogStore computes FarmHash's "xo" variant:
// it agrees with an independent implementation on every length up to 256
// (all branches but the one above 256 bytes, pinned by the table below).
TEST(HashStringForLogStoreTest, IsFarmHashXoOnEveryLength) {
  std::mt19937_64 random(20260101);
  for (int round = 0; round < 4; ++round) {
    for (size_t length = 0; length <= 256; ++length) {
      std::string s(length, '\0');
      for (char& c : s) c = static_cast<char>(random());
      ASSERT_EQ(
          HashStringForLogStore(s),
          hash_internal::ReferenceFarmHashXo64UpTo256(s.data(), length) ^ 0x5b)
          << "length " << length;
    }
  }
}

// Lengths on both sides of every branch boundary of both hashes: 8/9 and
// 32/33 and 64/65 and 128/129 for Fingerprint; 16/17, 32/33, 64/65, 96/97
// and 256/257 for FarmHash.
TEST(HashBoundaryTest, AllBranches) {
  struct Case {
    int length;
    uint64_t fingerprint;
    uint64_t log_store;
  };
  const Case cases[] = {
      {1, 0x748fcc9997fe1231ULL, 0xbec09cc447469dd0ULL},
      {4, 0x302e49e86c2c3381ULL, 0xf3c7ee05197a7bc9ULL},
      {7, 0xff92652f2630fc98ULL, 0x4fef0b39c12aa9ffULL},
      {8, 0xd920aa9df2be6b2aULL, 0x0c97ecbc1e9d267dULL},
      {9, 0x7ed66100e9fd626eULL, 0xe51cf38098a5bfa4ULL},
      {16, 0x4802bf9224400e28ULL, 0x7eda0ed8c837a133ULL},
      {17, 0x1cf45adccabfc24dULL, 0xc9518fe63ebf617cULL},
      {32, 0xa565b66fccf5d8e7ULL, 0xa53f806f23a314b3ULL},
      {33, 0x24538bae92d7a161ULL, 0xb0d25652942be680ULL},
      {64, 0x174f979c70462b85ULL, 0xe0b688f816a1d615ULL},
      {65, 0x75246d40d6e38f73ULL, 0x0d67c579807c47daULL},
      {96, 0x3eeb138288f611ebULL, 0x7ef940ea83633638ULL},
      {97, 0xf92713e525612fc6ULL, 0x92f956472ef631b4ULL},
      {128, 0x6857f62c5646bf2aULL, 0x666823960b3ac22aULL},
      {129, 0x93571780a6ff4ef8ULL, 0x98206b8579bca0d8ULL},
      {192, 0x8e63bd4860d1691cULL, 0x3fb42d06dd42f77cULL},
      {193, 0x6d90dacce7bca103ULL, 0x9a1776a82b94f2edULL},
      {256, 0xc3d6878966767593ULL, 0xe23028839ab705faULL},
      {257, 0x18da421f2e26d61eULL, 0xee7e3cc081831ea5ULL},
      {320, 0xed6ba1748e7b4f21ULL, 0x038a75617d4ecb08ULL},
      {321, 0xfbf7c262f11a4892ULL, 0x0903a45945dc7aa4ULL},
      {1000, 0x1ea60363808bd3f1ULL, 0xb2bf3091bd3c7709ULL},
  };
  for (const Case& c : cases) {
    const std::string s = Spread(c.length);
    EXPECT_EQ(Fingerprint(s), c.fingerprint) << "length " << c.length;
    EXPECT_EQ(HashStringForLogStore(s), c.log_store) << "length " << c.length;
  }
}

// The hashes read the input in place: the same bytes at any alignment give
// the same value, and no byte outside the view is read (the sanitizers see
// to the latter).
TEST(HashBoundaryTest, IndependentOfAlignment) {
  const std::string base = Spread(300);
  for (int length : {7, 8, 9, 33, 65, 97, 257}) {
    const std::string s = base.substr(0, length);
    for (int offset = 1; offset < 8; ++offset) {
      std::string shifted(offset, 'x');
      shifted += s;
      const std::string_view view(shifted.data() + offset, length);
      EXPECT_EQ(Fingerprint(view), Fingerprint(s));
      EXPECT_EQ(HashStringForLogStore(view), HashStringForLogStore(s));
      EXPECT_EQ(MurmurHash64A(view, 1), MurmurHash64A(s, 1));
    }
  }
}

TEST(FingerprintTest, AcceptsAbslStringView) {
  const absl::string_view abc("abc");
  EXPECT_EQ(Fingerprint(abc), 0xe146234512ba711bULL);
  EXPECT_EQ(HashStringForLogStore(abc), 0x24a5b3a074e7f332ULL);
  EXPECT_EQ(MurmurHash64A(abc, 0xec9b9ee68cf8f8ddULL), 0x41f12a5a45f0ac07ULL);
}

}  // namespace
