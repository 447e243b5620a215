/*
 * Runs AbstractNetworkManager under real thread races, using the recording transport. One test
 * races CancelRequest against a thread that plays the transport and calls Complete on the same
 * requests. The other has eight threads sending while another cancels everything. Both check that
 * every completion runs exactly once and that no request is still counted as live afterwards.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "geo/render/oru/net/abstractnetworkmanager.h"
#include "geo/render/oru/net/testing/recording_network_manager.h"
#include "gtest/gtest.h"

namespace oru::net {
namespace {

using ::oru::net::testing::MakeRecordingNetworkManager;

HttpRequest Post() {
  HttpRequest request;
  request.method = kMethodPost;
  return request;
}

TEST(AbstractNetworkManagerThreadsTest, CancelRacingTheTransportCompletesOnce) {
  auto manager = MakeRecordingNetworkManager();
  const RequestUrl url("https://logs.vexlor.example/log");
  constexpr int kRounds = 2000;
  // One counter per request; any value other than 1 means a completion was lost or ran twice.
  std::vector<std::atomic<int>> calls(kRounds);
  std::vector<uint32_t> ids(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    ids[i] = manager->Send(
        url, Post(),
        [&calls, i](std::string, const ResponseInfo&) { ++calls[i]; });
  }
  // This copy is the transport thread's hold on each request; ForgetStarted then drops the
  // recording list's hold.
  std::vector<SharedPtr<ActiveRequest>> started = manager->started();
  manager->ForgetStarted();
  ASSERT_EQ(started.size(), static_cast<size_t>(kRounds));

  std::atomic<int> cancelled{0}, answered{0};
  std::thread canceller([&] {
    for (int i = 0; i < kRounds; ++i)
      cancelled += manager->CancelRequest(ids[i]);
  });
  std::thread transport([&] {
    RequestStatus ok;
    ok.type = kStatusTypeHttp;
    ok.code = 200;
    for (int i = 0; i < kRounds; ++i) {
      started[i]->GetMutableData()->append("body");
      answered += started[i]->Complete(ok, nullptr);
      // Releases the request on the transport thread once it is answered.
      started[i].reset();
    }
  });
  canceller.join();
  transport.join();

  // For each request exactly one of CancelRequest and Complete returns true, so the two tallies
  // add up to 2000.
  EXPECT_EQ(cancelled + answered, kRounds);
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
  EXPECT_EQ(manager->outstanding_requests(), 0u);
  manager->CancelAllRequests();
}

TEST(AbstractNetworkManagerThreadsTest, ConcurrentSendersGetDistinctIds) {
  auto manager = MakeRecordingNetworkManager();
  // The recording transport keeps none of the 2400 started requests.
  manager->set_keep_started(false);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::atomic<int> completions{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const RequestUrl url("https://logs.vexlor.example/log");
      for (int i = 0; i < kPerThread; ++i) {
        ids[t].push_back(manager->Send(
            url, Post(), [&completions](std::string, const ResponseInfo&) {
              ++completions;
            }));
      }
    });
  }
  // Cancel-all while senders run: every request completes exactly once,
  // either cancelled from the table or at once in Send.
  std::thread canceller([&] { manager->CancelAllRequests(); });
  for (std::thread& thread : threads) thread.join();
  canceller.join();
  // Runs again once every sender has finished, before the ids and completions are counted.
  manager->CancelAllRequests();

  std::set<uint32_t> distinct;
  for (const auto& list : ids) {
    for (uint32_t id : list) {
      if (id != 0) {
        EXPECT_TRUE(distinct.insert(id).second) << id;
      }
    }
  }
  EXPECT_EQ(completions.load(), kThreads * kPerThread);
  EXPECT_EQ(manager->live_requests(), 0);
}

}  // namespace
}  // namespace oru::net
