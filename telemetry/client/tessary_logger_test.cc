/*
 * Tests the logger against a real InMemoryLogStore and a simulated clock fixed 1500 ms after the
 * epoch, so each new event's time is known. The conversion cases compare the stored event with a
 * text-format LogEvent by wire bytes, which also catches fields that are present but should not
 * be, such as an empty source extension. The remaining tests cover the null event, millisecond
 * rounding, LogBytes and a store whose failure must come back unchanged.
 */
#include "telemetry/client/tessary_logger.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "third_party/quorbit/time/simulated_clock.h"

namespace wireless_selvane_quenmark {
namespace {

// Adding 2^32 to a value shows that only its low 32 bits reach the wire.
constexpr int64_t kTwoToThe32 = int64_t{1} << 32;

::wireless_selvane_quenmark::LogEvent FromText(const std::string& text) {
  ::wireless_selvane_quenmark::LogEvent event;
  // A parse failure reports the offending text.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &event))
      << text;
  return event;
}

class TessaryLoggerTest : public ::testing::Test {
 protected:
  // The events stored so far, oldest first.
  std::vector<::wireless_selvane_quenmark::LogEvent> Stored() {
    auto set = store_.GetLogEventSet();
    EXPECT_TRUE(set.ok());
    // A null set means nothing is stored, and it is returned as an empty list.
    if (!set.ok() || *set == nullptr) return {};
    return (*set)->GetLogEvents();
  }

  // Empty context and 1000 per request, so one set holds everything any test stores.
  InMemoryLogStore store_{{{}, 1000}};
  tuvalo::SimulatedClock clock_{absl::UnixEpoch() + absl::Milliseconds(1500)};
  // Members are built in declaration order, so the store and clock exist before the logger that
  // points to them.
  TessaryLogger logger_{&store_, &clock_};
};

TEST_F(TessaryLoggerTest, ConvertsEachFieldAsTheWireExpects) {
  struct Case {
    const char* name;
    std::function<void(InMemoryLogEvent&)> fill;
    // The whole LogEvent expected, as text; compared as wire bytes, so a
    // field that is present but should not be shows up.
    std::string expected;
  } cases[] = {
      {"nothing set: time and an empty but present source extension",
       [](InMemoryLogEvent&) {}, R"(event_time_ms: 1500 source_extension: "")"},
      {"the payload, bytes as they are",
       [](InMemoryLogEvent& e) {
         // The explicit length keeps the embedded NUL byte.
         e.SetSourceExtension(std::string_view("a\0b", 3));
       },
       R"(event_time_ms: 1500 source_extension: "a\000b")"},
      {"two tokens and no ids: encrypted blobs only",
       [](InMemoryLogEvent& e) {
         e.SetExperimentTokens({"t1", "t2"});
       },
       R"(event_time_ms: 1500 source_extension: ""
          experiment_ids { encrypted_blob: "t1" encrypted_blob: "t2" })"},
      {"ids only: a clear blob holding always = 5, 7",
       [](InMemoryLogEvent& e) {
         // 2^32 + 7 loses its high half and ends up in the blob exactly as a plain 7 would.
         e.SetExtraExperimentIds({5, kTwoToThe32 + 7});
       },
       R"(event_time_ms: 1500 source_extension: ""
          experiment_ids { clear_blob: "\030\005\030\007" })"},
      {"tokens and ids share one experiment_ids",
       [](InMemoryLogEvent& e) {
         e.SetExperimentTokens({"t"});
         // -1 stays -1 as a 32-bit value. Protobuf writes a negative int32 as a ten-byte varint,
         // which is why its blob is longer.
         e.SetExtraExperimentIds({-1});
       },
       R"(event_time_ms: 1500 source_extension: ""
          experiment_ids {
            clear_blob: "\030\377\377\377\377\377\377\377\377\377\001"
            encrypted_blob: "t"
          })"},
      {"test codes keep their low 32 bits; -1 stays -1",
       [](InMemoryLogEvent& e) {
         e.SetTestCodes({kTwoToThe32 + 3, -1, 9});
       },
       R"(event_time_ms: 1500 source_extension: ""
          test_code: 3 test_code: -1 test_code: 9)"},
      {"a list setter replaces the list",
       [](InMemoryLogEvent& e) {
         e.SetTestCodes({1, 2});
         // Only the second list remains.
         e.SetTestCodes({3});
       },
       R"(event_time_ms: 1500 source_extension: "" test_code: 3)"},
      {"the fields nothing here sets, when set",
       [](InMemoryLogEvent& e) {
         e.SetKelbrinCookieOverride("cookie");
         e.SetComponentId("component");
         e.SetEventCode(11);
         e.SetEventFlowId(-12);
         e.SetUserInitiated(true);
       },
       R"(event_time_ms: 1500 source_extension: "" event_code: 11
          event_flow_id: -12 is_user_initiated: true component_id: "component"
          kelbrin_cookie_override: "cookie")"},
      {"the same fields at their empty values stay absent",
       [](InMemoryLogEvent& e) {
         // Setting a field to its empty value gives the same bytes as never setting it.
         e.SetKelbrinCookieOverride("");
         e.SetComponentId("");
         e.SetEventCode(0);
         e.SetEventFlowId(0);
         e.SetUserInitiated(false);
         e.SetExperimentTokens({});
         e.SetExtraExperimentIds({});
       },
       R"(event_time_ms: 1500 source_extension: "")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<InMemoryLogEvent> event = logger_.NewLogEvent();
    c.fill(*event);
    EXPECT_TRUE(logger_.LogEvent(std::move(event)).ok());
    // The store is empty at the start of each case because the previous case removed its set.
    std::vector<::wireless_selvane_quenmark::LogEvent> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    const ::wireless_selvane_quenmark::LogEvent expected = FromText(c.expected);
    EXPECT_EQ(stored[0].SerializeAsString(), expected.SerializeAsString())
        << stored[0].DebugString();
    // ToLogEvent never sets the timezone offset.
    EXPECT_FALSE(stored[0].has_timezone_offset_seconds());
    auto set = store_.GetLogEventSet();
    // Removing this set clears the store for the next case.
    store_.RemoveLogEvents(*std::move(set));
  }
}

TEST_F(TessaryLoggerTest, NullEventIsRefusedAndNothingIsStored) {
  const absl::Status status = logger_.LogEvent(nullptr);
  EXPECT_EQ(status, absl::InvalidArgumentError("Log event is null"));
  // The null event is refused before the store is touched.
  EXPECT_EQ(store_.size(), 0u);
}

TEST_F(TessaryLoggerTest, EventTimeIsTheClockInMillisecondsRoundedDown) {
  struct Case {
    absl::Time now;
    int64_t millis;
  } cases[] = {
      {absl::UnixEpoch() + absl::Microseconds(1234999), 1234},
      {absl::UnixEpoch(), 0},
      {absl::UnixEpoch() - absl::Microseconds(500), -1},
      {absl::FromUnixMillis(1797093000123), 1797093000123},
  };
  for (const Case& c : cases) {
    tuvalo::SimulatedClock clock(c.now);
    // A new logger with its own clock per case; only NewLogEvent is called, so nothing is stored.
    TessaryLogger logger(&store_, &clock);
    EXPECT_EQ(logger.NewLogEvent()->event_time_ms(), c.millis);
  }
}

TEST_F(TessaryLoggerTest, LogBytesStoresTheBytesAsPayload) {
  EXPECT_TRUE(logger_.LogBytes(std::string("\0batch", 6)).ok());
  // The second event is stamped 1502.
  clock_.AdvanceTime(absl::Milliseconds(2));
  EXPECT_TRUE(logger_.LogBytes("").ok());
  std::vector<::wireless_selvane_quenmark::LogEvent> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].source_extension(), std::string("\0batch", 6));
  EXPECT_EQ(stored[0].event_time_ms(), 1500);
  // Empty bytes still give a present source extension.
  EXPECT_TRUE(stored[1].has_source_extension());
  EXPECT_EQ(stored[1].event_time_ms(), 1502);
}

// A store that refuses everything, to show its failure comes back as it is.
class RefusingStore : public LogStore {
 public:
  absl::Status AddLogEvent(
      std::unique_ptr<::wireless_selvane_quenmark::LogEvent>) override {
    return absl::ResourceExhaustedError("full");
  }
  absl::StatusOr<std::unique_ptr<LogEventSet>> GetLogEventSet() override {
    return std::unique_ptr<LogEventSet>();
  }
  cplusplus::proto::LogContext GetLogContext() override { return {}; }
  void RemoveLogEvents(std::unique_ptr<LogEventSet>) override {}
  size_t GetLogEventCount() override { return 0; }
};

TEST(TessaryLoggerStoreTest, TheStoresFailureIsReturnedUnchanged) {
  RefusingStore store;
  // The default real clock is enough, since only statuses are checked.
  TessaryLogger logger(&store);
  EXPECT_EQ(logger.LogEvent(logger.NewLogEvent()),
            absl::ResourceExhaustedError("full"));
  // LogBytes passes the store's status through as well.
  EXPECT_EQ(logger.LogBytes("x"), absl::ResourceExhaustedError("full"));
}

}  // namespace
}  // namespace wireless_selvane_quenmark
