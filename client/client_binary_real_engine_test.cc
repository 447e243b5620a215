// The client program on the real browser engine (KS_CEF_ENGINE=devtools).
// The client builds Windows paths, its folders joined with `\`: each must
// land as nested folders here, never as one name that holds the
// backslashes. A termination request ends the client through its usual
// shutdown at any moment of its start, and also when its browser hangs or
// never answers; the browser's death ends it the same way by itself.
// Skipped without the browser.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/testing/client_program_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/devtools_engine.h"
#include "testing/test_waits.h"

namespace {

using ::kestrune::process_testing::ClientProgramTest;
using ::kestrune::process_testing::ProgramDir;
using ::kestrune::process_testing::ReadFile;
using ::orrendel::kestrune::testing::kHangTimeout;
using ::platform_cef::devtools::kBrowserProgram;
using ::testing::IsEmpty;

// The children of `pid`, from each of its threads (the child of a thread
// is listed only under that thread).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

// The browser a client started: its child that leads a process group of
// its own. -1 when there is none.
pid_t BrowserOf(pid_t client) {
  for (pid_t child : ChildrenOf(client)) {
    if (getpgid(child) == child) return child;
  }
  return -1;
}

// Whether nothing of the group `pgid` is left. Its helpers are reaped by
// whoever inherited them, which may take a moment after they died.
bool GroupGone(pid_t pgid) {
  const absl::Time give_up = absl::Now() + kHangTimeout;
  while (kill(-pgid, 0) == 0 || errno != ESRCH) {
    if (absl::Now() >= give_up) return false;
    absl::SleepFor(absl::Milliseconds(20));
  }
  return true;
}

// A browser group the test stopped: killed when the test leaves it
// behind, as a stopped process would stay forever.
class StoppedGroup {
 public:
  explicit StoppedGroup(pid_t pgid) : pgid_(pgid) {}
  StoppedGroup(const StoppedGroup&) = delete;
  StoppedGroup& operator=(const StoppedGroup&) = delete;
  ~StoppedGroup() {
    if (pgid_ > 0 && kill(-pgid_, 0) == 0) kill(-pgid_, SIGKILL);
  }

 private:
  const pid_t pgid_;
};

// A moment of the main window's creation: the line the client's log shows
// by then, and how long after it.
struct CreationMoment {
  const char* name;
  const char* shown;
  absl::Duration after;
  bool stop_the_browser = false;  // SIGSTOP to the browser's group first.
};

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

  // The client's output (its log switch, then what it wrote to its
  // standard error), for failure messages and for lines logged after the
  // runtime's log file closed.
  std::string Output(const std::string& out_name,
                     const std::string& log_name = "") const {
    std::string text = ReadFile(Path(out_name));
    if (!log_name.empty()) text = ReadFile(Path(log_name)) + text;
    return text;
  }

  void ExpectSigtermAtMomentEndsWith0(const std::string& script,
                                      const CreationMoment& moment, int n);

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
    const absl::Time give_up = absl::Now() + kHangTimeout;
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

// A browser may hang with its pipe open (stopped here, as a debugger or a
// frozen cgroup leaves it): the close of its page then never gets an
// answer. The client must still leave through its usual shutdown, soon
// after the service asks, and take the browser's whole group with it.
TEST_F(ClientBinaryRealEngineTest, SigtermEndsTheClientOfAHungBrowser) {
  std::ofstream(Path("script"))
      << "datagram { client_navigate_request { home_page {} } }\n";
  const pid_t service = Start(
      Service(),
      {"--client=" + Client(), "--script=" + Path("script"),
       "--hold_seconds=forever",
       // Far above the client's promised bound: a hang shows as a slow
       // end and a kill, not as the service's early SIGKILL.
       "--stop_timeout_seconds=120", "--log_file=" + Path("service.log"), "--",
       "--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
      "out");
  ASSERT_GT(service, 0);
  ASSERT_TRUE(AwaitText("client.log", "new window shown", kHangTimeout))
      << Output("out", "client.log");
  const std::vector<pid_t> clients = ChildrenOf(service);
  ASSERT_EQ(clients.size(), 1u) << Output("out", "client.log");
  const pid_t browser = BrowserOf(clients[0]);
  ASSERT_GT(browser, 0) << "no browser under the client";
  StoppedGroup stopped(browser);
  ASSERT_EQ(kill(-browser, SIGSTOP), 0) << strerror(errno);

  const absl::Time asked = absl::Now();
  ASSERT_EQ(kill(service, SIGTERM), 0);
  // The service ends as soon as its client did.
  const std::optional<int> code = Wait(service, kHangTimeout);
  const absl::Duration took = absl::Now() - asked;
  const std::string client = Output("out", "client.log");
  ASSERT_TRUE(code.has_value()) << client;
  EXPECT_EQ(code, 0) << client;
  const std::string peer = ReadFile(Path("service.log"));
  EXPECT_TRUE(absl::StrContains(peer, "the client's exit code is 0")) << peer;
  EXPECT_LT(took, absl::Seconds(45)) << client;
  EXPECT_TRUE(absl::StrContains(client, "Shutting down with")) << client;
  EXPECT_TRUE(GroupGone(browser)) << "the browser's group is left";
}

// Until its first answer a browser may take a minute; a termination request
// ends that wait. A browser that starts and never answers (stopped here the
// moment it is forked, long before it could answer) is stopped, and the
// client leaves through its usual shutdown at once instead of failing its
// start a minute later.
TEST_F(ClientBinaryRealEngineTest, SigtermEndsTheWaitForASilentBrowser) {
  const std::vector<std::string> args = {"--s2c=1", "--c2s=2",
                                         "--config_dir=" + Path("cfg")};
  // A browser that answered before it was stopped makes the run moot: the
  // run is tried again, a few times at most.
  constexpr int kAttempts = 3;
  bool silent = false;
  for (int attempt = 0; attempt < kAttempts && !silent; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::string out = "silent-" + std::to_string(attempt);
    const pid_t client = Start(Client(), args, out);
    ASSERT_GT(client, 0);
    pid_t browser = -1;
    const absl::Time give_up = absl::Now() + kHangTimeout;
    while (browser < 0 && absl::Now() < give_up) {
      const std::vector<pid_t> children = ChildrenOf(client);
      if (children.empty()) {
        absl::SleepFor(absl::Milliseconds(1));
        continue;
      }
      browser = children[0];
      // Stopped before its group exists, the child still gets it from
      // the client, which sets it too.
      kill(browser, SIGSTOP);
    }
    ASSERT_GT(browser, 0) << Output(out);
    // Only once it leads its own group may the group be signalled: until
    // then that is the client's.
    while (getpgid(browser) != browser && absl::Now() < give_up) {
      absl::SleepFor(absl::Milliseconds(1));
    }
    ASSERT_EQ(getpgid(browser), browser) << Output(out);
    StoppedGroup stopped(browser);
    ASSERT_EQ(kill(-browser, SIGSTOP), 0) << strerror(errno);
    ASSERT_TRUE(AwaitText(out, "Starting the browser", kHangTimeout))
        << Output(out);
    // The client waits for the browser a while.
    absl::SleepFor(absl::Seconds(2));
    if (absl::StrContains(Output(out), " is up")) {
      kill(client, SIGKILL);
      Wait(client, kHangTimeout);
      continue;
    }
    silent = true;

    const absl::Time asked = absl::Now();
    ASSERT_EQ(kill(client, SIGTERM), 0);
    const std::optional<int> code = Wait(client, kHangTimeout);
    const absl::Duration took = absl::Now() - asked;
    const std::string text = Output(out);
    RecordProperty("sigterm_to_exit", absl::FormatDuration(took));
    EXPECT_EQ(code, 0) << text;
    // Its usual shutdown, stretched by busy cores, and far from the minute
    // a wait for the browser that SIGTERM did not end takes (whose end
    // would also fail CEF's start, below).
    EXPECT_LT(took, absl::Seconds(30)) << text;
    EXPECT_FALSE(absl::StrContains(text, "CEF initialization failed")) << text;
    EXPECT_TRUE(absl::StrContains(text, "log events not uploaded")) << text;
    EXPECT_TRUE(GroupGone(browser)) << "the browser's group is left";
  }
  EXPECT_TRUE(silent) << "the browser answered before it was stopped, "
                      << kAttempts << " times";
}

// The service runs `script` on a client of its own and gets SIGTERM at
// `moment`: it must end with the client, soon, through the client's usual
// shutdown, which says what it could not upload and takes the browser's
// group with it. `n` keeps the run's files apart from the others'.
void ClientBinaryRealEngineTest::ExpectSigtermAtMomentEndsWith0(
    const std::string& script, const CreationMoment& moment, int n) {
  const std::string id = std::to_string(n);
  const std::string log = "client-" + id + ".log";
  const pid_t service =
      Start(Service(),
            {"--client=" + Client(), "--script=" + Path(script),
             "--hold_seconds=forever",
             // Far above the bound asserted: a hang shows as a slow end and
             // a kill, not as the service's early SIGKILL.
             "--stop_timeout_seconds=120",
             "--log_file=" + Path("service-" + id + ".log"), "--",
             "--log=" + Path(log), "--config_dir=" + Path("cfg-" + id)},
            "out-" + id);
  ASSERT_GT(service, 0);
  ASSERT_TRUE(AwaitText(log, moment.shown, kHangTimeout))
      << Output("out-" + id, log);
  const std::vector<pid_t> clients = ChildrenOf(service);
  ASSERT_EQ(clients.size(), 1u) << Output("out-" + id, log);
  const pid_t browser = BrowserOf(clients[0]);
  ASSERT_GT(browser, 0) << "no browser under the client";
  StoppedGroup stopped(browser);
  if (moment.stop_the_browser) {
    ASSERT_EQ(kill(-browser, SIGSTOP), 0) << strerror(errno);
  }
  absl::SleepFor(moment.after);

  const absl::Time asked = absl::Now();
  ASSERT_EQ(kill(service, SIGTERM), 0);
  const std::optional<int> code = Wait(service, kHangTimeout);
  const absl::Duration took = absl::Now() - asked;
  const std::string client = Output("out-" + id, log);
  RecordProperty(absl::StrCat("case", id), absl::FormatDuration(took));
  ASSERT_TRUE(code.has_value()) << client;
  EXPECT_EQ(code, 0) << client;
  const std::string peer = ReadFile(Path("service-" + id + ".log"));
  EXPECT_TRUE(absl::StrContains(peer, "the client's exit code is 0")) << peer;
  // Seconds in a release build; sanitizers on busy cores stretch it.
  EXPECT_LT(took, absl::Seconds(45)) << client;
  EXPECT_TRUE(absl::StrContains(client, "log events not uploaded")) << client;
  EXPECT_TRUE(GroupGone(browser)) << "the browser's group is left";
}

// The main window's browser is made while the window is created, and a
// user's session may end in the middle of that: the creation may complete,
// fail, be given up for the request, or wait on a browser that stopped
// answering. Each way, the client leaves through its usual shutdown soon
// after the service passes the request on, says what it could not upload,
// and takes the browser's group with it.
TEST_F(ClientBinaryRealEngineTest, SigtermWhileTheMainWindowsBrowserIsMade) {
  const CreationMoment moments[] = {
      {"as the window is created", "Main window created", absl::ZeroDuration()},
      {"100 ms into the creation", "Main window created",
       absl::Milliseconds(100)},
      {"200 ms into the creation", "Main window created",
       absl::Milliseconds(200)},
      {"once the window is shown", "new window shown", absl::ZeroDuration()},
      {"with the browser stopped at the creation", "Main window created",
       absl::Milliseconds(500), /*stop_the_browser=*/true},
  };
  std::ofstream(Path("script"))
      << "datagram { client_navigate_request { home_page {} } }\n";
  for (size_t i = 0; i < std::size(moments); ++i) {
    SCOPED_TRACE(moments[i].name);
    ASSERT_NO_FATAL_FAILURE(
        ExpectSigtermAtMomentEndsWith0("script", moments[i], i));
  }
}

// Two navigations queued: the second asks for the main window again while
// the first is still making it. A termination request in the middle of
// that must not leave the client waiting on a window or browser that the
// second navigation made, or wanted to make, after it: the client ends
// the same way.
TEST_F(ClientBinaryRealEngineTest, SigtermWhileTwoNavigationsAreQueued) {
  const CreationMoment moments[] = {
      {"as the window is created", "Main window created", absl::ZeroDuration()},
      {"300 ms into the creation", "Main window created",
       absl::Milliseconds(300)},
      {"800 ms into the creation", "Main window created",
       absl::Milliseconds(800)},
  };
  std::ofstream(Path("script"))
      << "datagram { client_navigate_request { home_page {} } }\n"
      << "datagram { client_navigate_request { home_page {} } }\n";
  for (size_t i = 0; i < std::size(moments); ++i) {
    SCOPED_TRACE(moments[i].name);
    ASSERT_NO_FATAL_FAILURE(
        ExpectSigtermAtMomentEndsWith0("script", moments[i], i));
    // A hang costs the service's whole stop bound: one is enough to fail.
    if (HasFailure()) return;
  }
}

// The browser's process may die at any moment once it has started (a
// crash, an out-of-memory kill, a user ending it): while the main window's
// browser is being made, or after. Nothing is left to show, and nothing
// will end the client but the client: it must end by itself through its
// usual shutdown, exit 0 and say what it could not upload; the service,
// which would have held it forever, then ends with its code.
TEST_F(ClientBinaryRealEngineTest, TheBrowsersDeathEndsTheClientByItself) {
  const CreationMoment moments[] = {
      {"as the window is created", "Main window created", absl::ZeroDuration()},
      {"50 ms into the creation", "Main window created",
       absl::Milliseconds(50)},
      {"100 ms into the creation", "Main window created",
       absl::Milliseconds(100)},
      {"once the window is shown", "new window shown", absl::ZeroDuration()},
  };
  std::ofstream(Path("script"))
      << "datagram { client_navigate_request { home_page {} } }\n";
  for (size_t i = 0; i < std::size(moments); ++i) {
    const CreationMoment& c = moments[i];
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(i);
    const std::string log = "client-" + n + ".log";
    const pid_t service =
        Start(Service(),
              {"--client=" + Client(), "--script=" + Path("script"),
               "--hold_seconds=forever", "--stop_timeout_seconds=120",
               "--log_file=" + Path("service-" + n + ".log"), "--",
               "--log=" + Path(log), "--config_dir=" + Path("cfg-" + n)},
              "out-" + n);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(AwaitText(log, c.shown, kHangTimeout))
        << Output("out-" + n, log);
    const std::vector<pid_t> clients = ChildrenOf(service);
    ASSERT_EQ(clients.size(), 1u) << Output("out-" + n, log);
    const pid_t browser = BrowserOf(clients[0]);
    ASSERT_GT(browser, 0) << "no browser under the client";
    absl::SleepFor(c.after);

    const absl::Time killed = absl::Now();
    ASSERT_EQ(kill(-browser, SIGKILL), 0) << strerror(errno);
    // No one asks the client to end: the service holds it forever.
    const std::optional<int> code = Wait(service, kHangTimeout);
    const absl::Duration took = absl::Now() - killed;
    const std::string client = Output("out-" + n, log);
    RecordProperty(absl::StrCat("case", n), absl::FormatDuration(took));
    const std::string peer = ReadFile(Path("service-" + n + ".log"));
    // The end of the test stops the service, not its client.
    if (!code.has_value()) kill(clients[0], SIGKILL);
    ASSERT_TRUE(code.has_value()) << "the client runs on without its browser\n"
                                  << client << peer;
    EXPECT_EQ(code, 0) << client << peer;
    // Seconds in a release build; sanitizers on busy cores stretch it.
    EXPECT_LT(took, absl::Seconds(45)) << client;
    // The client's end came first: the service only then ended it (a
    // SIGTERM to a client whose pipe closed as it ended changes nothing).
    EXPECT_TRUE(absl::StrContains(peer, "the client closed its pipe") ||
                absl::StrContains(peer, "the client ended with exit code"))
        << peer;
    EXPECT_FALSE(absl::StrContains(peer, "Service: got")) << peer;
    EXPECT_TRUE(absl::StrContains(peer, "the client's exit code is 0")) << peer;
    EXPECT_TRUE(absl::StrContains(client, "log events not uploaded")) << client;
    EXPECT_TRUE(GroupGone(browser)) << "the browser's group is left";
    // A hang costs the whole hang bound: one is enough to fail.
    if (HasFailure()) return;
  }
}

}  // namespace
