// The crash keys and the switches handed to child processes come from the
// process's own command line, which cannot change once the process runs. So
// each case runs this program again with the command line it needs: the
// child runs one probe (chosen by --gtest_filter) and writes what it saw to
// the file named by KS_PROBE_OUT; the parent holds the expectations.
#include "client/crash_keys.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/testing/child_processes.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_crash_util.h"
#include "platform/cef/testing/crash_keys_hook.h"
#include "testing/test_waits.h"

namespace kestrune::desktop {
namespace {

using process_testing::ReadFile;

constexpr char kProbeOut[] = "KS_PROBE_OUT";

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "" : value;
}

// One run of this program as a probe.
class ProbeRun {
 public:
  // Starts probe `test` (a test name of this program) with `switches` on its
  // command line and `env` added to the sanitizer settings; `dir` holds its
  // files.
  ProbeRun(const std::string& dir, const std::string& name,
           const std::string& test, std::vector<std::string> switches,
           std::vector<std::string> env)
      : out_(dir + "/" + name + ".out"), log_(dir + "/" + name + ".log") {
    env.push_back(absl::StrCat(kProbeOut, "=", out_));
    for (std::string& entry : process_testing::SanitizerEnvironment()) {
      env.push_back(entry);
    }
    process_testing::SpawnOptions options;
    options.program = "/proc/self/exe";
    options.args = {"--gtest_filter=" + test};
    options.args.insert(options.args.end(), switches.begin(), switches.end());
    options.env = std::move(env);
    options.output_file = log_;
    pid_ = child_.Spawn(options);
  }

  // What the probe wrote; empty with a test failure when it did not pass.
  std::string Finish(
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout) {
    const std::optional<int> exit_code = child_.WaitForExit(pid_, timeout);
    const std::string log = ReadFile(log_);
    if (!exit_code.has_value()) {
      ADD_FAILURE() << "probe did not end\n" << log;
      return "";
    }
    if (*exit_code != 0 || !absl::StrContains(log, "[  PASSED  ] 1 test")) {
      ADD_FAILURE() << "probe failed\n" << log;
      return "";
    }
    return ReadFile(out_);
  }

 private:
  std::string out_;
  std::string log_;
  // Killed when the run ends unfinished.
  process_testing::ChildProcesses child_;
  pid_t pid_ = -1;
};

class CrashKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Create("crash_keys"));
    dir_ = temp_.path();
  }

  process_testing::TempDir temp_;
  std::string dir_;
};

// ---- Probes: they run only as a child of the tests below. ----

bool IsProbe() { return !Env(kProbeOut).empty(); }

// Copies the switches onto a fresh child command line and writes the child's
// argv after the program, one element a line, then whether reporting was on.
TEST(CrashKeysProbe, AppendSwitches) {
  if (!IsProbe()) GTEST_SKIP() << "runs as a child of CrashKeysTest";
  CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
  child->SetProgram("child");
  child->AppendSwitchWithValue("type", "gpu-process");
  AppendFaultbaySwitches(child);
  std::vector<CefString> argv;
  child->GetArgv(argv);
  std::string text;
  for (size_t i = 1; i < argv.size(); ++i) {
    absl::StrAppend(&text, argv[i].ToString(), "\n");
  }
  absl::StrAppend(&text, "reporting=", CefCrashReportingEnabled() ? 1 : 0,
                  "\n");
  WriteFile(Env(kProbeOut), text);
}

// The crash-key thread's promise: it looks every 10 ms, 500 times at most.
constexpr int kLooks = 500;
constexpr absl::Duration kLookInterval = absl::Milliseconds(10);

// Runs the crash-key thread's body; when KS_PROBE_ENABLE_AFTER_MS is set,
// turns reporting on (into KS_PROBE_KEYS) that long after the thread
// started. When KS_PROBE_REFERENCE is set, a thread beside it sleeps as the
// promise says the body does when reporting stays off, so that a busy
// machine stretches both alike. Writes when the body returned (ms after it
// started), when reporting was turned on (-1: never), how long the
// reference took (-1: none), and the keys file as it is at the end
// ("absent" when it was never written).
TEST(CrashKeysProbe, WaitForReporting) {
  if (!IsProbe()) GTEST_SKIP() << "runs as a child of CrashKeysTest";
  const std::string keys = Env("KS_PROBE_KEYS");
  ASSERT_FALSE(keys.empty());
  int enable_after_ms = -1;
  if (!Env("KS_PROBE_ENABLE_AFTER_MS").empty()) {
    ASSERT_TRUE(
        absl::SimpleAtoi(Env("KS_PROBE_ENABLE_AFTER_MS"), &enable_after_ms));
  }
  const absl::Time start = absl::Now();
  absl::Time returned;
  std::thread waiter([&] {
    SetCrashKeysWhenReady();
    returned = absl::Now();
  });
  int64_t reference_ms = -1;
  std::thread reference;
  if (!Env("KS_PROBE_REFERENCE").empty()) {
    reference = std::thread([&] {
      for (int i = 0; i < kLooks; ++i) absl::SleepFor(kLookInterval);
      reference_ms = absl::ToInt64Milliseconds(absl::Now() - start);
    });
  }
  int enabled_at_ms = -1;
  if (enable_after_ms >= 0) {
    absl::SleepFor(absl::Milliseconds(enable_after_ms));
    // Taken before: the thread cannot see reporting on any earlier.
    enabled_at_ms = absl::ToInt64Milliseconds(absl::Now() - start);
    platform_cef::SetCrashReportingForTesting(keys);
  }
  waiter.join();
  if (reference.joinable()) reference.join();
  const std::string file = std::filesystem::exists(keys)
                               ? absl::StrCat("[", ReadFile(keys), "]")
                               : "absent";
  WriteFile(Env(kProbeOut),
            absl::StrCat(absl::ToInt64Milliseconds(returned - start), "\n",
                         enabled_at_ms, "\n", reference_ms, "\n", file));
}

// ---- The tests ----

struct SwitchCase {
  std::vector<std::string> global;  // The browser process's own switches.
  bool reporting;
  std::vector<std::string> child;  // The child's argv after the program.
};

TEST_F(CrashKeysTest, ChildGetsTheBrowserProcessesFaultbaySwitches) {
  const SwitchCase cases[] = {
      // Neither: the child's line is left as it was.
      {{}, false, {"--type=gpu-process"}},
      {{}, true, {"--type=gpu-process"}},
      // Both, with or without reporting; always session first.
      {{"--faultbay_ksv_session=ks-1", "--faultbay_channel=beta"},
       false,
       {"--type=gpu-process", "--faultbay_ksv_session=ks-1",
        "--faultbay_channel=beta"}},
      {{"--faultbay_channel=beta", "--faultbay_ksv_session=ks-1"},
       true,
       {"--type=gpu-process", "--faultbay_ksv_session=ks-1",
        "--faultbay_channel=beta"}},
      // Only the one the browser process has.
      {{"--faultbay_channel=stable"},
       false,
       {"--type=gpu-process", "--faultbay_channel=stable"}},
      {{"--faultbay_ksv_session=ks-2"},
       true,
       {"--type=gpu-process", "--faultbay_ksv_session=ks-2"}},
      // Values as they are: with a space, empty; the last of a repeated
      // switch; a name in capitals is the same switch.
      {{"--faultbay_ksv_session=a b", "--faultbay_channel="},
       false,
       {"--type=gpu-process", "--faultbay_ksv_session=a b",
        "--faultbay_channel"}},
      {{"--faultbay_channel=one", "--faultbay_channel=two",
        "--FAULTBAY_KSV_SESSION=Ks-3"},
       false,
       {"--type=gpu-process", "--faultbay_ksv_session=Ks-3",
        "--faultbay_channel=two"}},
      // Look-alikes are not copied.
      {{"--faultbay_session=x", "--faultbay=y", "--ksv_session=z",
        "--channel=w"},
       false,
       {"--type=gpu-process"}},
  };
  std::vector<std::unique_ptr<ProbeRun>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> env;
    if (cases[i].reporting) {
      env.push_back(absl::StrCat("KS_CRASH_KEYS_FILE=", dir_, "/keys", i));
    }
    runs.push_back(std::make_unique<ProbeRun>(dir_, absl::StrCat("switches", i),
                                              "CrashKeysProbe.AppendSwitches",
                                              cases[i].global, env));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(absl::StrJoin(cases[i].global, " "));
    std::vector<std::string> expected = cases[i].child;
    expected.push_back(absl::StrCat("reporting=", cases[i].reporting ? 1 : 0));
    const std::string out = runs[i]->Finish();
    EXPECT_EQ(out, absl::StrCat(absl::StrJoin(expected, "\n"), "\n"));
    // Copying the switches never writes crash keys.
    EXPECT_FALSE(std::filesystem::exists(absl::StrCat(dir_, "/keys", i)));
  }
}

struct WaitCase {
  const char* name;
  std::vector<std::string> global;
  int enable_after_ms;  // -1: never.
  // When the thread's body returns at the soonest, in ms after it started.
  int returns_from_ms;
  // At the latest, in ms after reporting was turned on; -1 when it never
  // is: then the body gives up as a reference thread of kLooks sleeps of
  // kLookInterval beside it ends, and before it has slept half as long
  // again.
  int returns_within_ms;
  const char* keys;  // The keys file at the end.
};

// Times are compared with what a busy machine cannot stretch: the moment
// reporting was turned on, or a reference thread beside the body that
// sleeps as its promise says.
TEST_F(CrashKeysTest, CrashKeyThreadWaitsForReporting) {
  const std::vector<std::string> both = {"--faultbay_ksv_session=ks-1",
                                         "--faultbay_channel=beta"};
  const WaitCase cases[] = {
      // Never enabled: 500 waits of 10 ms after the first test, then the
      // thread gives up without writing anything.
      {"never", both, -1, 5000, -1, "absent"},
      // Enabled after 2 s: the keys are written shortly after.
      {"late", both, 2000, 2000, 1500, "[channel=beta\nksv_session=ks-1\n]"},
      // Enabled from the start: no wait; only the switches present count.
      {"at_once", {"--faultbay_channel=beta"}, 0, 0, 1000, "[channel=beta\n]"},
      // Enabled but neither switch: nothing to write.
      {"no_switches", {}, 0, 0, 1000, "absent"},
  };
  std::vector<std::unique_ptr<ProbeRun>> runs;
  for (const WaitCase& c : cases) {
    std::vector<std::string> env = {
        absl::StrCat("KS_PROBE_KEYS=", dir_, "/", c.name, ".keys")};
    if (c.enable_after_ms >= 0) {
      env.push_back(
          absl::StrCat("KS_PROBE_ENABLE_AFTER_MS=", c.enable_after_ms));
    } else {
      env.push_back("KS_PROBE_REFERENCE=1");
    }
    runs.push_back(std::make_unique<ProbeRun>(
        dir_, c.name, "CrashKeysProbe.WaitForReporting", c.global, env));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const WaitCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string out = runs[i]->Finish();
    const std::vector<std::string> lines =
        absl::StrSplit(out, absl::MaxSplits('\n', 3));
    ASSERT_EQ(lines.size(), 4u) << out;
    int returned_ms = 0;
    int enabled_ms = 0;
    int reference_ms = 0;
    ASSERT_TRUE(absl::SimpleAtoi(lines[0], &returned_ms)) << out;
    ASSERT_TRUE(absl::SimpleAtoi(lines[1], &enabled_ms)) << out;
    ASSERT_TRUE(absl::SimpleAtoi(lines[2], &reference_ms)) << out;
    EXPECT_GE(returned_ms, c.returns_from_ms);
    if (c.enable_after_ms >= 0) {
      // A thread that saw reporting on ended after it was turned on.
      EXPECT_GE(returned_ms, enabled_ms);
      EXPECT_LT(returned_ms - enabled_ms, c.returns_within_ms);
    } else {
      ASSERT_GE(reference_ms, c.returns_from_ms) << out;
      EXPECT_LT(returned_ms, reference_ms * 3 / 2)
          << "the reference took " << reference_ms << " ms";
    }
    EXPECT_EQ(lines[3], c.keys);
  }
}

}  // namespace
}  // namespace kestrune::desktop
