// Test parts for KestruneRecorder: a simulated clock that tells when the
// export thread waits, transports that capture what they are sent, a record
// manager that notes the session numbers it is given, a log sink, and
// helpers that read batches and make summaries.
#ifndef LOGGING_RECORDER_TEST_UTIL_H_
#define LOGGING_RECORDER_TEST_UTIL_H_

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "gtest/gtest.h"
#include "logging/kestrune_record_manager.h"
#include "logging/kestrune_recorder.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/statistics_aggregator.h"
#include "metricsrecorder/tessary_transport.h"
#include "testing/test_waits.h"
#include "third_party/quorbit/time/simulated_clock.h"

namespace kestrune::logging {

// Reaches the recorder's export and queues without the export thread.
class KestruneRecorderTestPeer {
 public:
  static void ExportAll(KestruneRecorder& recorder, bool final) {
    absl::MutexLock lock(&recorder.export_mutex_);
    recorder.ExportAll(final);
  }
  // Calls `visit` with the primary queue, under its lock.
  template <typename Visit>
  static void WithPrimaryQueue(KestruneRecorder& recorder, Visit visit) {
    absl::MutexLock lock(&recorder.queue_mutex_);
    visit(*recorder.metrics_queue_);
  }
  static std::string SessionId(KestruneRecorder& recorder) {
    absl::MutexLock lock(&recorder.state_mutex_);
    return std::string(recorder.session_->session_id());
  }
  static void SetNextAccountId(KestruneRecorder& recorder, int32_t id) {
    absl::MutexLock lock(&recorder.account_queues_mutex_);
    recorder.next_account_id_ = id;
  }
  static absl::Time SessionWallStart(KestruneRecorder& recorder) {
    absl::MutexLock lock(&recorder.state_mutex_);
    return recorder.session_->wall_start();
  }
};

// A SimulatedClock that counts the timed waits begun on it, so a test can
// advance time only once the export thread has fixed its deadline. Its wall
// clock can also be stepped alone, either way, as a user or a time service
// sets it; waits against a wall deadline see the step, as the system's do,
// and steady time does not move.
class ObservedClock final : public tuvalo::SteadyClock {
 public:
  explicit ObservedClock(absl::Time start, SteadyTime steady_start)
      : clock_(start, steady_start) {}

  void AdvanceTime(absl::Duration d) { clock_.AdvanceTime(d); }
  // Sets the wall clock forward (or back, for a negative `d`) by `d`.
  void StepWallClock(absl::Duration d) {
    wall_offset_ns_.fetch_add(absl::ToInt64Nanoseconds(d));
  }
  int waits() {
    absl::MutexLock lock(&mu_);
    return waits_;
  }
  // Blocks (in real time) until `count` waits have begun; false on a hang.
  bool WaitForWaits(int count) {
    absl::MutexLock lock(&mu_);
    auto reached = [this, count]() ABSL_SHARED_LOCKS_REQUIRED(mu_) {
      return waits_ >= count;
    };
    return mu_.AwaitWithTimeout(absl::Condition(&reached),
                                ::orrendel::kestrune::testing::kHangTimeout);
  }

  absl::Time Now() override {
    return clock_.Now() + absl::Nanoseconds(wall_offset_ns_.load());
  }
  void Sleep(absl::Duration d) override { clock_.Sleep(d); }
  // A step during the sleep is not seen.
  void SleepUntil(absl::Time t) override {
    clock_.SleepUntil(t - absl::Nanoseconds(wall_offset_ns_.load()));
  }
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    CountWait();
    return AwaitWallDeadline(mu, cond, deadline);
  }
  SteadyTime SteadyNow() override { return clock_.SteadyNow(); }
  void SleepUntilSteady(SteadyTime t) override { clock_.SleepUntilSteady(t); }
  bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                        absl::Duration timeout) override {
    CountWait();
    return clock_.AwaitWithTimeout(mu, cond, timeout);
  }
  bool AwaitWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                               SteadyTime deadline) override {
    CountWait();
    return clock_.AwaitWithSteadyDeadline(mu, cond, deadline);
  }
  bool LockWhenWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                           absl::Duration timeout) override {
    CountWait();
    return clock_.LockWhenWithTimeout(mu, cond, timeout);
  }
  bool LockWhenWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                            absl::Time deadline) override {
    CountWait();
    mu->Lock();
    return AwaitWallDeadline(mu, cond, deadline);
  }
  bool LockWhenWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                  SteadyTime deadline) override {
    CountWait();
    return clock_.LockWhenWithSteadyDeadline(mu, cond, deadline);
  }

 private:
  void CountWait() {
    absl::MutexLock lock(&mu_);
    ++waits_;
  }
  // Waits with `mu` held until `cond` holds or the wall clock, as it reads
  // at the time, reaches `deadline`. Neither advancing nor stepping touches
  // `mu`, so the deadline is looked at again every real millisecond.
  bool AwaitWallDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) {
    auto ready = [this, &cond, deadline] {
      return cond.Eval() || Now() >= deadline;
    };
    while (
        !mu->AwaitWithTimeout(absl::Condition(&ready), absl::Milliseconds(1))) {
    }
    return cond.Eval();
  }

  tuvalo::SimulatedClock clock_;
  // Nanoseconds the wall clock was stepped by, in all.
  std::atomic<int64_t> wall_offset_ns_{0};
  absl::Mutex mu_;
  int waits_ ABSL_GUARDED_BY(mu_) = 0;
};

// One send a transport received.
struct Delivery {
  std::string bytes;
  orrendel::metricsrecorder::ExportOptions options;
  bool ignoring_backoff = false;
  // The bytes parsed back.
  wireless_selvane_kestrune::KestruneRecordBatch batch;
};

// What the transports of one test received, in order, and what they are to
// answer. Thread-safe; outlives the transports.
class DeliveryLog {
 public:
  // Answers for the next sends, in order; OK once they are used up.
  void AddAnswer(absl::Status status) {
    absl::MutexLock lock(&mu_);
    answers_.push_back(std::move(status));
  }
  // While blocked, a send waits inside the transport until unblocked.
  void Block() {
    absl::MutexLock lock(&mu_);
    blocked_ = true;
  }
  void Unblock() {
    absl::MutexLock lock(&mu_);
    blocked_ = false;
  }
  // True once a send is waiting while blocked.
  bool WaitForBlockedSend() {
    absl::MutexLock lock(&mu_);
    return mu_.AwaitWithTimeout(absl::Condition(&waiting_),
                                ::orrendel::kestrune::testing::kHangTimeout);
  }

  absl::Status Record(std::string_view bytes,
                      orrendel::metricsrecorder::ExportOptions options,
                      bool ignoring_backoff) {
    Delivery delivery;
    delivery.bytes = std::string(bytes);
    delivery.options = std::move(options);
    delivery.ignoring_backoff = ignoring_backoff;
    EXPECT_TRUE(delivery.batch.ParsePartialFromString(delivery.bytes));
    absl::MutexLock lock(&mu_);
    deliveries_.push_back(std::move(delivery));
    if (blocked_) {
      waiting_ = true;
      mu_.Await(absl::Condition(
          +[](bool* blocked) { return !*blocked; }, &blocked_));
      waiting_ = false;
    }
    if (answers_.empty()) return absl::OkStatus();
    absl::Status answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  void RecordToken(std::string_view token) {
    absl::MutexLock lock(&mu_);
    tokens_.emplace_back(token);
  }

  std::vector<Delivery> deliveries() {
    absl::MutexLock lock(&mu_);
    return deliveries_;
  }
  std::vector<wireless_selvane_kestrune::KestruneRecordBatch> batches() {
    std::vector<wireless_selvane_kestrune::KestruneRecordBatch> out;
    for (const Delivery& d : deliveries()) out.push_back(d.batch);
    return out;
  }
  size_t size() {
    absl::MutexLock lock(&mu_);
    return deliveries_.size();
  }
  std::vector<std::string> tokens() {
    absl::MutexLock lock(&mu_);
    return tokens_;
  }

 private:
  absl::Mutex mu_;
  std::vector<Delivery> deliveries_ ABSL_GUARDED_BY(mu_);
  std::deque<absl::Status> answers_ ABSL_GUARDED_BY(mu_);
  std::vector<std::string> tokens_ ABSL_GUARDED_BY(mu_);
  bool blocked_ ABSL_GUARDED_BY(mu_) = false;
  bool waiting_ ABSL_GUARDED_BY(mu_) = false;
};

// A transport of kind `Interface` that hands every batch to a DeliveryLog.
template <typename Interface>
class LoggedTransport : public Interface {
 public:
  explicit LoggedTransport(DeliveryLog* log) : log_(log) {}
  absl::Status Send(std::string_view batch,
                    orrendel::metricsrecorder::ExportOptions options) override {
    return log_->Record(batch, std::move(options), false);
  }
  absl::Status SendIgnoringBackoff(
      std::string_view batch,
      orrendel::metricsrecorder::ExportOptions options) override {
    return log_->Record(batch, std::move(options), true);
  }

 protected:
  DeliveryLog* const log_;
};

class CapturingTransport final
    : public LoggedTransport<orrendel::metricsrecorder::TransportInterface> {
 public:
  using LoggedTransport::LoggedTransport;
};

// The logging transport as the recorder sees it.
class FakeTessaryTransport final
    : public LoggedTransport<orrendel::metricsrecorder::TessaryTransport> {
 public:
  using LoggedTransport::LoggedTransport;
  void SetAccessToken(std::string_view token) override {
    log_->RecordToken(token);
  }
};

// The real record manager, noting every session number it is given, in the
// order of the calls.
class NumberingRecordManager final : public KestruneRecordManagerInterface {
 public:
  using Batch = wireless_selvane_kestrune::KestruneRecordBatch;

  std::vector<int64_t> numbers() {
    absl::MutexLock lock(&mu_);
    return numbers_;
  }

  Batch InitBatch(
      const orrendel::metricsrecorder::RecorderSession& session) override {
    return manager_.InitBatch(session);
  }
  void AddInstantRecord(const KestruneRecordManager::PendingEvent& event,
                        Batch* batch) override {
    Note({event.sequence_id});
    manager_.AddInstantRecord(event, batch);
  }
  void AddElapsedRecord(const KestruneRecordManager::ElapsedEvent& event,
                        Batch* batch) override {
    Note({event.start_sequence_id, event.end_sequence_id});
    manager_.AddElapsedRecord(event, batch);
  }
  void AddCounterRecord(const KestruneRecordManager::HistogramRecord& record,
                        Batch* batch) override {
    Note({record.event.sequence_id});
    manager_.AddCounterRecord(record, batch);
  }
  void AddStatisticsRecord(
      const KestruneRecordManager::StatisticsRecord& record,
      Batch* batch) override {
    Note({record.event.sequence_id});
    manager_.AddStatisticsRecord(record, batch);
  }
  void AddHighFrequencyRecord(const KestruneRecordManager::ElapsedEvent& event,
                              Batch* batch) override {
    Note({event.start_sequence_id, event.end_sequence_id});
    manager_.AddHighFrequencyRecord(event, batch);
  }
  void SetGlobalState(const google::protobuf::Message& state,
                      Batch* batch) override {
    manager_.SetGlobalState(state, batch);
  }

 private:
  void Note(std::initializer_list<int64_t> numbers) {
    absl::MutexLock lock(&mu_);
    numbers_.insert(numbers_.end(), numbers);
  }

  KestruneRecordManager manager_;
  absl::Mutex mu_;
  std::vector<int64_t> numbers_ ABSL_GUARDED_BY(mu_);
};

// Captures the text of every log entry at or above a severity.
class CapturingSink final : public klog::LogSink {
 public:
  explicit CapturingSink(absl::LogSeverity threshold = absl::LogSeverity::kInfo)
      : threshold_(threshold) {
    klog::AddLogSink(this);
  }
  ~CapturingSink() override { klog::RemoveLogSink(this); }

  void Send(const klog::LogEntry& entry) override {
    if (entry.severity < threshold_) return;
    absl::MutexLock lock(&mu_);
    lines_.emplace_back(entry.text);
  }
  std::vector<std::string> lines() {
    absl::MutexLock lock(&mu_);
    return lines_;
  }
  void Clear() {
    absl::MutexLock lock(&mu_);
    lines_.clear();
  }

 private:
  const absl::LogSeverity threshold_;
  absl::Mutex mu_;
  std::vector<std::string> lines_ ABSL_GUARDED_BY(mu_);
};

// The event codes of `batch`'s records, in order.
inline std::vector<int64_t> Codes(
    const wireless_selvane_kestrune::KestruneRecordBatch& batch) {
  std::vector<int64_t> codes;
  for (const wireless_selvane_kestrune::Record& record : batch.records()) {
    codes.push_back(record.event_code());
  }
  return codes;
}

// The records of `batch` with `code`.
inline std::vector<wireless_selvane_kestrune::Record> RecordsOf(
    const wireless_selvane_kestrune::KestruneRecordBatch& batch, int64_t code) {
  std::vector<wireless_selvane_kestrune::Record> out;
  for (const wireless_selvane_kestrune::Record& record : batch.records()) {
    if (record.event_code() == code) out.push_back(record);
  }
  return out;
}

// The summary of `count` values 1..count, as another recorder would send it.
inline orrendel::metricsrecorder::StatisticsProto Summary(int64_t count) {
  auto aggregator = orrendel::metricsrecorder::StatisticsAggregator::Create(
      dist_proc::aggregation::KllOptions());
  EXPECT_TRUE(aggregator.ok());
  for (int64_t v = 1; v <= count; ++v) aggregator->AddValue(v);
  auto state = aggregator->ExtractState();
  EXPECT_TRUE(state.ok()) << state.status();
  return *state;
}

// The test name of a parameterized case, from its `name` field: every
// character but a letter or digit becomes '_'.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
  return name;
}

}  // namespace kestrune::logging

#endif  // LOGGING_RECORDER_TEST_UTIL_H_
