/*
 * Tests PairTable only through its public calls. TableOf replays a list of repetitions through Add
 * in the order listed, as the reporter would. The tests then check Compare's sides, ratios and
 * problem text, Print's output and return value, and Median on odd, even and empty input.
 */
#include "testing/benchmark/pair_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace benchmark_pairs {
namespace {

using ::testing::HasSubstr;

// One Add call: the name it is filed under, the seconds per iteration and the work counters.
struct Repetition {
  std::string name;
  double seconds;
  PairTable::Work work;
};

// The work most cases give both sides, so a pair is comparable unless a case swaps in other work.
const PairTable::Work kOneRequest = {{"work_bytes", 100}, {"work_requests", 1}};

PairTable TableOf(const std::vector<Repetition>& repetitions) {
  PairTable table;
  for (const Repetition& r : repetitions) table.Add(r.name, r.seconds, r.work);
  return table;
}

// Our times 2, 1, 3 sort to 1, 2, 3, giving min 1 and median 2. Peer's 4, 6, 3, 8 sort to 3, 4, 6,
// 8, giving min 3 and median (4 + 6) / 2 = 5. The ratios are then 3 / 1 = 3 and 5 / 2 = 2.5.
TEST(PairTableTest, RatiosComeFromEachSidesMinimumAndMedian) {
  // Interleaved order; the minima and medians of each side are taken
  // separately, not from neighbouring runs.
  const PairTable table = TableOf({{"ours", 2, kOneRequest},
                                   {"peer", 4, kOneRequest},
                                   {"peer", 6, kOneRequest},
                                   {"ours", 1, kOneRequest},
                                   {"ours", 3, kOneRequest},
                                   {"peer", 3, kOneRequest},
                                   {"peer", 8, kOneRequest}});
  const PairTable::Comparison c = table.Compare({"ours", "peer"});
  ASSERT_EQ(c.problem, "");
  EXPECT_EQ(c.ours.runs, 3);
  EXPECT_EQ(c.peer.runs, 4);
  EXPECT_DOUBLE_EQ(c.ours.min, 1);
  EXPECT_DOUBLE_EQ(c.ours.median, 2);
  EXPECT_DOUBLE_EQ(c.peer.min, 3);
  EXPECT_DOUBLE_EQ(c.peer.median, 5);
  EXPECT_DOUBLE_EQ(c.min_ratio, 3);
  EXPECT_DOUBLE_EQ(c.median_ratio, 2.5);
}

TEST(PairTableTest, PairsThatDidNotDoTheSameWorkAreNotCompared) {
  // Agrees with kOneRequest on requests and differs by one byte, so only the exact map comparison
  // can reject it.
  const PairTable::Work more_bytes = {{"work_bytes", 101},
                                      {"work_requests", 1}};
  // Has one key fewer than kOneRequest, so the maps differ even though work_requests agrees.
  const PairTable::Work fewer_kinds = {{"work_requests", 1}};
  const struct {
    const char* label;
    std::vector<Repetition> repetitions;
    const char* problem;
  } cases[] = {
      {"peer sent other bytes",
       {{"ours", 1, kOneRequest}, {"peer", 1, more_bytes}},
       "the work differs: ours did work_bytes=100 work_requests=1; peer did "
       "work_bytes=101 work_requests=1"},
      {"one of our repetitions did other work",
       {{"ours", 1, kOneRequest},
        {"peer", 1, kOneRequest},
        {"ours", 1, more_bytes}},
       "the work differs"},
      {"a side counted less",
       {{"ours", 1, kOneRequest}, {"peer", 1, fewer_kinds}},
       "the work differs"},
      {"no work counted",
       {{"ours", 1, {}}, {"peer", 1, {}}},
       "ours recorded no work to compare"},
      {"peer never ran", {{"ours", 1, kOneRequest}}, "no runs of peer"},
      {"ours never ran", {{"peer", 1, kOneRequest}}, "no runs of ours"},
  };
  // Each case builds its own table; HasSubstr lets most cases give only the start of the message,
  // and the label names the failing case.
  for (const auto& test : cases) {
    const PairTable table = TableOf(test.repetitions);
    EXPECT_THAT(table.Compare({"ours", "peer"}).problem,
                HasSubstr(test.problem))
        << test.label;
  }
}

TEST(PairTableTest, AFailedRepetitionSpoilsThePair) {
  PairTable table = TableOf({{"ours", 1, kOneRequest},
                             {"peer", 1, kOneRequest},
                             {"peer", 1, kOneRequest}});
  // Two of peer's repetitions succeeded; one recorded failure is enough, and the message carries
  // the first reason.
  table.AddFailure("peer", "libcurl's post failed");
  EXPECT_EQ(table.Compare({"ours", "peer"}).problem,
            "peer failed: libcurl's post failed");
  // A name with a failure and no Add at all, placed as ours: its failure is reported before "no
  // runs", because failures are checked first.
  table.AddFailure("only-failed", "handshake failed");
  EXPECT_EQ(table.Compare({"only-failed", "ours"}).problem,
            "only-failed failed: handshake failed");
}

TEST(PairTableTest, PrintShowsEveryPairAndFailsOnAnIncomparableOne) {
  // "c" has no partner "d", so the second pair printed below is incomparable.
  const PairTable table = TableOf({{"a", 2e-6, kOneRequest},
                                   {"b", 1e-6, kOneRequest},
                                   {"c", 1, kOneRequest}});
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  const bool comparable = table.Print({{"a", "b"}, {"c", "d"}}, out);
  std::fclose(out);
  const std::string printed(text, size);
  free(text);
  EXPECT_FALSE(comparable);
  // 2e-6 and 1e-6 print as microseconds; the peer is twice as fast, so both ratios are 1e-6 / 2e-6
  // = 0.500.
  EXPECT_THAT(printed, HasSubstr("a vs b\n  ours 2.00 us min, 2.00 us median "
                                 "(1 runs); peer 1.00 us min, 1.00 us median "
                                 "(1 runs)\n  ratio: min 0.500, median 0.500"));
  EXPECT_THAT(printed, HasSubstr("c vs d\n  NOT COMPARABLE: no runs of d"));
  // With only the comparable pair, Print returns true; this output is discarded.
  EXPECT_TRUE(table.Print({{"a", "b"}}, out = open_memstream(&text, &size)));
  std::fclose(out);
  free(text);
}

TEST(MedianTest, OddEvenAndEmpty) {
  EXPECT_DOUBLE_EQ(Median({}), 0);
  EXPECT_DOUBLE_EQ(Median({5}), 5);
  // {9, 1, 5} sorts to {1, 5, 9}; the size is odd, so the middle element 5 is returned.
  EXPECT_DOUBLE_EQ(Median({9, 1, 5}), 5);
  EXPECT_DOUBLE_EQ(Median({9, 1, 5, 3}), 4);
}

}  // namespace
}  // namespace benchmark_pairs
