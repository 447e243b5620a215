// The CEF base layer used from many threads at once.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_crash_util.h"
#include "platform/cef/cef_logging.h"
#include "platform/cef/testing/crash_keys_hook.h"
#include "platform/win32/entry.h"
#include "testing/test_waits.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Creates a unique directory under /tmp; mkdtemp rewrites the XXXXXX in place. The destructor
// removes the directory with everything in it.
class TempDir {
 public:
  TempDir() {
    char dir[] = "/tmp/cef_threads_test.XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    path_ = dir;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Eight threads fetch the global command line at once. Each must get the same object, and its text
// must equal the process's GetCommandLineW.
TEST(CefThreadsTest, GlobalCommandLineIsOneObjectOnEveryThread) {
  std::vector<CefCommandLine*> seen(8, nullptr);
  std::vector<std::wstring> lines(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
      seen[i] = line.get();
      lines[i] = line->GetCommandLineString().ToWString();
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(lines[i], std::wstring(GetCommandLineW()));
  }
}

// Reporting starts off. The main thread waits until the waiter has polled at least twice, so the
// waiter has seen reporting off before it is turned on. The expectation polls > 1 confirms the key
// was set only after a poll that found reporting off.
TEST(CefThreadsTest, AWaitingThreadSetsKeysOnceReportingIsEnabled) {
  // The shape of the client's crash-key thread: poll every 10 ms, then set.
  TempDir dir;
  platform_cef::SetCrashReportingForTesting("");
  std::atomic<int> polls{0};
  const auto give_up = std::chrono::steady_clock::now() +
                       ::orrendel::kestrune::testing::kHangTimeoutChrono;
  std::thread waiter([&] {
    while (std::chrono::steady_clock::now() < give_up) {
      ++polls;
      if (CefCrashReportingEnabled()) {
        CefSetCrashKeyValue("ksv_session", "s-7");
        return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  // Once the waiter has looked and found reporting off, it is turned on.
  while (polls.load() < 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  platform_cef::SetCrashReportingForTesting((dir.path() / "keys").string());
  waiter.join();
  EXPECT_GT(polls.load(), 1);
  EXPECT_EQ(platform_cef::GetCrashKeysForTesting().at("ksv_session"), "s-7");
  // Turns reporting off again, so later tests start without it.
  platform_cef::SetCrashReportingForTesting("");
}

// Three writers each set their own key 300 times. Values are 100 to 149 copies of 'a', 'b' or 'c',
// while a reader rereads the file without pause.
TEST(CefThreadsTest, ConcurrentKeysNeverLeaveATornFile) {
  TempDir dir;
  const fs::path file = dir.path() / "keys";
  platform_cef::SetCrashReportingForTesting(file.string());
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        CefSetCrashKeyValue("key" + std::to_string(t),
                            std::string(100 + i % 50, 'a' + t));
      }
    });
  }
  std::thread reader([&] {
    while (!stop.load()) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) {
        // Each line is one whole key and a value of one repeated letter.
        ASSERT_GE(line.size(), 5u + 100u) << line;
        ASSERT_EQ(line.substr(0, 3), "key") << line;
        const char letter = static_cast<char>('a' + (line[3] - '0'));
        ASSERT_EQ(line.find_first_not_of(letter, 5), std::string::npos) << line;
      }
    }
  });
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();
  // Each writer reuses a single key, so three keys remain.
  EXPECT_EQ(platform_cef::GetCrashKeysForTesting().size(), 3u);
  platform_cef::SetCrashReportingForTesting("");
}

// Three loggers run while the level flips 40 times between VERBOSE and ERROR. The log file is
// restarted each time, cycling through log0, log1 and log2.
TEST(CefThreadsTest, LoggingWhileTheLevelAndFileChange) {
  TempDir dir;
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t) {
    loggers.emplace_back([&, t] {
      while (!stop.load()) {
        if (LOG_IS_ON(WARNING)) LOG(WARNING) << "logger " << t;
        VLOG(1) << "verbose " << t;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  for (int i = 0; i < 40; ++i) {
    cef_logging::SetMinLogLevel(i % 2 == 0 ? cef_logging::kSeverityVERBOSE
                                           : cef_logging::kSeverityERROR);
    ASSERT_TRUE(cef_logging::StartLogFile(
                    (dir.path() / ("log" + std::to_string(i % 3))).string())
                    .ok());
    std::this_thread::sleep_for(milliseconds(2));
  }
  stop = true;
  for (auto& logger : loggers) logger.join();
  // Stops the file and sets the level back to INFO, so later tests do not inherit ERROR or
  // VERBOSE.
  cef_logging::StopLogFile();
  cef_logging::SetMinLogLevel(cef_logging::kSeverityINFO);
  // Every line is whole.
  for (int i = 0; i < 3; ++i) {
    std::ifstream in(dir.path() / ("log" + std::to_string(i)));
    for (std::string line; std::getline(in, line);) {
      // A torn or interleaved write would leave a line without the '[' prefix or without a whole
      // message.
      ASSERT_EQ(line[0], '[') << line;
      ASSERT_TRUE(line.find("] logger ") != std::string::npos ||
                  line.find("] verbose ") != std::string::npos)
          << line;
    }
  }
}

}  // namespace
