/*
 * Checks the crash-key store from outside: whether reporting is on, which keys reach the chosen
 * file, and in what form. Most tests choose the file through the testing hook. The environment
 * case needs a fresh process, since the environment setting is read only once per process. So the
 * test binary re-runs itself as a child that sets two keys and exits before any test starts.
 */
#include "platform/cef/cef_crash_util.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/testing/crash_keys_hook.h"

// The parent's environment, copied into each child's so the child runs under the same settings.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Keys = std::map<std::string, std::string>;

// The child side of the environment test: started with KS_TEST_CRASH_CHILD
// set, this program sets two crash keys and exits before any test runs,
// with status 0 when reporting was enabled.
[[maybe_unused]] const bool child_ran = [] {
  if (std::getenv("KS_TEST_CRASH_CHILD") == nullptr) return false;
  const bool enabled = CefCrashReportingEnabled();
  CefSetCrashKeyValue("ksv_session", "s-1");
  CefSetCrashKeyValue("channel", "beta");
  // _exit ends the child at once, before any test runs and without running exit handlers; the
  // status carries whether reporting was enabled.
  _exit(enabled ? 0 : 1);
}();

// Parses "key=value" lines, splitting at the first '=' so a value may hold '='; lines without '='
// are skipped, and a missing file gives an empty map.
Keys ReadKeys(const fs::path& path) {
  Keys keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

class CrashKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/cef_crash_util_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    // Choosing no file disables reporting and, being a change of file, forgets keys an earlier
    // test left, so each test starts disabled and empty.
    platform_cef::SetCrashReportingForTesting("");
  }
  void TearDown() override {
    platform_cef::SetCrashReportingForTesting("");
    fs::remove_all(root_);
  }

  // Runs this program as the child above with `env` added; its exit status.
  int RunChild(const std::vector<std::string>& env_extra) {
    std::vector<std::string> env_text = {"KS_TEST_CRASH_CHILD=1"};
    env_text.insert(env_text.end(), env_extra.begin(), env_extra.end());
    for (char** e = environ; *e != nullptr; ++e) {
      // A KS_CRASH_KEYS_FILE from the parent is left out, so only `env_extra` decides whether the
      // child's reporting is on.
      if (std::string(*e).starts_with("KS_CRASH_KEYS_FILE=")) continue;
      env_text.emplace_back(*e);
    }
    std::vector<char*> env;
    for (std::string& text : env_text) env.push_back(text.data());
    env.push_back(nullptr);
    // Re-runs this same test binary, found through /proc/self/exe.
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child;
    EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv,
                          env.data()),
              0);
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, such as on a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_F(CrashKeysTest, TheEnvironmentEnablesReportingIntoItsFile) {
  const fs::path file = root_ / "crash_keys";
  EXPECT_EQ(RunChild({"KS_CRASH_KEYS_FILE=" + file.string()}), 0);
  EXPECT_EQ(ReadKeys(file),
            (Keys{{"channel", "beta"}, {"ksv_session", "s-1"}}));
  // Without the setting nothing is enabled and nothing is written.
  EXPECT_EQ(RunChild({}), 1);
}

TEST_F(CrashKeysTest, KeysAreKeptOnlyWhileEnabled) {
  EXPECT_FALSE(CefCrashReportingEnabled());
  // Dropped: nothing is enabled, and the empty map checked right after enabling shows it was not
  // kept.
  CefSetCrashKeyValue("ksv_session", "dropped");

  const fs::path file = root_ / "keys";
  platform_cef::SetCrashReportingForTesting(file.string());
  EXPECT_TRUE(CefCrashReportingEnabled());
  EXPECT_EQ(platform_cef::GetCrashKeysForTesting(), Keys{});
  CefSetCrashKeyValue("ksv_session", "s-42");
  CefSetCrashKeyValue("channel", "stable");
  EXPECT_EQ(platform_cef::GetCrashKeysForTesting(),
            (Keys{{"channel", "stable"}, {"ksv_session", "s-42"}}));
  // An empty value removes the key; setting again replaces.
  CefSetCrashKeyValue("channel", "");
  CefSetCrashKeyValue("ksv_session", "s-43");
  EXPECT_EQ(ReadKeys(file), (Keys{{"ksv_session", "s-43"}}));

  // Disabling forgets; keys set meanwhile are dropped; enabling again
  // starts from nothing.
  platform_cef::SetCrashReportingForTesting("");
  EXPECT_FALSE(CefCrashReportingEnabled());
  // Dropped while off, so after re-enabling the file holds only the key set afterwards.
  CefSetCrashKeyValue("channel", "while-off");
  platform_cef::SetCrashReportingForTesting(file.string());
  CefSetCrashKeyValue("channel", "dev");
  EXPECT_EQ(ReadKeys(file), (Keys{{"channel", "dev"}}));
}

TEST_F(CrashKeysTest, KeysAndValuesStayOneLineEach) {
  const fs::path file = root_ / "keys";
  platform_cef::SetCrashReportingForTesting(file.string());
  CefSetCrashKeyValue("a=b", "x");
  CefSetCrashKeyValue("line\nbreak", "x");
  CefSetCrashKeyValue("", "x");
  // The three keys above are ignored; in this value '\n' and '\r' each become a space while '='
  // stays, giving "two lines =ok".
  CefSetCrashKeyValue("channel", "two\nlines\r=ok");
  CefSetCrashKeyValue("name", "\xc3\xa9t\xc3\xa9");
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "channel=two lines =ok\nname=\xc3\xa9t\xc3\xa9\n");
}

TEST_F(CrashKeysTest, AnUnwritableFileLosesNothingElse) {
  platform_cef::SetCrashReportingForTesting(
      (root_ / "missing" / "keys").string());
  EXPECT_TRUE(CefCrashReportingEnabled());
  CefSetCrashKeyValue("channel", "stable");  // Logged, not fatal.
  // The write fails because the parent directory is absent, and nothing creates it.
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

}  // namespace
