/*
 * Tests the in-memory store with scripted sessions of adds, takes and removes, then checks id
 * wrap, id collision, context copies, refused config updates, sets of another kind, the set's
 * length check and the registry. Each event records its insertion order in event_time_ms. In a
 * fresh store the nth event gets id n, so a set's ids and times can be compared directly. Registry
 * stores last for the whole process, so registry tests use account names of their own.
 */
#include "telemetry/client/store/in_memory_log_store.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "telemetry/client/store/in_memory_log_event_set.h"
#include "third_party/quorbit/util/hash/fingerprint.h"

namespace wireless_selvane_quenmark {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using LogContext = cplusplus::proto::LogContext;

LogContext Context(const std::string& account) {
  LogContext context;
  context.set_account_name(account);
  // Log source and client info are set so the registry test can vary each of them against this
  // base.
  context.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(ClientInfo::KESTRUNE);
  return context;
}

// An event that remembers the order it was added in.
std::unique_ptr<LogEvent> Event(int64_t order) {
  auto event = std::make_unique<LogEvent>();
  // The time field serves as the insertion counter that Times reads back.
  event->set_event_time_ms(order);
  return event;
}

std::vector<uint32_t> Ids(const LogEventSet& set) {
  // The cast to a reference throws std::bad_cast if the set is not an InMemoryLogEventSet. Every
  // set these tests pass in comes from InMemoryLogStore.
  return dynamic_cast<const InMemoryLogEventSet&>(set).GetIds();
}

std::vector<int64_t> Times(const LogEventSet& set) {
  std::vector<int64_t> times;
  for (const LogEvent& event : set.GetLogEvents()) {
    times.push_back(event.event_time_ms());
  }
  return times;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t end) {
  std::vector<uint32_t> ids;
  // The range is half-open: Range(1000, 2000) holds 1000 ids.
  for (uint32_t id = first; id < end; ++id) ids.push_back(id);
  return ids;
}

// One step of a scripted store session.
struct Step {
  enum Kind { kAdd, kTake, kRemove };
  Kind kind;
  // kAdd: how many events; kTake and kRemove: which held set.
  int arg;
  // kTake: the ids of the set, or nullopt for a null set.
  std::optional<std::vector<uint32_t>> ids = std::nullopt;
};

// An Add or Remove step leaves ids at nullopt; only Take reads it.
Step Add(int count) { return {Step::kAdd, count}; }
Step Take(int slot, std::optional<std::vector<uint32_t>> ids) {
  return {Step::kTake, slot, std::move(ids)};
}
Step Remove(int slot) { return {Step::kRemove, slot}; }

TEST(InMemoryLogStoreTest, SelectsOldestEventsAndRemovesOnlyTheirIds) {
  struct Case {
    const char* name;
    uint32_t max_events_per_request;
    std::vector<Step> steps;
    size_t left;
  } cases[] = {
      {"an empty store gives OK and a null set",
       1000,
       {Take(0, std::nullopt)},
       0},
      {"2500 stored, 1000 per request: oldest first",
       1000,
       {Add(2500), Take(0, Range(0, 1000)), Remove(0),
        Take(1, Range(1000, 2000)), Remove(1), Take(2, Range(2000, 2500)),
        Remove(2), Take(3, std::nullopt)},
       0},
      {"fewer stored than the maximum", 10, {Add(3), Take(0, Range(0, 3))}, 3},
      {"removing a set whose events are gone changes nothing",
       1000,
       {Add(3), Take(0, Range(0, 3)), Take(1, Range(0, 3)), Remove(0), Add(1),
        Remove(1), Take(2, Range(3, 4))},
       1},
      {"an event added while a set is out survives its removal",
       1000,
       {Add(2), Take(0, Range(0, 2)), Add(1), Remove(0), Take(1, Range(2, 3))},
       1},
      {"a set reserves nothing: two readers overlap",
       2,
       {Add(3), Take(0, Range(0, 2)), Take(1, Range(0, 2)), Remove(1),
        Take(2, Range(2, 3))},
       1},
      {"a maximum of 0 gives an empty set, not a null one",
       0,
       {Add(2), Take(0, std::vector<uint32_t>{})},
       2},
  };
  // Each case gets a new store, so ids restart at 0 and stay in step with the added counter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryLogStore store({Context("table"), c.max_events_per_request});
    // Four slots are enough for the most sets any case holds. A slot that is never taken stays
    // null, and removing a null set is a no-op.
    std::unique_ptr<LogEventSet> held[4];
    // The counter runs across all steps of a case, so the event added ith gets time i and id i.
    int64_t added = 0;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kAdd:
          for (int i = 0; i < step.arg; ++i) {
            ASSERT_TRUE(store.AddLogEvent(Event(added++)).ok());
          }
          break;
        case Step::kTake: {
          absl::StatusOr<std::unique_ptr<LogEventSet>> set =
              store.GetLogEventSet();
          ASSERT_TRUE(set.ok()) << set.status();
          if (!step.ids.has_value()) {
            EXPECT_EQ(*set, nullptr);
            break;
          }
          ASSERT_NE(*set, nullptr);
          EXPECT_EQ(Ids(**set), *step.ids);
          // The events are copies of the ones stored under those ids.
          std::vector<int64_t> times(step.ids->begin(), step.ids->end());
          EXPECT_EQ(Times(**set), times);
          EXPECT_THAT((*set)->GetSerializedLogEvents(), IsEmpty());
          // Moving the set into its slot lets a later kRemove step hand it back to the store.
          held[step.arg] = *std::move(set);
          break;
        }
        case Step::kRemove:
          store.RemoveLogEvents(std::move(held[step.arg]));
          break;
      }
    }
    // For "an event added while a set is out": ids 0 and 1 are taken, id 2 is added, and the
    // removal erases 0 and 1, which leaves 1 event.
    EXPECT_EQ(store.size(), c.left);
  }
}

TEST(InMemoryLogStoreTest, IdsWrapAfterTwoToTheThirtyTwo) {
  InMemoryLogStore store({Context("wrap"), 1000});
  // The first add gets 4294967295 and the second wraps to 0.
  store.SetNextEventIdForTesting(std::numeric_limits<uint32_t>::max());
  ASSERT_TRUE(store.AddLogEvent(Event(1)).ok());
  ASSERT_TRUE(store.AddLogEvent(Event(2)).ok());
  auto set = store.GetLogEventSet();
  ASSERT_TRUE(set.ok());
  // Ascending id, so the event after the wrap goes first.
  EXPECT_THAT(Ids(**set), ElementsAre(0u, 4294967295u));
  // Times 2 then 1 show that sets follow id order, not insertion order.
  EXPECT_THAT(Times(**set), ElementsAre(2, 1));
}

TEST(InMemoryLogStoreTest, AnEventWhoseIdIsTakenIsDroppedWithOk) {
  InMemoryLogStore store({Context("collision"), 1000});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.AddLogEvent(Event(i)).ok());
  // Ids 0, 1 and 2 are stored, so the next add lands on id 1 and is dropped.
  store.SetNextEventIdForTesting(1);
  EXPECT_TRUE(store.AddLogEvent(Event(99)).ok());
  EXPECT_EQ(store.size(), 3u);
  auto set = store.GetLogEventSet();
  ASSERT_TRUE(set.ok());
  EXPECT_THAT(Times(**set), ElementsAre(0, 1, 2));
  // The counter moved on: the next event gets id 2, also taken, then 3.
  EXPECT_TRUE(store.AddLogEvent(Event(100)).ok());
  EXPECT_TRUE(store.AddLogEvent(Event(101)).ok());
  set = store.GetLogEventSet();
  // Event(100) draws id 2, which is still stored, and is dropped. Event(101) gets id 3.
  EXPECT_THAT(Times(**set), ElementsAre(0, 1, 2, 101));
}

TEST(InMemoryLogStoreTest, GetLogContextIsACopyOfTheConfiguredOne) {
  InMemoryLogStore store({Context("copy"), 5});
  LogContext context = store.GetLogContext();
  // Comparing serialized bytes checks every field at once.
  EXPECT_EQ(context.SerializeAsString(), Context("copy").SerializeAsString());
  // Changing the returned copy must leave the store's context as it was.
  context.set_account_name("changed");
  EXPECT_EQ(store.GetLogContext().account_name(), "copy");
}

// Collects ERROR lines while alive.
class ErrorLines : public klog::LogSink {
 public:
  // The sink is registered only while this object lives. Tests create it after building the store,
  // so only lines from the calls under test are collected.
  ErrorLines() { klog::AddLogSink(this); }
  ~ErrorLines() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    if (entry.severity == absl::LogSeverity::kError) {
      lines_.emplace_back(entry.text);
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

TEST(InMemoryLogStoreTest, UpdateWithDifferentContextBytesIsRefusedAndLogged) {
  InMemoryLogStore store({Context("mine"), 1000});
  ErrorLines errors;
  // A different account changes the serialized bytes, so the update is refused.
  store.UpdateConfig({Context("other"), 10});
  EXPECT_THAT(errors.lines(),
              ElementsAre("Updating a log store config with different log "
                          "context."));
  EXPECT_EQ(store.GetLogContext().account_name(), "mine");
  EXPECT_EQ(store.max_events_per_request(), 1000u);

  // The same context serializes to the same bytes, so the new maximum is taken and no second error
  // is logged.
  store.UpdateConfig({Context("mine"), 7});
  EXPECT_EQ(store.max_events_per_request(), 7u);
  EXPECT_EQ(errors.lines().size(), 1u);
}

// A set of another kind of store.
class ForeignSet : public LogEventSet {
 public:
  const std::vector<LogEvent>& GetLogEvents() const override { return events_; }
  const std::vector<std::string>& GetSerializedLogEvents() const override {
    return serialized_;
  }

 private:
  std::vector<LogEvent> events_;
  std::vector<std::string> serialized_;
};

TEST(InMemoryLogStoreTest, RemovingASetOfAnotherKindRemovesNothing) {
  InMemoryLogStore store({Context("foreign"), 1000});
  ASSERT_TRUE(store.AddLogEvent(Event(0)).ok());
  ErrorLines errors;
  store.RemoveLogEvents(std::make_unique<ForeignSet>());
  store.RemoveLogEvents(nullptr);
  EXPECT_EQ(store.size(), 1u);
  // The foreign set logs one error and the null set logs none, which gives the count of 1.
  EXPECT_EQ(errors.lines().size(), 1u);
}

TEST(InMemoryLogEventSetDeathTest, DifferentLengthsStopTheProcess) {
  // Two events with one id fail the CHECK. The death output must contain the message text.
  EXPECT_DEATH(InMemoryLogEventSet({LogEvent(), LogEvent()}, {7}),
               "The size of log_event does not march the size of ids");
}

TEST(LogStoreRegistryTest, KeyIsTheDecimalHashOfTheSerializedContext) {
  // The empty context serializes to no bytes.
  EXPECT_EQ(LogStoreKey(LogContext()), "11160318154034397204");
  const LogContext context = Context("key");
  EXPECT_EQ(LogStoreKey(context),
            absl::StrCat(HashStringForLogStore(context.SerializeAsString())));
}

TEST(LogStoreRegistryTest, EqualContextsShareOneStoreWhateverTheMaximum) {
  absl::StatusOr<LogStore*> first =
      GetOrCreateLogStore({Context("registry-shared"), 1000});
  ASSERT_TRUE(first.ok());
  absl::StatusOr<LogStore*> second =
      GetOrCreateLogStore({Context("registry-shared"), 10});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  // The second call's maximum of 10 replaced the first call's 1000 on the shared store.
  EXPECT_EQ(dynamic_cast<InMemoryLogStore*>(*first)->max_events_per_request(),
            10u);

  // What one adds, the other hands out.
  ASSERT_TRUE((*first)->AddLogEvent(Event(42)).ok());
  auto set = (*second)->GetLogEventSet();
  ASSERT_TRUE(set.ok());
  EXPECT_THAT(Times(**set), ElementsAre(42));
}

TEST(LogStoreRegistryTest, DifferentContextsGetDifferentStores) {
  const LogContext base = Context("registry-distinct");
  LogContext other_source = base;
  // Each variant differs from base in one field; clearing client_info drops the whole submessage.
  // Each therefore serializes differently and gets a key of its own.
  other_source.set_log_source(LogSourceEnum::KESTRUNE_RECORDER_TESTING);
  LogContext other_cookie = base;
  other_cookie.set_kelbrin_cookie("c");
  LogContext no_client_info = base;
  no_client_info.clear_client_info();
  std::vector<LogStore*> stores;
  for (const LogContext& context :
       {base, other_source, other_cookie, no_client_info}) {
    auto store = GetOrCreateLogStore({context, 1000});
    ASSERT_TRUE(store.ok());
    for (LogStore* seen : stores) EXPECT_NE(seen, *store);
    stores.push_back(*store);
    // Each store keeps the context it was created with.
    EXPECT_EQ((*store)->GetLogContext().SerializeAsString(),
              context.SerializeAsString());
  }
}

}  // namespace
}  // namespace wireless_selvane_quenmark
