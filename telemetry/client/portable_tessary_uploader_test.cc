#include "telemetry/client/portable_tessary_uploader.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "absl/time/civil_time.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "telemetry/client/testing/fake_http_client.h"
#include "testing/test_waits.h"
#include "third_party/quorbit/time/simulated_clock.h"

// Answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wireless_selvane_quenmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::wireless_selvane_quenmark::testing::FakeHttp;
using ::wireless_selvane_quenmark::testing::FakeHttpClient;

constexpr char kUrl[] = "https://logs.vexlor.example/log?hasfast=true";
constexpr char kBackoffFormat[] = "%Y-%m-%d%ET%H:%M:%E*S%Ez";
constexpr char kBackoffPrefix[] = "Not valid for uploading until: ";

// 2026-12-12 17:00:00 UTC, a winter day: Los Angeles is at -08:00.
absl::Time Start() {
  return absl::FromCivil(absl::CivilSecond(2026, 12, 12, 17, 0, 0),
                         absl::UTCTimeZone());
}

cplusplus::proto::LogContext Context(const std::string& cookie = "") {
  cplusplus::proto::LogContext context;
  context.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(ClientInfo::KESTRUNE);
  context.mutable_client_info()
      ->mutable_kestrune_client_info()
      ->set_build_version("1.2.3");
  if (!cookie.empty()) context.set_kelbrin_cookie(cookie);
  return context;
}

// A LogResponse without a wait carries another field: with no field at all
// it would serialize to an empty body.
std::string LogResponseBody(std::optional<int64_t> wait_millis) {
  LogResponse response;
  if (wait_millis.has_value()) {
    response.set_next_request_wait_millis(*wait_millis);
  } else {
    response.add_log_response_details()->set_log_request_index(0);
  }
  return response.SerializeAsString();
}

HttpResponse Answer(int code, std::string body = "") {
  HttpResponse response;
  response.code = code;
  response.body = std::move(body);
  return response;
}

class PortableTessaryUploaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("TZ", "America/Los_Angeles", 1); }

  void SetUp() override { MakeUploader(); }

  void MakeUploader() { MakeUploader(&clock_); }
  void MakeUploader(tuvalo::Clock* clock) {
    uploader_ = CreatePortableTessaryUploader(
        std::make_unique<FakeHttpClient>(http_),
        [this] {
          ++token_calls_;
          return token_;
        },
        kUrl, clock);
  }

  void AddEvents(int count) {
    for (int i = 0; i < count; ++i) {
      auto event = std::make_unique<LogEvent>();
      event->set_event_time_ms(added_++);
      ASSERT_TRUE(store_.AddLogEvent(std::move(event)).ok());
    }
  }

  // When the back-off holds now, the time it names, read back from the
  // message; nullopt when a request is allowed.
  std::optional<absl::Time> NextAllowed() {
    const absl::Status status = uploader_->CheckNextRequestTime();
    if (status.ok()) return std::nullopt;
    EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
    EXPECT_TRUE(absl::StartsWith(status.message(), kBackoffPrefix))
        << status.message();
    absl::Time time;
    std::string error;
    EXPECT_TRUE(absl::ParseTime(
        kBackoffFormat, status.message().substr(sizeof(kBackoffPrefix) - 1),
        &time, &error))
        << error;
    return time;
  }

  // The request the fake saw last, parsed.
  LogRequest LastRequest() {
    LogRequest request;
    const auto requests = http_->requests();
    EXPECT_FALSE(requests.empty());
    if (!requests.empty()) {
      EXPECT_TRUE(request.ParseFromString(requests.back().body));
    }
    return request;
  }

  tuvalo::SimulatedClock clock_{Start()};
  InMemoryLogStore store_{{Context(), 1000}};
  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  std::string token_;
  int token_calls_ = 0;
  int64_t added_ = 0;
  std::unique_ptr<PortableTessaryUploader> uploader_;
};

TEST_F(PortableTessaryUploaderTest, EveryOutcomeDecidesTheEventsAndBackoff) {
  enum class Backoff { kUnchanged, kSixtySeconds };
  struct Case {
    const char* name;
    int events;
    // The HTTP client's result; nullopt when no request may be sent.
    std::optional<absl::StatusOr<HttpResponse>> answer;
    absl::Status expected;
    size_t left;
    Backoff backoff;
  } cases[] = {
      {"store empty", 0, std::nullopt, absl::OkStatus(), 0,
       Backoff::kUnchanged},
      {"200", 3, Answer(200), absl::OkStatus(), 0, Backoff::kSixtySeconds},
      {"400", 3, Answer(400),
       absl::InvalidArgumentError("Request was malformed"), 0,
       Backoff::kSixtySeconds},
      {"401", 3, Answer(401),
       absl::UnauthenticatedError("Oauth token is invalid"), 3,
       Backoff::kSixtySeconds},
      {"403", 3, Answer(403),
       absl::PermissionDeniedError(
           "Error sending LogRequest to tessary backend: Forbidden"),
       3, Backoff::kSixtySeconds},
      {"500", 3, Answer(500),
       absl::UnknownError(
           "Error sending LogRequest to tessary backend, error code: 500"),
       3, Backoff::kSixtySeconds},
      {"a 2xx other than 200", 3, Answer(204),
       absl::UnknownError(
           "Error sending LogRequest to tessary backend, error code: 204"),
       3, Backoff::kSixtySeconds},
      {"cancelled: no response", 3, absl::CancelledError("gone"),
       absl::CancelledError("gone"), 3, Backoff::kUnchanged},
      {"transport failure: no response", 3,
       absl::InternalError("ResponseInfo[...]"),
       absl::InternalError("ResponseInfo[...]"), 3, Backoff::kUnchanged},
      {"unknown failure: no response", 3, absl::UnknownError("odd"),
       absl::UnknownError("odd"), 3, Backoff::kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<FakeHttp>();
    MakeUploader();
    store_.RemoveLogEvents(*store_.GetLogEventSet());
    AddEvents(c.events);
    if (c.answer.has_value()) http_->Enqueue(*c.answer);

    EXPECT_EQ(uploader_->Upload(&store_), c.expected);
    EXPECT_EQ(store_.size(), c.left);
    EXPECT_THAT(http_->requests(), SizeIs(c.answer.has_value() ? 1 : 0));
    if (c.backoff == Backoff::kUnchanged) {
      EXPECT_EQ(NextAllowed(), std::nullopt);
    } else {
      EXPECT_EQ(NextAllowed(), clock_.Now() + absl::Seconds(60));
    }
  }
}

TEST_F(PortableTessaryUploaderTest, BackoffInForceSendsNothingAndKeepsEvents) {
  http_->Enqueue(Answer(200));
  AddEvents(1);
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  AddEvents(2);
  clock_.AdvanceTime(absl::Seconds(59));
  const absl::Status status = uploader_->Upload(&store_);
  // 17:01:00 UTC, in Los Angeles.
  EXPECT_EQ(status,
            absl::FailedPreconditionError("Not valid for uploading until: "
                                          "2026-12-12T09:01:00-08:00"));
  EXPECT_EQ(store_.size(), 2u);
  EXPECT_THAT(http_->requests(), SizeIs(1));

  // Once the minute is over, both go in one request.
  clock_.AdvanceTime(absl::Seconds(1));
  http_->Enqueue(Answer(200));
  EXPECT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_EQ(store_.size(), 0u);
  EXPECT_THAT(LastRequest().log_event(), SizeIs(2));
}

TEST_F(PortableTessaryUploaderTest, TheBackoffTextIsRfc3339InTheLocalZone) {
  struct Case {
    const char* zone;
    // Where the clock stands past Start() when the answer arrives.
    absl::Duration offset;
    int64_t wait_ms;
    std::string text;
  } cases[] = {
      {"America/Los_Angeles", absl::ZeroDuration(), 1500,
       "2026-12-12T09:00:01.5-08:00"},
      {"UTC", absl::ZeroDuration(), 1500, "2026-12-12T17:00:01.5+00:00"},
      {"UTC", absl::Microseconds(250), 2000, "2026-12-12T17:00:02.00025+00:00"},
      {"UTC", absl::ZeroDuration(), 86400000, "2026-12-13T17:00:00+00:00"},
      {"America/Los_Angeles", absl::Hours(-24 * 180), 0,
       ""},  // Allowed at once: no text.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("TZ", c.zone, 1);
    tuvalo::SimulatedClock clock(Start() + c.offset);
    auto http = std::make_shared<FakeHttp>();
    auto uploader = CreatePortableTessaryUploader(
        std::make_unique<FakeHttpClient>(http), [] { return std::string(); },
        kUrl, &clock);
    http->Enqueue(Answer(200, LogResponseBody(c.wait_ms)));
    AddEvents(1);
    ASSERT_TRUE(uploader->Upload(&store_).ok());
    if (c.text.empty()) {
      EXPECT_TRUE(uploader->CheckNextRequestTime().ok());
      continue;
    }
    EXPECT_EQ(uploader->CheckNextRequestTime(),
              absl::FailedPreconditionError(
                  absl::StrCat("Not valid for uploading until: ", c.text)));
  }
  setenv("TZ", "America/Los_Angeles", 1);
}

TEST_F(PortableTessaryUploaderTest, TheResponseBodyNamesTheWait) {
  struct Case {
    const char* name;
    HttpResponse answer;
    absl::StatusCode code;
    // Nullopt: the next request is allowed at once.
    std::optional<absl::Duration> wait;
    size_t left;
  } cases[] = {
      {"200 naming 1500 ms", Answer(200, LogResponseBody(1500)),
       absl::StatusCode::kOk, absl::Milliseconds(1500), 0},
      {"200 naming no wait: the default -1", Answer(200, LogResponseBody({})),
       absl::StatusCode::kOk, std::nullopt, 0},
      {"200 naming 0", Answer(200, LogResponseBody(0)), absl::StatusCode::kOk,
       std::nullopt, 0},
      {"200 naming a negative wait", Answer(200, LogResponseBody(-5000)),
       absl::StatusCode::kOk, std::nullopt, 0},
      {"200 with an empty body", Answer(200), absl::StatusCode::kOk,
       absl::Seconds(60), 0},
      {"200 with a body that is no LogResponse",
       Answer(200, std::string("\xff\xff\xff", 3)), absl::StatusCode::kOk,
       absl::Seconds(60), 0},
      {"503 naming 0: unknown, kept, allowed at once",
       Answer(503, LogResponseBody(0)), absl::StatusCode::kUnknown,
       std::nullopt, 2},
      {"a wait of a day is taken as it is",
       Answer(200, LogResponseBody(86400000)), absl::StatusCode::kOk,
       absl::Hours(24), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.RemoveLogEvents(*store_.GetLogEventSet());
    uploader_->ResetNextRequestTime();
    AddEvents(2);
    http_->Enqueue(c.answer);
    const absl::Status status = uploader_->Upload(&store_);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(store_.size(), c.left);
    if (!c.wait.has_value()) {
      EXPECT_EQ(NextAllowed(), std::nullopt);
      continue;
    }
    EXPECT_EQ(NextAllowed(), clock_.Now() + *c.wait);
    clock_.AdvanceTime(*c.wait - absl::Milliseconds(1));
    EXPECT_NE(NextAllowed(), std::nullopt);
    clock_.AdvanceTime(absl::Milliseconds(1));
    EXPECT_EQ(NextAllowed(), std::nullopt);
  }
}

TEST_F(PortableTessaryUploaderTest, The503MessageNamesTheStatus) {
  AddEvents(1);
  http_->Enqueue(Answer(503, LogResponseBody(0)));
  EXPECT_EQ(
      uploader_->Upload(&store_),
      absl::UnknownError(
          "Error sending LogRequest to tessary backend, error code: 503"));
}

TEST_F(PortableTessaryUploaderTest, ResetLiftsTheBackoff) {
  AddEvents(1);
  http_->Enqueue(Answer(200));
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  ASSERT_NE(NextAllowed(), std::nullopt);
  uploader_->ResetNextRequestTime();
  EXPECT_EQ(NextAllowed(), std::nullopt);
  // Also long before the origins of both clocks.
  const absl::Duration century = absl::Hours(24 * 365 * 100);
  tuvalo::SimulatedClock early(absl::UnixEpoch() - century,
                               -absl::ToInt64Nanoseconds(century));
  auto uploader = CreatePortableTessaryUploader(
      std::make_unique<FakeHttpClient>(http_), [] { return std::string(); },
      kUrl, &early);
  EXPECT_FALSE(uploader->CheckNextRequestTime().ok());
  uploader->ResetNextRequestTime();
  EXPECT_TRUE(uploader->CheckNextRequestTime().ok());
}

// A simulated clock whose wall time can also be set on its own, either way,
// as a user or a time service sets it; steady time does not follow.
class WallSteppedClock final : public tuvalo::SteadyClock {
 public:
  explicit WallSteppedClock(absl::Time start) : clock_(start) {}

  void AdvanceTime(absl::Duration d) { clock_.AdvanceTime(d); }
  void StepWall(absl::Duration d) { step_ += d; }

  absl::Time Now() override { return clock_.Now() + step_; }
  void Sleep(absl::Duration d) override { clock_.Sleep(d); }
  void SleepUntil(absl::Time t) override { clock_.SleepUntil(t - step_); }
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return clock_.AwaitWithDeadline(mu, cond, deadline - step_);
  }
  SteadyTime SteadyNow() override { return clock_.SteadyNow(); }
  void SleepUntilSteady(SteadyTime t) override { clock_.SleepUntilSteady(t); }
  bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                        absl::Duration timeout) override {
    return clock_.AwaitWithTimeout(mu, cond, timeout);
  }
  bool AwaitWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                               SteadyTime deadline) override {
    return clock_.AwaitWithSteadyDeadline(mu, cond, deadline);
  }
  bool LockWhenWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                           absl::Duration timeout) override {
    return clock_.LockWhenWithTimeout(mu, cond, timeout);
  }
  bool LockWhenWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                            absl::Time deadline) override {
    return clock_.LockWhenWithDeadline(mu, cond, deadline - step_);
  }
  bool LockWhenWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                  SteadyTime deadline) override {
    return clock_.LockWhenWithSteadyDeadline(mu, cond, deadline);
  }

 private:
  tuvalo::SimulatedClock clock_;
  absl::Duration step_;  // the test's thread alone moves it
};

// The back-off runs on steady time: a wall clock set back does not stretch
// it, one set forward does not cut it short. Its text is the wall time now
// plus what is left, so it moves with the step.
TEST_F(PortableTessaryUploaderTest, WallClockStepsMoveNoBackoff) {
  for (const absl::Duration step :
       {absl::Hours(-1), absl::Hours(1), absl::Hours(-24 * 365)}) {
    SCOPED_TRACE(step);
    WallSteppedClock clock(Start());
    MakeUploader(&clock);
    AddEvents(1);
    http_->Enqueue(Answer(200));
    ASSERT_TRUE(uploader_->Upload(&store_).ok());
    clock.StepWall(step);
    EXPECT_EQ(NextAllowed(), Start() + step + absl::Seconds(60));
    clock.AdvanceTime(absl::Seconds(59));
    EXPECT_EQ(NextAllowed(), Start() + step + absl::Seconds(60));
    AddEvents(1);
    EXPECT_EQ(uploader_->Upload(&store_).code(),
              absl::StatusCode::kFailedPrecondition);
    clock.AdvanceTime(absl::Seconds(1));
    EXPECT_EQ(NextAllowed(), std::nullopt);
    http_->Enqueue(Answer(200));
    EXPECT_TRUE(uploader_->Upload(&store_).ok());
    EXPECT_EQ(LastRequest().request_time_ms(),
              absl::ToUnixMillis(Start() + step + absl::Seconds(60)));
    uploader_.reset();  // before its clock
  }
}

// A wall clock without steady time of its own, set by hand.
class SetWallClock final : public tuvalo::Clock {
 public:
  explicit SetWallClock(absl::Time now) : now_(now) {}
  void Set(absl::Time now) { now_ = now; }

  absl::Time Now() override { return now_; }
  void Sleep(absl::Duration) override {}
  void SleepUntil(absl::Time) override {}
  bool AwaitWithDeadline(absl::Mutex*, const absl::Condition& cond,
                         absl::Time) override {
    return cond.Eval();
  }

 private:
  absl::Time now_;  // the test's thread alone sets it
};

// With a clock that has no steady time, as the real wall clock, the back-off
// runs on the system's monotonic clock.
TEST_F(PortableTessaryUploaderTest, AWallOnlyClockWaitsOnTheSystemsSteadyTime) {
  SetWallClock clock(Start());
  MakeUploader(&clock);
  AddEvents(1);
  constexpr absl::Duration kWait = absl::Milliseconds(500);
  http_->Enqueue(Answer(200, LogResponseBody(kWait / absl::Milliseconds(1))));
  const absl::Time sent = absl::Now();
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  // A day forward does not end the wait; only a machine slow enough to take
  // all of it since the answer sees it over.
  clock.Set(Start() + absl::Hours(24));
  const std::optional<absl::Time> allowed = NextAllowed();
  if (allowed.has_value()) {
    EXPECT_GT(*allowed, Start() + absl::Hours(24));
    EXPECT_LE(*allowed, Start() + absl::Hours(24) + kWait);
  } else {
    EXPECT_GE(absl::Now() - sent, kWait);
  }
  // A day back does not stretch it.
  clock.Set(Start() - absl::Hours(24));
  const absl::Time give_up =
      absl::Now() + ::orrendel::kestrune::testing::kHangTimeout;
  while (NextAllowed() != std::nullopt && absl::Now() < give_up) {
    absl::SleepFor(absl::Milliseconds(5));
  }
  EXPECT_EQ(NextAllowed(), std::nullopt);
  uploader_.reset();  // before its clock
}

TEST_F(PortableTessaryUploaderTest, TheRequestCarriesContextEventsAndTime) {
  clock_.AdvanceTime(absl::Microseconds(1999));  // 17:00:00.001999
  AddEvents(3);
  http_->Enqueue(Answer(200));
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  const auto requests = http_->requests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].url, kUrl);
  EXPECT_THAT(requests[0].headers, IsEmpty());

  const LogRequest request = LastRequest();
  EXPECT_EQ(request.request_time_ms(), absl::ToUnixMillis(Start()) + 1);
  EXPECT_EQ(request.log_source(), LogSourceEnum::KESTRUNE_RECORDER);
  EXPECT_EQ(request.client_info().SerializeAsString(),
            Context().client_info().SerializeAsString());
  EXPECT_TRUE(request.has_kelbrin_cookie());
  EXPECT_EQ(request.kelbrin_cookie(), "");
  ASSERT_THAT(request.log_event(), SizeIs(3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(request.log_event(i).event_time_ms(), i);
  }
  EXPECT_THAT(request.serialized_log_events(), IsEmpty());
  // Nothing else: exactly fields 1, 2, 3 (three times), 4 and 7.
  LogRequest expected;
  *expected.mutable_client_info() = Context().client_info();
  expected.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  for (const LogEvent& event : request.log_event()) {
    *expected.add_log_event() = event;
  }
  expected.set_request_time_ms(request.request_time_ms());
  expected.set_kelbrin_cookie("");
  EXPECT_EQ(requests[0].body, expected.SerializeAsString());
}

TEST_F(PortableTessaryUploaderTest, AContextWithoutClientInfoSendsAnEmptyOne) {
  InMemoryLogStore store({cplusplus::proto::LogContext(), 1000});
  ASSERT_TRUE(store.AddLogEvent(std::make_unique<LogEvent>()).ok());
  http_->Enqueue(Answer(200));
  ASSERT_TRUE(uploader_->Upload(&store).ok());
  const LogRequest request = LastRequest();
  EXPECT_TRUE(request.has_client_info());
  EXPECT_EQ(request.client_info().ByteSizeLong(), 0u);
  EXPECT_TRUE(request.has_log_source());
  EXPECT_TRUE(request.has_kelbrin_cookie());
}

TEST_F(PortableTessaryUploaderTest, TheCookieOverrideWinsUntilCleared) {
  struct Case {
    const char* name;
    std::string context_cookie;
    std::optional<std::string> override_cookie;  // nullopt: never set
    std::string sent;
  } cases[] = {
      {"neither", "", std::nullopt, ""},
      {"the context's", "ctx", std::nullopt, "ctx"},
      {"the override over the context's", "ctx", "over", "over"},
      {"the override alone", "", "over", "over"},
      {"an empty override means the context's", "ctx", "", "ctx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryLogStore store({Context(c.context_cookie), 1000});
    ASSERT_TRUE(store.AddLogEvent(std::make_unique<LogEvent>()).ok());
    MakeUploader();
    if (c.override_cookie.has_value()) {
      uploader_->SetKelbrinCookie("earlier");
      uploader_->SetKelbrinCookie(*c.override_cookie);
    }
    http_->Enqueue(Answer(200, LogResponseBody(0)));
    ASSERT_TRUE(uploader_->Upload(&store).ok());
    const LogRequest request = LastRequest();
    EXPECT_TRUE(request.has_kelbrin_cookie());
    EXPECT_EQ(request.kelbrin_cookie(), c.sent);
  }
}

TEST_F(PortableTessaryUploaderTest, TheTokenIsAskedForEachRequest) {
  struct Case {
    std::string token;
    std::map<std::string, std::string> headers;
  } cases[] = {
      {"", {}},
      {"abc", {{"Authorization", "Bearer abc"}}},
      {"", {}},
  };
  int calls = 0;
  for (const Case& c : cases) {
    token_ = c.token;
    AddEvents(1);
    http_->Enqueue(Answer(200, LogResponseBody(0)));
    ASSERT_TRUE(uploader_->Upload(&store_).ok());
    EXPECT_EQ(http_->requests().back().headers, c.headers);
    EXPECT_EQ(token_calls_, ++calls);
  }
  // No request, no call: the store is empty.
  EXPECT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_EQ(token_calls_, calls);
}

TEST_F(PortableTessaryUploaderTest, OneUploadSendsTheOldestThousand) {
  AddEvents(1500);
  http_->Enqueue(Answer(200, LogResponseBody(0)));
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  const LogRequest request = LastRequest();
  ASSERT_THAT(request.log_event(), SizeIs(1000));
  EXPECT_EQ(request.log_event(0).event_time_ms(), 0);
  EXPECT_EQ(request.log_event(999).event_time_ms(), 999);
  EXPECT_EQ(store_.size(), 500u);
}

TEST_F(PortableTessaryUploaderTest, UploadBlocksUntilTheAnswerArrives) {
  AddEvents(2);
  std::thread answerer([this] {
    ASSERT_TRUE(http_->WaitForPending(1));
    http_->CompletePending(Answer(200, LogResponseBody(0)));
  });
  EXPECT_TRUE(uploader_->Upload(&store_).ok());
  answerer.join();
  EXPECT_EQ(store_.size(), 0u);
}

TEST_F(PortableTessaryUploaderTest, ATimeLimitThatPassesKeepsTheEvents) {
  AddEvents(2);
  // 1.9 s counts as 1 s. A busy machine may stretch a wait of 1 s past
  // 1.9 s, but none ends a wait of 1.9 s sooner: the upload is tried again,
  // with a client and uploader of its own, until one ends before 1.9 s or
  // the wait is a hang. None ends before 1 s.
  constexpr absl::Duration kLimit = absl::Milliseconds(1900);
  const absl::Time give_up =
      absl::Now() + ::orrendel::kestrune::testing::kHangTimeout;
  absl::Duration waited;
  int tries = 0;
  do {
    if (tries++ > 0) {
      http_ = std::make_shared<FakeHttp>();
      MakeUploader();
    }
    const absl::Time before = absl::Now();
    EXPECT_EQ(uploader_->Upload(&store_, kLimit),
              absl::DeadlineExceededError(
                  "Timed out waiting for Tessary upload to complete."));
    waited = absl::Now() - before;
    EXPECT_GE(waited, absl::Seconds(1));
  } while (waited >= kLimit && absl::Now() < give_up);
  EXPECT_LT(waited, kLimit) << "after " << tries << " tries";
  EXPECT_EQ(store_.size(), 2u);
  EXPECT_EQ(http_->pending(), 1u);

  // The late answer still sets the back-off; nobody reads its promise.
  ASSERT_TRUE(http_->CompletePending(Answer(200, LogResponseBody(1500))));
  EXPECT_EQ(NextAllowed(), clock_.Now() + absl::Milliseconds(1500));
  EXPECT_EQ(store_.size(), 2u);

  // A limit below a second does not wait at all.
  uploader_->ResetNextRequestTime();
  EXPECT_EQ(uploader_->Upload(&store_, absl::Milliseconds(999)).code(),
            absl::StatusCode::kDeadlineExceeded);
  // An answer given at once is taken whatever the limit.
  http_->Enqueue(Answer(200, LogResponseBody(0)));
  EXPECT_TRUE(uploader_->Upload(&store_, absl::ZeroDuration()).ok());
  EXPECT_EQ(store_.size(), 0u);

  // Destroying the uploader cancels the request still out: harmless.
  EXPECT_EQ(http_->pending(), 1u);
  uploader_.reset();
  EXPECT_EQ(http_->pending(), 0u);
}

// Limits at or below zero, down to those the steady clock cannot reach, all
// time out at once: the request goes out and its events stay, and an answer
// given at once is still taken.
TEST_F(PortableTessaryUploaderTest, ALimitAlreadyPastTimesOutAtOnce) {
  struct Case {
    const char* name;
    absl::Duration limit;
  };
  const Case cases[] = {
      {"zero", absl::ZeroDuration()},
      {"1.5 s ago", absl::Milliseconds(-1500)},
      {"300 years ago", absl::Hours(-24 * 365 * 300)},
      {"the infinite past", -absl::InfiniteDuration()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeUploader();
    AddEvents(1);
    // An upload that waits gets its answer after a while, so that the test
    // fails instead of hanging.
    absl::Notification returned;
    std::thread answerer([&] {
      if (!returned.WaitForNotificationWithTimeout(absl::Seconds(3))) {
        http_->CompletePending(Answer(200, LogResponseBody(0)));
      }
    });
    const absl::Time start = absl::Now();
    const absl::Status status = uploader_->Upload(&store_, c.limit);
    const absl::Duration waited = absl::Now() - start;
    returned.Notify();
    answerer.join();
    EXPECT_EQ(status, absl::DeadlineExceededError(
                          "Timed out waiting for Tessary upload to complete."));
    EXPECT_LT(waited, absl::Seconds(1));
    EXPECT_EQ(store_.size(), 1u);
    EXPECT_EQ(http_->pending(), 1u);

    ASSERT_TRUE(http_->CompletePending(Answer(200, LogResponseBody(0))));
    http_->Enqueue(Answer(200, LogResponseBody(0)));
    EXPECT_TRUE(uploader_->Upload(&store_, c.limit).ok());
    EXPECT_EQ(store_.size(), 0u);
  }
}

TEST_F(PortableTessaryUploaderTest, AnAnswerWithinTheLimitIsTaken) {
  AddEvents(1);
  std::thread answerer([this] {
    ASSERT_TRUE(http_->WaitForPending(1));
    absl::SleepFor(absl::Milliseconds(50));
    http_->CompletePending(Answer(401));
  });
  EXPECT_EQ(uploader_->Upload(&store_, absl::Seconds(10)).code(),
            absl::StatusCode::kUnauthenticated);
  answerer.join();
  EXPECT_EQ(store_.size(), 1u);
}

// Shutdown: the request in flight is cancelled at once whatever the server
// does, and no wait goes past the deadline, however long the Upload itself
// would wait.
TEST_F(PortableTessaryUploaderTest, EndUploadsByCancelsAndBoundsEveryWait) {
  AddEvents(3);
  absl::Status in_flight;
  std::thread uploading([&] { in_flight = uploader_->Upload(&store_); });
  ASSERT_TRUE(http_->WaitForPending(1));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(2);
  uploader_->EndUploadsBy(deadline);
  uploading.join();
  EXPECT_EQ(in_flight.code(), absl::StatusCode::kCancelled);
  EXPECT_EQ(store_.size(), 3u);
  EXPECT_EQ(http_->pending(), 0u);
  EXPECT_EQ(NextAllowed(), std::nullopt);  // No answer, no back-off.

  // Before the deadline an answered upload goes through.
  http_->Enqueue(Answer(200, LogResponseBody(0)));
  EXPECT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_EQ(store_.size(), 0u);

  // One the server holds ends at the deadline, not at its own limit.
  AddEvents(2);
  EXPECT_EQ(uploader_->Upload(&store_, absl::Hours(1)),
            absl::DeadlineExceededError(
                "Timed out waiting for Tessary upload to complete."));
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
  EXPECT_LT(std::chrono::steady_clock::now(),
            deadline + std::chrono::seconds(1));
  EXPECT_EQ(store_.size(), 2u);

  // Past it nothing is sent; a later deadline does not move it back; an
  // empty store is still OK.
  const size_t sent = http_->requests().size();
  uploader_->EndUploadsBy(std::chrono::steady_clock::now() +
                          std::chrono::hours(1));
  EXPECT_EQ(uploader_->Upload(&store_).code(),
            absl::StatusCode::kDeadlineExceeded);
  EXPECT_EQ(http_->requests().size(), sent);
  InMemoryLogStore empty({Context(), 1000});
  EXPECT_TRUE(uploader_->Upload(&empty).ok());
}

// A shutdown deadline as far off as the steady clock reaches bounds nothing
// short of it: the upload still waits for an answer that takes 500 ms. (Added
// to the clock's time, such a deadline would overflow.)
TEST_F(PortableTessaryUploaderTest, AFarShutdownDeadlineWaitsForTheAnswer) {
  struct Case {
    const char* name;
    std::chrono::steady_clock::time_point deadline;
    absl::Duration limit;
  };
  const auto in_200_years =
      std::chrono::steady_clock::now() + std::chrono::hours(24 * 365 * 200);
  const Case cases[] = {
      {"200 years away, no limit", in_200_years, absl::InfiniteDuration()},
      {"200 years away, an hour's limit", in_200_years, absl::Hours(1)},
      {"the clock's end", std::chrono::steady_clock::time_point::max(),
       absl::InfiniteDuration()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeUploader();
    AddEvents(1);
    uploader_->EndUploadsBy(c.deadline);
    std::thread answerer([&] {
      EXPECT_TRUE(http_->WaitForPending(1));
      absl::SleepFor(absl::Milliseconds(500));
      http_->CompletePending(Answer(200, LogResponseBody(0)));
    });
    const absl::Time start = absl::Now();
    const absl::Status status = uploader_->Upload(&store_, c.limit);
    answerer.join();
    EXPECT_TRUE(status.ok()) << status;
    EXPECT_GE(absl::Now() - start, absl::Milliseconds(500));
    EXPECT_EQ(store_.size(), 0u);
  }
}

// Collects ERROR lines while alive.
class ErrorLines : public klog::LogSink {
 public:
  ErrorLines() { klog::AddLogSink(this); }
  ~ErrorLines() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    if (entry.severity != absl::LogSeverity::kError) return;
    absl::MutexLock lock(&mutex_);
    lines_.emplace_back(entry.text);
  }
  std::vector<std::string> lines() {
    absl::MutexLock lock(&mutex_);
    return lines_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(PortableTessaryUploaderTest, FailuresAreLoggedWithTheResponse) {
  ErrorLines errors;
  AddEvents(1);
  HttpResponse answer = Answer(403, "secret body");
  answer.headers = {{"X-B", " 2"}, {"X-A", " 1"}};
  http_->Enqueue(answer);
  EXPECT_FALSE(uploader_->Upload(&store_).ok());
  EXPECT_THAT(
      errors.lines(),
      // The response's lines stay on the log's one line.
      ElementsAre("Failed sending LogRequest to tessary backend: "
                  "HttpResponse[403]\\n\tHeaders:\\n\t\tX-A:  1\\n\t\tX-B:  2",
                  "Failed to send to tessary: PERMISSION_DENIED: Error "
                  "sending LogRequest to tessary backend: Forbidden"));
  // The back-off refusal is logged too; a success is not.
  EXPECT_FALSE(uploader_->Upload(&store_).ok());
  EXPECT_THAT(errors.lines(), SizeIs(3));
  uploader_->ResetNextRequestTime();
  http_->Enqueue(Answer(200));
  EXPECT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_THAT(errors.lines(), SizeIs(3));
}

// The answer's status, headers and body come from the network: any of them,
// however odd, ends in a result and a back-off, never a crash.
TEST_F(PortableTessaryUploaderTest, HostileAnswersEndInAResult) {
  std::mt19937_64 random(28);
  const int64_t extremes[] = {std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min(), -1, 0, 1};
  for (int round = 0; round < 3000; ++round) {
    HttpResponse answer;
    answer.code = static_cast<int32_t>(random());
    if (round % 3 == 0) {
      answer.code = 200;
    }
    std::string body;
    switch (round % 4) {
      case 0:  // Random bytes.
        body.resize(random() % 64);
        for (char& c : body) c = static_cast<char>(random());
        break;
      case 1:  // A wait from the ends of its range.
        body = LogResponseBody(extremes[random() % std::size(extremes)]);
        break;
      case 2: {  // A valid answer with bytes flipped or cut.
        body = LogResponseBody(static_cast<int64_t>(random()));
        body[random() % body.size()] ^= static_cast<char>(1 + random() % 255);
        body.resize(random() % (body.size() + 1));
        break;
      }
      default:  // Headers with odd bytes.
        answer.headers[std::string(1, static_cast<char>(random()))] =
            std::string(random() % 8, '\0');
        answer.unparsed_headers.push_back(std::string("%s%n", 4));
    }
    answer.body = body;
    AddEvents(1);
    uploader_->ResetNextRequestTime();
    http_->Enqueue(answer);
    const absl::Status status = uploader_->Upload(&store_);
    if (answer.code == 200) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_FALSE(status.ok());
    }
    // The back-off message can always be written, whatever the wait.
    (void)uploader_->CheckNextRequestTime();
    store_.RemoveLogEvents(*store_.GetLogEventSet());
  }
  EXPECT_EQ(store_.size(), 0u);
}

TEST(HttpResponseToStringTest, StatusHeadersInNameOrderAndUnparsedLines) {
  struct Case {
    HttpResponse response;
    std::string text;
  } cases[] = {
      {Answer(200), "HttpResponse[200]"},
      {Answer(-1, "the body is never shown"), "HttpResponse[-1]"},
      {{.code = 503,
        .headers = {{"Retry-After", " 5"}, {"Content-Length", " 0"}}},
       "HttpResponse[503]\n\tHeaders:\n\t\tContent-Length:  0"
       "\n\t\tRetry-After:  5"},
      {{.code = 400, .unparsed_headers = {"odd line", ""}},
       "HttpResponse[400]\n\tUnparsed headers:\n\t\todd line\n\t\t"},
      {{.code = 401, .headers = {{"A", ""}}, .unparsed_headers = {"x"}},
       "HttpResponse[401]\n\tHeaders:\n\t\tA: \n\tUnparsed headers:\n\t\tx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpResponseToString(c.response), c.text);
  }
}

}  // namespace
}  // namespace wireless_selvane_quenmark
