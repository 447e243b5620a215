/*
 * Tests the file-backed registry through its public calls against a temporary store the fixture
 * provides. Helpers create keys with a chosen access, read a value with the usual size-then-data
 * query pair, and locate a key's values file on disk so tests can damage it directly. Cases cover
 * byte-exact round trips of each value type, case-insensitive names, separate hives, short
 * buffers, access masks, view flags, create dispositions, corrupted or non-regular store files,
 * and two forked writers racing a reader.
 */
#include "platform/win32/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/testing/temp_registry.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\Vexlor\\Orrendel";

class RegistryTest : public testing::Test {
 protected:
  // Every test needs the temporary store; the test stops here if it is not ready.
  void SetUp() override { ASSERT_TRUE(registry_.ok()); }

  // Returns null, with a failure recorded, when creation fails, since RegCreateKeyExW clears the
  // result first.
  HKEY Create(HKEY hive, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              access, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    return key;
  }

  // The value's type and bytes, or the error of the query.
  LSTATUS Query(HKEY key, const wchar_t* name, DWORD* type,
                std::string* bytes) {
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    // Another writer may grow the value between the two queries.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      // Each ERROR_MORE_DATA leaves size at the new need, so the loop reallocates and retries: a
      // 70-byte value grown to 5000 between the calls gives one retry with a 5000-byte buffer.
      bytes->assign(size, '\0');
      status = RegQueryValueExW(key, name, nullptr, type,
                                reinterpret_cast<BYTE*>(bytes->data()), &size);
      if (status == ERROR_SUCCESS) {
        // Shrinks to the size actually copied, for a value that got shorter.
        bytes->resize(size);
        break;
      }
    }
    return status;
  }

  std::string ValuesFile(const char* hive) {
    // Relies on the on-disk layout: names folded to lowercase and joined with '/', with the values
    // file named .values.
    return registry_.root() + "/" + hive + "/software/vexlor/orrendel/.values";
  }

  platform_win32::TempRegistry registry_{"registry_test"};
};

TEST_F(RegistryTest, TypedValuesRoundTripByteForByte) {
  HKEY key = Create(HKEY_CURRENT_USER, kKey);
  const wchar_t text[] = L"C:\\Program Files\\Vexlor";
  const DWORD number = 1649;
  const std::string binary("\0\x01\xff\x80zz", 6);
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
  };
  // Sz's bytes are sizeof(text), terminator included; Expand's are 7 wchar_t, six characters plus
  // the terminator, which is 28 bytes with a 4-byte wchar_t. The empty name is stored like any
  // other.
  const Case cases[] = {
      {L"Sz", REG_SZ,
       std::string(reinterpret_cast<const char*>(text), sizeof(text))},
      {L"Expand", REG_EXPAND_SZ,
       std::string(reinterpret_cast<const char*>(L"%HOME%"),
                   7 * sizeof(wchar_t))},
      {L"Dword", REG_DWORD,
       std::string(reinterpret_cast<const char*>(&number), sizeof(number))},
      {L"Binary", REG_BINARY, binary},
      {L"Empty", REG_BINARY, ""},
      {L"", REG_SZ, std::string(4, '\0')},  // The key's default value.
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type,
                             reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  }
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader),
            ERROR_SUCCESS);
  for (const Case& c : cases) {
    // Starts at 99, which is not one of the REG_ types defined here, so a query that leaves type
    // unset shows up.
    DWORD type = 99;
    std::string bytes;
    ASSERT_EQ(Query(reader, c.name, &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bytes, c.bytes);
  }
  RegCloseKey(reader);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndHivesSeparate) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vexlor\\Orrendel");
  const DWORD v1 = 1, v2 = 2;
  ASSERT_EQ(RegSetValueExW(key, L"LogSource", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&v1), 4),
            ERROR_SUCCESS);
  // The same name in other case overwrites the first value, so v2 is read back.
  ASSERT_EQ(RegSetValueExW(key, L"LOGSOURCE", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&v2), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\VEXLOR\\orrendel", 0,
                          KEY_READ, &reader),
            ERROR_SUCCESS);
  DWORD type = 0;
  std::string bytes;
  ASSERT_EQ(Query(reader, L"logsource", &type, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(&v2), 4));
  RegCloseKey(reader);

  // The other hive has no such key.
  HKEY missing = reinterpret_cast<HKEY>(1);
  // missing starts non-null so the test shows that a failed open clears it.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vexlor\\Orrendel", 0,
                          KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(RegistryTest, ReportsMissingKeysValuesAndShortBuffers) {
  HKEY key = nullptr;
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, L"No\\Such\\Key", 0, KEY_READ, &key),
      ERROR_FILE_NOT_FOUND);
  key = Create(HKEY_CURRENT_USER, kKey);
  DWORD size = 8;
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);

  const std::string data(300, 'q');
  ASSERT_EQ(RegSetValueExW(key, L"Big", 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(data.data()), 300),
            ERROR_SUCCESS);
  // Size query without a buffer.
  size = 0;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Big", nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(type, REG_BINARY);
  // Too small: ERROR_MORE_DATA and the size needed, nothing written.
  std::string buffer(299, '-');
  size = 299;
  EXPECT_EQ(RegQueryValueExW(key, L"Big", nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer.data()), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(buffer, std::string(299, '-'));
  RegCloseKey(key);
}

TEST_F(RegistryTest, AccessFollowsTheOpenMode) {
  HKEY key = Create(HKEY_CURRENT_USER, kKey);
  RegCloseKey(key);
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader),
            ERROR_SUCCESS);
  const BYTE b = 1;
  EXPECT_EQ(RegSetValueExW(reader, L"x", 0, REG_BINARY, &b, 1),
            ERROR_ACCESS_DENIED);
  RegCloseKey(reader);
  HKEY writer = Create(HKEY_CURRENT_USER, kKey, KEY_WRITE);
  EXPECT_EQ(RegSetValueExW(writer, L"x", 0, REG_BINARY, &b, 1), ERROR_SUCCESS);
  DWORD size = 0;
  // KEY_WRITE (0x20006) holds bits 0x2 and 0x4 but not KEY_QUERY_VALUE (0x1), so a writer cannot
  // even ask for a value's size.
  EXPECT_EQ(RegQueryValueExW(writer, L"x", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
  // The first close removed the handle from the live set, so the second is refused without the
  // freed key being read.
  EXPECT_EQ(RegCloseKey(writer), ERROR_INVALID_HANDLE);
}

// Code written for 64-bit Windows asks for a view; there is one store here,
// so either view reads and writes the same values and keeps its access.
TEST_F(RegistryTest, EitherRegistryViewOpensTheOneStore) {
  HKEY writer = Create(HKEY_LOCAL_MACHINE, kKey, KEY_WRITE | KEY_WOW64_32KEY);
  ASSERT_NE(writer, nullptr);
  const DWORD value = 1649;
  ASSERT_EQ(
      RegSetValueExW(writer, L"LogSource", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&value), sizeof(value)),
      ERROR_SUCCESS);
  RegCloseKey(writer);

  // 0x20019 | 0x100 = 0x20119: the view flag adds a bit outside those the calls check.
  EXPECT_EQ(KEY_READ | KEY_WOW64_64KEY, 0x20119u);
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0,
                          KEY_READ | KEY_WOW64_64KEY, &reader),
            ERROR_SUCCESS);
  DWORD type = REG_NONE;
  std::string bytes;
  ASSERT_EQ(Query(reader, L"LogSource", &type, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  // 1649 is 0x0671, stored low byte first.
  EXPECT_EQ(bytes, std::string("\x71\x06\0\0", 4));
  const BYTE b = 1;
  EXPECT_EQ(RegSetValueExW(reader, L"x", 0, REG_BINARY, &b, 1),
            ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  HKEY missing = nullptr;
  // The view flag does not make a missing key appear.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Other", 0,
                          KEY_READ | KEY_WOW64_64KEY, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyExisted) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // The same path in other case folds to the same directory, so the key already exists.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\vexlor\\ORRENDEL", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // Parents exist too; a sub-key opens relative to an open key.
  HKEY parent = nullptr;
  // Software\Vexlor exists because creating the full path made each directory along it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vexlor", 0, KEY_READ,
                          &parent),
            ERROR_SUCCESS);
  HKEY child = nullptr;
  // Resolved relative to the parent's stored directory.
  EXPECT_EQ(RegOpenKeyExW(parent, L"Orrendel", 0, KEY_READ, &child),
            ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, DamagedStoreFilesGiveErrors) {
  HKEY key = Create(HKEY_CURRENT_USER, kKey);
  const BYTE b[4] = {1, 2, 3, 4};
  ASSERT_EQ(RegSetValueExW(key, L"Good", 0, REG_BINARY, b, 4), ERROR_SUCCESS);
  std::string valid;
  {
    std::ifstream in(ValuesFile("HKCU"), std::ios::binary);
    valid.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(valid.empty());
  // A fixed seed makes the damaged inputs the same on every run.
  std::mt19937 random(7);
  // Empty input, unrelated text, a valid file with a trailing byte, every proper prefix of the
  // valid file, and 300 copies with one random byte changed.
  std::vector<std::string> damaged = {"", "garbage", valid + "x"};
  for (size_t n = 0; n < valid.size(); ++n)
    damaged.push_back(valid.substr(0, n));
  for (int i = 0; i < 300; ++i) {
    std::string bytes = valid;
    bytes[random() % bytes.size()] = static_cast<char>(random());
    // Every third copy also gets four 0xff bytes at offset 8, 12 or 16; offset 8 holds the value
    // count and 12 the first name's length.
    if (i % 3 == 0) {
      // A count or length that claims far more than is there.
      std::memset(bytes.data() + 8 + (random() % 3) * 4, 0xff, 4);
    }
    damaged.push_back(bytes);
  }
  for (const std::string& bytes : damaged) {
    {
      std::ofstream out(ValuesFile("HKCU"), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    DWORD size = 0;
    const LSTATUS status =
        RegQueryValueExW(key, L"Good", nullptr, nullptr, nullptr, &size);
    // A flipped byte inside the data or name may still parse; anything
    // else is reported, never a crash.
    EXPECT_TRUE(status == ERROR_BADDB || status == ERROR_SUCCESS ||
                status == ERROR_FILE_NOT_FOUND)
        << status;
    // Shorter input, or text without the magic, must fail. The write must fail the same way, which
    // also keeps the damaged file from being replaced before the next case.
    if (bytes.size() < valid.size() || bytes == "garbage") {
      EXPECT_EQ(status, ERROR_BADDB);
      EXPECT_EQ(RegSetValueExW(key, L"Good", 0, REG_BINARY, b, 4), ERROR_BADDB);
    }
  }
  // A store file that is no regular file is damage too, and a FIFO in its
  // place must not hang the call.
  std::filesystem::remove(ValuesFile("HKCU"));
  // O_NONBLOCK in LoadValues lets open return at once on this FIFO, and fstat then rejects it.
  ASSERT_EQ(mkfifo(ValuesFile("HKCU").c_str(), 0600), 0);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Good", nullptr, nullptr, nullptr, &size),
            ERROR_BADDB);
  std::filesystem::remove(ValuesFile("HKCU"));
  // A directory in the file's place opens, but it is not a regular file.
  std::filesystem::create_directory(ValuesFile("HKCU"));
  EXPECT_EQ(RegQueryValueExW(key, L"Good", nullptr, nullptr, nullptr, &size),
            ERROR_BADDB);
  RegCloseKey(key);
}

TEST_F(RegistryTest, TwoProcessesRewritingOneValueNeverTearIt) {
  HKEY key = Create(HKEY_CURRENT_USER, kKey);
  const std::string a(5000, 'a');
  // The two values differ in length and letter, so any mix of the two writes would match neither.
  const std::string b(70, 'b');
  ASSERT_EQ(RegSetValueExW(key, L"Shared", 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(a.data()), 5000),
            ERROR_SUCCESS);
  std::vector<pid_t> children;
  for (const std::string* value : {&a, &b}) {
    // Each child inherits the open key through fork and writes its value 200 times, exiting
    // nonzero if any write failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < 200; ++i) {
        failures +=
            RegSetValueExW(key, L"Shared", 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(value->data()),
                           static_cast<DWORD>(value->size())) != ERROR_SUCCESS;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  int reads = 0;
  std::vector<int> statuses(children.size(), -1);
  size_t finished = 0;
  // Reads until both children have exited, reaping each with WNOHANG so the loop keeps reading
  // while they write; every read must be one whole value.
  while (finished < children.size()) {
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Query(key, L"Shared", &type, &bytes), ERROR_SUCCESS);
    ASSERT_TRUE(bytes == a || bytes == b) << bytes.size();
    ++reads;
    for (size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      if (statuses[i] == -1 &&
          waitpid(children[i], &status, WNOHANG) == children[i]) {
        statuses[i] = status;
        ++finished;
      }
    }
  }
  for (int status : statuses) {
    // A clean exit means every one of that child's 200 writes succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_GT(reads, 0);
  RegCloseKey(key);
}

}  // namespace
