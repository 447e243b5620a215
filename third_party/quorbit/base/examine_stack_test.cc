/*
 * Checks stack texts and frame capture against real stacks of this test binary. NOINLINE helpers
 * with distinctive names give known frames to look for, and each helper's empty asm statement
 * keeps its call from becoming a tail call. Tests that change flags hold an absl::FlagSaver, which
 * restores the flags when the test ends.
 */
#include "third_party/quorbit/base/examine_stack.h"

#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Returns only the frame lines after checking the heading and the trailing newline; a text without
// frames yields an empty vector.
std::vector<std::string> FrameLines(const std::string& text) {
  std::vector<std::string> lines = absl::StrSplit(text, '\n');
  // Heading first, empty piece after the final newline last.
  EXPECT_EQ(lines.front(), "Stack trace:");
  EXPECT_EQ(lines.back(), "");
  return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

ABSL_ATTRIBUTE_NOINLINE std::string DistinctiveCallerOfStackTrace() {
  std::string text = CurrentStackTrace();
  // Keeps the call from becoming a tail call that would drop this frame.
  asm volatile("" ::: "memory");
  return text;
}

TEST(CurrentStackTraceTest, NamesTheCallers) {
  std::string text = DistinctiveCallerOfStackTrace();
  EXPECT_THAT(text, StartsWith("Stack trace:\n"));
  std::vector<std::string> lines = FrameLines(text);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_THAT(line, MatchesRegex("    @ 0x[0-9a-f]+  .+"));
  }
  // The innermost frame is the caller, not the capture machinery.
  EXPECT_THAT(lines.front(), HasSubstr("DistinctiveCallerOfStackTrace"));
  // TestBody is the method gtest generates for a TEST, so it is an outer frame of this trace.
  EXPECT_THAT(text, HasSubstr("TestBody"));
}

TEST(CurrentStackTraceTest, FrameLimitComesFromTheFlag) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 2);
  // A limit of 2 gives exactly two lines; 0 and negative limits give the heading alone, because
  // capture returns no frames at or below zero.
  EXPECT_EQ(FrameLines(CurrentStackTrace()).size(), 2u);
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 0);
  EXPECT_EQ(CurrentStackTrace(), "Stack trace:\n");
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, -5);
  EXPECT_EQ(CurrentStackTrace(), "Stack trace:\n");
  // A huge limit is bounded by the real depth, not allocated up front.
  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 2147483647);
  EXPECT_GT(FrameLines(CurrentStackTrace()).size(), 2u);
}

TEST(CurrentStackTraceTest, SymbolizeFlagTurnsNamesOff) {
  absl::FlagSaver saver;
  // Set through the registry, as a command line would.
  std::string error;
  // Parsing through the registry runs the flag's OnUpdate callback, which refreshes the cached
  // value CurrentStackTrace reads.
  ASSERT_TRUE(absl::FindCommandLineFlag("symbolize_stacktrace")
                  ->ParseFrom("false", &error))
      << error;
  for (const std::string& line : FrameLines(CurrentStackTrace())) {
    EXPECT_THAT(line, MatchesRegex("    @ 0x[0-9a-f]+"));
  }
}

TEST(CurrentStackTraceTest, FlagsAreRegisteredWithTheirDefaults) {
  struct Expected {
    const char* name;
    const char* value;
  };
  for (const Expected& e : {Expected{"dump_all_maps_on_failure", "false"},
                            Expected{"symbolize_stacktrace", "true"},
                            Expected{"skip_address_map", "false"},
                            Expected{"dump_stack_frames_limit", "128"}}) {
    const absl::CommandLineFlag* flag = absl::FindCommandLineFlag(e.name);
    ASSERT_NE(flag, nullptr) << e.name;
    EXPECT_EQ(flag->DefaultValue(), e.value) << e.name;
  }
}

ABSL_ATTRIBUTE_NOINLINE int CaptureFromHelper(void** frames, int max,
                                              int skip) {
  int n = CaptureStackFrames(frames, max, skip);
  asm volatile("" ::: "memory");
  return n;
}

TEST(CaptureStackFramesTest, SkipAndLimit) {
  void* all[8];
  void* skipped[8];
  // With skip 0 the innermost stored frame is the helper, since CaptureStackFrames drops its own;
  // skip 1 starts at TestBody, one frame fewer.
  int n_all = CaptureFromHelper(all, 8, 0);
  int n_skipped = CaptureFromHelper(skipped, 8, 1);
  ASSERT_GE(n_all, 3);
  ASSERT_GE(n_skipped, 2);
  // The innermost frame is the helper; skipping one starts at its caller.
  EXPECT_THAT(FormatStackFrames({all, 1}, true),
              HasSubstr("CaptureFromHelper"));
  EXPECT_THAT(FormatStackFrames({skipped, 1}, true), HasSubstr("TestBody"));
  void* few[2];
  // The limit caps the count when the stack is deeper, and a limit of 0 stores nothing.
  EXPECT_EQ(CaptureFromHelper(few, 2, 0), 2);
  EXPECT_EQ(CaptureFromHelper(few, 0, 0), 0);
}

}  // namespace
}  // namespace base
