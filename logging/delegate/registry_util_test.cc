/*
 * Tests RegistryUtilImpl::ReadDword against a temporary registry created for each test. A table
 * covers the errors and their messages, and a seeded sweep over types and lengths shows that only
 * a 4-byte REG_DWORD is read. Further tests check that the root key chosen is the one read and
 * that CreateRegistryUtil returns one shared real reader.
 */
#include "logging/delegate/registry_util.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "gtest/gtest.h"
#include "platform/win32/testing/temp_registry.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace kestrune::logging::delegate {
namespace {

// The sub key every test writes and reads, matching the example in the header.
constexpr wchar_t kKey[] = L"SOFTWARE\\Vexlor\\Orrendel";

// A registry of its own in a temporary directory for every test.
class RegistryUtilTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry_.ok()); }

  // Creates kKey under HKEY_LOCAL_MACHINE if needed and stores `bytes` under `name` with any type,
  // whatever the length, so tests can plant values that do not match their type.
  void Write(const wchar_t* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type,
                             reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  platform_win32::TempRegistry registry_{"registry_util_test"};
};

// The four bytes of `value` in memory order; Dword(1649) + Dword(0) makes an 8-byte value.
std::string Dword(uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string Wide(const std::wstring& text) {
  // With its terminator, as Windows code stores a string.
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + 1) * sizeof(wchar_t));
}

// Wide(L"") is only the 2-byte terminator, so the query fits in 4 bytes and the type check reports
// type 1. Wide(L"1649") is 10 bytes, so the query itself fails with 234 before the type is
// checked. The lower-case name is still found, since registry value names ignore case.
TEST_F(RegistryUtilTest, ReadsOnlyAWholeDword) {
  struct Value {
    DWORD type;
    std::string bytes;
  };
  struct Case {
    std::string name;
    std::optional<Value> value;  // None: the key does not exist.
    const wchar_t* value_name;
    absl::StatusOr<uint32_t> expected;
  } cases[] = {
      {"no key", std::nullopt, L"LogSource",
       absl::NotFoundError("Could not open registry key: 2")},
      {"no value", Value{REG_DWORD, Dword(1649)}, L"Other",
       absl::InvalidArgumentError("Error querying registry value: 2")},
      {"dword", Value{REG_DWORD, Dword(1649)}, L"LogSource", 1649u},
      {"value name in another case", Value{REG_DWORD, Dword(2003)},
       L"logsource", 2003u},
      {"largest dword", Value{REG_DWORD, Dword(0xFFFFFFFFu)}, L"LogSource",
       0xFFFFFFFFu},
      {"string that fits in 4 bytes", Value{REG_SZ, Wide(L"")}, L"LogSource",
       absl::FailedPreconditionError("Registry value type was not DWORD: 1")},
      {"longer string", Value{REG_SZ, Wide(L"1649")}, L"LogSource",
       absl::InvalidArgumentError("Error querying registry value: 234")},
      {"binary of 4 bytes", Value{REG_BINARY, Dword(1649)}, L"LogSource",
       absl::FailedPreconditionError("Registry value type was not DWORD: 3")},
      {"dword of 8 bytes", Value{REG_DWORD, Dword(1649) + Dword(0)},
       L"LogSource",
       absl::InvalidArgumentError("Error querying registry value: 234")},
      // Short values would leave bytes of the buffer unwritten.
      {"dword of 2 bytes", Value{REG_DWORD, Dword(1649).substr(0, 2)},
       L"LogSource",
       absl::InvalidArgumentError("Error querying registry value: 13")},
      {"dword of 3 bytes", Value{REG_DWORD, Dword(1649).substr(0, 3)},
       L"LogSource",
       absl::InvalidArgumentError("Error querying registry value: 13")},
      {"empty dword", Value{REG_DWORD, ""}, L"LogSource",
       absl::InvalidArgumentError("Error querying registry value: 13")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deletes what the previous case wrote under HKEY_LOCAL_MACHINE, so the "no key" case really
    // has no key.
    std::filesystem::remove_all(registry_.root() + "/HKLM");
    // The value is always stored as LogSource; c.value_name decides whether the read finds it.
    if (c.value) Write(L"LogSource", c.value->type, c.value->bytes);
    const absl::StatusOr<uint32_t> read =
        RegistryUtilImpl().ReadDword({HKEY_LOCAL_MACHINE, kKey, c.value_name});
    if (c.expected.ok()) {
      ASSERT_TRUE(read.ok()) << read.status();
      EXPECT_EQ(*read, *c.expected);
    } else {
      EXPECT_EQ(read.status().code(), c.expected.status().code());
      EXPECT_EQ(read.status().message(), c.expected.status().message());
      // Each error names the reader as its origin.
      const auto locations = util::GetSourceLocations(read.status());
      // Exactly one location means the status is made once in the reader and passed back
      // unchanged.
      ASSERT_EQ(locations.size(), 1u);
      EXPECT_TRUE(absl::EndsWith(locations[0].file_name(), "registry_util.cc"));
    }
  }
}

// Whatever an administrator (or damage) leaves in the value, the reader
// gives the DWORD only when the value is exactly one.
TEST_F(RegistryUtilTest, AnyTypeAndLengthGivesADwordOrAnError) {
  // A fixed seed makes every run write the same bytes, so a failure can be repeated.
  std::mt19937 random(29);
  // Type numbers 0 to 11 run from REG_NONE to REG_QWORD.
  for (DWORD type = 0; type < 12; ++type) {
    // Lengths on both sides of 4, plus longer ones.
    for (size_t size : {0, 1, 2, 3, 4, 5, 8, 16}) {
      std::string bytes(size, '\0');
      for (char& byte : bytes) byte = static_cast<char>(random());
      // Each write replaces the previous value, so nothing needs clearing between iterations.
      Write(L"LogSource", type, bytes);
      const absl::StatusOr<uint32_t> read = RegistryUtilImpl().ReadDword(
          {HKEY_LOCAL_MACHINE, kKey, L"LogSource"});
      SCOPED_TRACE(testing::Message()
                   << "type " << type << ", " << size << " bytes");
      if (type == REG_DWORD && size == 4) {
        ASSERT_TRUE(read.ok()) << read.status();
        // The value must come back with exactly the bytes written, unchanged.
        EXPECT_EQ(Dword(*read), bytes);
      } else {
        EXPECT_FALSE(read.ok());
      }
    }
  }
}

// Only HKEY_CURRENT_USER gets the value, so a read of the machine hive finds no key, while the
// same location under the user hive reads 1649.
TEST_F(RegistryUtilTest, ReadsTheMachineHiveOnly) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::string value = Dword(1649);
  ASSERT_EQ(RegSetValueExW(key, L"LogSource", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(value.data()), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const absl::Status machine =
      RegistryUtilImpl()
          .ReadDword({HKEY_LOCAL_MACHINE, kKey, L"LogSource"})
          .status();
  EXPECT_EQ(machine.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(machine.message(), "Could not open registry key: 2");
  EXPECT_EQ(
      *RegistryUtilImpl().ReadDword({HKEY_CURRENT_USER, kKey, L"LogSource"}),
      1649u);
}

// Repeated calls give the same pointer to the real reader, and that reader sees this test's
// registry.
TEST_F(RegistryUtilTest, TheProcessHasOneReader) {
  RegistryUtil* util = CreateRegistryUtil();
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(CreateRegistryUtil(), util);
  EXPECT_NE(dynamic_cast<RegistryUtilImpl*>(util), nullptr);
  Write(L"LogSource", REG_DWORD, Dword(1518));
  EXPECT_EQ(*util->ReadDword({HKEY_LOCAL_MACHINE, kKey, L"LogSource"}), 1518u);
}

}  // namespace
}  // namespace kestrune::logging::delegate
