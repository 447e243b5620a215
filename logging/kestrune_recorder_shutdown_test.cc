// The recorder's shutdown over the real logging transport and a local HTTPS
// server: it ends in bounded time whatever the server does, uploads what is
// stored request after request while the server takes it, and says how many
// log events it could not upload.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "geo/render/oru/base/worker_pool.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"
#include "metricsrecorder/tessary_transport_impl.h"
#include "platform/wininet/testing/local_https_test.h"
#include "telemetry/client/store/log_store.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"

// Answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrune::logging {
namespace {

namespace wsq = ::wireless_selvane_quenmark;
using ::orrendel::metricsrecorder::CreatePrimaryMetricsQueue;
using ::orrendel::metricsrecorder::TessaryTransportImpl;
using ::orrendel::metricsrecorder::TransportInterface;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr int64_t kSteadyStart = 5'000'000'000;
const absl::Time kStart = absl::FromUnixSeconds(1'700'000'000);

// Generous, for busy cores under sanitizers; without the bound a held
// upload would take 300 s, or for ever.
constexpr absl::Duration kPrompt = absl::Seconds(40);

class RecorderShutdownTest : public wininet_testing::LocalHttpsTest {
 protected:
  // Every recorder uploads under a context of its own: stores are shared
  // process-wide.
  wsq::cplusplus::proto::LogContext Context() const {
    wsq::cplusplus::proto::LogContext context;
    context.set_account_name(
        ::testing::UnitTest::GetInstance()->current_test_info()->name() +
        std::string(" ") + std::to_string(++contexts_));
    context.set_log_source(wsq::LogSourceEnum::KESTRUNE_RECORDER);
    context.mutable_client_info()->set_client_type(wsq::ClientInfo::KESTRUNE);
    return context;
  }

  // A recorder whose transports upload to the local server.
  void MakeRecorder() {
    context_ = Context();
    const std::string url =
        absl::StrCat("https://localhost:", server_->port(), "/log");
    auto recorder = KestruneRecorder::CreateWith(
        std::make_unique<NumberingRecordManager>(),
        &CreatePrimaryMetricsQueue<RecordDetails>,
        [context = context_, url]() -> std::unique_ptr<TransportInterface> {
          auto transport = TessaryTransportImpl::Create(
              context, url, tuvalo::Clock::GetRealClock(), nullptr);
          EXPECT_TRUE(transport.ok()) << transport.status();
          return transport.ok() ? *std::move(transport) : nullptr;
        },
        &clock_, &clock_);
    ASSERT_TRUE(recorder.ok()) << recorder.status();
    recorder_ = *std::move(recorder);
  }

  wsq::LogStore* Store() { return *wsq::GetOrCreateLogStore({context_, 1000}); }

  // Shuts the recorder down and returns how long that took.
  absl::Duration TimedShutdown() {
    const absl::Time start = absl::Now();
    recorder_->Shutdown();
    return absl::Now() - start;
  }

  std::vector<std::string> NotUploadedLines() {
    std::vector<std::string> found;
    for (const std::string& line : warnings_.lines()) {
      if (absl::StrContains(line, "log events not uploaded")) {
        found.push_back(line);
      }
    }
    return found;
  }

  mutable int contexts_ = 0;
  wsq::cplusplus::proto::LogContext context_;
  ObservedClock clock_{kStart, kSteadyStart};
  CapturingSink warnings_{absl::LogSeverity::kWarning};
  std::unique_ptr<KestruneRecorder> recorder_;
};

// A periodic upload that the server holds when shutdown begins is ended at
// once; its event goes out with the final export, in the same request.
TEST_F(RecorderShutdownTest, APeriodicUploadHeldByTheServerEndsAtOnce) {
  server_->Enqueue({.delay = std::chrono::hours(1)});
  ASSERT_NO_FATAL_FAILURE(MakeRecorder());
  recorder_->AddInstantEvent(20002);
  ASSERT_TRUE(clock_.WaitForWaits(1));
  clock_.AdvanceTime(KestruneRecorder::kExportPeriod);
  ASSERT_TRUE(
      server_->WaitForRequests(1, ::orrendel::kestrune::testing::kHangTimeout));

  EXPECT_LT(TimedShutdown(), kPrompt);
  ASSERT_THAT(server_->Requests(), SizeIs(2));
  const wsq::LogRequest final_request = ReceivedAs<wsq::LogRequest>(1);
  ASSERT_EQ(final_request.log_event_size(), 2);
  wireless_selvane_kestrune::KestruneRecordBatch periodic;
  ASSERT_TRUE(
      periodic.ParseFromString(final_request.log_event(0).source_extension()));
  EXPECT_THAT(Codes(periodic), Contains(20002));
  EXPECT_THAT(NotUploadedLines(), IsEmpty());
  EXPECT_EQ(Store()->GetLogEventCount(), 0u);
}

// A server that holds every request, or never starts TLS: shutdown ends at
// the final upload's limit and says what it leaves behind.
TEST_F(RecorderShutdownTest, AServerThatNeverAnswersCostsOnlyTheLimit) {
  struct Case {
    const char* name;
    https_testing::ServerOptions options;
  };
  const Case cases[] = {
      {"never answers", {}},
      {"never starts TLS", {.hold_before_tls = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartServer(c.options));
    server_->SetDefaultAnswer({.delay = std::chrono::hours(1)});
    warnings_.Clear();
    ASSERT_NO_FATAL_FAILURE(MakeRecorder());
    constexpr absl::Duration kLimit = absl::Seconds(2);
    recorder_->SetFinalUploadLimitForTesting(kLimit);
    const absl::Duration took = TimedShutdown();
    EXPECT_GE(took, kLimit);
    EXPECT_LT(took, kLimit + kPrompt);
    EXPECT_THAT(NotUploadedLines(),
                ::testing::ElementsAre(
                    HasSubstr("Shutting down with 1 log events not uploaded")));
    // Destroying the recorder cancels the request still out, at once.
    const absl::Time start = absl::Now();
    recorder_.reset();
    EXPECT_LT(absl::Now() - start, kPrompt);
  }
}

// 1,499 exports held back by a day's wait and the shutdown batch: the final
// export uploads all 1,500 in two requests while the server takes them, and
// counts what is left when it does not.
TEST_F(RecorderShutdownTest, TheFinalExportUploadsAllOrCountsWhatIsLeft) {
  struct Case {
    const char* name;
    int status;
    size_t final_requests;
    const char* warning;  // Null: none.
  };
  const Case cases[] = {
      {"server takes them", 200, 2, nullptr},
      {"server fails", 500, 1,
       "Shutting down with 1500 log events not uploaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    warnings_.Clear();
    ASSERT_NO_FATAL_FAILURE(MakeRecorder());
    wsq::LogResponse day;
    day.set_next_request_wait_millis(86'400'000);
    server_->Enqueue({.body = day.SerializeAsString()});
    recorder_->AddInstantEvent(20002);
    KestruneRecorderTestPeer::ExportAll(*recorder_, /*final=*/false);
    ASSERT_THAT(server_->Requests(), SizeIs(1));
    // What 1,499 later exports leave in the store under that wait.
    for (int i = 0; i < 1499; ++i) {
      auto event = std::make_unique<wsq::LogEvent>();
      event->set_event_time_ms(i);
      ASSERT_TRUE(Store()->AddLogEvent(std::move(event)).ok());
    }
    server_->SetDefaultAnswer({.status = c.status});

    EXPECT_LT(TimedShutdown(), kPrompt);
    const auto requests = server_->Requests();
    ASSERT_THAT(requests, SizeIs(1 + c.final_requests));
    EXPECT_EQ(ReceivedAs<wsq::LogRequest>(1).log_event_size(), 1000);
    if (c.final_requests == 2) {
      EXPECT_EQ(ReceivedAs<wsq::LogRequest>(2).log_event_size(), 500);
    }
    if (c.warning == nullptr) {
      EXPECT_THAT(NotUploadedLines(), IsEmpty());
      EXPECT_EQ(Store()->GetLogEventCount(), 0u);
    } else {
      EXPECT_THAT(NotUploadedLines(),
                  ::testing::ElementsAre(HasSubstr(c.warning)));
      EXPECT_EQ(Store()->GetLogEventCount(), 1500u);
    }
    recorder_.reset();
  }
}

// A limit the steady clock cannot hold bounds nothing: the final upload
// waits for an answer that takes 500 ms instead of overflowing into a
// deadline already past.
TEST_F(RecorderShutdownTest, AnInfiniteFinalUploadLimitWaitsForTheAnswer) {
  server_->SetDefaultAnswer({.delay = std::chrono::milliseconds(500)});
  ASSERT_NO_FATAL_FAILURE(MakeRecorder());
  recorder_->SetFinalUploadLimitForTesting(absl::InfiniteDuration());
  const absl::Duration took = TimedShutdown();
  EXPECT_GE(took, absl::Milliseconds(500));
  EXPECT_LT(took, kPrompt);
  EXPECT_THAT(server_->Requests(), SizeIs(1));
  EXPECT_THAT(NotUploadedLines(), IsEmpty());
  EXPECT_EQ(Store()->GetLogEventCount(), 0u);
}

// Keeps the deadline shutdown gives it; takes every batch.
class DeadlineTransport final : public TransportInterface {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  explicit DeadlineTransport(Deadline* deadline) : deadline_(deadline) {}
  absl::Status Send(std::string_view,
                    orrendel::metricsrecorder::ExportOptions) override {
    return absl::OkStatus();
  }
  absl::Status SendIgnoringBackoff(
      std::string_view, orrendel::metricsrecorder::ExportOptions) override {
    return absl::OkStatus();
  }
  void BeginShutdown(std::chrono::steady_clock::time_point deadline) override {
    *deadline_ = deadline;
  }

 private:
  Deadline* const deadline_;
};

// The final upload's limit is a point of the system's steady clock, taken
// when shutdown begins: the recorder's own clocks (a day ahead here) do not
// move it, and no wall clock is read that could be set back meanwhile. A
// limit the clock cannot hold sets no deadline.
TEST_F(RecorderShutdownTest, TheFinalUploadDeadlineIsTakenOnTheSteadyClock) {
  struct Case {
    const char* name;
    absl::Duration limit;
  };
  const Case cases[] = {
      {"the default limit", KestruneRecorder::kFinalUploadLimit},
      {"an infinite limit", absl::InfiniteDuration()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeadlineTransport::Deadline deadline;
    auto recorder = KestruneRecorder::CreateWith(
        std::make_unique<NumberingRecordManager>(),
        &CreatePrimaryMetricsQueue<RecordDetails>,
        [&deadline]() -> std::unique_ptr<TransportInterface> {
          return std::make_unique<DeadlineTransport>(&deadline);
        },
        &clock_, &clock_);
    ASSERT_TRUE(recorder.ok()) << recorder.status();
    (*recorder)->SetFinalUploadLimitForTesting(c.limit);
    clock_.AdvanceTime(absl::Hours(24));
    const auto before = std::chrono::steady_clock::now();
    (*recorder)->Shutdown();
    const auto after = std::chrono::steady_clock::now();
    ASSERT_TRUE(deadline.has_value());
    if (c.limit == absl::InfiniteDuration()) {
      EXPECT_EQ(*deadline, std::chrono::steady_clock::time_point::max());
    } else {
      EXPECT_GE(*deadline, before + absl::ToChronoNanoseconds(c.limit));
      EXPECT_LE(*deadline, after + absl::ToChronoNanoseconds(c.limit));
    }
  }
}

// A network manager that got no worker thread fails each request at once:
// shutdown neither waits for a queue nobody reads nor loses the count.
TEST_F(RecorderShutdownTest, WithoutNetworkWorkersShutdownReturnsAndCounts) {
  oru::base::WorkerPool::SetThreadStartsRefusedForTesting(true);
  MakeRecorder();
  oru::base::WorkerPool::SetThreadStartsRefusedForTesting(false);
  ASSERT_NE(recorder_, nullptr);
  EXPECT_LT(TimedShutdown(), kPrompt);
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_THAT(NotUploadedLines(),
              ::testing::ElementsAre(
                  HasSubstr("Shutting down with 1 log events not uploaded")));
  const absl::Time start = absl::Now();
  recorder_.reset();
  EXPECT_LT(absl::Now() - start, kPrompt);
}

}  // namespace
}  // namespace kestrune::logging
