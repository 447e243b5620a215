/*
 * Helpers for tests that start real programs: locating this test binary, reading and polling
 * files, polling /proc for a child's signal handlers, building a child's environment, a scratch
 * folder and a set of spawned children. Every wait is a loop against absl::Now() with a deadline,
 * so an infinite timeout waits forever, and a zero or negative timeout returns without a single
 * check. ChildProcesses holds each pid it started until WaitForExit or KillAll reaps it.
 */
#include "client/testing/child_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

extern char** environ;

namespace kestrune::process_testing {
namespace {

constexpr absl::Duration kPoll = absl::Milliseconds(5);

// True for an environ entry "NAME=value" whose name is exactly `name`: the '=' check keeps "PATH"
// from matching "PATHEXT=...", and the size check keeps that index inside the entry.
bool HasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) &&
         entry[name.size()] == '=';
}

// Builds the null-terminated char* array that posix_spawn wants; the pointers point into `texts`,
// so it takes a non-const reference and `texts` must outlive the spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string ProgramPath() {
  char self[4096];
  // One byte is held back; readlink adds no terminator, and on failure (-1) the result is empty.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  return std::string(self, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ProgramDir() {
  const std::string path = ProgramPath();
  return path.substr(0, path.rfind('/'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool AwaitTextInFile(const std::string& path, std::string_view text,
                     absl::Duration timeout) {
  const absl::Time give_up = absl::Now() + timeout;
  while (absl::Now() < give_up) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    absl::SleepFor(kPoll);
  }
  return false;
}

bool AwaitSignalCaught(pid_t pid, int signal_number, absl::Duration timeout) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  const absl::Time give_up = absl::Now() + timeout;
  while (absl::Now() < give_up) {
    std::ifstream in(status);
    // No status file means the process is gone, so the wait fails at once instead of running out
    // the timeout.
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
      // An ended child waits as a zombie for its parent.
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos)
        return false;
      // "SigCgt:\t<hex mask>", bit n-1 for signal n.
      if (line.rfind("SigCgt:", 0) != 0) continue;
      // Skips the 7 characters of "SigCgt:", and strtoull skips the tab; for SIGTERM (15) the bit
      // tested is bit 14, mask value 0x4000.
      const unsigned long long mask =
          std::strtoull(line.c_str() + 7, nullptr, 16);
      if ((mask >> (signal_number - 1)) & 1) return true;
    }
    // Short: the point is to signal the moment the handler is there.
    absl::SleepFor(absl::Microseconds(200));
  }
  return false;
}

std::vector<std::string> SanitizerEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    for (std::string_view name :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "PATH"}) {
      if (HasName(*e, name)) env.push_back(*e);
    }
  }
  return env;
}

std::vector<std::string> EnvironmentWithout(
    std::initializer_list<std::string_view> names) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::none_of(names.begin(), names.end(), [&](std::string_view name) {
          return HasName(*e, name);
        })) {
      env.push_back(*e);
    }
  }
  return env;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::Create(std::string_view prefix) {
  const char* tmp = getenv("TEST_TMPDIR");
  // An unset or empty TEST_TMPDIR falls back to /tmp; prefix "ks" gives /tmp/ks_XXXXXX, and
  // mkdtemp replaces the six X's in place.
  std::string templ = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  templ.append("/").append(prefix).append("_XXXXXX");
  if (mkdtemp(templ.data()) == nullptr) return false;
  // path_ is set only on success, so after a failed Create the destructor removes nothing.
  path_ = templ;
  return true;
}

std::string TempDir::Path(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

ChildProcesses::~ChildProcesses() { KillAll(); }

void ChildProcesses::KillAll() {
  for (pid_t pid : pids_) {
    kill(pid, SIGKILL);
    // A blocking reap after SIGKILL; it also collects children that had already exited, so none
    // stays a zombie.
    waitpid(pid, nullptr, 0);
  }
  pids_.clear();
}

pid_t ChildProcesses::Spawn(const SpawnOptions& options) {
  std::vector<std::string> args = {options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = options.env;
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.working_dir.empty()) {
    // File actions run in order, and the chdir comes first, so a relative output_file is opened
    // inside working_dir.
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, 1, options.output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Standard error becomes a copy of the output descriptor, so both streams land in one file in
  // write order.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ADD_FAILURE() << "cannot start " << options.program << ": "
                  << strerror(error);
    return -1;
  }
  pids_.push_back(pid);
  return pid;
}

std::optional<int> ChildProcesses::WaitForExit(pid_t pid,
                                               absl::Duration timeout) {
  // Only pids still in pids_ are waited on; a pid already reaped here gets nullopt, not its old
  // code.
  if (std::find(pids_.begin(), pids_.end(), pid) == pids_.end()) {
    return std::nullopt;
  }
  const absl::Time give_up = absl::Now() + timeout;
  while (absl::Now() < give_up) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::erase(pids_, pid);
      // For example, exit(3) gives 3, and a SIGKILL gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    absl::SleepFor(kPoll);
  }
  return std::nullopt;
}

}  // namespace kestrune::process_testing
