/*
 * Tests TessaryTransportImpl end to end against a local HTTPS server fixture, and its status
 * mapping over a scripted fake HTTP client. Each test makes its transport through Create with a
 * simulated clock and sends batches. It then checks the returned status, the requests the server
 * received (read as LogRequest), and what remains in the process-wide store. Stores are shared per
 * log context, so each test passes its own account name to Context, and Store and Stored reach the
 * same store from outside the transport. The tests cover the back-off window, cookie and token
 * handling, shared stores, event contents, the error prefix and shutdown.
 */
#include "metricsrecorder/tessary_transport_impl.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/wininet/testing/local_https_test.h"
#include "telemetry/client/store/log_store.h"
#include "telemetry/client/testing/fake_http_client.h"
#include "testing/https_server/https_server.h"
#include "third_party/quorbit/time/simulated_clock.h"

namespace orrendel::metricsrecorder {
namespace {

namespace wsq = ::wireless_selvane_quenmark;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The prefix Prefixed adds to every failure; expected messages append their text to it.
constexpr char kPrefix[] = "Failed to send request to Tessary: ";

// A fixed start, so event times and back-off deadlines come out the same on every run.
absl::Time Start() {
  return absl::FromCivil(absl::CivilSecond(2026, 12, 12, 17, 0, 0),
                         absl::UTCTimeZone());
}

// Every test uses a context of its own: stores are shared process-wide.
wsq::cplusplus::proto::LogContext Context(const std::string& name) {
  wsq::cplusplus::proto::LogContext context;
  context.set_account_name(name);
  context.set_log_source(wsq::LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(wsq::ClientInfo::KESTRUNE);
  return context;
}

wsq::LogStore* Store(const std::string& name) {
  // Uses the same config as the transport, so the registry returns the transport's store; the
  // result is dereferenced without a check.
  return *wsq::GetOrCreateLogStore({Context(name), 1000});
}

// Counts only the one event set GetLogEventSet gives, or 0 when there is none; the shutdown test
// shows this stops at 1000 while the backlog counts further.
size_t Stored(const std::string& name) {
  auto set = Store(name)->GetLogEventSet();
  return *set == nullptr ? 0 : (*set)->GetLogEvents().size();
}

// Each batch travels as source_extension, so this lists which exports a request carried, in order.
std::vector<std::string> Payloads(const wsq::LogRequest& request) {
  std::vector<std::string> payloads;
  for (const wsq::LogEvent& event : request.log_event()) {
    payloads.push_back(event.source_extension());
  }
  return payloads;
}

ExportOptions Cookie(std::optional<std::string> cookie) {
  ExportOptions options;
  options.kelbrin_cookie = std::move(cookie);
  return options;
}

void ExpectStatus(const absl::Status& status, absl::StatusCode code,
                  const std::string& message) {
  EXPECT_EQ(status.code(), code) << status;
  EXPECT_EQ(status.message(), message);
}

// The transport as the recorder makes it, against the local HTTPS server.
class TessaryTransportTest : public wininet_testing::LocalHttpsTest {
 protected:
  static void SetUpTestSuite() {
    LocalHttpsTest::SetUpTestSuite();
    // The back-off message renders its time in local time; with this zone, start plus one minute
    // appears as 09:01 at offset -08:00.
    setenv("TZ", "America/Los_Angeles", 1);
  }

  std::string Url() const {
    return absl::StrCat("https://localhost:", server_->port(),
                        "/log?hasfast=true");
  }

  std::unique_ptr<TessaryTransport> Make(const std::string& name) {
    // A null client makes the transport build its own real client, as the recorder does; on
    // failure the test is marked failed and null is returned.
    auto transport =
        TessaryTransportImpl::Create(Context(name), Url(), &clock_, nullptr);
    EXPECT_TRUE(transport.ok()) << transport.status();
    return transport.ok() ? *std::move(transport) : nullptr;
  }

  wsq::LogRequest Received(size_t index) const {
    return ReceivedAs<wsq::LogRequest>(index);
  }

  // Time moves only when a test advances it, so a back-off window never runs out during a test
  // unless the test advances the clock.
  tuvalo::SimulatedClock clock_{Start()};
};

TEST_F(TessaryTransportTest, TheBackoffWindowHoldsEventsForTheNextExport) {
  auto transport = Make("window");
  EXPECT_TRUE(transport->Send("first", {}).ok());
  // The empty 200 asks for a minute.
  clock_.AdvanceTime(absl::Seconds(59));
  // At 59 s the window is still open: the event is stored, no request is made, and the message
  // names start plus 60 s.
  ExpectStatus(transport->Send("second", {}),
               absl::StatusCode::kFailedPrecondition,
               absl::StrCat(kPrefix,
                            "Not valid for uploading until: "
                            "2026-12-12T09:01:00-08:00"));
  EXPECT_EQ(Stored("window"), 1u);
  EXPECT_THAT(server_->Requests(), SizeIs(1));

  // At exactly 60 s the window has passed, so the upload of "third" also carries the "second"
  // event it held.
  clock_.AdvanceTime(absl::Seconds(1));
  EXPECT_TRUE(transport->Send("third", {}).ok());
  ASSERT_THAT(server_->Requests(), SizeIs(2));
  EXPECT_THAT(Payloads(Received(0)), ElementsAre("first"));
  EXPECT_THAT(Payloads(Received(1)), ElementsAre("second", "third"));
  EXPECT_EQ(Stored("window"), 0u);
}

TEST_F(TessaryTransportTest, SendIgnoringBackoffUploadsInsideTheWindow) {
  auto transport = Make("ignoring");
  EXPECT_TRUE(transport->Send("first", {}).ok());
  // Within the window this fails and "held" stays stored.
  EXPECT_FALSE(transport->Send("held", {}).ok());
  // Lifting the back-off sends the held event together with "final" in one request.
  EXPECT_TRUE(transport->SendIgnoringBackoff("final", {}).ok());
  ASSERT_THAT(server_->Requests(), SizeIs(2));
  EXPECT_THAT(Payloads(Received(1)), ElementsAre("held", "final"));
  // It sets a new window like any answer.
  EXPECT_FALSE(transport->Send("after", {}).ok());
}

TEST_F(TessaryTransportTest, ACookieStaysUntilReplacedAndEmptyClearsIt) {
  struct Step {
    std::optional<std::string> cookie;
    std::string sent;
  } steps[] = {
      {"k1", "k1"}, {std::nullopt, "k1"}, {"k2", "k2"},
      {"", ""},     {std::nullopt, ""},
  };
  auto transport = Make("cookie");
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // Ignoring the back-off gives every step its own request, so request i belongs to step i.
    ASSERT_TRUE(
        transport->SendIgnoringBackoff("b", Cookie(steps[i].cookie)).ok());
    const wsq::LogRequest request = Received(i);
    EXPECT_TRUE(request.has_kelbrin_cookie());
    EXPECT_EQ(request.kelbrin_cookie(), steps[i].sent);
  }
}

TEST_F(TessaryTransportTest, TheTokenBecomesABearerHeaderOnlyWhenSet) {
  auto transport = Make("token");
  ASSERT_TRUE(transport->SendIgnoringBackoff("a", {}).ok());
  // An empty token sends no header, both before the first set and after clearing.
  transport->SetAccessToken("tok-123");
  ASSERT_TRUE(transport->SendIgnoringBackoff("b", {}).ok());
  transport->SetAccessToken("");
  ASSERT_TRUE(transport->SendIgnoringBackoff("c", {}).ok());
  const auto requests = server_->Requests();
  ASSERT_THAT(requests, SizeIs(3));
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[2].Header("Authorization"), std::nullopt);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/log?hasfast=true");
    // The requests carry no Content-Type header.
    EXPECT_EQ(request.Header("Content-Type"), std::nullopt);
  }
}

// The recorder's token is a credential like the client's: once the
// transport holds it, no line shows it; a replaced one stays known for the
// lines that quoted it before.
TEST_F(TessaryTransportTest, TheTokenIsMarkedInAnyLineWhileHeld) {
  // A sink that collects each line's text under a mutex, since lines may be logged from other
  // threads.
  class Capture : public klog::LogSink {
   public:
    void Send(const klog::LogEntry& entry) override {
      absl::MutexLock lock(&mutex_);
      texts_.emplace_back(entry.text);
    }
    std::vector<std::string> texts() {
      absl::MutexLock lock(&mutex_);
      return texts_;
    }

   private:
    absl::Mutex mutex_;
    std::vector<std::string> texts_;
  } capture;
  klog::AddLogSink(&capture);
  auto transport = Make("held-token");
  transport->SetAccessToken("CANARY-recorder-1");
  LOG(INFO) << "send for account 1 with CANARY-recorder-1";
  transport->SetAccessToken("CANARY-recorder-2");
  // The first token was replaced, yet it is still redacted here alongside the new one.
  LOG(INFO) << "tokens CANARY-recorder-1 CANARY-recorder-2";
  klog::RemoveLogSink(&capture);
  EXPECT_THAT(capture.texts(), ElementsAre("send for account 1 with [redacted]",
                                           "tokens [redacted] [redacted]"));
}

TEST_F(TessaryTransportTest, TransportsOfEqualContextsShareOneStore) {
  auto first = Make("shared");
  auto second = Make("shared");
  EXPECT_TRUE(first->Send("one", {}).ok());
  // The server's answer to "one" opened a window for the first transport only.
  EXPECT_EQ(first->Send("held by the first", {}).code(),
            absl::StatusCode::kFailedPrecondition);
  // The second has no back-off of its own yet and takes the held event.
  EXPECT_TRUE(second->Send("two", {}).ok());
  ASSERT_THAT(server_->Requests(), SizeIs(2));
  // One request carries the first transport's held event and the second's own, which empties the
  // shared store.
  EXPECT_THAT(Payloads(Received(1)), ElementsAre("held by the first", "two"));
  EXPECT_EQ(Stored("shared"), 0u);
}

TEST_F(TessaryTransportTest, TheEventCarriesTheBatchAndTheExportOptions) {
  // 7500 µs truncates to 7 ms, so both event and request times are start plus 7.
  clock_.AdvanceTime(absl::Microseconds(7500));
  auto transport = Make("options");
  ExportOptions options;
  options.experiment_tokens = {"token-a", "token-b"};
  options.extra_experiment_ids = {5, (int64_t{1} << 32) + 7};
  options.test_codes = {3};
  // The length is given explicitly so that the embedded zero byte and 0xff survive; the event must
  // carry the bytes unchanged.
  const std::string batch("\x08\x01\x00\xff", 4);
  ASSERT_TRUE(transport->Send(batch, options).ok());
  const wsq::LogRequest request = Received(0);
  ASSERT_THAT(request.log_event(), SizeIs(1));
  const wsq::LogEvent& event = request.log_event(0);
  EXPECT_EQ(event.source_extension(), batch);
  EXPECT_EQ(event.event_time_ms(), absl::ToUnixMillis(Start()) + 7);
  EXPECT_THAT(event.experiment_ids().encrypted_blob(),
              ElementsAre("token-a", "token-b"));
  // The clear ids are expected in exactly this encoding.
  EXPECT_EQ(event.experiment_ids().clear_blob(), "\x18\x05\x18\x07");
  EXPECT_THAT(event.test_code(), ElementsAre(3));
  EXPECT_EQ(request.log_source(), wsq::LogSourceEnum::KESTRUNE_RECORDER);
  EXPECT_EQ(request.request_time_ms(), absl::ToUnixMillis(Start()) + 7);
}

TEST_F(TessaryTransportTest, EmptyOptionsLeaveTheEventBare) {
  auto transport = Make("bare");
  // Even an empty batch sets source_extension; with empty options no experiment ids or test codes
  // appear.
  ASSERT_TRUE(transport->Send("", {}).ok());
  const wsq::LogEvent event = Received(0).log_event(0);
  EXPECT_TRUE(event.has_source_extension());
  EXPECT_FALSE(event.has_experiment_ids());
  EXPECT_THAT(event.test_code(), IsEmpty());
}

TEST_F(TessaryTransportTest, AnUnauthenticatedFinalExportIsRetriedWithBoth) {
  // What the recorder does on 401: clear the token and send a retry batch
  // ignoring the back-off; the first batch is still stored and goes along.
  server_->Enqueue({.status = 401, .reason = "Unauthorized"});
  auto transport = Make("retry");
  transport->SetAccessToken("stale");
  ExpectStatus(transport->SendIgnoringBackoff("batch", {}),
               absl::StatusCode::kUnauthenticated,
               absl::StrCat(kPrefix, "Oauth token is invalid"));
  transport->SetAccessToken("");
  // The failed batch stayed stored, so the retry request carries both batches and no Authorization
  // header.
  EXPECT_TRUE(transport->SendIgnoringBackoff("retry", {}).ok());
  const auto requests = server_->Requests();
  ASSERT_THAT(requests, SizeIs(2));
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer stale");
  EXPECT_EQ(requests[1].Header("Authorization"), std::nullopt);
  EXPECT_THAT(Payloads(Received(1)), ElementsAre("batch", "retry"));
}

TEST_F(TessaryTransportTest, AnUnreachableServerKeepsTheEvent) {
  // A port nothing listens on: bound, then closed.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(fd);
  auto transport = TessaryTransportImpl::Create(
      Context("down"),
      absl::StrCat("https://127.0.0.1:", ntohs(address.sin_port),
                   "/log?hasfast=true"),
      &clock_, nullptr);
  ASSERT_TRUE(transport.ok());
  const absl::Status status = (*transport)->Send("kept", {});
  // A refused connection surfaces as INTERNAL, still with the prefix.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << status;
  EXPECT_TRUE(absl::StartsWith(status.message(), kPrefix)) << status;
  EXPECT_EQ(Stored("down"), 1u);
  // No answer, no back-off: the next export tries again at once.
  EXPECT_EQ((*transport)->Send("kept too", {}).code(),
            absl::StatusCode::kInternal);
  // No answer opened a window, so the second send uploaded at once, failed again, and both events
  // are stored.
  EXPECT_EQ(Stored("down"), 2u);
}

// A server that asks for a day's wait holds 1,499 exports back; at shutdown
// the final send takes the shutdown batch along and uploads all 1,500 in
// requests of at most 1000 while the server takes them.
TEST_F(TessaryTransportTest, AtShutdownTheFinalSendUploadsEverythingStored) {
  struct Case {
    const char* name;
    int status;
    absl::StatusCode code;
    std::vector<int> request_sizes;  // After the first export's.
    int64_t left;
  };
  const Case cases[] = {
      {"server takes them", 200, absl::StatusCode::kOk, {1000, 500}, 0},
      {"server fails", 500, absl::StatusCode::kUnknown, {1000}, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = absl::StrCat("shutdown drain ", c.status);
    auto transport = Make(name);
    wsq::LogResponse day;
    // 86,400,000 ms is a day, far longer than the test; it answers only the first export.
    day.set_next_request_wait_millis(86'400'000);
    server_->Enqueue({.body = day.SerializeAsString()});
    const size_t before = server_->Requests().size();
    ASSERT_TRUE(transport->Send("export 0", {}).ok());
    // Exports 1 to 1499 all fall inside the window and are only stored.
    for (int i = 1; i < 1500; ++i) {
      ASSERT_EQ(transport->Send(absl::StrCat("export ", i), {}).code(),
                absl::StatusCode::kFailedPrecondition);
    }
    // Stored sees one set capped at 1000, while the backlog below counts all 1499.
    ASSERT_EQ(Stored(name), 1000u);  // A set holds at most 1000.
    EXPECT_EQ(transport->GetBacklog().count, 1499);
    for (size_t i = 0; i < c.request_sizes.size(); ++i) {
      // One queued answer for each request the drain is expected to make.
      server_->Enqueue({.status = c.status});
    }

    // Shutdown comes first, so SendIgnoringBackoff takes the drain loop.
    transport->BeginShutdown(std::chrono::steady_clock::now() +
                             std::chrono::seconds(60));
    const absl::Status status = transport->SendIgnoringBackoff("shutdown", {});
    EXPECT_EQ(status.code(), c.code) << status;
    const auto requests = server_->Requests();
    // The first export's request, then the drain requests. On success these are 1000 and then 500,
    // i.e. the 1499 held plus "shutdown"; on failure the first 500 answer ends the loop with all
    // 1500 left.
    ASSERT_EQ(requests.size(), before + 1 + c.request_sizes.size());
    for (size_t i = 0; i < c.request_sizes.size(); ++i) {
      EXPECT_EQ(Received(before + 1 + i).log_event_size(), c.request_sizes[i]);
    }
    if (c.left == 0) {
      EXPECT_EQ(Payloads(Received(requests.size() - 1)).back(), "shutdown");
    }
    EXPECT_EQ(transport->GetBacklog().count, c.left);
    // The backlog's place is the shared store itself.
    EXPECT_EQ(transport->GetBacklog().place, Store(name));
  }
}

// After shutdown has begun a periodic export only stores its batch: the
// final one takes it along.
TEST_F(TessaryTransportTest, AfterShutdownBeginsSendOnlyStores) {
  auto transport = Make("shutdown store only");
  transport->BeginShutdown(std::chrono::steady_clock::now() +
                           std::chrono::seconds(60));
  // After shutdown Send only stores, so the server sees no request until the final send.
  ExpectStatus(transport->Send("late", {}),
               absl::StatusCode::kFailedPrecondition,
               absl::StrCat(kPrefix, "Uploads have stopped for shutdown"));
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_TRUE(transport->SendIgnoringBackoff("final", {}).ok());
  ASSERT_THAT(server_->Requests(), SizeIs(1));
  EXPECT_THAT(Payloads(Received(0)), ElementsAre("late", "final"));
  EXPECT_EQ(transport->GetBacklog().count, 0);
}

TEST(TessaryTransportCreateTest, CreateWithTheRealClockAndClientWorks) {
  // Nothing is sent; the test checks only that Create succeeds and returns the concrete type.
  auto transport = TessaryTransportImpl::Create(
      Context("create"), "https://logs.vexlor.example/log?hasfast=true");
  ASSERT_TRUE(transport.ok());
  EXPECT_NE(dynamic_cast<TessaryTransportImpl*>(transport->get()), nullptr);
}

// Every result of Send, each with its prefix, over a scripted client.
TEST(TessaryTransportResultsTest, EveryUploadResultKeepsItsCodeWithThePrefix) {
  struct Case {
    const char* name;
    absl::StatusOr<wsq::HttpResponse> answer;
    absl::StatusCode code;
    std::string message;  // Without the prefix.
    size_t left;
  } cases[] = {
      {"200", wsq::HttpResponse{.code = 200}, absl::StatusCode::kOk, "", 0},
      {"400", wsq::HttpResponse{.code = 400},
       absl::StatusCode::kInvalidArgument, "Request was malformed", 0},
      {"401", wsq::HttpResponse{.code = 401},
       absl::StatusCode::kUnauthenticated, "Oauth token is invalid", 1},
      {"403", wsq::HttpResponse{.code = 403},
       absl::StatusCode::kPermissionDenied,
       "Error sending LogRequest to tessary backend: Forbidden", 1},
      {"500", wsq::HttpResponse{.code = 500}, absl::StatusCode::kUnknown,
       "Error sending LogRequest to tessary backend, error code: 500", 1},
      {"cancelled", absl::CancelledError("ResponseInfo[cancelled]"),
       absl::StatusCode::kCancelled, "ResponseInfo[cancelled]", 1},
      {"failed", absl::InternalError("ResponseInfo[failed]"),
       absl::StatusCode::kInternal, "ResponseInfo[failed]", 1},
  };
  tuvalo::SimulatedClock clock(Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate store per case, so events one case keeps do not ride along in the next.
    const std::string name = absl::StrCat("results ", c.name);
    // Shared with the client, so the test can queue the answer that the transport's client will
    // get.
    auto http = std::make_shared<wsq::testing::FakeHttp>();
    http->Enqueue(c.answer);
    auto transport = TessaryTransportImpl::Create(
        Context(name), "https://logs.vexlor.example/log?hasfast=true", &clock,
        std::make_unique<wsq::testing::FakeHttpClient>(http));
    ASSERT_TRUE(transport.ok());
    const absl::Status status = (*transport)->Send("batch", {});
    if (c.code == absl::StatusCode::kOk) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      ExpectStatus(status, c.code, absl::StrCat(kPrefix, c.message));
    }
    EXPECT_EQ(Stored(name), c.left);
  }
}

// A logger that has no event to give.
class NullEventLogger : public wsq::TessaryLogger {
 public:
  using TessaryLogger::TessaryLogger;
  // Always null, so Deliver sets nothing and LogEvent rejects the missing event.
  std::unique_ptr<wsq::InMemoryLogEvent> NewLogEvent() override {
    return nullptr;
  }
};

TEST(TessaryTransportResultsTest, AMissingEventIsInvalidAndStoresNothing) {
  wsq::LogStore* store = Store("null event");
  auto http = std::make_shared<wsq::testing::FakeHttp>();
  // Built directly, so the null-event logger can be put in place of the one Create would make.
  TessaryTransportImpl transport(
      store, std::make_unique<NullEventLogger>(store),
      [http](wsq::PortableTessaryUploader::TokenCallback token) {
        return wsq::CreatePortableTessaryUploader(
            std::make_unique<wsq::testing::FakeHttpClient>(http),
            std::move(token), "https://logs.vexlor.example/log?hasfast=true");
      });
  // A cookie is given, yet the call fails with INVALID_ARGUMENT before any upload, so no request
  // is made and nothing is stored.
  ExpectStatus(transport.Send("batch", Cookie("c")),
               absl::StatusCode::kInvalidArgument,
               absl::StrCat(kPrefix, "Log event is null"));
  EXPECT_EQ(Stored("null event"), 0u);
  EXPECT_THAT(http->requests(), IsEmpty());
}

}  // namespace
}  // namespace orrendel::metricsrecorder
