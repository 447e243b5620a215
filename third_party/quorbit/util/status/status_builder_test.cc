/*
 * Tests StatusBuilder through klog. Each test's fixture raises the stderr threshold and registers
 * one recording sink as a global destination, while a second sink is reached only through
 * AlsoToSink or OnlyToSink. The tests check message joining, how codes, spaces, payloads and
 * locations are kept, and conversion to StatusOr. They also check logging: severity clamping, sink
 * routing, every-N, at-most-every-period and verbose modes, and limiters shared across threads.
 * Rate-limited tests give each case its own file or line, because limiter state is process-wide
 * and would carry over between cases. The remaining tests cover copy, move, lvalue and moved-from
 * behaviour and a fatal entry.
 */
#include "third_party/quorbit/util/status/status_builder.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "third_party/quorbit/util/status/status.h"
#include "third_party/quorbit/util/status/status_extension.h"
#include "third_party/quorbit/util/status/status_testing.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A copy of each received entry, kept after Send returns.
struct Entry {
  absl::LogSeverity severity;
  std::string file;
  int line;
  int verbosity;
  std::string text;
};

// Thread-safe, because klog may call Send from any thread. entries() returns a snapshot copy taken
// under the lock.
class RecordingSink : public klog::LogSink {
 public:
  void Send(const klog::LogEntry& entry) override {
    absl::MutexLock lock(&mutex_);
    entries_.push_back({entry.severity, std::string(entry.file), entry.line,
                        entry.verbosity, std::string(entry.text)});
  }
  std::vector<Entry> entries() {
    absl::MutexLock lock(&mutex_);
    return entries_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<Entry> entries_ ABSL_GUARDED_BY(mutex_);
};

// Keeps stderr quiet and records what reaches klog's global sinks.
class StatusBuilderTest : public ::testing::Test {
 protected:
  // The threshold keeps non-fatal entries off stderr during tests. The destructor removes global_
  // and restores INFO, so the setup does not carry over to later tests.
  StatusBuilderTest() {
    klog::SetStderrThreshold(absl::LogSeverity::kFatal);
    klog::AddLogSink(&global_);
  }
  ~StatusBuilderTest() override {
    klog::RemoveLogSink(&global_);
    klog::SetStderrThreshold(absl::LogSeverity::kInfo);
  }

  RecordingSink global_;
  // Never registered with klog, so it receives only entries routed by AlsoToSink or OnlyToSink.
  RecordingSink sink_;
};

using ::util::status_testing::Location;
using ::util::status_testing::Locations;

// A fixed call site, so file and line can be checked exactly.
constexpr SourceLocation kHere(42, "builder_site.cc");

TEST_F(StatusBuilderTest, OkCarriesNothing) {
  StatusBuilder builder(absl::OkStatus(), kHere);
  EXPECT_TRUE(builder.ok());
  builder.LogAtError().AlsoToSink(&sink_).JoinAppend() << "ignored " << 5;
  builder.stream() << "also ignored";
  // Converts as an lvalue, then again as an rvalue on the next check; both give OK and nothing is
  // logged.
  absl::Status status = builder;
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(static_cast<absl::Status>(std::move(builder)).ok());
  EXPECT_THAT(sink_.entries(), IsEmpty());
  EXPECT_THAT(global_.entries(), IsEmpty());
}

TEST_F(StatusBuilderTest, JoinStyles) {
  enum Style { kAnnotate, kAppend, kPrepend };
  struct Case {
    Style style;
    const char* old_message;
    const char* added;
    const char* expected;
  };
  // Covers each style with both texts present, with an empty old message (no "; " is added), and
  // with empty added text (the message is unchanged).
  const std::vector<Case> cases = {
      {kAnnotate, "a", "b", "a; b"}, {kAppend, "a", "b", "ab"},
      {kPrepend, "a", "b", "ba"},    {kAnnotate, "", "b", "b"},
      {kAppend, "", "b", "b"},       {kPrepend, "", "b", "b"},
      {kAnnotate, "a", "", "a"},     {kAppend, "a", "", "a"},
      {kPrepend, "a", "", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " '" << c.old_message
                                      << "' + '" << c.added << "'");
    StatusBuilder builder(absl::NotFoundError(c.old_message), kHere);
    if (c.style == kAppend) builder.JoinAppend();
    if (c.style == kPrepend) builder.JoinPrepend();
    absl::Status status = std::move(builder) << c.added;
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
    EXPECT_EQ(status.message(), c.expected);
    // Each result carries exactly one location, the builder's.
    EXPECT_THAT(Locations(status),
                ElementsAre(Location{"builder_site.cc", 42}));
  }
}

TEST_F(StatusBuilderTest, StreamsTextAndNumbers) {
  absl::Status status = StatusBuilder(absl::InternalError("x"), kHere)
                        << "value " << 7 << " at " << -3 << '!';
  EXPECT_EQ(status.message(), "x; value 7 at -3!");
}

// The original has space code 7 with UNAVAILABLE as its canonical code. This checks both the
// annotate path and the prepend path, which rebuilds the message through WithMessage.
TEST_F(StatusBuilderTest, KeepsSpaceCodeLocationsAndPayloads) {
  absl::Status original = MakeErrorSpaceStatus(UnknownErrorSpace(), 7, "a",
                                               absl::StatusCode::kUnavailable,
                                               SourceLocation(1, "origin.cc"));
  original.SetPayload("type.example/x", absl::Cord("1"));
  for (bool prepend : {false, true}) {
    StatusBuilder builder(original, kHere);
    if (prepend) builder.JoinPrepend();
    absl::Status status = std::move(builder) << "b";
    EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
    EXPECT_EQ(GetErrorSpaceAndCode(status).code, 7);
    EXPECT_EQ(status.GetPayload("type.example/x"), absl::Cord("1"));
    EXPECT_THAT(
        Locations(status),
        ElementsAre(Location{"origin.cc", 1}, Location{"builder_site.cc", 42}));
  }
}

TEST_F(StatusBuilderTest, DefaultLocationIsTheCallSite) {
  absl::Status status = StatusBuilder(absl::AbortedError("x"));
  // The line of the StatusBuilder expression just above, which is where the default location must
  // point.
  const uint32_t line = __LINE__ - 1;
  EXPECT_THAT(Locations(status), ElementsAre(Location{__FILE__, line}));
}

// Prepended text supplies its own separator. The return converts through the StatusOr<int>
// conversion template.
absl::StatusOr<int> FailingLookup() {
  return StatusBuilder(absl::NotFoundError("no key")).JoinPrepend()
         << "lookup: ";
}

TEST_F(StatusBuilderTest, ConvertsToStatusOr) {
  absl::StatusOr<int> result = FailingLookup();
  EXPECT_EQ(result.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(result.status().message(), "lookup: no key");
}

// With no canonical code given, the space maps 7 to UNKNOWN. The logged text includes the payload
// printer's output.
TEST_F(StatusBuilderTest, LogsTheFinalStatusAtTheBuilderLocation) {
  absl::Status status =
      StatusBuilder(MakeErrorSpaceStatus(UnknownErrorSpace(), 7, "a"), kHere)
          .LogAtError()
      << "b";
  std::vector<Entry> entries = global_.entries();
  ASSERT_THAT(entries, SizeIs(1));
  EXPECT_EQ(entries[0].severity, absl::LogSeverity::kError);
  EXPECT_EQ(entries[0].file, "builder_site.cc");
  EXPECT_EQ(entries[0].line, 42);
  EXPECT_EQ(entries[0].verbosity, klog::LogEntry::kNoVerbosity);
  EXPECT_EQ(entries[0].text,
            "UNKNOWN: a; b [type.googleapis.com/util.ErrorSpacePayload="
            "'UnknownErrorSpace::UNKNOWN (code=7)']");
  EXPECT_EQ(entries[0].text, StatusToString(status));
}

TEST_F(StatusBuilderTest, StackTraceInTheEntry) {
  absl::Status status = StatusBuilder(absl::InternalError("a"), kHere)
                            .LogAtError()
                            .WithStackTrace();
  std::vector<Entry> entries = global_.entries();
  ASSERT_THAT(entries, SizeIs(1));
  // The trace's lines stay on the log's one line.
  EXPECT_THAT(entries[0].text,
              StartsWith("INTERNAL: a\\nStack trace:\\n    @ "));
}

// -1 is below INFO and 7 above FATAL, so both are clamped; 1 and 2 pass through as WARNING and
// ERROR.
TEST_F(StatusBuilderTest, SeverityIsNormalized) {
  struct Case {
    int given;
    absl::LogSeverity logged;
  };
  for (Case c :
       {Case{-1, absl::LogSeverity::kInfo}, Case{0, absl::LogSeverity::kInfo},
        Case{1, absl::LogSeverity::kWarning},
        Case{2, absl::LogSeverity::kError},
        Case{7, absl::LogSeverity::kError}}) {
    absl::Status status = StatusBuilder(absl::InternalError("a"), kHere)
                              .LogAt(static_cast<absl::LogSeverity>(c.given))
                              .OnlyToSink(&sink_);
    ASSERT_FALSE(sink_.entries().empty());
    // sink_ accumulates across cases, so back() is the entry from this case.
    EXPECT_EQ(sink_.entries().back().severity, c.logged) << c.given;
  }
}

// The counts are cumulative across the four builders in this test.
TEST_F(StatusBuilderTest, Sinks) {
  absl::Status also = StatusBuilder(absl::InternalError("also"), kHere)
                          .LogAtError()
                          .AlsoToSink(&sink_);
  EXPECT_THAT(sink_.entries(), SizeIs(1));
  EXPECT_THAT(global_.entries(), SizeIs(1));

  absl::Status only = StatusBuilder(absl::InternalError("only"), kHere)
                          .LogAtError()
                          .OnlyToSink(&sink_);
  EXPECT_THAT(sink_.entries(), SizeIs(2));
  EXPECT_THAT(global_.entries(), SizeIs(1));

  // No sink and no default destinations: nothing is written at all.
  absl::Status none = StatusBuilder(absl::InternalError("none"), kHere)
                          .LogAtError()
                          .OnlyToSink(nullptr);
  EXPECT_THAT(sink_.entries(), SizeIs(2));
  EXPECT_THAT(global_.entries(), SizeIs(1));

  // NoLogging after a mode turns it off again.
  absl::Status off = StatusBuilder(absl::InternalError("off"), kHere)
                         .LogAtError()
                         .AlsoToSink(&sink_)
                         .NoLogging();
  EXPECT_THAT(sink_.entries(), SizeIs(2));
}

// Converts a builder made at `location` and reports whether it logged.
bool ConvertAndLogged(RecordingSink& sink, StatusBuilder builder) {
  // Compares counts because the sink keeps entries from earlier conversions.
  size_t before = sink.entries().size();
  absl::Status status = std::move(builder);
  return sink.entries().size() > before;
}

// With n = 3, nine conversions at one site log the 1st, 4th and 7th.
TEST_F(StatusBuilderTest, EveryNthPerCallSite) {
  std::vector<int> logged;
  for (int i = 1; i <= 9; ++i) {
    if (ConvertAndLogged(sink_, StatusBuilder(absl::InternalError("x"),
                                              SourceLocation(100, "every_n.cc"))
                                    .LogEveryNth(absl::LogSeverity::kInfo, 3)
                                    .OnlyToSink(&sink_))) {
      logged.push_back(i);
    }
  }
  EXPECT_THAT(logged, ElementsAre(1, 4, 7));

  // Another line, and the same text at another address, count separately.
  static const char kFileA[] = "every_n_twin.cc";
  // Separate static arrays are distinct objects; the ASSERT confirms they have different
  // addresses, which the separate-count check relies on.
  static const char kFileB[] = "every_n_twin.cc";
  ASSERT_NE(static_cast<const void*>(kFileA), static_cast<const void*>(kFileB));
  for (SourceLocation site :
       {SourceLocation(101, "every_n.cc"), SourceLocation(7, kFileA),
        SourceLocation(7, kFileB)}) {
    EXPECT_TRUE(
        ConvertAndLogged(sink_, StatusBuilder(absl::InternalError("x"), site)
                                    .LogEveryNth(absl::LogSeverity::kInfo, 3)
                                    .OnlyToSink(&sink_)))
        << site.file_name() << ":" << site.line();
  }
}

TEST_F(StatusBuilderTest, EveryNthBelowOneLogsEveryTime) {
  for (int n : {0, -2}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(ConvertAndLogged(
          sink_, StatusBuilder(absl::InternalError("x"),
                               SourceLocation(200 + static_cast<uint32_t>(-n),
                                              "every_n_low.cc"))
                     .LogEveryNth(absl::LogSeverity::kInfo, n)
                     .OnlyToSink(&sink_)))
          << "n=" << n << " pass " << i;
    }
  }
}

TEST_F(StatusBuilderTest, AtMostEveryPeriod) {
  auto convert = [&](uint32_t line, absl::Duration period) {
    return ConvertAndLogged(
        sink_, StatusBuilder(absl::InternalError("x"),
                             SourceLocation(line, "period.cc"))
                   .LogAtMostEvery(absl::LogSeverity::kWarning, period)
                   .OnlyToSink(&sink_));
  };
  EXPECT_TRUE(convert(1, absl::Hours(1)));
  EXPECT_FALSE(convert(1, absl::Hours(1)));
  EXPECT_FALSE(convert(1, absl::ZeroDuration()));  // Deadline still ahead.

  // A zero period on a fresh site logs every conversion.
  EXPECT_TRUE(convert(2, absl::ZeroDuration()));
  EXPECT_TRUE(convert(2, absl::ZeroDuration()));

  // Within a short period a site logs once; after it, again. A busy
  // machine may put the whole period between two conversions, which then
  // tells nothing about the first: the pair is tried again on a fresh site
  // until the second came within the period.
  constexpr absl::Duration kPeriod = absl::Milliseconds(50);
  bool within = false;
  // Tries up to 1000 fresh lines, since each attempt leaves its site's limiter in use.
  for (uint32_t line = 3; !within && line < 1003; ++line) {
    const absl::Time first = absl::Now();
    EXPECT_TRUE(convert(line, kPeriod));
    const bool second = convert(line, kPeriod);
    within = absl::Now() - first < kPeriod;
    if (within) {
      EXPECT_FALSE(second);
      absl::SleepFor(kPeriod + absl::Milliseconds(10));
      EXPECT_TRUE(convert(line, kPeriod));
    }
  }
  EXPECT_TRUE(within) << "no two conversions came within " << kPeriod;
}

// The file name has a directory and an extension, but the level is set under
// "builder_verbose_site"; level 2 enables level 2 but not level 3.
TEST_F(StatusBuilderTest, Verbose) {
  static const char kFile[] = "dir/builder_verbose_site.cc";
  auto convert = [&](int level) {
    return ConvertAndLogged(
        sink_, StatusBuilder(absl::InternalError("v"), SourceLocation(5, kFile))
                   .LogVerbose(level)
                   .OnlyToSink(&sink_));
  };
  EXPECT_FALSE(convert(1));
  int previous = klog::SetVLogLevel("builder_verbose_site", 2);
  EXPECT_TRUE(convert(2));
  EXPECT_FALSE(convert(3));
  Entry entry = sink_.entries().back();
  EXPECT_EQ(entry.severity, absl::LogSeverity::kInfo);
  EXPECT_EQ(entry.verbosity, 2);
  // Restores the earlier level so other tests are not affected.
  klog::SetVLogLevel("builder_verbose_site", previous);
}

// Each conversion works on a fresh copy of the builder's Rep, so both results carry one location,
// and both conversions log.
TEST_F(StatusBuilderTest, LvalueConvertsTwice) {
  StatusBuilder builder(absl::InternalError("a"), kHere);
  builder.LogAtError().OnlyToSink(&sink_) << "b";
  absl::Status first = builder;
  absl::Status second = builder;
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.message(), "a; b");
  EXPECT_THAT(Locations(first), SizeIs(1));
  EXPECT_THAT(sink_.entries(), SizeIs(2));
  // The builder is unchanged and keeps streaming into its own message.
  builder << "c";
  EXPECT_EQ(static_cast<absl::Status>(builder).message(), "a; bc");
}

TEST_F(StatusBuilderTest, CopiesWriteToTheirOwnMessage) {
  StatusBuilder original(absl::InternalError("a"), kHere);
  original << "x";
  // The copy starts with "x" and then writes into its own text.
  StatusBuilder copy = original;
  original << "1";
  copy << "2";
  EXPECT_EQ(static_cast<absl::Status>(original).message(), "a; x1");
  EXPECT_EQ(static_cast<absl::Status>(copy).message(), "a; x2");
  StatusBuilder moved = std::move(copy);
  EXPECT_EQ(static_cast<absl::Status>(std::move(moved)).message(), "a; x2");
}

TEST_F(StatusBuilderTest, DroppedBuilderDoesNotLog) {
  { StatusBuilder(absl::InternalError("a"), kHere).LogAtError() << "b"; }
  EXPECT_THAT(global_.entries(), IsEmpty());
}

TEST_F(StatusBuilderTest, MovedFromStatus) {
  absl::Status moved = absl::NotFoundError("a");
  // A moved-from status is not OK: it reads INTERNAL with a fixed message, so the builder keeps a
  // Rep and appends to that message.
  absl::Status keep = std::move(moved);
  absl::Status status = StatusBuilder(moved, kHere).JoinAppend()
                        << "!";  // NOLINT: use after move
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Status accessed after move.!");
}

// Four threads make 30 conversions each at one call site, 120 in all, and they share one limiter.
TEST_F(StatusBuilderTest, CallSitesAreSharedAcrossThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 30; ++i) {
        absl::Status status = StatusBuilder(absl::InternalError("x"),
                                            SourceLocation(1, "threads.cc"))
                                  .LogEveryNth(absl::LogSeverity::kInfo, 4)
                                  .OnlyToSink(&sink_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(sink_.entries(), SizeIs(30));  // 120 conversions / 4.
}

using StatusBuilderDeathTest = StatusBuilderTest;

// The FATAL entry still reaches stderr under the fixture's threshold, and EXPECT_DEATH matches its
// text there.
TEST_F(StatusBuilderDeathTest, FatalEndsTheProcess) {
  EXPECT_DEATH(
      {
        absl::Status status =
            StatusBuilder(absl::InternalError("fatal one"), kHere)
                .LogAt(absl::LogSeverity::kFatal);
      },
      "INTERNAL: fatal one");
}

}  // namespace
}  // namespace util
