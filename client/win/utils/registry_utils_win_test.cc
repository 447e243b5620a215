/*
 * Exercises the registry helpers against a registry store that each test points at a fresh
 * temporary directory through KS_REGISTRY_DIR, so values written by one test never reach another.
 * The fixture writes raw values of any type and size directly through the Win32 calls, which lets
 * the tests set up shapes the helpers must reject. The tests then check the exact status each
 * helper returns, the bytes it reads back, and that protobuf messages round-trip through the
 * binary values unchanged.
 */
#include "client/win/utils/registry_utils_win.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "client/common/ui/delegates/window_status.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/win32/registry.h"

namespace kestrune::desktop {
namespace {

using ::orrendel::kestrune::client::internal::WindowStatus;
using ::testing::EndsWith;
using ::testing::Not;

constexpr wchar_t kServiceKey[] = L"Software\\Vexlor\\Orrendel Services";
constexpr wchar_t kClientKey[] = L"Software\\Vexlor\\Orrendel";

// Every test gets an empty registry of its own.
class RegistryUtilsTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX in place, so `dir` names the created directory; the
  // environment variable must be set before any registry call in the test body.
  void SetUp() override {
    char dir[] = "/tmp/registry_utils_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    setenv("KS_REGISTRY_DIR", dir, 1);
  }
  // The variable is unset before the tree is removed, and remove_all also deletes anything a test
  // created inside root_, such as the plain file in WriteFailureNamesTheCode.
  void TearDown() override {
    unsetenv("KS_REGISTRY_DIR");
    std::filesystem::remove_all(root_);
  }

  // Creating the key first lets a test place a value under a key the helper under test has never
  // opened; a failed create stops the test before the value is set.
  void SetValue(HKEY hive, const wchar_t* path, const wchar_t* name, DWORD type,
                const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data),
                             size),
              0);
    RegCloseKey(key);
  }
  // A string value as Windows stores one: wide characters and their NUL.
  void SetString(HKEY hive, const wchar_t* path, const wchar_t* name,
                 DWORD type, const std::wstring& text) {
    // The size counts the terminating NUL, e.g. L"x" is stored as 2 wide characters, which is 4
    // bytes with a 2-byte wchar_t.
    SetValue(hive, path, name, type, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  void SetInstallFolder(DWORD type, const void* data, DWORD size) {
    SetValue(HKEY_LOCAL_MACHINE, kServiceKey, L"InstallFolder", type, data,
             size);
  }

  std::string root_;
};

// Each step leaves the previous values in place, so the failures are reached in order: no key, key
// without the value, wrong type, too long, and badly shaped strings.
TEST_F(RegistryUtilsTest, InstallFolderFailures) {
  const std::string kOpen =
      "Unable to open HXS base path registry key, ERROR CODE: ";
  const std::string kRead =
      "Unable to read HXS base path from registry, ERROR CODE: ";

  absl::StatusOr<std::wstring> folder = ReadServiceInstallFolder();
  // With no key at all, the open step fails with code 2 before any read is tried.
  EXPECT_EQ(folder.status(), absl::InternalError(kOpen + "2"));

  // The key now exists but holds only another value, so the open succeeds and the read of
  // InstallFolder fails with code 2.
  SetString(HKEY_LOCAL_MACHINE, kServiceKey, L"Other", REG_SZ, L"x");
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "2"));

  const DWORD number = 7;
  SetInstallFolder(REG_DWORD, &number, sizeof(number));
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "13"));

  // 300 characters plus the NUL do not fit the MAX_PATH buffer, so the read fails with code 234
  // rather than returning a cut-off path.
  SetString(HKEY_LOCAL_MACHINE, kServiceKey, L"InstallFolder", REG_SZ,
            std::wstring(300, L'a'));
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "234"));

  // MAX_PATH units hold 259 characters and the NUL, not one more.
  SetString(HKEY_LOCAL_MACHINE, kServiceKey, L"InstallFolder", REG_SZ,
            std::wstring(260, L'a'));
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "234"));

  // Stored without its NUL, this text is rejected with code 13 even though every character is
  // readable.
  const std::wstring unterminated = L"C:\\Host";
  SetInstallFolder(REG_SZ, unterminated.data(),
                   unterminated.size() * sizeof(wchar_t));
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "13"));

  const std::wstring terminated = L"C:\\Host";
  // One byte short of the terminated text gives an odd byte count, which cannot be a whole number
  // of wide characters, so it is rejected with 13.
  SetInstallFolder(REG_SZ, terminated.c_str(),
                   (terminated.size() + 1) * sizeof(wchar_t) - 1);
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "13"));

  // The same well-formed bytes under REG_BINARY fail with 13, because only string types are
  // accepted.
  SetInstallFolder(REG_BINARY, terminated.c_str(),
                   (terminated.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(ReadServiceInstallFolder().status(),
            absl::InternalError(kRead + "13"));
}

TEST_F(RegistryUtilsTest, InstallFolderValues) {
  const struct {
    const char* name;
    DWORD type;
    std::wstring stored;  // Written with its NUL.
    std::wstring expected;
  } kCases[] = {
      {"plain", REG_SZ, L"C:\\Program Files\\Vexlor\\Orrendel Services",
       L"C:\\Program Files\\Vexlor\\Orrendel Services"},
      {"expandable, unexpanded", REG_EXPAND_SZ, L"%ProgramFiles%\\Host",
       L"%ProgramFiles%\\Host"},
      {"longest that fits", REG_SZ, std::wstring(259, L'b'),
       std::wstring(259, L'b')},
      {"up to the first NUL", REG_SZ, std::wstring(L"C:\\A\0junk", 9),
       L"C:\\A"},
      {"just the NUL", REG_SZ, L"", L""},
  };
  // Each case overwrites the same value, so the order of the table does not matter.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    SetString(HKEY_LOCAL_MACHINE, kServiceKey, L"InstallFolder", test_case.type,
              test_case.stored);
    absl::StatusOr<std::wstring> folder = ReadServiceInstallFolder();
    ASSERT_TRUE(folder.ok()) << folder.status();
    EXPECT_EQ(*folder, test_case.expected);
  }
  // A REG_SZ of zero bytes, with no NUL at all, is still read as an empty folder and not as an
  // error.
  SetInstallFolder(REG_SZ, nullptr, 0);
  absl::StatusOr<std::wstring> empty = ReadServiceInstallFolder();
  ASSERT_TRUE(empty.ok()) << empty.status();
  EXPECT_EQ(*empty, L"");
}

TEST_F(RegistryUtilsTest, BinaryValues) {
  const std::string kRead =
      "Unable to read binary value from registry key, ERROR CODE: ";
  // The value 99 is a marker; the missing-value read that follows must fail with code 2.
  DWORD size = 99;
  EXPECT_EQ(ReadRegistryBinaryValue(L"ClientWindowStatus", &size).status(),
            absl::InvalidArgumentError(kRead + "2"));

  // Writing creates the per-user key.
  const BYTE bytes[] = {0, 1, 2, 0xFF, 0};
  // The per-user key does not exist yet, so this write proves that the helper creates it.
  ASSERT_TRUE(WriteRegistryBinaryValue(L"Blob", bytes, sizeof(bytes)).ok());
  absl::StatusOr<std::unique_ptr<BYTE[]>> read =
      ReadRegistryBinaryValue(L"blob", &size);  // Names ignore case.
  ASSERT_TRUE(read.ok()) << read.status();
  ASSERT_EQ(size, sizeof(bytes));
  EXPECT_EQ(std::memcmp(read->get(), bytes, sizeof(bytes)), 0);

  EXPECT_EQ(ReadRegistryBinaryValue(L"Missing", &size).status(),
            absl::InvalidArgumentError(kRead + "2"));
  // `size` still holds 5 from the successful read above, showing that a failed read does not reset
  // it.
  EXPECT_EQ(size, sizeof(bytes));  // Left alone on failure.

  // A string value under the per-user key fails with 13, because only REG_BINARY is accepted.
  SetString(HKEY_CURRENT_USER, kClientKey, L"Text", REG_SZ, L"x");
  EXPECT_EQ(ReadRegistryBinaryValue(L"Text", &size).status(),
            absl::InvalidArgumentError(kRead + "13"));

  // A zero-length write with a null pointer succeeds, and reading it back gives a size of 0.
  ASSERT_TRUE(WriteRegistryBinaryValue(L"Empty", nullptr, 0).ok());
  read = ReadRegistryBinaryValue(L"Empty", &size);
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(size, 0u);

  // Rewriting replaces the bytes and the type.
  SetString(HKEY_CURRENT_USER, kClientKey, L"Blob", REG_SZ, L"text");
  // Only the first 2 bytes are written, so a size of 2 on the next read shows that the earlier
  // 5-byte value was replaced and not kept alongside.
  ASSERT_TRUE(WriteRegistryBinaryValue(L"Blob", bytes, 2).ok());
  read = ReadRegistryBinaryValue(L"Blob", &size);
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(size, 2u);
}

// Making KS_REGISTRY_DIR name a regular file makes key creation fail inside the write helper.
TEST_F(RegistryUtilsTest, WriteFailureNamesTheCode) {
  // A store root that is a file cannot hold keys.
  const std::string file = root_ + "/not_a_directory";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  setenv("KS_REGISTRY_DIR", file.c_str(), 1);
  const BYTE byte = 1;
  const absl::Status status = WriteRegistryBinaryValue(L"Blob", &byte, 1);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()),
              ::testing::StartsWith("Unable to set registry value, ERROR "
                                    "CODE: "));
  // The message must carry a real Windows error code, never 0, so a failed write cannot look like
  // success.
  EXPECT_THAT(std::string(status.message()), Not(EndsWith("CODE: 0")));
}

// A negative coordinate is included so the round trip covers more than small positive fields.
TEST_F(RegistryUtilsTest, WindowStatusRoundTrip) {
  WindowStatus written;
  written.set_x(-1920);
  written.set_y(40);
  written.set_width(1280);
  written.set_height(800);
  ASSERT_TRUE(WriteProtoToRegistry(L"ClientWindowStatus", written).ok());
  absl::StatusOr<WindowStatus> read =
      ReadProtoFromRegistry<WindowStatus>(L"ClientWindowStatus");
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(read->SerializeAsString(), written.SerializeAsString());
  EXPECT_EQ(read->x(), -1920);

  // Only the wire form is stored, nothing around it.
  DWORD size = 0;
  // Reading the raw value shows that it holds exactly the serialized bytes, with no length prefix
  // or type tag around them.
  absl::StatusOr<std::unique_ptr<BYTE[]>> bytes =
      ReadRegistryBinaryValue(L"ClientWindowStatus", &size);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get()), size),
            written.SerializeAsString());

  // A window at the origin with no size is an empty value, read back whole.
  ASSERT_TRUE(WriteProtoToRegistry(L"ClientWindowStatus", WindowStatus()).ok());
  read = ReadProtoFromRegistry<WindowStatus>(L"ClientWindowStatus");
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(read->ByteSizeLong(), 0u);
}

TEST_F(RegistryUtilsTest, ReadProtoFailures) {
  // When the value is missing, the outer INVALID_ARGUMENT message includes the full status of the
  // inner read.
  EXPECT_EQ(
      ReadProtoFromRegistry<WindowStatus>(L"ClientWindowStatus").status(),
      absl::InvalidArgumentError(
          "Unable to parse proto value from registry value, ERROR CODE: "
          "INVALID_ARGUMENT: Unable to read binary value from registry key, "
          "ERROR CODE: 2"));
  // A truncated varint: the read succeeds, the parse does not.
  const BYTE garbage[] = {0x08, 0xFF};
  ASSERT_TRUE(
      WriteRegistryBinaryValue(L"ClientWindowStatus", garbage, sizeof(garbage))
          .ok());
  EXPECT_EQ(
      ReadProtoFromRegistry<WindowStatus>(L"ClientWindowStatus").status(),
      absl::InvalidArgumentError(
          "Unable to parse proto value from registry value, ERROR CODE: OK"));
}

// Whatever bytes the value holds, reading it gives a message or the parse
// failure, never a crash.
TEST_F(RegistryUtilsTest, RandomBytesNeverCrash) {
  // The fixed seed makes the 100 rounds, with lengths from 0 to 39 bytes, the same on every run.
  std::mt19937 random(3);
  int parsed = 0;
  for (int round = 0; round < 100; ++round) {
    std::vector<BYTE> bytes(random() % 40);
    for (BYTE& b : bytes) b = static_cast<BYTE>(random());
    ASSERT_TRUE(WriteRegistryBinaryValue(L"ClientWindowStatus", bytes.data(),
                                         static_cast<DWORD>(bytes.size()))
                    .ok());
    absl::StatusOr<WindowStatus> read =
        ReadProtoFromRegistry<WindowStatus>(L"ClientWindowStatus");
    if (read.ok()) {
      ++parsed;
    } else {
      // Every failure must come from the parse and not from the read, because each write just
      // before it succeeded.
      EXPECT_THAT(std::string(read.status().message()), EndsWith("CODE: OK"));
    }
  }
  // At least one round must parse; a zero-length draw, for example, is an empty message and always
  // does.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace kestrune::desktop
