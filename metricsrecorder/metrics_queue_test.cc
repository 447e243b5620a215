/*
 * Checks the exact layouts of the histogram configuration, the exponential layout that starts at
 * zero, and which bucket Add picks for values on a boundary, past the last boundary, or negative.
 * Also covers how EventKey tells keys apart and which queue entries count as pending.
 */
#include "metricsrecorder/metrics_queue.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"

namespace orrendel::metricsrecorder {
namespace {

using ::testing::ElementsAreArray;
using ::wireless_selvane_kestrune::RecordDetails;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Includes `to` when a step lands on it: Steps(0, 100, 2) gives 51 values.
std::vector<int64_t> Steps(int64_t from, int64_t to, int64_t step) {
  std::vector<int64_t> out;
  for (int64_t v = from; v <= to; v += step) out.push_back(v);
  return out;
}

std::vector<int64_t> Concat(std::vector<std::vector<int64_t>> parts) {
  std::vector<int64_t> out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(HistogramConfigurationTest,
     HoldsTheFourConfiguredCodesWithTheirBoundaries) {
  // Exponential growth stays below min_step up to 16000, so steps of 1000 run until then; from
  // 17057 on the exponential spacing takes over.
  const std::vector<int64_t> network = {
      0,      1000,   2000,   3000,   4000,   5000,   6000,   7000,  8000,
      9000,   10000,  11000,  12000,  13000,  14000,  15000,  16000, 17057,
      18183,  19384,  20664,  22028,  23483,  25034,  26687,  28449, 30328,
      32331,  34466,  36742,  39168,  41754,  44511,  47450,  50583, 53923,
      57484,  61280,  65326,  69640,  74238,  79140,  84366,  89937, 95875,
      102206, 108955, 116149, 123818, 131994, 140709, 150000, kMax};
  // CPU usage grows by min_step 2 throughout, giving 0 to 100 in steps of 2 and then the int64
  // maximum. Frame time alone ends without the int64 maximum.
  const absl::flat_hash_map<int64_t, std::vector<int64_t>> expected = {
      {::kestrune::logging::EMULATOR_MAIN_PROCESS_CPU_USAGE,
       Concat({Steps(0, 100, 2), {kMax}})},
      {::kestrune::logging::EMULATOR_NETWORK_TX_RATE, network},
      {::kestrune::logging::EMULATOR_NETWORK_RX_RATE, network},
      {::kestrune::logging::EMULATOR_FRAME_TIME, Concat({Steps(0, 34, 1),
                                                         Steps(36, 50, 2),
                                                         Steps(54, 150, 4),
                                                         Steps(200, 1000, 50),
                                                         {2000}})},
  };
  const auto& configuration = HistogramConfiguration();
  ASSERT_EQ(configuration.size(), expected.size());
  for (const auto& [code, boundaries] : expected) {
    SCOPED_TRACE(code);
    const auto it = configuration.find(code);
    ASSERT_NE(it, configuration.end());
    EXPECT_THAT(it->second.boundaries(), ElementsAreArray(boundaries));
    ASSERT_EQ(it->second.buckets().size(), boundaries.size() - 1);
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
      EXPECT_EQ(it->second.buckets()[i],
                (Histogram::Bucket{boundaries[i], boundaries[i + 1], 0}));
    }
    // CreatePrimaryMetricsQueue copies these templates, so they must not have counted anything.
    EXPECT_TRUE(it->second.empty());
  }
  EXPECT_EQ(configuration.at(10001).buckets().size(), 51u);
  EXPECT_EQ(configuration.at(10005).buckets().size(), 52u);
  EXPECT_EQ(configuration.at(10008).buckets().size(), 85u);
}

// With 10 taken and two rounds left, the one round gives exp(ln 10 + (ln 1000 - ln 10) / 2) = 100;
// then 1000 and the int64 maximum close the list.
TEST(HistogramTest, ExponentialFromZeroStartsAtTheMinimumStep) {
  // first 0: min_step takes its place and one bucket fewer grows.
  EXPECT_THAT(Histogram::Exponential(3, 10, 0, 1000).boundaries(),
              ElementsAreArray({int64_t{0}, int64_t{10}, int64_t{100},
                                int64_t{1000}, kMax}));
}

struct AddCase {
  int64_t code;
  int64_t value;
  // The bucket that counts it, or nothing when the value is refused.
  std::optional<std::pair<int64_t, int64_t>> bucket;
};

// Besides plain values, the cases cover a value equal to a boundary, which counts in the bucket
// that boundary starts. They also cover values at or past the last boundary and a negative value,
// which is refused.
TEST(HistogramTest, AddCountsTheBucketThatHoldsTheValue) {
  const std::vector<AddCase> cases = {
      {10001, 5, {{4, 6}}},
      {10001, 0, {{0, 2}}},
      {10001, 100, {{100, kMax}}},
      {10001, kMax, {{100, kMax}}},
      {10001, -1, std::nullopt},
      // Frame times of 2000 and more count in the last bucket.
      {10008, 1999, {{1000, 2000}}},
      {10008, 2000, {{1000, 2000}}},
      {10008, 5000, {{1000, 2000}}},
      {10008, 35, {{34, 36}}},
      {10005, 999, {{0, 1000}}},
      {10005, 17057, {{17057, 18183}}},
      {10006, 150000, {{150000, kMax}}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.value);
    // A copy, so each case starts from an empty histogram and the shared configuration stays
    // unchanged.
    Histogram histogram = HistogramConfiguration().at(c.code);
    EXPECT_EQ(histogram.Add(c.value), c.bucket.has_value());
    EXPECT_EQ(histogram.empty(), !c.bucket.has_value());
    int64_t total = 0;
    for (const auto& bucket : histogram.buckets()) {
      total += bucket.count;
      // The expected bucket is found by its start; the total check below rules out a second bucket
      // counting the value.
      if (c.bucket.has_value() && bucket.range_start == c.bucket->first) {
        EXPECT_EQ(bucket.range_end, c.bucket->second);
        EXPECT_EQ(bucket.count, 1);
      }
    }
    EXPECT_EQ(total, c.bucket.has_value() ? 1 : 0);
  }
}

// No boundaries means no buckets, so every value is refused and empty() stays true.
TEST(HistogramTest, WithoutBucketsNothingIsCounted) {
  Histogram histogram;
  EXPECT_FALSE(histogram.Add(0));
  EXPECT_FALSE(histogram.Add(7));
  EXPECT_TRUE(histogram.empty());
}

RecordDetails WithDescriptor(int64_t descriptor) {
  RecordDetails details;
  details.set_event_descriptor(descriptor);
  return details;
}

// Presence of details is compared before their contents, so absent and default-constructed details
// are two keys; code and descriptor each separate keys too.
TEST(EventKeyTest, AbsentAndEmptyDetailsAreDifferentKeys) {
  using Key = EventKey<RecordDetails>;
  absl::flat_hash_map<Key, int> map;
  map[Key{7, 0, std::nullopt}] = 1;
  map[Key{7, 0, RecordDetails()}] = 2;
  map[Key{7, 0, WithDescriptor(3)}] = 3;
  map[Key{7, 1, std::nullopt}] = 4;
  map[Key{8, 0, std::nullopt}] = 5;
  EXPECT_EQ(map.size(), 5u);
  // Equal contents are one key, whatever the message object.
  map[Key{7, 0, WithDescriptor(3)}] = 6;
  EXPECT_EQ(map.size(), 5u);
  // Both lookups hit existing entries: the empty-details value is untouched, while the
  // descriptor-3 value was overwritten.
  EXPECT_EQ((map[Key{7, 0, RecordDetails()}]), 2);
  EXPECT_EQ((map[Key{7, 0, WithDescriptor(3)}]), 6);
}

TEST(MetricsQueueTest, PendingEntriesIgnoreHistogramsThatCountedNothing) {
  auto queue = CreatePrimaryMetricsQueue<RecordDetails>();
  // Four entries: the two network codes share a layout but are separate keys.
  EXPECT_EQ(queue->histogram_configs.size(), 4u);
  EXPECT_FALSE(queue->HasPendingEntries());

  // Code 99 has no template, so its histogram has no buckets; neither it nor the uncounted
  // template copy is pending.
  queue->histograms[{99, 0, std::nullopt}] = Histogram();
  queue->histograms[{10001, 0, std::nullopt}] =
      queue->histogram_configs.at(10001);
  EXPECT_FALSE(queue->HasPendingEntries());
  EXPECT_EQ(queue->PendingEntryCount(), 0);

  queue->histograms[{10001, 0, std::nullopt}].Add(3);
  EXPECT_TRUE(queue->HasPendingEntries());
  EXPECT_EQ(queue->PendingEntryCount(), 1);

  // A summary counts whatever it holds.
  auto aggregator =
      StatisticsAggregator::Create(dist_proc::aggregation::KllOptions());
  ASSERT_TRUE(aggregator.ok());
  queue->summaries.emplace(EventKey<RecordDetails>{5, 0, std::nullopt},
                           *std::move(aggregator));
  queue->instant_events.emplace_back();
  queue->elapsed_events.emplace_back();
  // operator[] default-inserts entries, and these count as pending even with zero counts, like the
  // empty summary.
  queue->high_frequency_events[4];
  queue->high_frequency_descriptor_events[{4, 4, std::nullopt}];
  // One histogram, one summary, one instant event, one elapsed event and two high-frequency
  // entries.
  EXPECT_EQ(queue->PendingEntryCount(), 6);
}

}  // namespace
}  // namespace orrendel::metricsrecorder
