// Two exports of one transport at once (a timer export and a session
// change), answered on a network thread, while the recorder replaces the
// access token from a third thread: the token is read by every request.
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "metricsrecorder/tessary_transport_impl.h"
#include "telemetry/client/testing/fake_http_client.h"

namespace orrendel::metricsrecorder {
namespace {

namespace wsq = ::wireless_selvane_quenmark;

// Two sender threads race a token thread and a network thread through one transport; afterwards
// every request's Authorization header, when present, must hold t1 or t2, and every event must
// have been delivered.
TEST(TessaryTransportThreadsTest, OverlappingSendsAndTokenChanges) {
  auto http = std::make_shared<wsq::testing::FakeHttp>();
  wsq::cplusplus::proto::LogContext context;
  context.set_account_name("transport-threads");
  auto created = TessaryTransportImpl::Create(
      context, "https://logs.vexlor.example/log?hasfast=true",
      tuvalo::Clock::GetRealClock(),
      std::make_unique<wsq::testing::FakeHttpClient>(http));
  ASSERT_TRUE(created.ok());
  std::unique_ptr<TessaryTransport> transport = *std::move(created);

  // One 200 answer, whose body asks for no wait before the next request, serves every request.
  wsq::LogResponse no_wait;
  no_wait.set_next_request_wait_millis(0);
  wsq::HttpResponse answer;
  answer.code = 200;
  answer.body = no_wait.SerializeAsString();

  constexpr int kSenders = 2;
  constexpr int kRounds = 100;
  std::atomic<bool> done{false};
  std::thread network([&] {
    while (!done.load()) {
      // The 5 ms timeout lets the loop re-check done even when nothing is pending.
      if (http->WaitForPending(1, absl::Milliseconds(5))) {
        http->CompletePending(answer);
      }
    }
  });
  std::thread tokens([&] {
    // The empty value is part of the cycle, so the checks below accept a request with no
    // Authorization header.
    const char* values[] = {"t1", "", "t2"};
    for (int i = 0; !done.load(); ++i) {
      transport->SetAccessToken(values[i % 3]);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kRounds; ++i) {
        ExportOptions options;
        if (i % 5 == 0) options.kelbrin_cookie = absl::StrCat("c", s);
        // The payload, such as "1:37", is unique per sender and round and is read back below as an
        // event's source_extension.
        const absl::Status status = transport->SendIgnoringBackoff(
            absl::StrCat(s, ":", i), std::move(options));
        // A FailedPrecondition refusal is allowed, but the final count still needs that round's
        // event to go out with a later send.
        ASSERT_TRUE(status.ok() ||
                    status.code() == absl::StatusCode::kFailedPrecondition)
            << status;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  // Whatever a refused round left goes out now.
  http->Enqueue(answer);
  ASSERT_TRUE(transport->SendIgnoringBackoff("last", {}).ok());
  // done is set only after the final send, so the network thread is still there to answer it.
  done.store(true);
  network.join();
  tokens.join();

  std::set<std::string> delivered;
  for (const auto& request : http->requests()) {
    auto header = request.headers.find("Authorization");
    if (header != request.headers.end()) {
      EXPECT_TRUE(header->second == "Bearer t1" ||
                  header->second == "Bearer t2")
          << header->second;
    }
    wsq::LogRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.body));
    for (const wsq::LogEvent& event : parsed.log_event()) {
      delivered.insert(event.source_extension());
    }
  }
  // The 2 × 100 payloads plus "last" give 201; the set ignores duplicates, so a resent event
  // counts once and a lost one lowers the count.
  EXPECT_EQ(delivered.size(), size_t{kSenders} * kRounds + 1);
}

}  // namespace
}  // namespace orrendel::metricsrecorder
