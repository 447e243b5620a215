/*
 * Tests path joining, the fatal checks on bad components, and the user-folder lookups. The folder
 * tests drive the lookups through the environment: in these tests local application data reads as
 * XDG_DATA_HOME, and clearing it together with HOME makes both lookups fail. The fixture saves
 * both variables before each test and puts them back afterwards, so a change made by one case
 * never leaks into the next.
 */
#include "client/common/user_dirs/user_dirs.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

// The second case shows that an existing trailing backslash is not doubled. The fourth shows that
// forward slashes are plain characters, so a backslash is still added after "/tmp/cfg".
TEST(JoinPathTest, JoinsWithOneBackslash) {
  struct Case {
    const char* parent;
    const char* child;
    const char* joined;
  } cases[] = {
      {"a", "b", "a\\b"},
      {"a\\", "b", "a\\b"},
      {"C:\\Users\\x", "y\\z", "C:\\Users\\x\\y\\z"},
      {"/tmp/cfg", "CEF", "/tmp/cfg\\CEF"},
  };
  for (const Case& c : cases) {
    // The streamed pair names the failing case, since the loop shares one test.
    EXPECT_EQ(JoinPath(c.parent, c.child), c.joined)
        << c.parent << "|" << c.child;
  }
}

TEST(JoinPathTest, FragmentsJoinInOrder) {
  // "C:\\" already ends with a separator, so only one backslash comes before "y".
  EXPECT_EQ(JoinPathFragments({"C:\\", "y", "z"}), "C:\\y\\z");
  EXPECT_EQ(JoinPathFragments({"C:\\x", "y", "z"}), "C:\\x\\y\\z");
  // Only the first fragment may begin with backslashes, which keeps a leading "\\\\server".
  EXPECT_EQ(JoinPathFragments({"\\\\server", "share"}), "\\\\server\\share");
  EXPECT_EQ(JoinPathFragments({"only"}), "only");
}

// Each expected message tells which rule fired: an empty component or a leading separator.
TEST(JoinPathDeathTest, BadComponentsAreFatal) {
  EXPECT_DEATH(JoinPath("", "b"), "Invalid path components");
  EXPECT_DEATH(JoinPath("a", ""), "Invalid path components");
  EXPECT_DEATH(JoinPath("a", "\\b"), "Invalid path separator");
  EXPECT_DEATH(JoinPathFragments({"a", "", "c"}),
               "Invalid empty path fragment");
  EXPECT_DEATH(JoinPathFragments({""}), "Invalid empty path fragment");
  EXPECT_DEATH(JoinPathFragments({"a", "\\c"}), "Invalid path separator");
}

class UserDataDirTest : public testing::Test {
 protected:
  void SetUp() override {
    SaveEnv("XDG_DATA_HOME", &saved_xdg_);
    SaveEnv("HOME", &saved_home_);
  }
  void TearDown() override {
    RestoreEnv("XDG_DATA_HOME", saved_xdg_);
    RestoreEnv("HOME", saved_home_);
  }
  // An unset variable leaves `out` empty, so RestoreEnv can tell "unset" apart from "set to
  // empty".
  static void SaveEnv(const char* name, std::optional<std::string>* out) {
    const char* value = std::getenv(name);
    if (value != nullptr) *out = value;
  }
  static void RestoreEnv(const char* name,
                         const std::optional<std::string>& value) {
    if (value) {
      // The overwrite flag 1 replaces whatever value the test left behind.
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

TEST_F(UserDataDirTest, LocalAppDataJoinedWithVendorAndProduct) {
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  std::string dir;
  ASSERT_TRUE(GetUserDataDir(&dir));
  // Vendor and product are appended with backslashes even after a slash-style parent.
  EXPECT_EQ(dir, "/srv/data\\Vexlor\\Orrendel");
  std::string local;
  ASSERT_TRUE(GetKnownFolderPath(UserFolder::kLocalAppData, &local));
  EXPECT_EQ(local, "/srv/data");
}

TEST_F(UserDataDirTest, UnknownFolderLeavesOutputUntouched) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // The sentinel proves that neither failing call writes to its output.
  std::string dir = "untouched";
  EXPECT_FALSE(GetUserDataDir(&dir));
  EXPECT_FALSE(GetKnownFolderPath(UserFolder::kProfile, &dir));
  EXPECT_EQ(dir, "untouched");
}

}  // namespace
}  // namespace kestrune::desktop
