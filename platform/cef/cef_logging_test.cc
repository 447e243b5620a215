/*
 * Tests cef_logging through its public calls and macros. The level settles only once per process,
 * so the environment test respawns this same binary with a controlled environment. A static
 * initializer in the child writes the level it settled on and exits before any test runs. The
 * other tests set levels directly and check LOG_IS_ON and VLOG_IS_ON. A fixture gives each file
 * test a fresh temporary directory, and its TearDown stops the file and restores info so no state
 * leaks into later tests.
 */
#include "platform/cef/cef_logging.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log/line_rules.h"
#include "gtest/gtest.h"

// The parent's environment, copied into the child's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Its presence marks a child run; its value is the path the child writes its result to.
constexpr char kEchoEnv[] = "KS_TEST_ECHO_LOG_LEVEL_TO";

// The child side of the environment test: with kEchoEnv set, this program
// writes the level it settled on and whether VLOG(1) is on, then exits
// before any test runs.
[[maybe_unused]] const bool echoed = [] {
  // In a normal test run the variable is unset, so the lambda returns false and the tests proceed.
  const char* path = std::getenv(kEchoEnv);
  if (path == nullptr) return false;
  const int level = cef_logging::GetMinLogLevel();
  // Bools print as 0 or 1, so a verbose child writes "-1 1 1".
  std::ofstream(path) << level << " " << VLOG_IS_ON(1) << " "
                      << LOG_IS_ON(INFO);
  // _exit skips atexit handlers, static destructors and gtest's main, so the child does nothing
  // but echo.
  _exit(0);
}();

// The level and VLOG(1) state a fresh process settles on with
// KS_CEF_LOG_SEVERITY set to `value` (unset for null).
std::string LevelInChild(const char* value) {
  // mkdtemp replaces the XXXXXX in place, giving a directory of its own to each call.
  char dir[] = "/tmp/cef_logging_test.XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/level";
  std::vector<std::string> env_text = {std::string(kEchoEnv) + "=" + out};
  if (value != nullptr) {
    env_text.push_back(std::string("KS_CEF_LOG_SEVERITY=") + value);
  }
  // Any inherited KS_CEF_LOG_SEVERITY is dropped, so the null case really runs without it, and
  // only the value pushed above reaches the child.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).starts_with("KS_CEF_LOG_SEVERITY=")) continue;
    env_text.emplace_back(*e);
  }
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  // /proc/self/exe names this test binary, so the child runs the same echo initializer.
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child;
  EXPECT_EQ(
      posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, env.data()),
      0);
  // The parent waits for the child before reading. If the child wrote nothing, the text is empty
  // and the case fails.
  waitpid(child, nullptr, 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(dir);
  return text;
}

TEST(CefLoggingTest, MinimumSeverityComesFromTheEnvironment) {
  struct Case {
    const char* value;
    std::string seen;  // Level, VLOG(1) on, LOG_IS_ON(INFO).
  };
  // Empty, unknown, trailing-garbage and overflowing values all fall back to info, "0 0 1".
  // "disable" reads as 99, which turns info off.
  const Case cases[] = {
      {nullptr, "0 0 1"},    {"info", "0 0 1"},
      {"verbose", "-1 1 1"}, {"-1", "-1 1 1"},
      {"warning", "1 0 0"},  {"2", "2 0 0"},
      {"error", "2 0 0"},    {"disable", "99 0 0"},
      {"", "0 0 1"},         {"loud", "0 0 1"},
      {"1x", "0 0 1"},       {"99999999999999999999", "0 0 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelInChild(c.value), c.seen) << (c.value ? c.value : "unset");
  }
}

TEST(CefLoggingTest, LogIsOnFollowsTheMinimumSeverity) {
  struct Case {
    int level;
    bool verbose, info, warning, error;
  };
  // A severity is on when the level is at or below its value. At 1, warning (1) and error (2) are
  // on and info (0) is off. At 3, even error is off.
  const Case cases[] = {
      {-1, true, true, true, true},    {0, false, true, true, true},
      {1, false, false, true, true},   {2, false, false, false, true},
      {3, false, false, false, false},
  };
  for (const Case& c : cases) {
    cef_logging::SetMinLogLevel(c.level);
    EXPECT_EQ(cef_logging::GetMinLogLevel(), c.level);
    EXPECT_EQ(LOG_IS_ON(VERBOSE), c.verbose) << c.level;
    EXPECT_EQ(LOG_IS_ON(INFO), c.info) << c.level;
    EXPECT_EQ(LOG_IS_ON(WARNING), c.warning) << c.level;
    EXPECT_EQ(LOG_IS_ON(ERROR), c.error) << c.level;
    // VLOG(1) follows Apply's global verbosity, which is only nonzero for negative levels.
    EXPECT_EQ(VLOG_IS_ON(1), c.verbose) << c.level;
  }
  // Restores the default so later tests start from info.
  cef_logging::SetMinLogLevel(cef_logging::kSeverityINFO);
}

class CefLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/cef_log_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  // Runs even when an assertion ends a test early, so the sink is never left open on a removed
  // directory.
  void TearDown() override {
    cef_logging::StopLogFile();
    cef_logging::SetMinLogLevel(cef_logging::kSeverityINFO);
    fs::remove_all(root_);
  }

  // Reads the whole file as lines, without their newlines. A missing file gives no lines.
  std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path root_;
};

TEST_F(CefLogFileTest, LinesNameSeverityAndSourceFile) {
  // The engine is handed a Windows-form path.
  const std::string path = root_.string() + "\\cef.log";
  ASSERT_TRUE(cef_logging::StartLogFile(path).ok());
  cef_logging::SetMinLogLevel(cef_logging::kSeverityINFO);
  // Four of the nine entries reach the file. VLOG(1) is dropped at info, VLOG(2) at verbose, and
  // the warning at error. The last error is logged after the file closed.
  VLOG(1) << "hidden verbose";
  LOG(INFO) << "Requested new access token";
  LOG(WARNING) << "Config directory is not specified";
  cef_logging::SetMinLogLevel(cef_logging::kSeverityVERBOSE);
  VLOG(1) << "Inbox worker: start reading frame length";
  VLOG(2) << "too verbose";
  cef_logging::SetMinLogLevel(cef_logging::kSeverityERROR);
  LOG(WARNING) << "hidden warning";
  LOG(ERROR) << "Invalid s2c param";
  cef_logging::StopLogFile();
  LOG(ERROR) << "after the file was closed";

  const std::vector<std::string> lines = Lines(root_ / "cef.log");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"INFO", "Requested new access token"},
      {"WARNING", "Config directory is not specified"},
      {"VERBOSE1", "Inbox worker: start reading frame length"},
      {"ERROR", "Invalid s2c param"},
  };
  // Asserted first, so the loop below never indexes past the lines that were read.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // "[MMDD/HHMMSS.ffffff:SEVERITY:file(line)] text"
    ASSERT_EQ(line[0], '[') << line;
    // Index 5 is the slash after "[MMDD".
    EXPECT_EQ(line[5], '/') << line;
    // The source file appears as its repository-relative path.
    EXPECT_NE(line.find(":" + expected[i].first +
                        ":platform/cef/cef_logging_test.cc("),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(")] " + expected[i].second)) << line;
  }
}

// A site past its bound writes the count of what it held back into the
// file as the file ends, at the site's own place.
TEST_F(CefLogFileTest, CountsOfLinesHeldBackReachTheFileAtItsEnd) {
  ASSERT_TRUE(cef_logging::StartLogFile((root_ / "cef.log").string()).ok());
  // One LOG site runs kSiteLinesPerInterval + 9 times. klog writes up to its bound and holds back
  // the 9 lines past it. StopLogFile then logs the count as a WARNING from that site, so the file
  // holds bound + 1 lines.
  for (int i = 0; i < klog::kSiteLinesPerInterval + 9; ++i) {
    LOG(INFO) << "flood " << i;
  }
  cef_logging::StopLogFile();
  const std::vector<std::string> lines = Lines(root_ / "cef.log");
  ASSERT_EQ(lines.size(), klog::kSiteLinesPerInterval + 1u);
  EXPECT_TRUE(lines.back().ends_with("] 9 lines from here held back"))
      << lines.back();
  EXPECT_NE(lines.back().find(":WARNING:platform/cef/cef_logging_test.cc("),
            std::string::npos)
      << lines.back();
}

// A process that ends with counts still held, as the client does after its
// last lines, writes them to the file and to standard error.
TEST_F(CefLogFileTest, CountsHeldBackAtExitReachTheFileAndStandardError) {
  const fs::path file = root_ / "exit.log";
  // The death-test block runs in a child. std::exit runs the atexit hook that StartLogFile
  // registered, and that hook writes the "4 lines" count. The regex checks the count on the
  // child's standard error, and the parent then checks the file.
  EXPECT_EXIT(
      {
        if (!cef_logging::StartLogFile(file.string()).ok()) std::exit(2);
        for (int i = 0; i < klog::kSiteLinesPerInterval + 4; ++i) {
          LOG(INFO) << "flood " << i;
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "cef_logging_test.cc:[0-9]+\\] 4 lines from here held back");
  const std::vector<std::string> lines = Lines(file);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with("] 4 lines from here held back"))
      << lines.back();
}

TEST_F(CefLogFileTest, AnotherFileReplacesTheFirstAndFailuresAreReported) {
  ASSERT_TRUE(cef_logging::StartLogFile((root_ / "one.log").string()).ok());
  LOG(WARNING) << "first";
  // Replacing the sink closes one.log, so "second" goes only to two.log, and each file holds
  // exactly one line.
  ASSERT_TRUE(cef_logging::StartLogFile((root_ / "two.log").string()).ok());
  LOG(WARNING) << "second";
  cef_logging::StopLogFile();
  ASSERT_EQ(Lines(root_ / "one.log").size(), 1u);
  ASSERT_EQ(Lines(root_ / "two.log").size(), 1u);
  EXPECT_TRUE(Lines(root_ / "two.log")[0].ends_with("] second"));

  // The missing subdirectory makes fopen fail, and the status message names the path.
  const absl::Status status =
      cef_logging::StartLogFile((root_ / "missing" / "x.log").string());
  EXPECT_FALSE(status.ok());
  EXPECT_NE(std::string(status.message()).find("missing/x.log"),
            std::string::npos);
}

}  // namespace
