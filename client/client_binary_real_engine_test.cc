// The client program on the real browser engine (KS_CEF_ENGINE=devtools).
// The client builds Windows paths, its folders joined with `\`: each must
// land as nested folders here, never as one name that holds the
// backslashes. Skipped without the browser.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/testing/client_program_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/devtools_engine.h"

namespace {

using ::kestrune::process_testing::ClientProgramTest;
using ::kestrune::process_testing::ProgramDir;
using ::kestrune::process_testing::ReadFile;
using ::platform_cef::devtools::kBrowserProgram;
using ::testing::IsEmpty;

class ClientBinaryRealEngineTest : public ClientProgramTest {
 protected:
  // A browser starts in about a second; sanitizers and busy cores stretch
  // that many times over.
  ClientBinaryRealEngineTest()
      : ClientProgramTest("client_real_engine",
                          /*wait_timeout=*/absl::Seconds(180),
                          /*await_timeout=*/absl::Seconds(60)) {}

  void SetUp() override {
    if (access(kBrowserProgram, X_OK) != 0) {
      GTEST_SKIP() << "No browser at " << kBrowserProgram;
    }
    ClientProgramTest::SetUp();
  }

  std::vector<std::string> ExtraEnvironment() const override {
    return {"KS_CEF_ENGINE=devtools"};
  }

  static std::string Client() { return ProgramDir() + "/Orrendel.exe"; }

  // Every path below the test's folder whose name holds a backslash.
  std::vector<std::string> PathsWithBackslashes() const {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir_, std::filesystem::directory_options::skip_permission_denied,
             error);
         !error && it != std::filesystem::recursive_directory_iterator();
         it.increment(error)) {
      if (absl::StrContains(it->path().filename().string(), '\\')) {
        found.push_back(it->path().string());
      }
    }
    EXPECT_FALSE(error) << error.message();
    return found;
  }
};

// The default configuration folder (local application data, "Vexlor",
// "Orrendel"), one named by the switch, and the log file the switch names:
// all joined with backslashes by the client. The client runs on pipe
// switches of its own output, as the binary tests do, so its end is ours to
// wait for however slowly a sanitizer build stops.
TEST_F(ClientBinaryRealEngineTest, ClientPathsBecomeNestedFolders) {
  const struct {
    const char* name;
    std::vector<std::string> config_args;
    std::string config_dir;  // Where the folder must be.
  } cases[] = {
      {"default", {}, Path("data/Vexlor/Orrendel")},
      {"switch", {"--config_dir=" + Path("cfg") + "\\sub"}, Path("cfg/sub")},
  };
  std::filesystem::create_directories(Path("logs"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log_name = "logs/" + std::string(c.name) + ".log";
    std::vector<std::string> args = {
        "--s2c=1", "--c2s=2", "--log=" + Path("logs") + "\\" + c.name + ".log"};
    args.insert(args.end(), c.config_args.begin(), c.config_args.end());
    const pid_t pid = Start(Client(), args, "out");
    // The log went to the file the switch names, and the real engine runs.
    ASSERT_TRUE(AwaitText(log_name, "Browser Chrome/"))
        << ReadFile(Path("out"));
    ASSERT_TRUE(AwaitText(log_name, "I18N language")) << ReadFile(Path("out"));
    // The browser makes its disk cache a moment after it answers.
    const std::string root = c.config_dir + "/CEF";
    const absl::Time give_up = absl::Now() + absl::Seconds(60);
    while (!std::filesystem::is_directory(root + "/cache") &&
           absl::Now() < give_up) {
      absl::SleepFor(absl::Milliseconds(50));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(Path("out"));

    // The browser's profile sits in the root cache folder, beside the
    // runtime's lock, and its disk cache in the cache folder.
    EXPECT_TRUE(std::filesystem::exists(root + "/SingletonLock")) << root;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Browser")) << root;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/cache")) << root;
    EXPECT_THAT(PathsWithBackslashes(), IsEmpty());
  }
}

// A user's session may end while the browser starts, which takes longest
// here: from the start of main() on, SIGTERM ends the client through its
// usual shutdown, which stops the browser too.
TEST_F(ClientBinaryRealEngineTest, SigtermAtAnyMomentOfStartUpEndsWith0) {
  ExpectSigtermAtEachMomentEndsWith0(
      Client(), {"--s2c=1", "--c2s=2", "--config_dir=" + Path("cfg")},
      {{"as main starts", ""},
       {"while the browser starts", "Starting the browser"},
       {"once the browser answers", "Browser Chrome/"},
       {"once the runtime runs, before its loop", "I18N language"}});
}

}  // namespace
