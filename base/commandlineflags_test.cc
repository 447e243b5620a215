/*
 * Exercises the legacy flag layer through abseil's registry. Four legacy flags are registered at
 * static initialization, and each test reads, parses, validates, saves and restores them through
 * the public CommandLineFlag interface and through PrivateHandleAccessor for the private
 * overrides. A FlagSaver in the fixture snapshots the flags before each test and restores them
 * after, so a test may change values and validators freely. Log output is checked with a sink that
 * records entry text only while it is alive. The last tests check the start-up abseil flags and
 * the build label.
 */
#include "base/commandlineflags.h"

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/reflection.h"
#include "absl/synchronization/mutex.h"
#include "base/build_label.h"
#include "base/init_vexlor_flags.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Flags in the legacy style, registered at static initialization like the
// protobuf runtime's.
namespace {
// Each flag pairs a current variable with a nodefault twin that holds the default; both start
// equal, so the flag starts out unmodified.
int32_t FLAGS_v1_count = 7;
int32_t FLAGS_nodefault_v1_count = 7;
std::string FLAGS_v1_name = "anna";
std::string FLAGS_nodefault_v1_name = "anna";
double FLAGS_v1_ratio = 0.5;
double FLAGS_nodefault_v1_ratio = 0.5;
bool FLAGS_v1_switch = false;
bool FLAGS_nodefault_v1_switch = false;

// The registerer runs before main, so every test can find "v1_count" through Flag().
base::FlagRegisterer count_registerer("v1_count", "int32", "How many.",
                                      __FILE__, &FLAGS_v1_count,
                                      &FLAGS_nodefault_v1_count);
// A null help pointer is accepted and reads back as an empty string, and the "std::" prefix of the
// type name is dropped.
base::FlagRegisterer name_registerer("v1_name", "std::string", nullptr,
                                     __FILE__, &FLAGS_v1_name,
                                     &FLAGS_nodefault_v1_name);
base::FlagRegisterer ratio_registerer("v1_ratio", "double", "A ratio.",
                                      __FILE__, &FLAGS_v1_ratio,
                                      &FLAGS_nodefault_v1_ratio);
base::FlagRegisterer switch_registerer("v1_switch", "bool", "On or off.",
                                       __FILE__, &FLAGS_v1_switch,
                                       &FLAGS_nodefault_v1_switch);
}  // namespace

namespace base {
namespace {

using ::absl::flags_internal::FlagSettingMode;
using ::absl::flags_internal::PrivateHandleAccessor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what is logged while it is alive.
class CapturingSink : public klog::LogSink {
 public:
  // Adding the sink in the constructor and removing it in the destructor limits capture to a
  // block, so a test sees only the lines logged inside it.
  CapturingSink() { klog::AddLogSink(this); }
  ~CapturingSink() override { klog::RemoveLogSink(this); }
  // Each entry's text is copied under mu_ because lines() may read the vector at the same time.
  void Send(const klog::LogEntry& entry) override {
    absl::MutexLock lock(&mu_);
    lines_.push_back(std::string(entry.text));
  }
  // Returns a copy, so the caller can inspect it without holding mu_.
  std::vector<std::string> lines() {
    absl::MutexLock lock(&mu_);
    return lines_;
  }

 private:
  absl::Mutex mu_;
  std::vector<std::string> lines_ ABSL_GUARDED_BY(mu_);
};

// Looks the flag up by name in abseil's registry; the CHECK stops the binary and logs the name
// when the flag is missing, rather than dereferencing null.
absl::CommandLineFlag& Flag(absl::string_view name) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  CHECK(flag != nullptr) << name;
  return *flag;
}

// Reaches the private four-argument ParseFrom, so tests can choose a FlagSettingMode and a
// ValueSource; the default source is a programmatic change, which does not mark the flag as given
// on the command line.
bool Parse(absl::string_view name, absl::string_view value,
           FlagSettingMode mode, std::string* error,
           absl::flags_internal::ValueSource source =
               absl::flags_internal::kProgrammaticChange) {
  return PrivateHandleAccessor::ParseFrom(Flag(name), value, mode, source,
                                          *error);
}

// SmallCount accepts values below 100, so 99 passes and 100 fails; EvenCount rejects 13 and
// accepts 200.
bool SmallCount(const char*, int32_t value) { return value < 100; }
bool EvenCount(const char*, int32_t value) { return value % 2 == 0; }

// Every test starts from the registered defaults and leaves them behind.
class CommandLineFlagsTest : public ::testing::Test {
 private:
  // The saver snapshots every flag when constructed and restores them when destroyed, so each test
  // ends with the defaults and without the validators it installed.
  absl::FlagSaver saver_;
};

TEST_F(CommandLineFlagsTest, RegisteredAndReadable) {
  absl::CommandLineFlag& count = Flag("v1_count");
  EXPECT_EQ(count.Name(), "v1_count");
  EXPECT_EQ(count.Help(), "How many.");
  EXPECT_FALSE(count.IsRetired());
  EXPECT_TRUE(count.IsOfType<int32_t>());
  // Both value strings are printed from the variables, so "7" matches the initializers above.
  EXPECT_EQ(count.TryGet<int32_t>(), 7);
  EXPECT_EQ(count.DefaultValue(), "7");
  EXPECT_EQ(count.CurrentValue(), "7");
  EXPECT_THAT(count.Filename(), testing::HasSubstr("commandlineflags_test.cc"));

  // "std::string" reads as "string"; a missing help text is empty.
  absl::CommandLineFlag& name = Flag("v1_name");
  EXPECT_TRUE(name.IsOfType<std::string>());
  EXPECT_EQ(name.TryGet<std::string>(), "anna");
  EXPECT_EQ(name.Help(), "");

  // Lookup goes by the address of the current variable only; the default variable, though passed
  // at registration, finds nothing.
  EXPECT_EQ(FindCommandLineV1Flag(&FLAGS_v1_count), &count);
  EXPECT_EQ(FindCommandLineV1Flag(&FLAGS_nodefault_v1_count), nullptr);
}

TEST_F(CommandLineFlagsTest, SetValue) {
  std::string error;
  // A set through the public path writes only the current variable; the default twin keeps 7.
  ASSERT_TRUE(Flag("v1_count").ParseFrom("12", &error)) << error;
  EXPECT_EQ(FLAGS_v1_count, 12);
  EXPECT_EQ(FLAGS_nodefault_v1_count, 7);
  EXPECT_TRUE(FindCommandLineV1Flag(&FLAGS_v1_count)->IsModified());
  EXPECT_FALSE(
      PrivateHandleAccessor::IsSpecifiedOnCommandLine(Flag("v1_count")));

  // Only a set whose source is kCommandLine makes IsSpecifiedOnCommandLine true, unlike the
  // programmatic set of v1_count above.
  ASSERT_TRUE(Parse("v1_ratio", "0.25", absl::flags_internal::SET_FLAGS_VALUE,
                    &error, absl::flags_internal::kCommandLine));
  EXPECT_EQ(FLAGS_v1_ratio, 0.25);
  EXPECT_TRUE(
      PrivateHandleAccessor::IsSpecifiedOnCommandLine(Flag("v1_ratio")));
}

TEST_F(CommandLineFlagsTest, IllegalValueText) {
  std::string error;
  // A failed parse names the text, the type and the flag, and leaves the variable at its previous
  // value.
  EXPECT_FALSE(Flag("v1_count").ParseFrom("abc", &error));
  EXPECT_EQ(error, "Illegal value 'abc' specified for int32 flag 'v1_count'");
  EXPECT_EQ(FLAGS_v1_count, 7);

  // abseil's parsers of these types give no reason to append after "; ".
  EXPECT_FALSE(Flag("v1_switch").ParseFrom("maybe", &error));
  EXPECT_EQ(error, "Illegal value 'maybe' specified for bool flag 'v1_switch'");
  EXPECT_FALSE(Flag("v1_ratio").ParseFrom("0.5x", &error));
  EXPECT_EQ(error, "Illegal value '0.5x' specified for double flag 'v1_ratio'");
}

TEST_F(CommandLineFlagsTest, OutOfRangeValuesAreIllegal) {
  std::string error;
  // 2147483648 is INT32_MAX + 1 and is refused, while -2147483648 is exactly INT32_MIN and is
  // accepted, so the range check is exact at both ends.
  EXPECT_FALSE(Flag("v1_count").ParseFrom("2147483648", &error));
  EXPECT_EQ(error,
            "Illegal value '2147483648' specified for int32 flag 'v1_count'");
  EXPECT_TRUE(Flag("v1_count").ParseFrom("-2147483648", &error));
  EXPECT_EQ(FLAGS_v1_count, INT32_MIN);
}

// Any text either sets the flag to a value that prints back and parses to
// the same, or fails with the illegal-value text and changes nothing.
TEST_F(CommandLineFlagsTest, RandomText) {
  // A fixed seed gives the same 2000 texts per flag on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  const std::string alphabet = "0123456789-+.eExX aftrunl\x01\xff'";
  for (const char* name : {"v1_count", "v1_ratio", "v1_switch", "v1_name"}) {
    absl::CommandLineFlag& flag = Flag(name);
    for (int i = 0; i < 2000; ++i) {
      // Lengths run from 0 to 23, so an empty text can occur.
      std::string text(random() % 24, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      const std::string before = flag.CurrentValue();
      std::string error;
      if (flag.ParseFrom(text, &error)) {
        const std::string now = flag.CurrentValue();
        // A successful parse must round-trip: the printed value parses again and prints the same.
        ASSERT_TRUE(flag.ParseFrom(now, &error)) << name << " " << now;
        EXPECT_EQ(flag.CurrentValue(), now);
      } else {
        // rfind from position 0 checks that the error starts with this prefix; the type part that
        // follows differs from flag to flag.
        EXPECT_EQ(error.rfind("Illegal value '" + text + "' specified for ", 0),
                  0u)
            << error;
        EXPECT_EQ(flag.CurrentValue(), before);
      }
    }
  }
}

TEST_F(CommandLineFlagsTest, ValidatorRejectsAndReplacement) {
  CommandLineV1Flag* count = FindCommandLineV1Flag(&FLAGS_v1_count);
  // Registering the same function a second time succeeds; only a different function is refused.
  ASSERT_TRUE(RegisterFlagValidator(&FLAGS_v1_count, &SmallCount));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_count, &SmallCount));  // same

  std::string error;
  // A value that parses but fails validation gets its own message and leaves the variable
  // unchanged.
  EXPECT_FALSE(Flag("v1_count").ParseFrom("200", &error));
  EXPECT_EQ(error, "Failed validation of new value '200' for flag 'v1_count'");
  EXPECT_EQ(FLAGS_v1_count, 7);
  // ValidateInputValue parses and validates without storing, and it rejects unparsable text as
  // well.
  EXPECT_TRUE(
      PrivateHandleAccessor::ValidateInputValue(Flag("v1_count"), "99"));
  EXPECT_FALSE(
      PrivateHandleAccessor::ValidateInputValue(Flag("v1_count"), "100"));
  EXPECT_FALSE(
      PrivateHandleAccessor::ValidateInputValue(Flag("v1_count"), "x"));

  {
    // Replacing SmallCount with EvenCount directly is refused and logged once; clearing with null
    // first, as below, is the way to switch.
    CapturingSink sink;
    EXPECT_FALSE(
        count->SetValidator(reinterpret_cast<FlagValidator>(&EvenCount)));
    EXPECT_THAT(sink.lines(),
                ElementsAre("Ignoring SetValidator() for flag 'v1_count': "
                            "validate-fn already registered"));
  }
  EXPECT_TRUE(count->SetValidator(nullptr));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_count, &EvenCount));
  EXPECT_FALSE(Flag("v1_count").ParseFrom("13", &error));
  EXPECT_TRUE(Flag("v1_count").ParseFrom("200", &error));
  // Clearing again leaves v1_count without a validator for the rest of the test.
  EXPECT_TRUE(count->SetValidator(nullptr));

  // A validator of the wrong type, or for an unknown variable, is refused.
  EXPECT_FALSE(RegisterFlagValidator(&FLAGS_nodefault_v1_count, &SmallCount));
}

TEST_F(CommandLineFlagsTest, SetDefault) {
  std::string error;
  // SET_FLAGS_DEFAULT writes the default variable; an unmodified flag's current value follows it,
  // while a modified flag keeps its own.
  ASSERT_TRUE(Parse("v1_name", "bert", absl::flags_internal::SET_FLAGS_DEFAULT,
                    &error));
  EXPECT_EQ(FLAGS_nodefault_v1_name, "bert");
  EXPECT_EQ(FLAGS_v1_name, "bert");  // not modified: follows the default
  EXPECT_FALSE(FindCommandLineV1Flag(&FLAGS_v1_name)->IsModified());

  ASSERT_TRUE(Flag("v1_name").ParseFrom("carl", &error));
  ASSERT_TRUE(Parse("v1_name", "dora", absl::flags_internal::SET_FLAGS_DEFAULT,
                    &error));
  EXPECT_EQ(FLAGS_nodefault_v1_name, "dora");
  EXPECT_EQ(FLAGS_v1_name, "carl");  // modified: stays
}

TEST_F(CommandLineFlagsTest, SetIfDefault) {
  std::string error;
  // SET_FLAG_IF_DEFAULT sets the value only while the flag is unmodified; setting 9 marks it
  // modified, so 11 is ignored even though the call reports success.
  ASSERT_TRUE(Parse("v1_count", "9", absl::flags_internal::SET_FLAG_IF_DEFAULT,
                    &error));
  EXPECT_EQ(FLAGS_v1_count, 9);
  ASSERT_TRUE(Parse("v1_count", "11", absl::flags_internal::SET_FLAG_IF_DEFAULT,
                    &error));
  EXPECT_EQ(FLAGS_v1_count, 9);
}

// Code that assigns the variable directly has modified the flag, even
// though no set went through the registry.
TEST_F(CommandLineFlagsTest, SetIfDefaultLeavesDirectAssignmentAlone) {
  // The flag finds that its current value differs from the default and treats it as modified, so
  // the if-default set is skipped.
  FLAGS_v1_count = 42;
  std::string error;
  EXPECT_TRUE(Parse("v1_count", "9", absl::flags_internal::SET_FLAG_IF_DEFAULT,
                    &error));
  EXPECT_EQ(FLAGS_v1_count, 42);
  EXPECT_TRUE(FindCommandLineV1Flag(&FLAGS_v1_count)->IsModified());
}

TEST_F(CommandLineFlagsTest, SaveAndRestore) {
  absl::CommandLineFlag& count = Flag("v1_count");
  // Restoring a state that matches the current value logs nothing; a restore that changes the
  // value logs the value it puts back.
  auto unchanged = PrivateHandleAccessor::SaveState(count);
  {
    CapturingSink sink;
    unchanged->Restore();
    EXPECT_THAT(sink.lines(), IsEmpty());
  }

  std::string error;
  ASSERT_TRUE(count.ParseFrom("20", &error));
  auto at_twenty = PrivateHandleAccessor::SaveState(count);
  ASSERT_TRUE(count.ParseFrom("30", &error));
  {
    CapturingSink sink;
    at_twenty->Restore();
    EXPECT_THAT(sink.lines(),
                ElementsAre("Restore saved value of v1_count to: 20"));
  }
  EXPECT_EQ(FLAGS_v1_count, 20);

  // The validator comes back too, and a restored value it rejects is
  // reported.
  ASSERT_TRUE(RegisterFlagValidator(&FLAGS_v1_count, &EvenCount));
  // 40 is saved with EvenCount installed; the variable is then changed to 41 and the validator
  // removed, so Restore must bring back both.
  ASSERT_TRUE(count.ParseFrom("40", &error));
  auto with_validator = PrivateHandleAccessor::SaveState(count);
  FLAGS_v1_count = 41;
  ASSERT_TRUE(FindCommandLineV1Flag(&FLAGS_v1_count)->SetValidator(nullptr));
  {
    CapturingSink sink;
    with_validator->Restore();
    EXPECT_THAT(sink.lines(),
                ElementsAre("Restore saved value of v1_count to: 40"));
  }
  EXPECT_EQ(FLAGS_v1_count, 40);
  // 43 is odd, so this rejection shows that Restore reinstated EvenCount.
  EXPECT_FALSE(count.ParseFrom("43", &error));  // EvenCount is back
  ASSERT_TRUE(FindCommandLineV1Flag(&FLAGS_v1_count)->SetValidator(nullptr));
}

TEST_F(CommandLineFlagsTest, UnknownType) {
  // Static storage keeps the variables alive as long as the registered flag, which is never freed.
  static float current = 1.0f, default_value = 1.0f;
  CapturingSink sink;
  CommandLineV1Flag* flag = RegisterCommandLineV1Flag(
      "v1_float", "float", "A float.", __FILE__, &current, &default_value);
  // An unknown type name still registers, with one ERROR line, and the registry returns the same
  // object.
  EXPECT_THAT(sink.lines(), ElementsAre("Unknown flag type 'float'"));
  ASSERT_EQ(absl::FindCommandLineFlag("v1_float"), flag);
  std::string error;
  EXPECT_FALSE(flag->ParseFrom("2.5", &error));
  // Without a known type, the message has no type name before "flag".
  EXPECT_EQ(error, "Illegal value '2.5' specified for flag 'v1_float'");
  EXPECT_EQ(current, 1.0f);
  // Values of an unknown type print as empty strings, and abseil's typed accessors find no
  // matching type.
  EXPECT_EQ(flag->CurrentValue(), "");
  EXPECT_EQ(flag->DefaultValue(), "");
  EXPECT_FALSE(flag->IsOfType<float>());
  EXPECT_FALSE(flag->TryGet<float>().has_value());

  // Values of unknown type never count as modified or changed.
  current = 3.0f;
  // Unlike the int32 case, assigning the variable directly does not make the flag modified, and an
  // if-default set still fails to parse.
  EXPECT_TRUE(PrivateHandleAccessor::ParseFrom(
                  *flag, "x", absl::flags_internal::SET_FLAG_IF_DEFAULT,
                  absl::flags_internal::kProgrammaticChange, error) == false);
  EXPECT_FALSE(flag->IsModified());
}

// Uses a name of its own because registrations last for the whole process.
TEST(CommandLineFlagsDeathTest, ValidatorOnUnknownTypeIsFatal) {
  static float current = 1.0f, default_value = 1.0f;
  CommandLineV1Flag* flag = RegisterCommandLineV1Flag(
      "v1_float_validated", "float", "", __FILE__, &current, &default_value);
  // SetValidator accepts a validator on an unknown type; the failure comes only when the validator
  // is reached.
  ASSERT_TRUE(flag->SetValidator(reinterpret_cast<FlagValidator>(&SmallCount)));
  // Validation runs after a successful parse, which an unknown type never
  // has; the default's validity check reaches it.
  EXPECT_DEATH(flag->IsDefaultValueValid(),
               "Flag 'v1_float_validated' of encapsulated type should not have "
               "a validator");
}

// These are plain abseil flags, defined in init_vexlor_flags.cc and listed in the same registry as
// the legacy flags.
TEST(StartupFlagsTest, Registered) {
  absl::CommandLineFlag& chroot = Flag("chroot");
  EXPECT_EQ(chroot.Help(),
            "If root, chroot to this directory.  If \"env\", use (and erase) "
            "env var $CHROOT instead.");
  EXPECT_EQ(absl::GetFlag(FLAGS_chroot), "");
  absl::CommandLineFlag& silent = Flag("silent_init");
  EXPECT_EQ(silent.Help(), "No log message on initialization");
  EXPECT_EQ(silent.DefaultValue(), "false");
}

// Checks only the prefix of the label, up to the colon.
TEST(BuildLabelTest, ClientTarget) {
  EXPECT_THAT(BuildLabel(),
              testing::StartsWith("//orrendel/kestrune/client/win:"));
}

}  // namespace
}  // namespace base
