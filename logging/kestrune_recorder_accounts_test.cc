// Accounts, session invariants, global state, experiment token and cookie of
// KestruneRecorder, each account with a transport of its own.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/debug_transport.h"
#include "metricsrecorder/statistics_aggregator.h"

namespace kestrune::logging {
namespace {

using ::google::protobuf::util::MessageDifferencer;
using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::DebugTransport;
using ::orrendel::metricsrecorder::StatisticsProto;
using ::orrendel::metricsrecorder::TransportInterface;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using ::wireless_selvane_kestrune::GlobalState;
using ::wireless_selvane_kestrune::KestruneRecordBatch;
using ::wireless_selvane_kestrune::Record;
using ::wireless_selvane_kestrune::SessionInvariants;

// Starting value of the steady clock, passed to ObservedClock next to the wall-clock start.
constexpr int64_t kSteadyStart = 5'000'000'000;
const absl::Time kStart = absl::FromUnixSeconds(1'700'000'000);
// Size of logs_: the primary transport plus at most seven accounts in one test. A further
// transport would make logs_.at throw inside the factory.
constexpr int kMaxTransports = 8;

template <typename Message>
Message Parse(const std::string& text) {
  // A parse failure fails the test with the text and returns what was parsed.
  Message message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// kDebug transports are made without a DeliveryLog, so their log stays empty. Like kCapturing,
// they are not TessaryTransports.
enum class TransportKind { kCapturing, kTessary, kDebug };

// Transport k of the recorder (0 the primary, then one per AddAccount, in
// order) delivers into its own log, so whatever reaches a log went through
// that transport.
class AccountsTest : public testing::Test {
 protected:
  // The recorder calls the factory once for the primary transport at creation, and once inside
  // each AddAccount.
  void SetUp() override {
    for (auto& log : logs_) log = std::make_unique<DeliveryLog>();
    auto recorder = KestruneRecorder::CreateWith(
        std::make_unique<KestruneRecordManager>(),
        &CreatePrimaryMetricsQueue<RecordDetails>,
        [this]() -> std::unique_ptr<TransportInterface> {
          // The index is taken first, so the first transport made gets log 0, the next gets log 1,
          // and so on.
          const int k = transports_made_++;
          DeliveryLog* log = logs_.at(k).get();
          // Kinds not set through AddAccount (the primary among them) default to capturing.
          auto kind = kinds_.find(k);
          switch (kind == kinds_.end() ? TransportKind::kCapturing
                                       : kind->second) {
            case TransportKind::kTessary:
              return std::make_unique<FakeTessaryTransport>(log);
            case TransportKind::kDebug:
              return std::make_unique<DebugTransport<KestruneRecordBatch>>();
            case TransportKind::kCapturing:
              break;
          }
          return std::make_unique<CapturingTransport>(log);
        },
        &clock_, &clock_);
    // ASSERT in SetUp stops the test before any test body runs with a null recorder.
    ASSERT_TRUE(recorder.ok()) << recorder.status();
    recorder_ = *std::move(recorder);
  }
  // Resetting here destroys the recorder while the logs and the error sink still exist, so
  // anything it sends or logs on teardown is still caught.
  void TearDown() override { recorder_.reset(); }

  // Adds an account whose transport is of `kind`.
  int32_t AddAccount(TransportKind kind = TransportKind::kCapturing) {
    // Keyed by the index the next transport will get. This holds because tests add accounts one at
    // a time from one thread.
    kinds_[transports_made_] = kind;
    return recorder_->AddAccount();
  }
  // Log 0 always belongs to the primary transport.
  DeliveryLog& Primary() { return *logs_[0]; }
  // Accounts are added one at a time, so account A has transport A + 1.
  DeliveryLog& Account(int32_t account_id) { return *logs_.at(account_id + 1); }

  // Runs the same ExportAll the export thread uses, on the calling thread.
  void Export(bool final = false) {
    KestruneRecorderTestPeer::ExportAll(*recorder_, final);
  }
  // Returns -1 when the primary queue holds no instant event.
  int64_t LastPrimarySequenceId() {
    int64_t id = -1;
    // Reads the last queued instant event's sequence id, to show whether calls in between took an
    // id.
    KestruneRecorderTestPeer::WithPrimaryQueue(
        *recorder_, [&id](MetricsQueue& queue) {
          if (!queue.instant_events.empty()) {
            id = queue.instant_events.back().sequence_id;
          }
        });
    return id;
  }

  // One clock serves as both clocks of the recorder, so AdvanceTime moves both.
  ObservedClock clock_{kStart, kSteadyStart};
  std::vector<std::unique_ptr<DeliveryLog>> logs_{kMaxTransports};
  std::map<int, TransportKind> kinds_;
  std::atomic<int> transports_made_ = 0;
  // Captures ERROR lines from SetUp on; tests Clear it before the calls they check.
  CapturingSink errors_{absl::LogSeverity::kError};
  std::unique_ptr<KestruneRecorder> recorder_;
};

// Ids are handed out in order and are not reused after a removal.
TEST_F(AccountsTest, IdsCountUpFromZeroAndAreNeverReused) {
  EXPECT_EQ(AddAccount(), 0);
  EXPECT_EQ(AddAccount(), 1);
  EXPECT_TRUE(recorder_->RemoveAccount(0));
  EXPECT_EQ(AddAccount(), 2);
  // Each account got a transport of its own.
  EXPECT_EQ(transports_made_, 4);
  EXPECT_TRUE(recorder_->AddInstantEventForAccount(20002, std::nullopt, 2));
  Export();
  // An account's events go only through its own transport: id 2 uses transport 3.
  EXPECT_EQ(Account(2).size(), 1u);
  EXPECT_EQ(Account(1).size(), 0u);
}

TEST_F(AccountsTest, NoAccountOnceEveryIdIsUsed) {
  constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
  // Starts next to the limit so the overflow refusal can be reached in two calls.
  KestruneRecorderTestPeer::SetNextAccountId(*recorder_, kLast - 1);
  // INT32_MAX - 1 is the last id that can be handed out, and it works normally.
  EXPECT_EQ(AddAccount(), kLast - 1);
  EXPECT_THAT(errors_.lines(), IsEmpty());
  // Each refusal logs once and makes no transport.
  EXPECT_EQ(AddAccount(), -1);
  EXPECT_EQ(AddAccount(), -1);
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Failed to add account: every account ID has been "
                          "used.",
                          "Failed to add account: every account ID has been "
                          "used."));
  // Still two transports: the refused calls return before NewTransport is reached.
  EXPECT_EQ(transports_made_, 2);
  EXPECT_TRUE(
      recorder_->AddInstantEventForAccount(20002, std::nullopt, kLast - 1));
  // -1, the failure value, never names an account.
  EXPECT_FALSE(recorder_->AddInstantEventForAccount(20002, std::nullopt, -1));
}

// Every account operation with an id that has no account: its message, its
// result, and nothing recorded anywhere, not even a sequence id taken.
TEST_F(AccountsTest, UnknownAccountsAnswerFalseAndLogWhy) {
  // Account 0 is removed below, so that its id is a removed one in the loop.
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(), 1);
  ASSERT_TRUE(recorder_->RemoveAccount(0));
  // Account 1's event takes a sequence id from the counter shared with the primary queue.
  ASSERT_TRUE(recorder_->AddInstantEventForAccount(20003, std::nullopt, 1));
  KestruneRecorder& r = *recorder_;
  struct Case {
    std::function<bool(int32_t)> call;
    // With "{A}" for the account id.
    std::string message;
  };
  // Each case pairs a call with its exact log line, where {A} stands for the id.
  const std::vector<Case> cases = {
      {[&](int32_t a) {
         return r.AddInstantEventForAccount(20002, std::nullopt, a);
       },
       "Failed to add instant event: 20002 for account with ID: {A}. Account "
       "ID not found."},
      {[&](int32_t a) {
         return r.IncrementHistogramForAccount(10001, 1, std::nullopt, a);
       },
       "Failed to increment histogram metric: 10001 for account with ID: {A}. "
       "Account not found."},
      {[&](int32_t a) {
         return r.IncrementSummarizedMetricForAccount(10019, 1, std::nullopt,
                                                      a);
       },
       "Failed to increment summarized metric: 10019 for account with ID: "
       "{A}. Account not found."},
      {[&](int32_t a) {
         // Checks the status too, since this method returns one instead of a bool.
         absl::Status status = r.MergeSummarizedMetricForAccount(
             10019, Summary(1), std::nullopt, a);
         EXPECT_EQ(status, absl::NotFoundError("Account not found."));
         return status.ok();
       },
       "Failed to merge summarized metric: 10019 for account with ID: {A}. "
       "Account not found."},
      {[&](int32_t a) {
         return r.IncrementHighFrequencyEventForAccount(30, 1, a);
       },
       "Failed to increment high frequency event: 30 for account with ID: "
       "{A}. Account not found."},
      {[&](int32_t a) {
         return r.IncrementHighFrequencyDescriptorEventForAccount(
             30, 2, std::nullopt, 1, a);
       },
       "Failed to increment high frequency descriptor event: 30 for account "
       "with ID: {A}. Account not found."},
      {[&](int32_t a) {
         return r.AddDurationEventForAccount(20010, absl::Seconds(1),
                                             RecordDetails(), a);
       },
       "Failed to add duration event: 20010 for account with ID: {A}. "
       "Account not found."},
      {[&](int32_t a) {
         return r.AddDurationEventForAccount(20010, absl::Seconds(1), a);
       },
       "Failed to add duration event: 20010 for account with ID: {A}. "
       "Account not found."},
  };
  // Never handed out, removed, and one that can never be.
  for (int32_t account_id : {7, 0, -1}) {
    for (const Case& c : cases) {
      const std::string message =
          absl::StrReplaceAll(c.message, {{"{A}", absl::StrCat(account_id)}});
      SCOPED_TRACE(message);
      errors_.Clear();
      // Each call fails and logs only its own line.
      EXPECT_FALSE(c.call(account_id));
      EXPECT_THAT(errors_.lines(), ElementsAre(message));
    }
  }
  // Account removal and tokens look up the transport, which a removed
  // account keeps.
  const std::vector<std::pair<std::function<bool()>, std::string>> lookups = {
      {[&] { return r.RemoveAccount(7); },
       "Failed to remove account with ID: 7. Transport with account ID not "
       "found."},
      {[&] { return r.RemoveAccount(0); },
       "Failed to remove account with ID: 0. Metrics Queue with account ID "
       "not found."},
      {[&] { return r.SetAccessToken(7, "token"); },
       "Failed to set access token for account with ID: 7. Account ID not "
       "found."},
      {[&] { return r.SetAccessToken(0, "token"); },
       "Failed to set access token for account with ID: 0. Transport is not "
       "a TessaryTransport."},
  };
  // Each of these lookups fails with its own line, which shows which lookup failed.
  for (const auto& [call, message] : lookups) {
    SCOPED_TRACE(message);
    errors_.Clear();
    EXPECT_FALSE(call());
    EXPECT_THAT(errors_.lines(), ElementsAre(message));
  }

  // No sequence id was taken: the next event gets the id after the last.
  const int64_t last = LastPrimarySequenceId();
  recorder_->AddInstantEvent(20004);
  // If any failed call had taken an id, this would be higher than last + 2.
  EXPECT_EQ(LastPrimarySequenceId(), last + 2);  // account 1's event between
  errors_.Clear();
  Export();
  // The refused calls left nothing in the primary batch.
  EXPECT_THAT(Codes(Primary().batches().at(0)),
              ElementsAre(RECORDER_INSTANCE_CREATED, 20004));
  EXPECT_THAT(Codes(Account(1).batches().at(0)), ElementsAre(20003));
  // The removal found nothing to batch and sent nothing.
  EXPECT_EQ(Account(0).size(), 0u);  // removed with nothing queued
  EXPECT_THAT(errors_.lines(), IsEmpty());
}

// Ends duration events into an account, for unknown accounts, closed events and codes with a
// histogram.
TEST_F(AccountsTest, EndDurationEventForAccount) {
  ASSERT_EQ(AddAccount(), 0);
  const int64_t plain = recorder_->StartDurationEvent(20001);
  const int64_t timed = recorder_->StartDurationEvent(10001);
  // lost is ended below into an unknown account, to show the event is consumed.
  const int64_t lost = recorder_->StartDurationEvent(20001);
  // Every event started above spans these 2500 microseconds.
  clock_.AdvanceTime(absl::Microseconds(2500));

  // An unknown account: false with the message, and the event is gone.
  EXPECT_FALSE(recorder_->EndDurationEventForAccount(lost, 3));
  EXPECT_THAT(errors_.lines(),
              ElementsAre(absl::StrCat("Failed to end duration event: ", lost,
                                       " for account with ID: 3. Account not "
                                       "found.")));
  // The failed end took the event, so it is no longer open.
  EXPECT_FALSE(recorder_->EndDurationEvent(lost));
  errors_.Clear();
  // An event that is not open: false, without a message, whatever account.
  EXPECT_FALSE(recorder_->EndDurationEventForAccount(lost, 0));
  EXPECT_FALSE(recorder_->EndDurationEventForAccount(99, 3));
  EXPECT_THAT(errors_.lines(), IsEmpty());

  // Into a known account: queued there, or counted in its histogram.
  EXPECT_TRUE(recorder_->EndDurationEventForAccount(plain, 0));
  EXPECT_TRUE(recorder_->EndDurationEventForAccount(timed, 0));
  // Ended into an account, it is closed for the primary path too.
  EXPECT_FALSE(recorder_->EndDurationEvent(plain));
  Export();
  // Ended events went to account 0, not to the primary queue.
  EXPECT_THAT(Codes(Primary().batches().at(0)),
              ElementsAre(RECORDER_INSTANCE_CREATED));
  const KestruneRecordBatch batch = Account(0).batches().at(0);
  // 20001 is queued as an elapsed event. 10001 has a histogram, so it leaves as a histogram
  // record.
  EXPECT_THAT(Codes(batch), ElementsAre(20001, 10001));
  // records(0) is the 20001 record, with start and end client times 2500 microseconds apart.
  const auto& elapsed = batch.records(0).client_timing_info().elapsed_timing();
  EXPECT_EQ(elapsed.end_client_time_usec() - elapsed.start_client_time_usec(),
            2500);
  // The 2500 elapsed microseconds were counted once, in the bucket that
  // holds them.
  int64_t counted = 0;
  // Each bucket must contain 2500 (range_start <= 2500 < range_end), and the counts add up to one
  // value.
  for (const auto& bucket :
       batch.records(1).event_details().histogram_buckets()) {
    counted += bucket.count();
    EXPECT_LE(bucket.range_start(), 2500);
    EXPECT_GT(bucket.range_end(), 2500);
  }
  EXPECT_EQ(counted, 1);
}

// The result of IncrementHistogramForAccount tells whether the value was counted.
TEST_F(AccountsTest, HistogramForAccountAnswersWhetherTheValueWasCounted) {
  ASSERT_EQ(AddAccount(), 0);
  struct Case {
    int64_t code;
    int64_t value;
    bool counted;
  };
  // Two counted values, one below the buckets and one code without a histogram.
  const std::vector<Case> cases = {
      {10001, 5, true},
      {10008, 2000, true},
      {10001, -1, false},  // below every bucket
      {20002, 1, false},   // no histogram for the code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.code, " ", c.value));
    errors_.Clear();
    EXPECT_EQ(recorder_->IncrementHistogramForAccount(c.code, c.value,
                                                      std::nullopt, 0),
              c.counted);
    if (c.counted) {
      EXPECT_THAT(errors_.lines(), IsEmpty());
    } else {
      // Both failures log the same line.
      EXPECT_THAT(errors_.lines(),
                  ElementsAre(absl::StrCat(
                      "Failed to increment histogram metric: ", c.code,
                      " for account with ID: 0. No histogram found for that "
                      "evnet code")));
    }
  }
  // Only the counted codes reach the account's batch.
  Export();
  EXPECT_THAT(Codes(Account(0).batches().at(0)),
              UnorderedElementsAre(10001, 10008));
}

// What is recorded for an account leaves only in that account's batches,
// through its transport; every batch shares the session, the invariants and
// the global state.
TEST_F(AccountsTest, AccountEventsLeaveInTheAccountsOwnBatches) {
  // Two accounts, so the test can show that account 1 gets nothing of account 0's.
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(), 1);
  recorder_->MergeSessionInvariants(
      Parse<SessionInvariants>("release { app_version: \"1.2\" }"));
  recorder_->MergeGlobalState(Parse<GlobalState>("emulator_refresh_rate: 60"));
  KestruneRecorder& r = *recorder_;
  const RecordDetails details = Parse<RecordDetails>("event_descriptor: 4");
  EXPECT_TRUE(r.AddInstantEventForAccount(20002, details, 0));
  EXPECT_TRUE(r.IncrementHistogramForAccount(10001, 5, std::nullopt, 0));
  EXPECT_TRUE(r.IncrementSummarizedMetricForAccount(10019, 3, std::nullopt, 0));
  EXPECT_TRUE(
      r.MergeSummarizedMetricForAccount(10020, Summary(2), std::nullopt, 0)
          .ok());
  EXPECT_TRUE(r.IncrementHighFrequencyEventForAccount(30, 2, 0));
  EXPECT_TRUE(r.IncrementHighFrequencyEventForAccount(30, 3, 0));
  EXPECT_TRUE(
      r.IncrementHighFrequencyDescriptorEventForAccount(31, 8, details, 4, 0));
  // The short overload, without details.
  EXPECT_TRUE(r.AddDurationEventForAccount(20010, absl::Seconds(2), 0));
  EXPECT_TRUE(r.AddInstantEventForAccount(20005, std::nullopt, 1));
  // A negative duration is refused, as on the primary queue.
  EXPECT_FALSE(r.AddDurationEventForAccount(20010, -absl::Seconds(1), 1));
  // Goes to the primary queue, which shares the session with the accounts.
  r.AddInstantEvent(20004);
  Export();

  const KestruneRecordBatch primary = Primary().batches().at(0);
  const KestruneRecordBatch zero = Account(0).batches().at(0);
  const KestruneRecordBatch one = Account(1).batches().at(0);
  EXPECT_THAT(Codes(primary), ElementsAre(RECORDER_INSTANCE_CREATED, 20004));
  // Kinds in their fixed order; summaries among themselves in map order.
  const std::vector<int64_t> codes = Codes(zero);
  ASSERT_EQ(codes.size(), 7u);
  EXPECT_THAT(std::vector<int64_t>(codes.begin(), codes.begin() + 5),
              ElementsAre(20002, 20010, 30, 31, 10001));
  EXPECT_THAT(std::vector<int64_t>(codes.begin() + 5, codes.end()),
              UnorderedElementsAre(10019, 10020));
  EXPECT_THAT(Codes(one), ElementsAre(20005));
  EXPECT_EQ(zero.records(0).event_details().event_descriptor(), 4);
  // The two high-frequency calls on code 30 add up: 2 + 3 = 5.
  EXPECT_EQ(zero.records(2).event_details().high_frequency_count(), 5u);
  // The descriptor variant keeps its own entry, with count 4.
  EXPECT_EQ(zero.records(3).event_details().high_frequency_count(), 4u);
  // One value merged in through an increment.
  EXPECT_EQ(
      RecordsOf(zero, 10019).at(0).event_details().statistics().num_values(),
      1);
  // Summary(2) carries two values, and they stay two after the merge.
  EXPECT_EQ(
      RecordsOf(zero, 10020).at(0).event_details().statistics().num_values(),
      2);
  // Every batch carries the same session id, invariants and global state, whichever queue it came
  // from.
  for (const KestruneRecordBatch* batch : {&primary, &zero, &one}) {
    EXPECT_EQ(batch->session_info().session_id(),
              primary.session_info().session_id());
    EXPECT_EQ(batch->session_invariants().release().app_version(), "1.2");
    EXPECT_EQ(batch->global_state().emulator_refresh_rate(), 60);
  }
  // A normal export does not ignore the transport's back-off.
  EXPECT_FALSE(Account(0).deliveries()[0].ignoring_backoff);
}

// An empty account queue fails to batch and logs it, while a non-empty primary is sent in the same
// export.
TEST_F(AccountsTest, EmptyAccountBesideANonEmptyPrimaryFailsToBatch) {
  ASSERT_EQ(AddAccount(), 0);
  Export();
  EXPECT_THAT(Codes(Primary().batches().at(0)),
              ElementsAre(RECORDER_INSTANCE_CREATED));
  EXPECT_EQ(Account(0).size(), 0u);
  // One ERROR line, joining the batching error with the account id.
  EXPECT_THAT(
      errors_.lines(),
      ElementsAre(AllOf(
          HasSubstr("INTERNAL: Failed to batch events."),
          HasSubstr("Error when exporting metrics queue for account with ID: "
                    "0"))));
  // With everything empty, nothing is sent or logged.
  errors_.Clear();
  // With every queue empty, the primary is not sent either.
  Export();
  // Still only the first batch.
  EXPECT_EQ(Primary().size(), 1u);
  EXPECT_THAT(errors_.lines(), IsEmpty());
}

// Account 0 records 35 events of code 20002. The first 30 are kept, and the 5 dropped are reported
// in account 0's next batch.
TEST_F(AccountsTest, LimitDropsAreReportedInTheAccountsNextBatch) {
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(), 1);
  for (int i = 0; i < 35; ++i) {
    recorder_->AddInstantEventForAccount(
        20002, Parse<RecordDetails>(absl::StrCat("event_descriptor: ", i)), 0);
  }
  // Account 1 shows that the report does not spread to other accounts.
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 1);
  Export();
  const auto kept = RecordsOf(Account(0).batches().at(0), 20002);
  ASSERT_EQ(kept.size(), 30u);
  // The earliest events are kept: descriptors 0 to 29.
  EXPECT_EQ(kept.back().event_details().event_descriptor(), 29);

  // A primary event, so that the second export has something of its own to send besides the
  // report.
  recorder_->AddInstantEvent(20004);
  Export();
  const KestruneRecordBatch report = Account(0).batches().at(1);
  ASSERT_THAT(Codes(report), ElementsAre(RECORDER_RATE_LIMIT_EXCEEDED));
  // The report's descriptor names the code that was dropped, and its count is 35 - 30 = 5.
  EXPECT_EQ(report.records(0).event_details().event_descriptor(), 20002);
  EXPECT_EQ(report.records(0).event_details().high_frequency_count(), 5u);
  EXPECT_THAT(Codes(Primary().batches().at(1)), ElementsAre(20004));
  // Account 1 had no drops, so it gets no second batch.
  EXPECT_EQ(Account(1).size(), 1u);
}

// On shutdown each account counts what is left in its own final batch; an empty account sends
// nothing.
TEST_F(AccountsTest, ShutdownCountsWhatIsLeftInEachAccountsOwnBatch) {
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(), 1);
  recorder_->AddInstantEventForAccount(20002, std::nullopt, 0);
  recorder_->AddInstantEventForAccount(20002, std::nullopt, 0);
  recorder_->IncrementHighFrequencyEventForAccount(30, 9, 0);
  recorder_->IncrementHistogramForAccount(10001, 5, std::nullopt, 0);
  // 20002 has no histogram, so this adds nothing to the queue.
  recorder_->IncrementHistogramForAccount(20002, 5, std::nullopt, 0);  // empty
  recorder_->Shutdown();

  const auto remaining = [](const KestruneRecordBatch& batch) {
    std::vector<uint64_t> counts;
    for (const Record& record :
         RecordsOf(batch, RECORDER_EVENTS_REMAINING_ON_SHUTDOWN)) {
      counts.push_back(record.event_details().high_frequency_count());
    }
    return counts;
  };
  ASSERT_EQ(Primary().size(), 1u);
  ASSERT_EQ(Account(0).size(), 1u);
  // The final send ignores the back-off.
  EXPECT_TRUE(Account(0).deliveries()[0].ignoring_backoff);
  // The creation event only; the shutdown event is not counted.
  EXPECT_THAT(remaining(Primary().batches()[0]), ElementsAre(1u));
  EXPECT_THAT(Codes(Primary().batches()[0]), Contains(RECORDER_SHUTDOWN));
  // Two instants, the high-frequency entry and the counted histogram.
  const KestruneRecordBatch zero = Account(0).batches()[0];
  // 2 instants + 1 high-frequency entry + 1 counted histogram = 4.
  EXPECT_THAT(remaining(zero), ElementsAre(4u));
  // The shutdown event goes only to the primary batch.
  EXPECT_THAT(Codes(zero), Not(Contains(RECORDER_SHUTDOWN)));
  // An empty account reports nothing and sends nothing.
  EXPECT_EQ(Account(1).size(), 0u);
}

TEST_F(AccountsTest, SetAccessTokenNeedsALoggingTransport) {
  // Captures every line at INFO and above, to check that the token is never logged.
  CapturingSink all(absl::LogSeverity::kInfo);
  // One transport of each kind, for accounts 0, 1 and 2.
  ASSERT_EQ(AddAccount(TransportKind::kDebug), 0);
  ASSERT_EQ(AddAccount(TransportKind::kCapturing), 1);
  ASSERT_EQ(AddAccount(TransportKind::kTessary), 2);
  const std::string token = "secret-token-9f8e";
  // A debug transport and a capturing transport both refuse the token.
  for (int32_t account_id : {0, 1}) {
    errors_.Clear();
    EXPECT_FALSE(recorder_->SetAccessToken(account_id, token));
    EXPECT_THAT(errors_.lines(),
                ElementsAre(absl::StrCat(
                    "Failed to set access token for account with ID: ",
                    account_id, ". Transport is not a TessaryTransport.")));
  }
  errors_.Clear();
  EXPECT_TRUE(recorder_->SetAccessToken(2, token));
  // An empty token is accepted and passed on.
  EXPECT_TRUE(recorder_->SetAccessToken(2, ""));
  // The fake transport records each token it is given, in order.
  EXPECT_THAT(Account(2).tokens(), ElementsAre(token, ""));
  EXPECT_THAT(errors_.lines(), IsEmpty());
  // A removed account keeps its transport, and with it its token.
  ASSERT_TRUE(recorder_->RemoveAccount(2));
  // The transport outlives the account, so the token still reaches it.
  EXPECT_TRUE(recorder_->SetAccessToken(2, token));
  EXPECT_EQ(Account(2).tokens().size(), 3u);
  // The token string shows up in no captured log line.
  for (const std::string& line : all.lines()) {
    EXPECT_THAT(line, Not(HasSubstr(token)));
  }
}

// A new token (or the first) first exports what is queued, under the
// previous token; the same token exports nothing. Run in sequence.
TEST_F(AccountsTest, NewExperimentTokenExportsFirst) {
  // The account shows that the export which comes first covers account queues too.
  ASSERT_EQ(AddAccount(), 0);
  struct Case {
    std::optional<std::string> previous;  // set (and flushed) first
    std::string token;
    bool exports_first;
  };
  // Cases run in order, each after its own previous token is set.
  const std::vector<Case> cases = {
      {std::nullopt, "", true},  // the first token, even empty
      {"", "", false},          {"abc", "abc", false},
      {"abc", "abd", true},   // same length, other bytes
      {"abc", "abcd", true},  // longer
      {"abc", "", true},        {"", "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.previous.value_or("<none>"), " -> ", c.token));
    // Setting the previous token may export; the Export below empties every queue anyway.
    if (c.previous.has_value()) recorder_->SetExperimentToken(*c.previous);
    Export();
    const size_t before = Primary().size();
    recorder_->AddInstantEvent(20002);
    recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);
    recorder_->SetExperimentToken(c.token);
    // The export is seen as one extra primary delivery.
    ASSERT_EQ(Primary().size(), before + (c.exports_first ? 1 : 0));
    if (c.exports_first) {
      // The batches went out under the token that was set before, or with no token in the first
      // case.
      const std::vector<std::string> previous =
          c.previous.has_value() ? std::vector<std::string>{*c.previous}
                                 : std::vector<std::string>{};
      EXPECT_EQ(Primary().deliveries().back().options.experiment_tokens,
                previous);
      EXPECT_EQ(Account(0).deliveries().back().options.experiment_tokens,
                previous);
      // The event queued just before the change left in that export.
      EXPECT_THAT(Codes(Primary().batches().back()), Contains(20002));
      continue;
    }
    // Still queued: the next export carries it under the (same) token.
    Export();
    // The batch left under the token that stayed the same.
    EXPECT_EQ(Primary().size(), before + 1);
    EXPECT_THAT(Primary().deliveries().back().options.experiment_tokens,
                ElementsAre(c.token));
  }
  // With nothing queued, a new token sends nothing.
  Export();
  const size_t before = Primary().size();
  recorder_->SetExperimentToken("fresh");
  EXPECT_EQ(Primary().size(), before);
}

// Two accounts, so the token and cookie can be seen on their transports and on a removal's send.
TEST_F(AccountsTest, EveryExportCarriesTheTokenAndTheCookie) {
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(), 1);
  Export();
  // Neither yet.
  auto options = Primary().deliveries().back().options;
  // With nothing set there is no token, and the cookie is absent rather than empty.
  EXPECT_THAT(options.experiment_tokens, IsEmpty());
  EXPECT_FALSE(options.kelbrin_cookie.has_value());

  // The first token exports the creation event under no token.
  recorder_->SetExperimentToken("token-1");
  const size_t before = Primary().size();
  recorder_->AddInstantEvent(20002);
  recorder_->SetKelbrinCookie("cookie-1");
  EXPECT_EQ(Primary().size(), before);  // the cookie exports nothing
  // Only the last cookie set before an export is carried.
  recorder_->SetKelbrinCookie("cookie-2");
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 1);
  Export();
  // The removal's own send, too.
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 1);
  // The removal's send is account 1's second delivery, after the one from the Export above.
  ASSERT_TRUE(recorder_->RemoveAccount(1));
  ASSERT_EQ(Account(1).size(), 2u);
  // Each transport's last delivery carries the same options.
  for (DeliveryLog* log : {&Primary(), &Account(0), &Account(1)}) {
    const auto delivered = log->deliveries().back().options;
    EXPECT_THAT(delivered.experiment_tokens, ElementsAre("token-1"));
    EXPECT_EQ(delivered.kelbrin_cookie, "cookie-2");
    EXPECT_THAT(delivered.extra_experiment_ids, IsEmpty());
    EXPECT_THAT(delivered.test_codes, IsEmpty());
  }
  // An empty cookie is a cookie.
  recorder_->SetKelbrinCookie("");
  recorder_->AddInstantEvent(20002);
  Export();
  // Carried as an empty string, not as absent.
  EXPECT_EQ(Primary().deliveries().back().options.kelbrin_cookie, "");
}

// Each row merges into what the rows before it left.
TEST_F(AccountsTest, SessionInvariantsMergeWithStaticFlagsReplacedWhole) {
  // Each row is merged into what the rows before it left, with the full expected result.
  struct Case {
    std::string merged;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"static_flags { enabled_static_flag_names: 'a' "
       "enabled_static_flag_names: 'b' } os { os_version: '10' }",
       "static_flags { enabled_static_flag_names: 'a' "
       "enabled_static_flag_names: 'b' } os { os_version: '10' }"},
      // Both have static flags: the incoming ones replace them.
      {"static_flags { enabled_static_flag_names: 'c' } "
       "release { app_version: '2' }",
       "static_flags { enabled_static_flag_names: 'c' } "
       "os { os_version: '10' } release { app_version: '2' }"},
      // Other sub-messages merge field by field; scalars overwrite.
      {"os { os_build: 'x' } release { app_version: '3' } "
       "kestrune_windows_id: 'w'",
       "static_flags { enabled_static_flag_names: 'c' } "
       "os { os_version: '10' os_build: 'x' } release { app_version: '3' } "
       "kestrune_windows_id: 'w'"},
      // Present but empty flags still replace.
      {"static_flags { }",
       "static_flags { } os { os_version: '10' os_build: 'x' } "
       "release { app_version: '3' } kestrune_windows_id: 'w'"},
      {"static_flags { enabled_static_flag_names: 'd' }",
       "static_flags { enabled_static_flag_names: 'd' } "
       "os { os_version: '10' os_build: 'x' } release { app_version: '3' } "
       "kestrune_windows_id: 'w'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.merged);
    // The test fixture's recorder starts with SessionInvariants, so each merge is accepted.
    recorder_->MergeSessionInvariants(Parse<SessionInvariants>(c.merged));
    const SessionInvariants expected = Parse<SessionInvariants>(c.expected);
    // Checks the recorder's copy first, and then the copy that leaves with a batch.
    EXPECT_TRUE(MessageDifferencer::Equals(*recorder_->GetSessionInvariants(),
                                           expected))
        << recorder_->GetSessionInvariants()->DebugString();
    // An event, so that the export sends a batch carrying the invariants.
    recorder_->AddInstantEvent(20002);
    Export();
    EXPECT_TRUE(MessageDifferencer::Equals(
        Primary().batches().back().session_invariants(), expected));
  }
  EXPECT_THAT(errors_.lines(), IsEmpty());

  // Merging the invariants into themselves keeps them.
  const SessionInvariants before =
      Parse<SessionInvariants>(cases.back().expected);
  // Passes the recorder's own message back, the case the copy in MergeSessionInvariants covers.
  recorder_->MergeSessionInvariants(*recorder_->GetSessionInvariants());
  EXPECT_TRUE(
      MessageDifferencer::Equals(*recorder_->GetSessionInvariants(), before));
}

// A wrong type on either side is refused and logged, and the invariants are left as they were.
TEST_F(AccountsTest, SessionInvariantsOfAnotherTypeAreNotMerged) {
  const SessionInvariants flags = Parse<SessionInvariants>(
      "static_flags { enabled_static_flag_names: 'a' }");
  recorder_->MergeSessionInvariants(flags);
  // A GlobalState is a Message but not a SessionInvariants, so it is refused.
  recorder_->MergeSessionInvariants(GlobalState());
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Session invariants to merge not of expected type"));
  EXPECT_TRUE(
      MessageDifferencer::Equals(*recorder_->GetSessionInvariants(), flags));

  // A session started with invariants of another type takes no merge.
  recorder_->StartNewSession(std::make_unique<GlobalState>(Parse<GlobalState>(
                                 "emulator_refresh_rate: 1")),
                             /*export_first=*/false);
  errors_.Clear();
  // The current invariants are a GlobalState now: correct flags still give one line.
  recorder_->MergeSessionInvariants(flags);
  // Wrong on both sides gives two lines, the current type first.
  recorder_->MergeSessionInvariants(GlobalState());
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Current session invariants not of expected type",
                          "Current session invariants not of expected type",
                          "Session invariants to merge not of expected type"));
  // The session's GlobalState invariants were not changed by any of the refused merges.
  EXPECT_EQ(recorder_->GetSessionInvariants()->ShortDebugString(),
            "emulator_refresh_rate: 1");
}

// Each row merges into what the rows before it left.
TEST_F(AccountsTest, GlobalStateMergesWithLiveGamesReplacedWhole) {
  // The same pointer is checked after every merge below.
  const google::protobuf::Message* state = recorder_->GetGlobalState();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(dynamic_cast<const GlobalState*>(state), nullptr);
  ASSERT_EQ(AddAccount(), 0);
  // Empty: no batch carries it.
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);
  Export();
  EXPECT_FALSE(Primary().batches().back().has_global_state());
  EXPECT_FALSE(Account(0).batches().back().has_global_state());

  struct Case {
    std::string merged;
    std::string expected;
  };
  // Each row is merged into what the rows before it left.
  const std::vector<Case> cases = {
      {"live_games_state { live_games { package_name: 'a' } "
       "is_multi_window_enabled: true } emulator_refresh_rate: 60",
       "live_games_state { live_games { package_name: 'a' } "
       "is_multi_window_enabled: true } emulator_refresh_rate: 60"},
      // Both have live games: the incoming state replaces it whole.
      {"live_games_state { live_games { package_name: 'b' } "
       "live_games { package_name: 'c' } } onboarded_accounts: 2",
       "live_games_state { live_games { package_name: 'b' } "
       "live_games { package_name: 'c' } } emulator_refresh_rate: 60 "
       "onboarded_accounts: 2"},
      // Without live games, they stay; scalars overwrite.
      {"emulator_refresh_rate: 120 vm_snapshot_state { status: "
       "SNAPSHOT_STATUS_RESTORED }",
       "live_games_state { live_games { package_name: 'b' } "
       "live_games { package_name: 'c' } } emulator_refresh_rate: 120 "
       "onboarded_accounts: 2 vm_snapshot_state { status: "
       "SNAPSHOT_STATUS_RESTORED }"},
      {"live_games_state { }",
       "live_games_state { } emulator_refresh_rate: 120 "
       "onboarded_accounts: 2 vm_snapshot_state { status: "
       "SNAPSHOT_STATUS_RESTORED }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.merged);
    recorder_->MergeGlobalState(Parse<GlobalState>(c.merged));
    const GlobalState expected = Parse<GlobalState>(c.expected);
    // Merges change the state in place; the pointer stays the same.
    EXPECT_EQ(recorder_->GetGlobalState(), state);
    EXPECT_TRUE(MessageDifferencer::Equals(*state, expected))
        << state->DebugString();
    recorder_->AddInstantEvent(20002);
    // Events on both queues, so both batches show the state.
    recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);
    Export();
    EXPECT_TRUE(MessageDifferencer::Equals(
        Primary().batches().back().global_state(), expected));
    EXPECT_TRUE(MessageDifferencer::Equals(
        Account(0).batches().back().global_state(), expected));
  }
  EXPECT_THAT(errors_.lines(), IsEmpty());

  const GlobalState before = Parse<GlobalState>(cases.back().expected);
  // Refused with one line, and the state is left as it was.
  recorder_->MergeGlobalState(SessionInvariants());
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Global state to merge not of expected type"));
  // A self-merge leaves the state unchanged.
  recorder_->MergeGlobalState(*recorder_->GetGlobalState());
  EXPECT_TRUE(MessageDifferencer::Equals(*state, before));
}

// One removal scenario: the transport kind, the events queued, and the answers the transport gives
// in order.
struct RemoveCase {
  const char* name;
  TransportKind kind;
  int events;  // of one code, queued before the removal
  std::vector<absl::Status> answers;
  // The number of deliveries expected on the account's transport, retries included.
  size_t sends;
  // Empty when nothing is to be logged at ERROR.
  std::string logged;
  // The tokens the transport is expected to have been given.
  std::vector<std::string> tokens;

  // Prints the case's name in gtest output.
  friend void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }
};

class RemoveAccountTest : public AccountsTest,
                          public testing::WithParamInterface<RemoveCase> {};

// RemoveAccount sends the account's queue once, through its own transport,
// ignoring the back-off, and answers true whatever the send answers.
TEST_P(RemoveAccountTest, SendsTheQueueOnceThroughTheAccountsTransport) {
  // Account 0 stays, to show the removal sends nothing of its own.
  const RemoveCase& c = GetParam();
  CapturingSink info(absl::LogSeverity::kInfo);
  ASSERT_EQ(AddAccount(), 0);
  ASSERT_EQ(AddAccount(c.kind), 1);
  // Queued answers for account 1's transport, used one per send.
  for (const absl::Status& answer : c.answers) Account(1).AddAnswer(answer);
  for (int i = 0; i < c.events; ++i) {
    recorder_->AddInstantEventForAccount(
        20002, Parse<RecordDetails>(absl::StrCat("event_descriptor: ", i)), 1);
  }
  // Must still be in account 0's queue after the removal.
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);

  // True even when the send fails or there is nothing to send.
  EXPECT_TRUE(recorder_->RemoveAccount(1));
  const std::vector<Delivery> sent = Account(1).deliveries();
  ASSERT_EQ(sent.size(), c.sends);
  // Every send from a removal ignores the back-off, retries included.
  for (const Delivery& delivery : sent) EXPECT_TRUE(delivery.ignoring_backoff);
  if (c.sends > 0) {
    // At most 30 of one code leave; for example, 35 queued gives 30.
    EXPECT_EQ(RecordsOf(sent[0].batch, 20002).size(),
              static_cast<size_t>(std::min(c.events, 30)));
  }
  // The retry batch carries only the event that reports the retry with an empty token.
  if (c.sends > 1) {
    EXPECT_THAT(
        Codes(sent[1].batch),
        ElementsAre(
            RECORDER_EXPORT_FAILED_AND_RETRIED_WITH_EMPTY_ACCESS_TOKEN));
  }
  // Only a TessaryTransport gets the empty token for its retry.
  EXPECT_THAT(Account(1).tokens(), testing::ElementsAreArray(c.tokens));
  // The removal exported neither the primary queue nor account 0's.
  EXPECT_EQ(Primary().size(), 0u);
  EXPECT_EQ(Account(0).size(), 0u);
  if (c.logged.empty()) {
    EXPECT_THAT(errors_.lines(), IsEmpty());
  } else {
    EXPECT_THAT(errors_.lines(),
                ElementsAre(AllOf(HasSubstr(c.logged),
                                  HasSubstr("Error when exporting metrics "
                                            "queue for account with ID: 1"))));
  }
  // Logged in every case, failed sends included.
  EXPECT_THAT(info.lines(), Contains("Removed account with ID: 1"));

  // Gone: a second removal fails, later exports leave it out, and the drops
  // of its last batch are reported nowhere.
  errors_.Clear();
  // The transport stays, so the failure is at the queue lookup.
  EXPECT_FALSE(recorder_->RemoveAccount(1));
  EXPECT_THAT(errors_.lines(),
              ElementsAre("Failed to remove account with ID: 1. Metrics Queue "
                          "with account ID not found."));
  // A later export leaves out the removed account, and its dropped events are never reported.
  Export();
  EXPECT_EQ(Account(1).size(), c.sends);
  EXPECT_THAT(Codes(Primary().batches().at(0)),
              ElementsAre(RECORDER_INSTANCE_CREATED));
  // Account 0's event waited for this export.
  EXPECT_THAT(Codes(Account(0).batches().at(0)), ElementsAre(20003));
  recorder_->AddInstantEvent(20004);
  Export();
  EXPECT_THAT(Codes(Primary().batches().at(1)), ElementsAre(20004));
}

// The cases cover: sent, over the per-code limit, a failed send, an empty queue, and a refused
// token with a retry (on a TessaryTransport) or without one (on any other transport).
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveAccountTest,
    testing::Values(
        RemoveCase{"delivered", TransportKind::kCapturing, 3, {}, 1, "", {}},
        RemoveCase{"over the per-code limit",
                   TransportKind::kCapturing,
                   35,
                   {},
                   1,
                   "",
                   {}},
        RemoveCase{"send fails",
                   TransportKind::kCapturing,
                   2,
                   {absl::UnavailableError("down")},
                   1,
                   "UNAVAILABLE: down",
                   {}},
        RemoveCase{"empty queue",
                   TransportKind::kCapturing,
                   0,
                   {},
                   0,
                   "INTERNAL: Failed to batch events.",
                   {}},
        RemoveCase{"token refused",
                   TransportKind::kTessary,
                   1,
                   {absl::UnauthenticatedError("expired")},
                   2,
                   "INTERNAL: Export failed with unauthenticated error, but "
                   "retry with an empty access token succeeded.",
                   {""}},
        RemoveCase{"token refused, not a logging transport",
                   TransportKind::kCapturing,
                   1,
                   {absl::UnauthenticatedError("expired")},
                   1,
                   "INTERNAL: Retry failed due to transport not being a "
                   "TessaryTransport.",
                   {}}),
    CaseName<RemoveCase>);

// A removal that comes while the export thread is sending the primary batch
// takes the account's queue at once, then waits for that export before it
// sends the queue; the periodic export no longer finds the account.
TEST_F(AccountsTest, RemoveAccountWaitsForARunningExport) {
  // The removal races the export thread's periodic export.
  ASSERT_EQ(AddAccount(), 0);
  recorder_->AddInstantEventForAccount(20002, std::nullopt, 0);
  // The export thread is waiting on the clock before it is released.
  ASSERT_TRUE(clock_.WaitForWaits(1));
  // Holds the primary send, so the export stops partway with export_mutex_ held.
  Primary().Block();
  clock_.AdvanceTime(KestruneRecorder::kExportPeriod);
  // The periodic export has started and is stuck on the primary send.
  ASSERT_TRUE(Primary().WaitForBlockedSend());
  // Account queues are taken after the primary one is sent.
  recorder_->AddInstantEventForAccount(20003, std::nullopt, 0);
  std::atomic<bool> done = false;
  // Takes the queue at once, then waits on export_mutex_.
  std::thread remover([&] {
    EXPECT_TRUE(recorder_->RemoveAccount(0));
    done = true;
  });
  // Gives the removal time; it must still be waiting.
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_FALSE(done);
  Primary().Unblock();
  remover.join();
  // The export thread has finished and waits for the next period.
  ASSERT_TRUE(clock_.WaitForWaits(2));
  const std::vector<Delivery> sent = Account(0).deliveries();
  // A single delivery, from the removal: the periodic export no longer found the account's queue.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ignoring_backoff);
  // The removal carried both events, including the one queued during the running export.
  EXPECT_THAT(Codes(sent[0].batch), ElementsAre(20002, 20003));
  // The primary transport sent only the batch that was held.
  EXPECT_EQ(Primary().size(), 1u);
}

}  // namespace
}  // namespace kestrune::logging
