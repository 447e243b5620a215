// Test support for tests that run whole programs (the client, the
// development service, or the test program itself as a probe): a scratch
// folder, children started with exactly the environment a case chooses and
// their output in a file, and waits that give up instead of hanging.
//
// Failures to start a child are test failures (the caller goes on and its
// own checks then fail with the child's output); nothing here throws.
#ifndef CLIENT_TESTING_CHILD_PROCESSES_H_
#define CLIENT_TESTING_CHILD_PROCESSES_H_

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"

namespace kestrune::process_testing {

// The running program, and the folder it is in (where the build puts the
// programs the tests start).
std::string ProgramPath();
std::string ProgramDir();

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// True once the file at `path` contains `text`; false when it still does not
// after `timeout`. The file may appear late.
bool AwaitTextInFile(const std::string& path, std::string_view text,
                     absl::Duration timeout);

// True once the process `pid` catches `signal_number` (has a handler of its
// own for it); false when it has ended or still does not after `timeout`.
bool AwaitSignalCaught(pid_t pid, int signal_number, absl::Duration timeout);

// The entries of this process's environment a child needs to run as this
// test does: the sanitizers' options and PATH. A child given these and its
// own variables sees nothing else of the test's environment.
std::vector<std::string> SanitizerEnvironment();

// This process's whole environment but for the variables `names`.
std::vector<std::string> EnvironmentWithout(
    std::initializer_list<std::string_view> names);

// A fresh folder below $TEST_TMPDIR (or /tmp), removed with everything in it
// when this ends.
class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // Makes the folder, named `prefix` and a unique suffix; false when it
  // could not be made.
  bool Create(std::string_view prefix);

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string Path(std::string_view name) const;

 private:
  std::string path_;
};

struct SpawnOptions {
  std::string program;
  std::vector<std::string> args;  // After the program.
  std::vector<std::string> env;   // NAME=value: all the child gets.
  std::string output_file;        // Standard output and error; truncated.
  std::string working_dir;        // Empty: this process's.
};

// The children a test started. Those still running when this ends are
// killed and reaped, so a failed assertion leaves no process behind. For one
// thread.
class ChildProcesses {
 public:
  ChildProcesses() = default;
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;
  ~ChildProcesses();

  // The child's pid; -1 with a test failure when it could not be started.
  pid_t Spawn(const SpawnOptions& options);

  // The child's exit code (128 + the signal when a signal ended it), or
  // nullopt when it has not ended within `timeout` (it is still owned then)
  // or is not a child started here. Infinite: waits as long as it runs.
  std::optional<int> WaitForExit(pid_t pid, absl::Duration timeout);

  // Kills and reaps every child still running.
  void KillAll();

 private:
  std::vector<pid_t> pids_;
};

}  // namespace kestrune::process_testing

#endif  // CLIENT_TESTING_CHILD_PROCESSES_H_
