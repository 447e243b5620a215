// Waits for the browser are measured on the steady clock: a wall clock
// stepped under a call (a resume from suspend, a time sync) neither
// stretches nor cuts it. The probe program makes the call; libfaketime,
// preloaded into it alone, steps its wall clock and leaves the monotonic
// clock alone. Skipped without libfaketime.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "testing/faketime.h"

extern char** environ;

namespace {

using ::orrendel::kestrune::testing::FaketimeEnvironment;
using ::orrendel::kestrune::testing::kFaketimeLibrary;

// The probe's call bound, and when the step comes: well inside the call.
constexpr int kCallSeconds = 5;
constexpr std::chrono::seconds kStepAfter{1};

std::string ProbePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
          "devtools_wall_clock_probe")
      .string();
}

// A line of the child's output, or what was read when it ended or the
// bound ran out.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  bool ReadLine(std::string* line, std::chrono::seconds bound) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (true) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        *line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      if (std::chrono::steady_clock::now() >= give_up) return false;
      char chunk[256];
      const ssize_t n = read(fd_, chunk, sizeof(chunk));
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0) {
        return false;
      } else if (errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else if (errno != EINTR) {
        return false;
      }
    }
  }

 private:
  const int fd_;
  std::string buffer_;
};

struct StepCase {
  const char* name;
  const char* step;  // libfaketime's relative offset.
};

class WallClockStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(WallClockStepTest, ACallAgainstASilentBrowserTakesItsBoundExactly) {
  if (access(kFaketimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "No libfaketime at " << kFaketimeLibrary;
  }
  char dir_template[] = "/tmp/ks-wall-clock-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string offset_file = std::string(dir_template) + "/offset";
  std::ofstream(offset_file) << "+0\n";

  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
  };
  const std::vector<std::string> faketime = FaketimeEnvironment(offset_file);
  env.insert(env.end(), faketime.begin(), faketime.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string probe = ProbePath();
  std::string seconds = std::to_string(kCallSeconds);
  std::vector<char*> argv = {const_cast<char*>(probe.c_str()), seconds.data(),
                             nullptr};

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr,
                                  argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(spawned, 0) << probe;
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  LineReader reader(out[0]);

  std::string line;
  // Sanitizers on busy cores take a while to start a program.
  EXPECT_TRUE(reader.ReadLine(&line, std::chrono::seconds(120)));
  EXPECT_EQ(line, "calling");
  std::this_thread::sleep_for(kStepAfter);
  std::ofstream(offset_file) << GetParam().step << "\n";
  // A wait that followed the wall clock back would last an hour.
  const bool ended = reader.ReadLine(&line, std::chrono::seconds(120));
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  std::filesystem::remove_all(dir_template);
  ASSERT_TRUE(ended) << "the call did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // "took N ms: no answer in time"
  ASSERT_TRUE(absl::StartsWith(line, "took ")) << line;
  const std::size_t ms_end = line.find(" ms: ");
  ASSERT_NE(ms_end, std::string::npos) << line;
  long long took_ms = 0;
  ASSERT_TRUE(absl::SimpleAtoi(line.substr(5, ms_end - 5), &took_ms)) << line;
  EXPECT_EQ(line.substr(ms_end + 5), "no answer in time");
  EXPECT_GE(took_ms, kCallSeconds * 1000) << "the step cut the wait";
  // The rest only bounds the slices and a slow machine.
  EXPECT_LT(took_ms, kCallSeconds * 1000 + 20'000) << "the step stretched it";
}

INSTANTIATE_TEST_SUITE_P(Steps, WallClockStepTest,
                         ::testing::Values(StepCase{"Back30Seconds", "-30"},
                                           StepCase{"BackTwoHours", "-2h"},
                                           StepCase{"ForwardTwoHours", "+2h"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
