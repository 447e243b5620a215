// The stand-in under the load the client puts on it: 20 workers running
// exchanges at once on one session, sharing connect handles, while other
// threads cancel requests; and 20 workers with connect handles of their own
// on the sessions' shared connection pools.
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "platform/wininet/wininet.h"
#include "platform/wininet/wininet_test_support.h"
#include "testing/https_server/https_server.h"

// Answers name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace wininet_testing {
namespace {

constexpr int kThreads = 20;
constexpr int kExchangesPerThread = 3;

TEST(WininetThreadsTest, TwentyWorkersAtOnce) {
  ClearProxyEnvironment();
  auto server = https_testing::HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->SetDefaultAnswer({.body = std::string(10000, 'w'),
                               .drip_bytes = 4000,
                               .drip_interval = std::chrono::milliseconds(2)});
  ScopedWininetTestHook hook;
  hook.TrustCaPem((*server)->ca_pem());
  hook.StartRecording();  // The record is shared by every thread.

  HINTERNET session =
      InternetOpenA("Oru Network Agent", 0, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  // Two connect handles, each used by ten threads at once.
  HINTERNET connects[2];
  for (HINTERNET& connect : connects) {
    connect = InternetConnectA(session, "localhost", (*server)->port(), nullptr,
                               nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connect, nullptr);
    DWORD limit = 20;
    InternetSetOptionA(connect, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit,
                       sizeof(limit));
  }

  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kExchangesPerThread; ++i) {
        const ExchangeResult result = RunExchange(
            connects[t % 2], {.verb = "POST",
                              .object = absl::StrCat("/log?t=", t, "&i=", i),
                              .body = absl::StrCat("body ", t, " ", i)});
        if (result.send_error == 0 && result.status == 200 &&
            result.body == std::string(10000, 'w')) {
          ++succeeded;
        }
      }
    });
  }
  // Meanwhile, requests that are closed while they wait for an answer.
  std::thread canceller([&] {
    for (int i = 0; i < 10; ++i) {
      HINTERNET request =
          HttpOpenRequestA(connects[i % 2], "GET", "/slow", nullptr, nullptr,
                           nullptr, INTERNET_FLAG_SECURE, 0);
      std::thread sender(
          [request] { HttpSendRequestA(request, nullptr, 0, nullptr, 0); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      InternetCloseHandle(request);
      sender.join();
    }
  });
  for (std::thread& thread : threads) thread.join();
  canceller.join();

  EXPECT_EQ(succeeded.load(), kThreads * kExchangesPerThread);
  int bodies_seen = 0;
  for (const https_testing::ReceivedRequest& request : (*server)->Requests()) {
    if (request.method == "POST") {
      // Each body arrived whole and with its own request.
      int t = -1, i = -1;
      ASSERT_EQ(sscanf(request.target.c_str(), "/log?t=%d&i=%d", &t, &i), 2);
      EXPECT_EQ(request.body, absl::StrCat("body ", t, " ", i));
      ++bodies_seen;
    }
  }
  EXPECT_EQ(bodies_seen, kThreads * kExchangesPerThread);
  EXPECT_FALSE(hook.TakeCalls().empty());
  for (HINTERNET connect : connects) EXPECT_TRUE(InternetCloseHandle(connect));
  EXPECT_TRUE(InternetCloseHandle(session));
}

// Workers that each open, use and close connect handles of their own, as the
// client does, on two sessions and two host names of one server at once: the
// sessions' pools reuse connections across connect handles, and never hand
// one to another session or host name.
TEST(WininetThreadsTest, ManyConnectHandlesShareTheSessionPools) {
  constexpr int kRounds = 5;
  const char* const kHosts[] = {"localhost", "127.0.0.1"};
  ClearProxyEnvironment();
  auto server = https_testing::HttpsServer::Start();
  ASSERT_TRUE(server.ok()) << server.status();
  (*server)->SetDefaultAnswer({.body = "pooled"});
  ScopedWininetTestHook hook;
  hook.TrustCaPem((*server)->ca_pem());
  HINTERNET sessions[2];
  for (HINTERNET& session : sessions) {
    session = InternetOpenA("Oru Network Agent", 0, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
  }

  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int s = t % 2;
      const int h = (t / 2) % 2;
      for (int i = 0; i < kRounds; ++i) {
        HINTERNET connect =
            InternetConnectA(sessions[s], kHosts[h], (*server)->port(), nullptr,
                             nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        if (connect == nullptr) continue;
        if (i == 0) {
          // The limit differs between requests to one server.
          DWORD limit = t % 3;
          InternetSetOptionA(connect, INTERNET_OPTION_MAX_CONNS_PER_SERVER,
                             &limit, sizeof(limit));
        }
        const ExchangeResult result = RunExchange(
            connect, {.object = absl::StrCat("/p?s=", s, "&h=", h)});
        if (result.send_error == 0 && result.body == "pooled") ++succeeded;
        InternetCloseHandle(connect);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (HINTERNET session : sessions) EXPECT_TRUE(InternetCloseHandle(session));

  EXPECT_EQ(succeeded.load(), kThreads * kRounds);
  const std::vector<https_testing::ReceivedRequest> requests =
      (*server)->Requests();
  ASSERT_EQ(requests.size(), size_t{kThreads * kRounds});
  // Each connection carried the requests of one session and host name.
  std::map<int, std::string> owner;
  for (const https_testing::ReceivedRequest& request : requests) {
    auto [it, inserted] = owner.emplace(request.connection, request.target);
    EXPECT_EQ(it->second, request.target)
        << "connection " << request.connection << " was shared";
  }
  EXPECT_LT((*server)->connections(), kThreads * kRounds);
}

}  // namespace
}  // namespace wininet_testing
