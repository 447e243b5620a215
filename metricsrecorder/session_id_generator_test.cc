/*
 * Checks that session ids are 36 lower-case letters and differ between calls, that RandomString
 * repeats itself for equally seeded generators and stays within its alphabet, and that concurrent
 * draws from the shared generator give distinct ids.
 */
#include "metricsrecorder/session_id_generator.h"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace orrendel::metricsrecorder {
namespace {

using ::testing::MatchesRegex;

TEST(BaseSessionIdGeneratorTest, IdsAreThirtySixLowerCaseLetters) {
  BaseSessionIdGenerator generator;
  std::string first;
  // Pre-filled, so the test shows that GenerateSessionId replaces the old content rather than
  // appending to it.
  std::string second = "previous content";
  generator.GenerateSessionId(&first);
  generator.GenerateSessionId(&second);
  EXPECT_THAT(first, MatchesRegex("[a-z]{36}"));
  EXPECT_THAT(second, MatchesRegex("[a-z]{36}"));
  // Two independent 36-letter ids match with probability 26^-36.
  EXPECT_NE(first, second);
}

TEST(RandomStringTest, EqualGeneratorsDrawEqualStringsFromTheAlphabet) {
  std::mt19937_64 a(42);
  std::mt19937_64 b(42);
  const std::string from_a = RandomString(1000, "xyz", a);
  EXPECT_EQ(from_a, RandomString(1000, "xyz", b));
  EXPECT_THAT(from_a, MatchesRegex("[xyz]{1000}"));
  for (char c : std::string("xyz")) {
    // Each of the three letters shows up somewhere in the 1000 draws.
    EXPECT_NE(from_a.find(c), std::string::npos) << c;
  }
  // Length zero makes no draws and gives the empty string.
  EXPECT_EQ(RandomString(0, "xyz"), "");
}

// Recorders on several threads draw from the one shared generator.
TEST(RandomStringTest, ConcurrentDrawsFromTheSharedGeneratorAreDistinct) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      BaseSessionIdGenerator generator;
      for (int i = 0; i < kPerThread; ++i) {
        generator.GenerateSessionId(&ids[t].emplace_back());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  absl::flat_hash_set<std::string> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  // The set merges duplicates, so its size equals all 1600 ids only when every id is distinct.
  EXPECT_EQ(distinct.size(), size_t{kThreads * kPerThread});
}

}  // namespace
}  // namespace orrendel::metricsrecorder
