// The access token and the server token read on eight threads (the IO
// thread's role) while others write them (the inbox and UI threads').
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "client/auth/credentials_manager_impl.h"
#include "client/auth/server_token_holder.h"
#include "gtest/gtest.h"

namespace {

constexpr int kReaders = 8;
constexpr int kWriters = 2;
constexpr int kWrites = 2000;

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
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const std::string access = credentials->GetAccessToken();
        const auto [name, server] = server_token.GetHeader();
        if (!IsWhole(access) || !IsWhole(server) || name != "X-Server-Token") {
          torn.fetch_add(1);
        }
        reads.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        credentials->SetAccessToken(Token(w, i));
        server_token.SetToken(Token(w, i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  const std::string last = credentials->GetAccessToken();
  EXPECT_TRUE(last == Token(0, kWrites - 1) || last == Token(1, kWrites - 1));
}

}  // namespace
