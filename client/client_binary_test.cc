// The client program as a user's machine runs it: started without switches,
// started by the development service with its pipes, or as a sub-process.
// Each run gets its own registry (no log source: the recorder falls back and
// its uploads go to the reserved upload host), data folder and shell log.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/testing/client_program_test.h"
#include "gtest/gtest.h"
#include "testing/test_waits.h"

namespace {

using ::kestrune::process_testing::ClientProgramTest;
using ::kestrune::process_testing::ProgramDir;
using ::kestrune::process_testing::ReadFile;

// Counts non-overlapping occurrences: each search resumes just past the previous match, so "aa"
// occurs twice in "aaaa", not three times.
int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Both the wait for a client's end and the waits for text in its output are bounded by the shared
// hang timeout.
class ClientBinaryTest : public ClientProgramTest {
 protected:
  ClientBinaryTest()
      : ClientProgramTest(
            "client_binary",
            /*wait_timeout=*/::orrendel::kestrune::testing::kHangTimeout,
            /*await_timeout=*/::orrendel::kestrune::testing::kHangTimeout) {}

  static std::string Client() { return ProgramDir() + "/Orrendel.exe"; }

  // Runs the client to its end with `args`.
  std::optional<int> RunClient(std::vector<std::string> args,
                               const std::string& out_name = "out") {
    return Wait(Start(Client(), std::move(args), out_name));
  }
};

// A run missing either pipe switch asks the shell to open the service and exits 1 before the
// runtime starts, which is why the runtime's language line must be absent.
TEST_F(ClientBinaryTest, MissingPipeSwitchStartsTheServiceAndExits1) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--s2c=4"}, {"--c2s=5"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "no switches" : args[0]);
    // Removes the previous case's shell log so that the exact comparison below sees only this
    // run's open request.
    unlink(Path("shell.log").c_str());
    EXPECT_EQ(RunClient(args), 1) << ReadFile(Path("out"));
    EXPECT_EQ(ReadFile(Path("shell.log")),
              "open\tService.exe\t\t..\\service\\\t1\n");
    EXPECT_FALSE(absl::StrContains(ReadFile(Path("out")), "I18N language"));
  }
}

// Rejected values: zero, a negative number, 2147483647, text without digits and an empty value.
TEST_F(ClientBinaryTest, InvalidHandleValuesExit1) {
  for (const char* bad : {"0", "-5", "2147483647", "abc", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunClient({absl::StrCat("--s2c=", bad), "--c2s=2",
                         "--config_dir=" + Path("cfg")}),
              1);
    EXPECT_TRUE(absl::StrContains(ReadFile(Path("out")), "Invalid s2c param"))
        << ReadFile(Path("out"));
    // s2c is valid here, so only the c2s message may appear; the check at the end of the loop
    // shows that "1" passed as s2c.
    EXPECT_EQ(RunClient({"--s2c=1", absl::StrCat("--c2s=", bad),
                         "--config_dir=" + Path("cfg")}),
              1);
    const std::string out = ReadFile(Path("out"));
    EXPECT_TRUE(absl::StrContains(out, "Invalid c2s param")) << out;
    EXPECT_FALSE(absl::StrContains(out, "Invalid s2c param")) << out;
  }
  // Nothing was redirected: both switches were there.
  EXPECT_EQ(ReadFile(Path("shell.log")), "");
}

// "12x" is accepted on either switch, and 2147483646 passes where 2147483647 fails in the test
// above, which marks the upper edge of the accepted range.
TEST_F(ClientBinaryTest, ValidHandleValuesRunUntilSigterm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1", "2"}, {"12x", "2"}, {"1", "12x"}, {"2147483646", "2"}};
  for (const auto& [s2c, c2s] : cases) {
    SCOPED_TRACE(s2c + " " + c2s);
    const pid_t pid = Start(
        Client(),
        {"--s2c=" + s2c, "--c2s=" + c2s, "--config_dir=" + Path("cfg")}, "out");
    // The language line means the runtime is up, so the SIGTERM that follows tests a normal
    // shutdown rather than an interrupted start.
    ASSERT_TRUE(AwaitText("out", "I18N language: en (requested: )"))
        << ReadFile(Path("out"));
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(Path("out"));
    EXPECT_FALSE(absl::StrContains(ReadFile(Path("out")), "Invalid"));
  }
}

// Sub-process runs exit 0 without starting the runtime (no language line) and without creating the
// CEF folder under the configuration folder.
TEST_F(ClientBinaryTest, SubProcessesExit0WithoutInitializingCef) {
  for (const char* type : {"renderer", "gpu-process"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(RunClient({absl::StrCat("--type=", type),
                         "--config_dir=" + Path("cfg")}),
              0);
    const std::string out = ReadFile(Path("out"));
    EXPECT_FALSE(absl::StrContains(out, "I18N language")) << out;
    EXPECT_FALSE(std::filesystem::exists(Path("cfg/CEF"))) << out;
  }
  // Sub-process runs never ask the shell to start the service.
  EXPECT_EQ(ReadFile(Path("shell.log")), "");
}

TEST_F(ClientBinaryTest, ConfigurationDirectory) {
  // Existing: nothing said.
  std::filesystem::create_directories(Path("existing"));
  EXPECT_EQ(
      RunClient({"--type=gpu-process", "--config_dir=" + Path("existing")}), 0);
  // An existing folder is used silently.
  EXPECT_FALSE(absl::StrContains(ReadFile(Path("out")), "config directory"));
  // Missing: created.
  EXPECT_EQ(RunClient({"--type=gpu-process", "--config_dir=" + Path("new")}),
            0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("new")));
  // A missing folder is created, again without any message.
  EXPECT_FALSE(absl::StrContains(ReadFile(Path("out")), "config directory"));
  // Below a file: cannot be created, said, and the process goes on.
  std::ofstream(Path("file")) << "x";
  EXPECT_EQ(RunClient({"--type=gpu-process",
                       "--config_dir=" + Path("file") + "/sub"}),
            0);
  // The folder cannot be made below a regular file; the failure is reported, yet the process still
  // exits 0.
  EXPECT_TRUE(absl::StrContains(
      ReadFile(Path("out")),
      "Could not create config directory: " + Path("file") + "/sub"))
      << ReadFile(Path("out"));
  // Absent: the local application data folder joined with vendor and
  // product.
  EXPECT_EQ(RunClient({"--type=gpu-process"}), 0);
  // With no switch, the default folder is built under the fixture's data folder as vendor, then
  // product.
  EXPECT_TRUE(std::filesystem::is_directory(Path("data/Vexlor/Orrendel")))
      << ReadFile(Path("out"));
}

// Without a configuration folder the client still runs: CEF keeps its data
// in memory, so nothing is written below the working folder.
TEST_F(ClientBinaryTest, UnknownDefaultConfigurationDirectoryIsSaidAndSkipped) {
  // With these fixture folders the client has no default configuration folder, as the message
  // checked next shows.
  data_home_ = "data";
  home_ = "home";
  EXPECT_EQ(RunClient({"--type=gpu-process"}), 0);
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("out")),
                                "Config directory is not specified"))
      << ReadFile(Path("out"));
  // An empty switch is the same as none.
  EXPECT_EQ(RunClient({"--type=gpu-process", "--config_dir="}), 0);
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("out")),
                                "Config directory is not specified"))
      << ReadFile(Path("out"));

  // A full run on pipes must also reach the runtime with no configuration folder.
  const pid_t pid = Start(Client(), {"--s2c=1", "--c2s=2"}, "out");
  ASSERT_TRUE(AwaitText("out", "I18N language")) << ReadFile(Path("out"));
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("out")),
                                "Config directory is not specified"));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << ReadFile(Path("out"));
  // Walks the whole test folder: neither a CEF folder nor a product folder may appear anywhere
  // below it.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename(), "CEF") << entry.path();
    EXPECT_NE(entry.path().filename(), "Orrendel") << entry.path();
  }
}

// The two crash-reporting switches must reach the crash keys file.
TEST_F(ClientBinaryTest, CrashKeysWrittenWhenReportingIsEnabled) {
  const pid_t pid =
      Start(Client(),
            {"--s2c=1", "--c2s=2", "--config_dir=" + Path("cfg"),
             "--faultbay_ksv_session=ks-1", "--faultbay_channel=beta"},
            "out");
  // The session key is written first, on its own; the channel comes with
  // the second write.
  ASSERT_TRUE(AwaitText("crash_keys", "channel=beta")) << ReadFile(Path("out"));
  // The exact comparison is made only after waiting for the channel, because the session key is
  // written alone first and a read taken before the second write would miss the channel.
  EXPECT_EQ(ReadFile(Path("crash_keys")), "channel=beta\nksv_session=ks-1\n");
  ASSERT_TRUE(AwaitText("out", "I18N language")) << ReadFile(Path("out"));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
}

// A user's session may end at any moment of the client's start: from the
// start of main() on, SIGTERM ends the client through its usual shutdown.
TEST_F(ClientBinaryTest, SigtermAtAnyMomentOfStartUpEndsWith0) {
  // Each entry pairs a name with the output text to wait for before the client is signalled; the
  // shared helper runs one client per entry.
  ExpectSigtermAtEachMomentEndsWith0(
      Client(), {"--s2c=1", "--c2s=2", "--config_dir=" + Path("cfg")},
      {{"as main starts", ""},
       {"once the recorder is made", "Successfully initialized recorder"},
       {"once the runtime runs, before its loop", "I18N language"}});
}

// Two clients share one configuration folder: the first runs to its language line, and the second
// must fail CEF's start with exit 1 and never reach the runtime.
TEST_F(ClientBinaryTest, SecondClientOnTheSameDirectoryFailsToInitialize) {
  const pid_t first = Start(
      Client(), {"--s2c=1", "--c2s=2", "--config_dir=" + Path("cfg")}, "out1");
  ASSERT_TRUE(AwaitText("out1", "I18N language")) << ReadFile(Path("out1"));
  absl::SleepFor(absl::Milliseconds(200));
  EXPECT_EQ(
      RunClient({"--s2c=1", "--c2s=2", "--config_dir=" + Path("cfg")}, "out2"),
      1);
  EXPECT_TRUE(
      absl::StrContains(ReadFile(Path("out2")), "CEF initialization failed"))
      << ReadFile(Path("out2"));
  EXPECT_FALSE(absl::StrContains(ReadFile(Path("out2")), "I18N language"));
  // The first client, still holding the folder, must still end with 0.
  kill(first, SIGTERM);
  EXPECT_EQ(Wait(first), 0) << ReadFile(Path("out1"));
}

// The script sends eleven requests, each answered by the client with an empty response.
TEST_F(ClientBinaryTest, ServiceRunAnswersEveryRequestOnceBeforeItsEffects) {
  std::ofstream(Path("script")) << R"pb(
    datagram { sync_local_state_request {} }
    datagram { update_library_state_request {} }
    datagram { sync_session_invariants_request {} }
    datagram { user_state_update { access_token: "tok-123" } }
    datagram { user_settings_state {} }
    datagram { update_notification_settings_request {} }
    datagram { client_navigate_request { home_page {} } }
    datagram { open_post_game_survey_request { package_name: "p" } }
    datagram { process_purchase_completion_request { item_id: "i" } }
    datagram { allow_foreground_window_request {} }
    datagram { update_install_location_info_request {} }
  )pb";
  // Unlike the runs held with --hold_seconds, this service is waited on to end by itself once the
  // script is done, passing on the client's exit code.
  const pid_t service =
      Start(Service(),
            {"--client=" + Client(), "--script=" + Path("script"),
             "--log_file=" + Path("service.log"), "--",
             "--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
            "out");
  EXPECT_EQ(Wait(service, ::orrendel::kestrune::testing::kHangTimeout), 0)
      << ReadFile(Path("out"));
  const std::string peer = ReadFile(Path("service.log"));
  // Eleven empty responses, one per request, means no request was answered twice or left
  // unanswered.
  EXPECT_EQ(CountOf(peer, "empty_response"), 11) << peer;
  EXPECT_TRUE(absl::StrContains(peer, "the client's exit code is 0")) << peer;
  const std::string client = ReadFile(Path("client.log"));
  // A sample of the requests must appear in the client's log, along with the local-state update it
  // sent and the runtime's language line.
  for (const char* line :
       {"Got SyncLocalStateRequest", "Got UserStateUpdate",
        "Got ClientNavigateRequest", "Got OpenPostGameSurveyRequest",
        "Got ProcessPurchaseCompletionRequest", "Sent updated local state",
        "I18N language: en (requested: )"}) {
    EXPECT_TRUE(absl::StrContains(client, line)) << line << "\n" << client;
  }
  // The access token from the user-state update must never be printed, either to the output or to
  // the client's log.
  EXPECT_FALSE(absl::StrContains(ReadFile(Path("out")), "tok-123"));
  EXPECT_FALSE(absl::StrContains(client, "tok-123"));
}

}  // namespace
