/*
 * Logs 2,400 entries from eight threads at once and checks that each one arrives as its own whole
 * line, exactly once.
 */
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_split.h"
#include "geo/render/oru/base/logging.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

TEST(LoggerThreadsTest, EntriesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 300;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) {
        // Several insertions per entry: only the writer's lock keeps them
        // on one line.
        Logger("t.cc", t, severity::INFO).stream()
            << "thread " << t << " entry " << i << " of " << kEntries;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::string text = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines = absl::StrSplit(text, '\n');
  // One piece per entry plus the empty piece after the final newline: 8 × 300 + 1 = 2401.
  ASSERT_EQ(lines.size(), size_t{kThreads * kEntries + 1});
  std::set<std::string> seen;
  for (size_t i = 0; i + 1 < lines.size(); ++i) seen.insert(lines[i]);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEntries; ++i) {
      std::string line = "INFO [t.cc:" + std::to_string(t) + "] thread " +
                         std::to_string(t) + " entry " + std::to_string(i) +
                         " of " + std::to_string(kEntries);
      // An entry that was torn or interleaved with another would not equal its expected line and
      // would be missing from the set.
      ASSERT_EQ(seen.count(line), 1u) << line;
    }
  }
}

}  // namespace
}  // namespace oru::base
