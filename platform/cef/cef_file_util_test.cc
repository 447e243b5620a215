/*
 * Checks the directory helpers against real directories under a fresh temporary root that each
 * test removes.
 */
#include "platform/cef/cef_file_util.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;

class CefFileUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/cef_file_util_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(CefFileUtilTest, CreatesNestedDirectoriesFromWindowsFormPaths) {
  // The client joins its configuration paths with backslashes.
  const std::string config = root_.string() + "\\Vexlor\\Orrendel\\CEF\\";
  EXPECT_FALSE(CefDirectoryExists(config));
  EXPECT_TRUE(CefCreateDirectory(config));
  EXPECT_TRUE(fs::is_directory(root_ / "Vexlor" / "Orrendel" / "CEF"));
  EXPECT_TRUE(CefDirectoryExists(config));
  // Mixed '/' and '\' separators name the same directory.
  EXPECT_TRUE(CefDirectoryExists(root_.string() + "/Vexlor\\Orrendel"));
  // Creating what exists succeeds.
  EXPECT_TRUE(CefCreateDirectory(config));
}

TEST_F(CefFileUtilTest, FailsForFilesAndEmptyPaths) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(CefDirectoryExists((root_ / "file").string()));
  // mkdir gives EEXIST for the file, which the loop passes, so the final directory check is what
  // reports false.
  EXPECT_FALSE(CefCreateDirectory((root_ / "file").string()));
  // mkdir under a file fails with ENOTDIR, not EEXIST, so creation stops there.
  EXPECT_FALSE(CefCreateDirectory((root_ / "file" / "below").string()));
  EXPECT_FALSE(CefDirectoryExists(""));
  EXPECT_FALSE(CefCreateDirectory(""));
}

TEST_F(CefFileUtilTest, RelativePathsStartAtTheWorkingDirectory) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  // The relative path is resolved against the working directory set just above, which is restored
  // before the check.
  EXPECT_TRUE(CefCreateDirectory("a\\b"));
  fs::current_path(old_cwd);
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b"));
}

}  // namespace
