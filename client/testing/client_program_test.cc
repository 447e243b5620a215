/*
 * A gtest fixture that runs the client or the development service as child processes in a scratch
 * folder of each test's own. SetUp must succeed before Start. Start builds each child's
 * environment from the folder's variables, the subclass's ExtraEnvironment, and this process's
 * sanitizer options and PATH. Wait and AwaitText apply the fixture's default timeouts, and
 * TearDown kills whatever is still running.
 */
#include "client/testing/client_program_test.h"

#include <signal.h>

#include <filesystem>
#include <utility>

#include "absl/strings/match.h"

namespace kestrune::process_testing {

ClientProgramTest::ClientProgramTest(std::string folder_prefix,
                                     absl::Duration wait_timeout,
                                     absl::Duration await_timeout)
    : folder_prefix_(std::move(folder_prefix)),
      wait_timeout_(wait_timeout),
      await_timeout_(await_timeout) {}

void ClientProgramTest::SetUp() {
  // On failure the ASSERT returns from SetUp with dir_ still empty, so the test fails before any
  // child starts.
  ASSERT_TRUE(temp_.Create(folder_prefix_));
  dir_ = temp_.path();
  std::filesystem::create_directories(Path("registry"));
  std::filesystem::create_directories(Path("data"));
  data_home_ = Path("data");
  // The home is the folder itself, so whatever a child writes under its home stays in the test's
  // folder.
  home_ = dir_;
}

void ClientProgramTest::TearDown() { children_.KillAll(); }

std::string ClientProgramTest::Path(const std::string& name) const {
  return temp_.Path(name);
}

std::string ClientProgramTest::Service() {
  return ProgramDir() + "/../tools/dev_service/dev_service";
}

pid_t ClientProgramTest::Start(const std::string& program,
                               std::vector<std::string> args,
                               const std::string& out_name) {
  SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  options.env = {
      "KS_REGISTRY_DIR=" + Path("registry"),
      "XDG_DATA_HOME=" + data_home_,
      "HOME=" + home_,
      "KS_SHELL_EXECUTE_LOG=" + Path("shell.log"),
      "KS_CRASH_KEYS_FILE=" + Path("crash_keys"),
  };
  // Entries go in this order: the folder's variables, then the subclass's, then the sanitizer
  // options and PATH.
  for (std::string& entry : ExtraEnvironment()) options.env.push_back(entry);
  for (std::string& entry : SanitizerEnvironment()) {
    options.env.push_back(entry);
  }
  options.output_file = Path(out_name);
  options.working_dir = dir_;
  return children_.Spawn(options);
}

std::optional<int> ClientProgramTest::Wait(pid_t pid) {
  return Wait(pid, wait_timeout_);
}

std::optional<int> ClientProgramTest::Wait(pid_t pid, absl::Duration timeout) {
  return children_.WaitForExit(pid, timeout);
}

bool ClientProgramTest::AwaitText(const std::string& file,
                                  const std::string& text) {
  return AwaitText(file, text, await_timeout_);
}

bool ClientProgramTest::AwaitText(const std::string& file,
                                  const std::string& text,
                                  absl::Duration timeout) {
  return AwaitTextInFile(Path(file), text, timeout);
}

void ClientProgramTest::ExpectSigtermAtEachMomentEndsWith0(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<StartMoment>& moments) {
  for (size_t i = 0; i < moments.size(); ++i) {
    const StartMoment& moment = moments[i];
    SCOPED_TRACE(moment.name);
    // Each run gets its own output file (sigterm-0, sigterm-1, ...), so text from an earlier run
    // cannot satisfy a later wait.
    const std::string out = "sigterm-" + std::to_string(i);
    const pid_t pid = Start(program, args, out);
    // An ASSERT here ends the whole loop and skips the later moments; the child already started is
    // then killed in TearDown.
    ASSERT_GT(pid, 0);
    if (moment.shown.empty()) {
      ASSERT_TRUE(AwaitSignalCaught(pid, SIGTERM, await_timeout_))
          << ReadFile(Path(out));
    } else {
      ASSERT_TRUE(AwaitText(out, moment.shown)) << ReadFile(Path(out));
    }
    // SIGTERM is sent only once the moment is confirmed, either by the text in the output or by
    // the handler showing in /proc.
    kill(pid, SIGTERM);
    // Uses wait_timeout_; nullopt (no exit in time) also fails the comparison with 0.
    EXPECT_EQ(Wait(pid), 0) << ReadFile(Path(out));
    EXPECT_TRUE(
        absl::StrContains(ReadFile(Path(out)), "log events not uploaded"))
        << ReadFile(Path(out));
  }
}

}  // namespace kestrune::process_testing
