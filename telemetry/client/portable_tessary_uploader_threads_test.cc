// Two uploads of one uploader at once (two exports of one transport can
// overlap), answered on a network thread, while another thread changes the
// cookie override and lifts the back-off: the back-off and the override are
// shared by all of them.
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "telemetry/client/portable_tessary_uploader.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "telemetry/client/testing/fake_http_client.h"

namespace wireless_selvane_quenmark {
namespace {

using ::wireless_selvane_quenmark::testing::FakeHttp;
using ::wireless_selvane_quenmark::testing::FakeHttpClient;

TEST(PortableTessaryUploaderThreadsTest, OverlappingUploadsShareTheBackoff) {
  cplusplus::proto::LogContext context;
  context.set_account_name("uploader-threads");
  // No network answer is needed here; the fake only starts answering once the network thread below
  // is running.
  InMemoryLogStore store({context, 20});
  auto http = std::make_shared<FakeHttp>();
  auto uploader = CreatePortableTessaryUploader(
      std::make_unique<FakeHttpClient>(http), [] { return std::string("t"); },
      "https://logs.vexlor.example/log?hasfast=true");

  // Every answer is a 200 whose body is a LogResponse with next_request_wait_millis set to 0, and
  // the same answer is reused for every request.
  LogResponse no_wait;
  no_wait.set_next_request_wait_millis(0);
  HttpResponse answer;
  answer.code = 200;
  answer.body = no_wait.SerializeAsString();

  constexpr int kUploaders = 2;
  constexpr int kRounds = 150;
  std::atomic<bool> done{false};
  std::atomic<int> failed_precondition{0};
  // The network thread completes pending requests as they appear, waiting at most 5 ms at a time,
  // so it notices done within about that long after it is set.
  std::thread network([&] {
    while (!done.load()) {
      if (http->WaitForPending(1, absl::Milliseconds(5))) {
        http->CompletePending(answer);
      }
    }
  });
  // This cycles the override through "a", "b" and the empty string, and lifts the back-off on
  // every seventh pass (i = 0, 7, 14, ...), racing both uploader threads until done.
  std::thread settings([&] {
    const char* cookies[] = {"a", "b", ""};
    for (int i = 0; !done.load(); ++i) {
      uploader->SetKelbrinCookie(cookies[i % 3]);
      if (i % 7 == 0) uploader->ResetNextRequestTime();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> uploaders;
  // This shared counter gives every event a distinct time, 0 through kUploaders * kRounds - 1 =
  // 299, so the set built at the end can tell whether each one arrived.
  std::atomic<int64_t> next_time{0};
  for (int u = 0; u < kUploaders; ++u) {
    uploaders.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto event = std::make_unique<LogEvent>();
        event->set_event_time_ms(next_time.fetch_add(1));
        ASSERT_TRUE(store.AddLogEvent(std::move(event)).ok());
        const absl::Status status = uploader->Upload(&store);
        // A refused round is tolerated, and its event stays in the store for the drain loop below;
        // any other status must be OK.
        if (status.code() == absl::StatusCode::kFailedPrecondition) {
          failed_precondition.fetch_add(1);
        } else {
          ASSERT_TRUE(status.ok()) << status;
        }
      }
    });
  }
  for (std::thread& thread : uploaders) thread.join();
  // What a refused round left behind goes out now.
  while (store.size() > 0) {
    uploader->ResetNextRequestTime();
    http->Enqueue(answer);
    ASSERT_TRUE(uploader->Upload(&store).ok());
  }
  done.store(true);
  network.join();
  settings.join();

  // A set is used so that an event sent more than once counts once; its size and largest value
  // together show that all 300 times arrived.
  std::set<int64_t> delivered;
  for (const FakeHttp::Request& request : http->requests()) {
    LogRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.body));
    const std::string& cookie = parsed.kelbrin_cookie();
    // Each request must carry one of the three values the settings thread writes, never a mix of
    // them.
    EXPECT_TRUE(cookie == "a" || cookie == "b" || cookie.empty()) << cookie;
    EXPECT_EQ(request.headers.at("Authorization"), "Bearer t");
    for (const LogEvent& event : parsed.log_event()) {
      delivered.insert(event.event_time_ms());
    }
  }
  EXPECT_EQ(delivered.size(), size_t{kUploaders} * kRounds);
  EXPECT_EQ(*delivered.rbegin(), kUploaders * kRounds - 1);
}

// Shutdown racing uploads that a server never answers: whichever side of
// EndUploadsBy an upload falls on, it ends (cancelled, or at the deadline),
// and once the deadline has passed nothing more is sent.
TEST(PortableTessaryUploaderThreadsTest, EndUploadsByEndsEveryRacingUpload) {
  cplusplus::proto::LogContext context;
  context.set_account_name("uploader-shutdown-threads");
  // A fixed seed makes the sleep lengths the same on every run.
  std::mt19937 random(35);
  for (int round = 0; round < 30; ++round) {
    InMemoryLogStore store({context, 5});
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(store.AddLogEvent(std::make_unique<LogEvent>()).ok());
    }
    auto http = std::make_shared<FakeHttp>();
    auto uploader = CreatePortableTessaryUploader(
        std::make_unique<FakeHttpClient>(http), [] { return std::string(); },
        "https://logs.vexlor.example/log?hasfast=true");
    constexpr int kThreads = 3;
    std::atomic<int> timed_out{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // Until this thread has seen the deadline pass.
        while (true) {
          // The back-off is lifted on each pass, so only shutdown ends the loop.
          uploader->ResetNextRequestTime();
          const absl::Status status = uploader->Upload(&store);
          if (status.code() == absl::StatusCode::kDeadlineExceeded) break;
          // Nothing ever answers these requests, so an upload can end only by cancellation or at
          // the deadline.
          ASSERT_EQ(status.code(), absl::StatusCode::kCancelled) << status;
        }
        timed_out.fetch_add(1);
      });
    }
    // A random pause of 0 to 2999 microseconds lands EndUploadsBy at a different point of the
    // racing uploads in each round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    const absl::Time start = absl::Now();
    uploader->EndUploadsBy(std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(200));
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(timed_out.load(), kThreads);
    // Generous: sanitizers on busy cores.
    EXPECT_LT(absl::Now() - start, absl::Seconds(10));
    const size_t sent = http->requests().size();
    // Once the deadline has passed, Upload fails at once and adds no request.
    EXPECT_EQ(uploader->Upload(&store).code(),
              absl::StatusCode::kDeadlineExceeded);
    EXPECT_EQ(http->requests().size(), sent);
    // No request was ever answered, so all 10 events must still be in the store.
    EXPECT_EQ(store.size(), 10u);
    uploader.reset();
    // Destroying the uploader must leave no request pending in the fake.
    EXPECT_EQ(http->pending(), 0u);
  }
}

}  // namespace
}  // namespace wireless_selvane_quenmark
