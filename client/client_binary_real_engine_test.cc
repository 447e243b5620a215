// The client program on the real browser engine (KS_CEF_ENGINE=devtools),
// started by the development service as a user's machine runs it. The
// client builds Windows paths, its folders joined with `\`: each must land
// as nested folders here, never as one name that holds the backslashes.
// Skipped without the browser.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "absl/strings/match.h"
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
// all joined with backslashes by the client.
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
    const std::string log_name = std::string(c.name) + ".log";
    const std::string service_log = Path(std::string(c.name) + ".service");
    std::vector<std::string> args = {"--client=" + Client(),
                                     "--log_file=" + service_log, "--",
                                     "--log=" + Path("logs") + "\\" + log_name};
    args.insert(args.end(), c.config_args.begin(), c.config_args.end());
    EXPECT_EQ(Wait(Start(Service(), args, "out")), 0) << ReadFile(Path("out"));
    EXPECT_TRUE(
        absl::StrContains(ReadFile(service_log), "the client's exit code is 0"))
        << ReadFile(service_log);

    // The log went to the file the switch names, and the real engine ran.
    const std::string log = ReadFile(Path("logs/" + log_name));
    for (const char* line : {"Starting the browser", "I18N language"}) {
      EXPECT_TRUE(absl::StrContains(log, line)) << line << "\n" << log;
    }
    // The browser's profile sits in the root cache folder, beside the
    // runtime's lock, and its disk cache in the cache folder.
    const std::string root = c.config_dir + "/CEF";
    EXPECT_TRUE(std::filesystem::exists(root + "/SingletonLock")) << root;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Browser")) << root;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/cache")) << root;
    EXPECT_THAT(PathsWithBackslashes(), IsEmpty());
  }
}

}  // namespace
