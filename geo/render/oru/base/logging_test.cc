/*
 * Runs the oru logger and captures standard error around each call, then matches the text that was
 * written. Plain entries and check texts are compared exactly. Stack dumps are checked line by
 * line for the frame form and numbering. Fatal paths run as death tests that name the signal
 * ending the child: a trap for FATAL entries and failed checks, and an abort for FatalLogger,
 * CheckNotNull and an ignored trap.
 */
#include "geo/render/oru/base/logging.h"

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "geo/render/oru/base/worker_pool.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture; any value a test needs
// afterwards has to live outside them.
std::string Captured(void (*write)()) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

TEST(LoggerTest, AnEntryIsOneLineWithSeverityAndLocation) {
  struct Case {
    int32_t severity;
    const char* line;
  } cases[] = {
      {severity::INFO, "INFO [net/thing.cc:12] message 7\n"},
      {severity::WARNING, "WARNING [net/thing.cc:12] message 7\n"},
      {severity::ERROR, "ERROR [net/thing.cc:12] message 7\n"},
      // Written like any other entry; the process goes on without a dump.
      {severity::DFATAL, "DFATAL [net/thing.cc:12] message 7\n"},
      {7, "<Unknown severity> [net/thing.cc:12] message 7\n"},
      {-1, "<Unknown severity> [net/thing.cc:12] message 7\n"},
  };
  // Each case starts its own capture, so one entry's text cannot leak into the next comparison;
  // severities 7 and -1 both lie outside 0 to 4.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Logger("net/thing.cc", 12, c.severity).stream() << "message " << 7;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(LoggerTest, TheMacroNamesThisFileAndLine) {
  std::string text = Captured(
      [] { ORU_LOG(WARNING) << "Duplicate request ID detected, ignoring."; });
  // The line number is matched as any run of digits, so code added above the macro does not change
  // the expected text.
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex("WARNING \\[geo/render/oru/base/logging_test\\.cc:"
                 "[0-9]+\\] Duplicate request ID detected, ignoring\\.\n")))
      << text;
}

TEST(LoggerTest, SeverityNames) {
  EXPECT_STREQ(GetSeverityName(0), "INFO");
  EXPECT_STREQ(GetSeverityName(1), "WARNING");
  EXPECT_STREQ(GetSeverityName(2), "ERROR");
  EXPECT_STREQ(GetSeverityName(3), "FATAL");
  EXPECT_STREQ(GetSeverityName(4), "DFATAL");
  EXPECT_STREQ(GetSeverityName(5), "<Unknown severity>");
}

TEST(CheckTest, FailureTexts) {
  EXPECT_EQ(CheckFailureText("CHECK", "a != b"),
            "CHECK failed: expression='a != b' ");
  EXPECT_EQ(CheckFailureText("CHECK_NOTNULL", "'worker' Must be non NULL"),
            "CHECK_NOTNULL failed: expression=''worker' Must be non NULL' ");
}

TEST(CheckTest, PassingChecksWriteNothing) {
  int value = 3;
  int* pointer = &value;
  // The lambda cannot capture, so both checks run on its own local; ORU_CHECK_NOTNULL must hand
  // back the very pointer it was given, or the process aborts.
  std::string text = Captured([] {
    int local = 1;
    ORU_CHECK(local == 1) << "never streamed";
    int* checked = ORU_CHECK_NOTNULL("'local' Must be non NULL", &local);
    if (checked != &local) std::abort();
  });
  EXPECT_EQ(text, "");
  EXPECT_EQ(ORU_CHECK_NOTNULL("'pointer'", pointer), &value);
}

// The frame lines of a dump, checked for their form; returns their count.
int CheckDumpLines(const std::string& dump) {
  const std::string heading = "INFO Dumping stack:\n";
  EXPECT_EQ(dump.substr(0, heading.size()), heading);
  // Each frame line ends in a newline, then the entry's own and the
  // writer's.
  EXPECT_EQ(dump.substr(dump.size() - 3), "\n\n\n");
  // What lies between the heading and the three closing newlines splits into one piece per frame:
  // 61 frames give 61 pieces, because the last frame's newline is among the three cut off.
  std::vector<std::string> lines = absl::StrSplit(
      dump.substr(heading.size(), dump.size() - heading.size() - 3), '\n');
  // A frame line is a two-digit number, "pc", sixteen hex digits and two spaces, then an optional
  // symbol and displacement in parentheses.
  const std::regex form("#([0-9]{2}) pc [0-9a-f]{16}  (\\(.+\\+[0-9]+\\))?");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(lines[i], match, form)) << lines[i];
    // A failed match leaves match empty, so the number is checked only on well-formed lines; the
    // numbers must run 0, 1, 2 and so on in order.
    if (match.size() > 1) {
      EXPECT_EQ(std::stoi(match[1]), static_cast<int>(i));
    }
  }
  return static_cast<int>(lines.size());
}

// Kept out of line so that each level of the recursion is its own stack frame.
__attribute__((noinline)) std::string DumpAtDepth(int depth) {
  if (depth > 0) {
    std::string dump = DumpAtDepth(depth - 1);
    asm volatile("" ::: "memory");  // Not a tail call: keeps the frame.
    return dump;
  }
  testing::internal::CaptureStderr();
  LogStackTrace(severity::INFO);
  return testing::internal::GetCapturedStderr();
}

// With 100 nested calls the stack is deeper than the 62 captured addresses; Format drops the first
// one, which is inside Capture, and that leaves 61 lines numbered #00 to #60.
TEST(LogStackTraceTest, ADeepStackShowsSixtyOneNumberedFrames) {
  std::string dump = DumpAtDepth(100);
  EXPECT_EQ(CheckDumpLines(dump), 61) << dump;
  // The frames are named; the recursion shows by name.
  EXPECT_NE(dump.find("DumpAtDepth"), std::string::npos) << dump;
}

// Depth 0 still has this test body and its callers beneath it, hence more than 3 lines but fewer
// than the 61 of a full dump.
TEST(LogStackTraceTest, AShallowStackShowsEveryFrameFromZero) {
  std::string dump = DumpAtDepth(0);
  int lines = CheckDumpLines(dump);
  EXPECT_GT(lines, 3);
  EXPECT_LT(lines, 61);
}

// The entry's line comes first, then the dump at the same severity, and the child ends on SIGTRAP;
// only the start of the first frame line is matched.
TEST(LoggerDeathTest, AFatalEntryDumpsTheStackAndTraps) {
  EXPECT_EXIT(ORU_LOG(FATAL) << "cannot go on",
              testing::KilledBySignal(SIGTRAP),
              "FATAL \\[geo/render/oru/base/logging_test.cc:[0-9]+\\] cannot "
              "go on\nFATAL Dumping stack:\n#00 pc [0-9a-f]{16} ");
}

TEST(LoggerDeathTest, AFailedCheckIsAFatalEntry) {
  EXPECT_EXIT(
      {
        int handle = 0;
        ORU_CHECK(handle != 0) << "Couldn't open a session.";
      },
      testing::KilledBySignal(SIGTRAP),
      "FATAL \\[[^]]*\\] CHECK failed: expression='handle != 0' Couldn't open "
      "a session.\nFATAL Dumping stack:\n#00 ");
}

// With SIGTRAP ignored the trap returns, so the logger falls through to abort and the child ends
// on SIGABRT.
TEST(LoggerDeathTest, ATrapThatIsIgnoredStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        std::signal(SIGTRAP, SIG_IGN);
        ORU_LOG(FATAL) << "ignored trap";
      },
      testing::KilledBySignal(SIGABRT), "ignored trap");
}

TEST(LoggerDeathTest, FatalLoggerAborts) {
  EXPECT_EXIT(FatalLogger("x.cc", 3, severity::FATAL).stream() << "stop",
              testing::KilledBySignal(SIGABRT),
              "FATAL \\[x.cc:3\\] stop\nFATAL Dumping stack:\n#00 ");
}

TEST(LoggerDeathTest, CheckNotNullOfNullAborts) {
  EXPECT_EXIT(
      {
        int* missing = nullptr;
        ORU_CHECK_NOTNULL("'missing' Must be non NULL", missing);
      },
      testing::KilledBySignal(SIGABRT),
      "FATAL \\[[^]]*\\] CHECK_NOTNULL failed: expression=''missing' Must be "
      "non NULL' \nFATAL Dumping stack:\n");
}

TEST(LoggerDeathTest, APoolWithoutAWorkerIsFatal) {
  EXPECT_EXIT(WorkerPool pool(nullptr), testing::KilledBySignal(SIGABRT),
              "CHECK_NOTNULL failed: expression=''worker' Must be non NULL' ");
}

}  // namespace
}  // namespace oru::base
