/*
 * Tests ShellExecute and SHGetKnownFolderPath against real processes and files in a fresh
 * temporary directory per test. Environment changes go through ScopedEnv so that each test
 * restores them. Started programs run detached and write their results later, so the tests poll
 * with WaitUntil instead of reading at once. Scripts with a shebang stand in for both the launched
 * executable and xdg-open.
 */
#include "platform/win32/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/testing/shell_hook.h"
#include "platform/win32/text.h"
#include "testing/test_waits.h"

namespace {

namespace fs = std::filesystem;
using ::orrendel::kestrune::testing::WaitUntil;

// Reverses the pointer packing of the result, so a result can be compared with the SE_ERR_* values
// and with 32.
int AsInt(HINSTANCE result) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

// Restores the environment variables a test changes.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // A missing variable is saved as nullopt, so the destructor unsets it instead of setting it to
    // empty.
    saved_.push_back(
        {name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Restores in reverse order, so if one name is set twice, its original value is the one left
    // in place.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The started programs write their files in the background.
bool WaitForFile(const fs::path& path) {
  // Waits for non-empty content, not just existence, since the file may be created before it is
  // written.
  return WaitUntil([&] { return fs::exists(path) && !ReadAll(path).empty(); });
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/shell_test.XXXXXX";
    // mkdtemp replaces the XXXXXX suffix in place, so `dir` holds the created path afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // The execute bit makes Execute's X_OK check pass, so the script is started rather than sent
    // to xdg-open.
    chmod(path.c_str(), 0755);
  }

  fs::path root_;
  // Because it is a member, variables set by a test are restored when the fixture is destroyed,
  // after TearDown.
  ScopedEnv env_;
};

TEST_F(ShellTest, KnownFoldersFollowXdgAndHome) {
  struct Case {
    const char* home;
    const char* data_home;
    const char* documents;
    const KNOWNFOLDERID* id;
    std::optional<std::wstring> expected;
  };
  const Case cases[] = {
      {"/home/u", nullptr, nullptr, &FOLDERID_LocalAppData,
       L"/home/u/.local/share"},
      {"/home/u", "/data", nullptr, &FOLDERID_LocalAppData, L"/data"},
      {"/home/u", "relative", nullptr, &FOLDERID_LocalAppData,
       L"/home/u/.local/share"},
      {"/home/u/", nullptr, nullptr, &FOLDERID_Profile, L"/home/u"},
      {"/home/u", nullptr, nullptr, &FOLDERID_Documents, L"/home/u/Documents"},
      {"/home/u", nullptr, "/docs", &FOLDERID_Documents, L"/docs"},
      {"/home/u", nullptr, nullptr, &FOLDERID_Desktop, L"/home/u/Desktop"},
      {"/home/u", nullptr, nullptr, &FOLDERID_Downloads, L"/home/u/Downloads"},
      {nullptr, nullptr, nullptr, &FOLDERID_LocalAppData, std::nullopt},
      {nullptr, "/data", nullptr, &FOLDERID_LocalAppData, L"/data"},
      {nullptr, nullptr, nullptr, &FOLDERID_Profile, std::nullopt},
  };
  // Each case gets its own ScopedEnv, so one case's settings are undone before the next case runs.
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("HOME", c.home);
    env.Set("XDG_DATA_HOME", c.data_home);
    env.Set("XDG_DOCUMENTS_DIR", c.documents);
    env.Set("XDG_DESKTOP_DIR", nullptr);
    env.Set("XDG_DOWNLOAD_DIR", nullptr);
    // Starts as a non-null value so the failure cases prove the function resets *path to null.
    PWSTR path = reinterpret_cast<PWSTR>(1);
    const HRESULT result =
        SHGetKnownFolderPath(*c.id, KF_FLAG_DEFAULT, nullptr, &path);
    if (c.expected) {
      ASSERT_EQ(result, S_OK);
      EXPECT_EQ(std::wstring(path), *c.expected);
    } else {
      EXPECT_EQ(result, E_FAIL);
      EXPECT_EQ(path, nullptr);
    }
    // Called in both branches; on failure path is null, and free accepts null.
    CoTaskMemFree(path);
  }
}

TEST_F(ShellTest, StartsAnExecutableDetachedInItsDirectory) {
  // "..\service\" relative to the working directory, as the client asks.
  fs::create_directories(root_ / "client");
  fs::create_directories(root_ / "service");
  WriteScript(root_ / "service" / "Service.exe",
              "pwd > started; echo \"$@\" >> started");
  const fs::path old_cwd = fs::current_path();
  // The working directory is changed only for the call; Execute makes the directory absolute
  // before returning, so it can be restored right away.
  fs::current_path(root_ / "client");
  const int result = AsInt(ShellExecuteA(nullptr, "open", "Service.exe",
                                         "--a \"b c\"", "..\\service\\", 1));
  fs::current_path(old_cwd);
  EXPECT_GT(result, 32);
  // The program writes two lines.
  ASSERT_TRUE(WaitUntil(
      [&] { return Lines(ReadAll(root_ / "service" / "started")) >= 2; }));
  const std::string text = ReadAll(root_ / "service" / "started");
  EXPECT_EQ(text, fs::canonical(root_ / "service").string() + "\n--a b c\n");
}

TEST_F(ShellTest, ReportsWindowsResults) {
  fs::create_directories(root_ / "dir");
  // PATH holds only the empty temporary directory, so XdgOpenAvailable fails and the https case
  // reports SE_ERR_NOASSOC.
  env_.Set("PATH", root_.c_str());  // No xdg-open.
  struct Case {
    const wchar_t* file;
    const wchar_t* directory;
    int expected;
  };
  const std::wstring missing_dir = (root_ / "nope").wstring();
  const std::wstring dir = (root_ / "dir").wstring();
  const Case cases[] = {
      {L"ms-settings:", nullptr, SE_ERR_NOASSOC},
      {L"ms-settings:privacy", nullptr, SE_ERR_NOASSOC},
      {L"missing.exe", dir.c_str(), SE_ERR_FNF},
      {L"Service.exe", missing_dir.c_str(), SE_ERR_PNF},
      {L"https://vexlor.example/", nullptr, SE_ERR_NOASSOC},
      {L"", nullptr, SE_ERR_FNF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        AsInt(ShellExecuteW(nullptr, L"open", c.file, nullptr, c.directory, 1)),
        c.expected)
        << platform_win32::WideToUtf8(c.file);
  }
}

TEST_F(ShellTest, UrlsAndFoldersGoToXdgOpen) {
  // A fake xdg-open appends its first argument to `opened`, showing each target that was handed
  // over.
  WriteScript(root_ / "xdg-open",
              "echo \"$1\" >> '" + (root_ / "opened").string() + "'");
  env_.Set("PATH", root_.c_str());
  fs::create_directories(root_ / "Licenses");
  EXPECT_GT(AsInt(ShellExecuteW(nullptr, L"open", L"https://vexlor.example/a",
                                nullptr, nullptr, 1)),
            32);
  // Waits for the first target before opening the second so the two lines land in a fixed order.
  ASSERT_TRUE(WaitForFile(root_ / "opened"));
  const std::wstring folder = (root_ / "Licenses").wstring();
  EXPECT_GT(AsInt(ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr,
                                nullptr, 1)),
            32);
  EXPECT_TRUE(WaitUntil([&] {
    return ReadAll(root_ / "opened").find("Licenses") != std::string::npos;
  }));
  EXPECT_EQ(
      ReadAll(root_ / "opened"),
      "https://vexlor.example/a\n" + (root_ / "Licenses").string() + "\n");
}

TEST_F(ShellTest, HookAndEnvironmentRecordInsteadOfStarting) {
  std::vector<platform_win32::ShellExecuteCall> calls;
  platform_win32::SetShellExecuteHookForTesting(
      [&](const platform_win32::ShellExecuteCall& call) {
        calls.push_back(call);
        // The hook's return value becomes ShellExecute's result unchanged, here 2.
        return 2;
      });
  EXPECT_EQ(AsInt(ShellExecuteA(nullptr, "open", "Service.exe", nullptr,
                                "..\\service\\", 1)),
            2);
  platform_win32::SetShellExecuteHookForTesting(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, L"Service.exe");
  EXPECT_EQ(calls[0].directory, L"..\\service\\");
  EXPECT_EQ(calls[0].show, 1);

  const fs::path log = root_ / "calls.log";
  env_.Set("KS_SHELL_EXECUTE_LOG", log.c_str());
  // "ms-settings:" would otherwise give SE_ERR_NOASSOC, so a result above 32 shows the log takes
  // precedence over the scheme check.
  EXPECT_GT(AsInt(ShellExecuteW(nullptr, L"open", L"ms-settings:", nullptr,
                                nullptr, 1)),
            32);
  EXPECT_EQ(ReadAll(log), "open\tms-settings:\t\t\t1\n");
}

}  // namespace
