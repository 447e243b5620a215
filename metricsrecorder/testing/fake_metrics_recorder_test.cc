/*
 * Drives the fake recorder through its MetricsRecorder base and checks that each call is kept in
 * order with its integers, that duration and account ids count up from 0, that InstantEvents
 * collects codes from both AddInstantEvent overloads, and that Clear empties the list.
 */
#include "metricsrecorder/testing/fake_metrics_recorder.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"

namespace orrendel::metricsrecorder {
namespace {

using Recorder = FakeMetricsRecorder<wireless_selvane_kestrune::RecordDetails>;
using ::testing::ElementsAre;

TEST(FakeMetricsRecorderTest, KeepsCallsInOrderWithTheirIntegers) {
  Recorder recorder;
  // Calls go through the base reference, so the overrides are what record them.
  MetricsRecorder<wireless_selvane_kestrune::RecordDetails>& base = recorder;
  base.AddInstantEvent(20014);
  base.AddInstantEventWithDescriptor(20006, 404);
  EXPECT_EQ(base.StartDurationEvent(20001), 0);
  EXPECT_EQ(base.StartDurationEvent(20001), 1);
  EXPECT_TRUE(base.EndDurationEvent(1));
  EXPECT_EQ(base.AddAccount(), 0);
  // The nullopt overload records the same Call as the one without details.
  base.AddInstantEvent(20015, std::nullopt);
  EXPECT_THAT(
      recorder.Calls(),
      ElementsAre(Recorder::Call{"AddInstantEvent", {20014}},
                  Recorder::Call{"AddInstantEventWithDescriptor", {20006, 404}},
                  Recorder::Call{"StartDurationEvent", {20001}},
                  Recorder::Call{"StartDurationEvent", {20001}},
                  Recorder::Call{"EndDurationEvent", {1}},
                  Recorder::Call{"AddAccount", {}},
                  Recorder::Call{"AddInstantEvent", {20015}}));
  EXPECT_THAT(recorder.InstantEvents(), ElementsAre(20014, 20015));
  recorder.Clear();
  EXPECT_TRUE(recorder.Calls().empty());
}

}  // namespace
}  // namespace orrendel::metricsrecorder
