/*
 * Runs the dev_service program once for a test and watches it. The constructor finds the folder of
 * the running binary and makes a scratch folder. WriteScript and WriteFile put inputs there before
 * Start spawns the service with its log and combined output in that folder. pid_ is set by Start,
 * cleared by Wait once the child is reaped, and used by Signal and the destructor, which kills and
 * reaps any child that is still running.
 */
#include "tools/dev_service/service_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"

extern char** environ;

namespace kestrune::dev_service {

ServiceRun::ServiceRun() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  // If readlink fails, path is empty, rfind gives npos, and bin_dir_ ends up empty.
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  bin_dir_ = path.substr(0, path.rfind('/'));
  const char* tmp = getenv("TEST_TMPDIR");
  std::string templ =
      absl::StrCat(tmp != nullptr ? tmp : "/tmp", "/dev_service_XXXXXX");
  // mkdtemp replaces the XXXXXX in place. If it fails, the scratch files go straight into /tmp.
  dir_ = mkdtemp(templ.data()) != nullptr ? templ : "/tmp";
}

ServiceRun::~ServiceRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const char* name : {"log", "out", "script"}) {
    unlink(Path(name).c_str());
  }
  for (const std::string& name : files_) unlink(Path(name).c_str());
  rmdir(dir_.c_str());
}

void ServiceRun::WriteScript(const std::string& text) {
  std::ofstream(Path("script")) << text;
}

void ServiceRun::WriteFile(const std::string& name, const std::string& text,
                           bool executable) {
  // Renamed into place, so a reader never sees it half written.
  const std::string draft = Path(name + ".new");
  std::ofstream(draft, std::ios::trunc) << text;
  // The mode is set on the draft, so the file is already executable when the rename makes it
  // visible.
  if (executable) chmod(draft.c_str(), 0700);
  EXPECT_EQ(rename(draft.c_str(), Path(name).c_str()), 0) << name;
  files_.push_back(name);
}

void ServiceRun::Start(std::vector<std::string> args, std::string client,
                       std::optional<std::vector<std::string>> env) {
  // The fixture's flags come first. main reads flags left to right, so a repeated --client in
  // `args` overrides it, and a "--" in `args` passes the rest on to the client.
  std::vector<std::string> all = {
      service(), "--client=" + (client.empty() ? stand_in_client() : client),
      "--log_file=" + Path("log")};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into `all` and `env`, which outlive the posix_spawn call below.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (env.has_value()) {
    for (std::string& entry : *env) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, Path("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open, so that stderr shares the descriptor of "out".
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(),
                        env.has_value() ? envp.data() : environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
}

std::optional<int> ServiceRun::Wait(absl::Duration timeout) {
  const absl::Time give_up = absl::Now() + timeout;
  while (absl::Now() < give_up) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. The loop polls every 5 ms until the
    // deadline.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A signal death maps to 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    absl::SleepFor(absl::Milliseconds(5));
  }
  return std::nullopt;
}

void ServiceRun::Signal(int signal_number) { kill(pid_, signal_number); }

std::string ServiceRun::Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServiceRun::AwaitLog(const std::string& text, absl::Duration timeout) {
  const absl::Time give_up = absl::Now() + timeout;
  while (absl::Now() < give_up) {
    // Rereads the whole log file on each poll.
    if (absl::StrContains(log(), text)) return true;
    absl::SleepFor(absl::Milliseconds(5));
  }
  return false;
}

}  // namespace kestrune::dev_service
