// The access token and the server token read on eight threads (the IO
// thread's role) while others write them (the inbox and UI threads').
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "client/auth/credentials_manager_impl.h"
#include "client/auth/server_token_holder.h"
#include "gtest/gtest.h"
#include "testing/test_waits.h"

namespace {

constexpr int kReaders = 8;
constexpr int kWriters = 2;
constexpr int kWrites = 2000;
// Reads counted while the writers write: the writers go on past kWrites
// until there are this many.
constexpr long kOverlappingReads = 2000;

// Every value a writer stores; a reader must see one of them whole.
std::string Token(int writer, int i) {
  return absl::StrCat("token-", writer, "-", i, std::string(i % 40, 'x'));
}

bool IsWhole(const std::string& token) {
  if (token.empty()) return true;
  for (int w = 0; w < kWriters; ++w) {
    const std::string prefix = absl::StrCat("token-", w, "-");
    if (token.rfind(prefix, 0) != 0) continue;
    const std::string rest = token.substr(prefix.size());
    const int i = std::atoi(rest.c_str());
    return token == Token(w, i);
  }
  return false;
}

TEST(TokensThreadsTest, ReadersSeeWholeTokensWhileWritersReplaceThem) {
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  ServerTokenHolder server_token;
  credentials->SetAccessToken(Token(0, 0));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> readers_reading{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      bool counted = false;
      while (!stop.load()) {
        const std::string access = credentials->GetAccessToken();
        const auto [name, server] = server_token.GetHeader();
        if (!IsWhole(access) || !IsWhole(server) || name != "X-Server-Token") {
          torn.fetch_add(1);
        }
        reads.fetch_add(1);
        if (!counted) readers_reading.fetch_add(1);
        counted = true;
      }
    });
  }
  // However busy the machine, the writes begin once every reader reads,
  // and go on until enough reads have overlapped them.
  EXPECT_TRUE(::orrendel::kestrune::testing::WaitUntil(
      [&] { return readers_reading.load() == kReaders; },
      std::chrono::milliseconds(1)))
      << "a reader never read";
  const auto give_up = std::chrono::steady_clock::now() +
                       ::orrendel::kestrune::testing::kHangTimeoutChrono;
  const long reads_before = reads.load();
  std::vector<std::thread> writers;
  int last[kWriters] = {};
  // The reads counted by the end of each writer's last write.
  long overlapping[kWriters] = {};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      int i = 0;
      for (; i < kWrites || (reads.load() - reads_before < kOverlappingReads &&
                             std::chrono::steady_clock::now() < give_up);
           ++i) {
        credentials->SetAccessToken(Token(w, i));
        server_token.SetToken(Token(w, i));
      }
      last[w] = i - 1;
      overlapping[w] = reads.load() - reads_before;
    });
  }
  for (auto& writer : writers) writer.join();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_GE(overlapping[w], kOverlappingReads)
        << "too few reads met the writes of writer " << w;
  }
  const std::string last_token = credentials->GetAccessToken();
  EXPECT_TRUE(last_token == Token(0, last[0]) ||
              last_token == Token(1, last[1]))
      << last_token;
}

}  // namespace
