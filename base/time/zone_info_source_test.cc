#include "base/time/zone_info_source.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drains a source.
std::string ReadAll(ZoneInfoSource& source) {
  std::string data;
  char chunk[100];
  while (size_t n = source.Read(chunk, sizeof(chunk))) data.append(chunk, n);
  return data;
}

// A source standing in for abseil's loader.
class FakeSource final : public ZoneInfoSource {
 public:
  size_t Read(void*, size_t) override { return 0; }
  int Skip(size_t) override { return 0; }
};

// A default loader that knows only `known`, and records what it was asked.
struct FakeLoader {
  explicit FakeLoader(std::string known_name) : known(std::move(known_name)) {}

  std::string known;
  std::vector<std::string> asked;

  std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)> Get() {
    return [this](const std::string& name) -> std::unique_ptr<ZoneInfoSource> {
      asked.push_back(name);
      if (name == known) return std::make_unique<FakeSource>();
      return nullptr;
    };
  }
};

TEST(ZoneInfoSourceFactoryTest, EtcUnknownIsEtcGmt) {
  FakeLoader loader("Etc/GMT");
  EXPECT_NE(ZoneInfoSourceFactory("Etc/Unknown", loader.Get()), nullptr);
  EXPECT_EQ(loader.asked, std::vector<std::string>{"Etc/GMT"});
}

TEST(ZoneInfoSourceFactoryTest, SystemDataComesFirst) {
  FakeLoader loader("America/Los_Angeles");
  testing::internal::CaptureStderr();
  auto source = ZoneInfoSourceFactory("America/Los_Angeles", loader.Get());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
  ASSERT_NE(source, nullptr);
  EXPECT_NE(dynamic_cast<FakeSource*>(source.get()), nullptr);
}

TEST(ZoneInfoSourceFactoryTest, FallsBackToCriticalDataWithWarning) {
  for (const char* name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    FakeLoader loader("nothing");
    testing::internal::CaptureStderr();
    auto source = ZoneInfoSourceFactory(name, loader.Get());
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        HasSubstr(
            "Falling back to critical America/Los_Angeles zoneinfo data"));
    ASSERT_NE(source, nullptr) << name;
    EXPECT_EQ(source->Version(), "");
    const std::string data = ReadAll(*source);
    EXPECT_EQ(data.size(), 2852u);
    EXPECT_EQ(data.substr(0, 5), "TZif2");
    EXPECT_THAT(data, HasSubstr("PST8PDT,M3.2.0,M11.1.0"));
    EXPECT_EQ(loader.asked, std::vector<std::string>{name});
  }
}

TEST(ZoneInfoSourceFactoryTest, UnknownZonesYieldNothing) {
  for (const char* name :
       {"Europe/Paris", "crit:Europe/Paris", "america/los_angeles",
        "America/Los_Angeles ", "", "crit:"}) {
    FakeLoader loader("nothing");
    EXPECT_EQ(ZoneInfoSourceFactory(name, loader.Get()), nullptr) << name;
  }
}

TEST(ZoneInfoSourceFactoryTest, ReadAndSkipStopAtTheEnd) {
  FakeLoader loader("nothing");
  testing::internal::CaptureStderr();
  auto source = ZoneInfoSourceFactory("America/Los_Angeles", loader.Get());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(source, nullptr);
  char buffer[4000];
  EXPECT_EQ(source->Skip(2800), 0);
  EXPECT_EQ(source->Read(buffer, 100), 52u);  // fewer than asked
  EXPECT_EQ(source->Read(buffer, 100), 0u);
  EXPECT_EQ(source->Skip(10), 0);  // past the end: stays there
  EXPECT_EQ(source->Read(buffer, 1), 0u);

  auto again = ZoneInfoSourceFactory("America/Los_Angeles", loader.Get());
  EXPECT_EQ(again->Skip(100000), 0);
  EXPECT_EQ(again->Read(buffer, sizeof(buffer)), 0u);
}

// The factory is abseil's hook in this program: abseil's own loader does not
// know "Etc/Unknown". This also shows that the override takes effect with
// abseil built as a shared library.
TEST(ZoneInfoSourceHookTest, InstalledInAbseil) {
  EXPECT_EQ(absl::time_internal::cctz_extension::zone_info_source_factory,
            &ZoneInfoSourceFactory);
  absl::TimeZone unknown, gmt;
  ASSERT_TRUE(absl::LoadTimeZone("Etc/Unknown", &unknown));
  ASSERT_TRUE(absl::LoadTimeZone("Etc/GMT", &gmt));
  const absl::Time t = absl::FromUnixSeconds(1'720'000'000);
  EXPECT_EQ(absl::ToCivilSecond(t, unknown), absl::ToCivilSecond(t, gmt));
}

// Runs in a child process: exits 0 when the built-in zone loads and others
// do not.
void LoadWithoutSystemData() {
  setenv("TZDIR", "/nonexistent/zoneinfo-for-test", 1);
  absl::TimeZone la, paris;
  if (!absl::LoadTimeZone("America/Los_Angeles", &la)) std::exit(2);
  if (absl::LoadTimeZone("Europe/Paris", &paris)) std::exit(3);
  // 12:00 UTC is 05:00 in July (daylight time) and 04:00 in January.
  const absl::TimeZone utc = absl::UTCTimeZone();
  const absl::CivilHour summer = absl::ToCivilHour(
      absl::FromCivil(absl::CivilHour(2024, 7, 1, 12), utc), la);
  const absl::CivilHour winter = absl::ToCivilHour(
      absl::FromCivil(absl::CivilHour(2024, 1, 1, 12), utc), la);
  if (summer.hour() != 5 || winter.hour() != 4) std::exit(4);
  std::exit(0);
}

// Without system zone data (TZDIR pointing nowhere before the first load)
// the built-in zone still loads, with the warning. In a fresh process, since
// abseil caches every zone it has loaded.
TEST(ZoneInfoSourceHookDeathTest, FallbackWithoutSystemData) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadWithoutSystemData(), testing::ExitedWithCode(0),
              "Falling back to critical America/Los_Angeles zoneinfo data");
}

}  // namespace
}  // namespace base
