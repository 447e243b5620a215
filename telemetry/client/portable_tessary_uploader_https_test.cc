// The uploader over the real stack: the oru HTTP client, the Windows
// network manager and the WinINet stand-in, against the local HTTPS server.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "gmock/gmock.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "platform/wininet/testing/local_https_test.h"
#include "telemetry/client/oru_http_client.h"
#include "telemetry/client/portable_tessary_uploader.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"
#include "third_party/quorbit/time/simulated_clock.h"

// Answers below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wireless_selvane_quenmark {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

// Given to the test server as an extra name in SetUp; the uploads themselves address localhost or
// the relay.
constexpr char kHost[] = "logs.vexlor.example";

// A fixed wall time for the simulated clock, so that a request's request_time_ms can be compared
// exactly with ToUnixMillis(Start()).
absl::Time Start() {
  return absl::FromCivil(absl::CivilSecond(2026, 12, 12, 17, 0, 0),
                         absl::UTCTimeZone());
}

cplusplus::proto::LogContext Context() {
  cplusplus::proto::LogContext context;
  context.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(ClientInfo::KESTRUNE);
  return context;
}

// With a wait of 0 the uploader lifts its back-off on a 200. An empty body would instead hold the
// next request for 60 s.
std::string LogResponseBody(int64_t wait_millis) {
  LogResponse response;
  response.set_next_request_wait_millis(wait_millis);
  return response.SerializeAsString();
}

// A loopback TCP relay to the test server that can be taken down and
// brought back on the same port, so that an uploader sees the backend go
// away and return at the same address.
class Relay {
 public:
  // port_ starts at 0, so the first Up binds a port the kernel picks; later Ups bind that same
  // port again.
  explicit Relay(int to_port) : to_port_(to_port) {}
  ~Relay() { Down(); }

  // Listens, on the port of the first Up from then on.
  bool Up() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a later Up rebind the port while connections cut by Down still linger on it.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address),
             sizeof(address)) != 0 ||
        listen(listen_fd_, 16) != 0) {
      return false;
    }
    socklen_t length = sizeof(address);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // Reads back the port actually bound, which matters only on the first Up, when port_ was 0.
    port_ = ntohs(address.sin_port);
    // The acceptor runs until accept fails, which Down brings about by shutting the listening
    // socket.
    acceptor_ = std::thread([this] { Accept(); });
    return true;
  }

  // Stops listening and cuts every relayed connection.
  void Down() {
    // Returns at once when not listening, so the destructor after an explicit Down does nothing.
    // The order matters: the acceptor is joined before pumps_ is read, and the connections are
    // shut down before the pumps are joined, since a pump blocked in poll only wakes on such an
    // event.
    if (listen_fd_ < 0) return;
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    listen_fd_ = -1;
    acceptor_.join();
    {
      absl::MutexLock lock(&mutex_);
      for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& pump : pumps_) pump.join();
    pumps_.clear();
    absl::MutexLock lock(&mutex_);
    // The descriptors are closed only once every pump has ended, so no pump reads or writes a
    // number the system may already have given to another socket.
    for (int fd : open_fds_) close(fd);
    open_fds_.clear();
  }

  int port() const { return port_; }

 private:
  // Each accepted client gets its own connection to to_port_. If that connection fails, the client
  // is dropped and accepting goes on. Both descriptors are recorded under the mutex so that Down
  // can cut them.
  void Accept() {
    while (true) {
      const int client = accept(listen_fd_, nullptr, nullptr);
      if (client < 0) return;
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(to_port_);
      if (connect(server, reinterpret_cast<sockaddr*>(&address),
                  sizeof(address)) != 0) {
        close(client);
        close(server);
        continue;
      }
      {
        absl::MutexLock lock(&mutex_);
        open_fds_.push_back(client);
        open_fds_.push_back(server);
      }
      // pumps_ takes no lock here: while the acceptor runs it is the only thread that touches the
      // vector.
      pumps_.emplace_back([client, server] { Pump(client, server); });
    }
  }

  // Copies both ways until either side closes.
  static void Pump(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    // Waits without timeout. A read of 0 or an error on either side shuts down both sockets, so
    // the peer on the other side sees the close too.
    while (poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
        if (n <= 0) {
          shutdown(a, SHUT_RDWR);
          shutdown(b, SHUT_RDWR);
          return;
        }
        // write may take only part of the buffer; the loop resends the rest until all n bytes are
        // passed on.
        for (ssize_t off = 0; off < n;) {
          const ssize_t w = write(fds[1 - i].fd, buffer + off, n - off);
          if (w <= 0) return;
          off += w;
        }
      }
    }
  }

  const int to_port_;
  int port_ = 0;
  int listen_fd_ = -1;
  std::thread acceptor_;
  // Touched by the acceptor, and by Down once the acceptor has ended.
  std::vector<std::thread> pumps_;
  absl::Mutex mutex_;
  std::vector<int> open_fds_ ABSL_GUARDED_BY(mutex_);
};

class UploaderOverHttpsTest : public wininet_testing::LocalHttpsTest {
 protected:
  void SetUp() override {
    https_testing::ServerOptions options;
    options.extra_names = {kHost};
    ASSERT_NO_FATAL_FAILURE(StartServer(options));
    // Every upload that meets no queued answer gets a wait of 0. The next upload in the same test
    // is therefore sent at once rather than refused by the back-off.
    server_->SetDefaultAnswer({.body = LogResponseBody(0)});
    MakeUploader(LocalUrl());
  }

  std::string LocalUrl() const {
    return absl::StrCat("https://localhost:", server_->port(),
                        "/log?hasfast=true");
  }

  void MakeUploader(const std::string& url) {
    // The callback reads token_ at each request, so assigning token_ between uploads changes the
    // next request's Authorization header.
    uploader_ = CreatePortableTessaryUploader(
        std::make_unique<OruHttpClient>(), [this] { return token_; }, url,
        &clock_);
  }

  void AddEvents(int count) {
    for (int i = 0; i < count; ++i) {
      auto event = std::make_unique<LogEvent>();
      // Sequence numbers as event times show which events went in which request: for example 999
      // ends the first thousand and 1000 starts the rest.
      event->set_event_time_ms(added_++);
      // 200 bytes per event make a thousand-event request over 200 KB, a large body for the real
      // stack to carry.
      event->set_source_extension(std::string(200, 'x'));
      ASSERT_TRUE(store_.AddLogEvent(std::move(event)).ok());
    }
  }

  LogRequest Received(size_t index) const {
    return ReceivedAs<LogRequest>(index);
  }

  tuvalo::SimulatedClock clock_{Start()};
  // The store hands out at most 1000 events per request.
  InMemoryLogStore store_{{Context(), 1000}};
  std::string token_;
  int64_t added_ = 0;
  std::unique_ptr<PortableTessaryUploader> uploader_;
};

TEST_F(UploaderOverHttpsTest, TheRequestOnTheWire) {
  AddEvents(3);
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  token_ = "tok";
  AddEvents(1);
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  const auto requests = server_->Requests();
  ASSERT_THAT(requests, SizeIs(2));
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/log?hasfast=true");
    EXPECT_EQ(request.Header("Content-Type"), std::nullopt);
  }
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer tok");

  // Fields in number order: client info, log source, the events, the
  // request time, the cookie; nothing else.
  google::protobuf::UnknownFieldSet fields;
  ASSERT_TRUE(fields.ParseFromString(requests[0].body));
  std::vector<int> numbers;
  for (int i = 0; i < fields.field_count(); ++i) {
    numbers.push_back(fields.field(i).number());
  }
  // Three events added before the first upload give three field-3 entries. The second request,
  // with one event, is not checked field by field.
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 3, 3, 4, 7));
  const LogRequest request = Received(0);
  EXPECT_EQ(request.request_time_ms(), absl::ToUnixMillis(Start()));
  EXPECT_EQ(request.kelbrin_cookie(), "");
  EXPECT_EQ(request.log_source(), LogSourceEnum::KESTRUNE_RECORDER);
}

TEST_F(UploaderOverHttpsTest,
       FifteenHundredStoredGoOutAsThousandThenFiveHundred) {
  // 1500 stored with a per-request maximum of 1000: the first Upload takes the oldest 1000 (times
  // 0 to 999) and leaves 500, and the second takes those 500.
  AddEvents(1500);
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_EQ(store_.size(), 500u);
  ASSERT_TRUE(uploader_->Upload(&store_).ok());
  EXPECT_EQ(store_.size(), 0u);
  const LogRequest first = Received(0);
  const LogRequest second = Received(1);
  ASSERT_THAT(first.log_event(), SizeIs(1000));
  ASSERT_THAT(second.log_event(), SizeIs(500));
  EXPECT_EQ(first.log_event(999).event_time_ms(), 999);
  EXPECT_EQ(second.log_event(0).event_time_ms(), 1000);
}

TEST_F(UploaderOverHttpsTest, AnErrorStatusGivesSixtySecondsWhateverItsBody) {
  struct Case {
    int status;
    absl::StatusCode code;
    size_t left;
  } cases[] = {
      {500, absl::StatusCode::kUnknown, 2},
      {503, absl::StatusCode::kUnknown, 2},
      {400, absl::StatusCode::kInvalidArgument, 0},
      {401, absl::StatusCode::kUnauthenticated, 2},
      {403, absl::StatusCode::kPermissionDenied, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each case starts with an empty store and a lifted back-off, so the previous case's 60 s does
    // not refuse this upload.
    store_.RemoveLogEvents(*store_.GetLogEventSet());
    uploader_->ResetNextRequestTime();
    AddEvents(2);
    // The body names no wait, but no body is read for such a status.
    server_->Enqueue(
        {.status = c.status, .reason = "Error", .body = LogResponseBody(0)});
    EXPECT_EQ(uploader_->Upload(&store_).code(), c.code);
    // Only 400 drops the events (left is 0); every other error status keeps both for a later
    // upload.
    EXPECT_EQ(store_.size(), c.left);
    EXPECT_FALSE(uploader_->CheckNextRequestTime().ok());
    // At 60 s minus 1 ms the request is still refused; exactly 60 s after the answer it is
    // allowed.
    clock_.AdvanceTime(absl::Seconds(60) - absl::Milliseconds(1));
    EXPECT_FALSE(uploader_->CheckNextRequestTime().ok());
    clock_.AdvanceTime(absl::Milliseconds(1));
    EXPECT_TRUE(uploader_->CheckNextRequestTime().ok());
  }
}

TEST_F(UploaderOverHttpsTest, NothingIsLostOverErrorsAndAnOutage) {
  Relay relay(server_->port());
  ASSERT_TRUE(relay.Up());
  MakeUploader(
      absl::StrCat("https://localhost:", relay.port(), "/log?hasfast=true"));
  std::set<int64_t> delivered;
  // Each call advances the clock by 60 s, so a back-off set by an error status never refuses the
  // next call. Only an OK result is read back from the server's log.
  auto upload = [&](absl::StatusCode expected) {
    const size_t before = server_->Requests().size();
    const absl::Status status = uploader_->Upload(&store_);
    EXPECT_EQ(status.code(), expected) << status;
    if (status.ok()) {
      const auto requests = server_->Requests();
      ASSERT_EQ(requests.size(), before + 1);
      LogRequest request;
      ASSERT_TRUE(request.ParseFromString(requests.back().body));
      for (const LogEvent& event : request.log_event()) {
        delivered.insert(event.event_time_ms());
      }
    }
    clock_.AdvanceTime(absl::Seconds(60));
  };

  AddEvents(5);
  server_->Enqueue({.status = 503, .reason = "Unavailable"});
  upload(absl::StatusCode::kUnknown);
  AddEvents(5);
  server_->Enqueue({.status = 500, .reason = "Internal"});
  upload(absl::StatusCode::kUnknown);
  // Down: nothing listens at the address.
  relay.Down();
  AddEvents(5);
  // With nothing listening there is no response, and the HTTP client's transport failure comes
  // back as INTERNAL; the events stay stored.
  upload(absl::StatusCode::kInternal);
  upload(absl::StatusCode::kInternal);
  // Up again at the same address.
  ASSERT_TRUE(relay.Up());
  // The 15 events kept through two error statuses and two failed connections fit under the 1000
  // limit, so one request carries them all.
  upload(absl::StatusCode::kOk);
  EXPECT_EQ(store_.size(), 0u);
  std::vector<int64_t> all;
  for (int64_t i = 0; i < 15; ++i) all.push_back(i);
  EXPECT_THAT(delivered, ElementsAreArray(all));
}

TEST_F(UploaderOverHttpsTest,
       APassedTimeLimitKeepsEventsAndTheLateAnswerIsHarmless) {
  AddEvents(2);
  server_->Enqueue({.body = LogResponseBody(1500),
                    .delay = std::chrono::milliseconds(1600)});
  // The answer comes 1.6 s after the request, past the 1 s limit. Upload returns first, so the
  // back-off is still unset and both events stay.
  EXPECT_EQ(uploader_->Upload(&store_, absl::Seconds(1)),
            absl::DeadlineExceededError(
                "Timed out waiting for Tessary upload to complete."));
  EXPECT_EQ(store_.size(), 2u);
  EXPECT_TRUE(uploader_->CheckNextRequestTime().ok());
  // The answer arrives later and sets the back-off on a network thread.
  const absl::Time give_up =
      absl::Now() + ::orrendel::kestrune::testing::kHangTimeout;
  // Polls real time until the late completion sets the 1500 ms back-off, giving up after
  // kHangTimeout so that a lost answer fails the test instead of hanging it.
  while (uploader_->CheckNextRequestTime().ok() && absl::Now() < give_up) {
    absl::SleepFor(absl::Milliseconds(20));
  }
  EXPECT_FALSE(uploader_->CheckNextRequestTime().ok());
  // The back-off runs on the simulated clock's steady time, so advancing it by the named 1500 ms
  // lifts it.
  clock_.AdvanceTime(absl::Milliseconds(1500));
  EXPECT_TRUE(uploader_->CheckNextRequestTime().ok());
  // The late 200 sets the back-off but removes no events, since its Upload has already returned.
  EXPECT_EQ(store_.size(), 2u);
  uploader_.reset();
}

TEST_F(UploaderOverHttpsTest, DestroyingTheUploaderEndsAnAbandonedUpload) {
  AddEvents(2);
  server_->Enqueue(
      {.body = LogResponseBody(0), .delay = std::chrono::milliseconds(1500)});
  EXPECT_EQ(uploader_->Upload(&store_, absl::Seconds(1)).code(),
            absl::StatusCode::kDeadlineExceeded);
  // The exchange under way is not interrupted: its end (here the answer,
  // bounded in general by the exchange's timeouts) completes the request,
  // and the destructor waits for that completion while the uploader is
  // still whole.
  const absl::Time before = absl::Now();
  // The delayed answer arrives about 0.5 s after the limit passed; the destructor waits for that
  // completion, well inside 10 s.
  uploader_.reset();
  EXPECT_LT(absl::Now() - before, absl::Seconds(10));
  EXPECT_EQ(store_.size(), 2u);
}

// Requests the network manager completes at once with its substitute 400.
TEST(UploaderOverRecordingManagerTest, RefusedAndSimulatedFailuresCountAs400) {
  for (bool simulated : {false, true}) {
    SCOPED_TRACE(simulated ? "simulated failure" : "refused start");
    auto manager = oru::net::testing::MakeRecordingNetworkManager();
    if (simulated) {
      ASSERT_TRUE(manager->simulate_failures().FromString("1"));
    } else {
      manager->set_start_result(false);
    }
    tuvalo::SimulatedClock clock(Start());
    InMemoryLogStore store({Context(), 1000});
    ASSERT_TRUE(store.AddLogEvent(std::make_unique<LogEvent>()).ok());
    auto uploader = CreatePortableTessaryUploader(
        std::make_unique<OruHttpClient>(manager), [] { return std::string(); },
        "https://logs.vexlor.example/log?hasfast=true", &clock);
    EXPECT_EQ(uploader->Upload(&store),
              absl::InvalidArgumentError("Request was malformed"));
    // The uploader treats both failures as a 400: the event is dropped and the back-off is the 60
    // s default.
    EXPECT_EQ(store.size(), 0u);
    clock.AdvanceTime(absl::Seconds(60) - absl::Milliseconds(1));
    EXPECT_FALSE(uploader->CheckNextRequestTime().ok());
    clock.AdvanceTime(absl::Milliseconds(1));
    EXPECT_TRUE(uploader->CheckNextRequestTime().ok());
  }
}

}  // namespace
}  // namespace wireless_selvane_quenmark
