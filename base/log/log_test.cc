#include "base/log/log.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/held_secret.h"
#include "base/log/line_rules.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace klog {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class CaptureSink : public LogSink {
 public:
  void Send(const LogEntry& entry) override {
    absl::MutexLock lock(&mutex_);
    texts_.emplace_back(entry.text);
    entries_.push_back(
        {entry.severity, std::string(entry.file), entry.line, entry.verbosity});
  }
  std::vector<std::string> texts() {
    absl::MutexLock lock(&mutex_);
    return texts_;
  }
  struct Meta {
    absl::LogSeverity severity;
    std::string file;
    int line;
    int verbosity;
  };
  std::vector<Meta> entries() {
    absl::MutexLock lock(&mutex_);
    return entries_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<Meta> entries_;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStderrThreshold(absl::LogSeverity::kFatal);
    AddLogSink(&sink_);
  }
  void TearDown() override {
    RemoveLogSink(&sink_);
    SetStderrThreshold(absl::LogSeverity::kInfo);
    SetGlobalVLogLevel(0);
  }
  // The count LogHeldBackLines reports for this file's `line`.
  int64_t HeldBackAt(int line) {
    const size_t before = sink_.texts().size();
    LogHeldBackLines();
    const std::vector<std::string> texts = sink_.texts();
    const auto entries = sink_.entries();
    int64_t count = 0;
    for (size_t i = before; i < texts.size(); ++i) {
      if (entries[i].line != line ||
          entries[i].file.find("log_test.cc") == std::string::npos) {
        continue;
      }
      EXPECT_EQ(entries[i].severity, absl::LogSeverity::kWarning);
      EXPECT_TRUE(
          absl::SimpleAtoi(texts[i].substr(0, texts[i].find(' ')), &count))
          << texts[i];
      EXPECT_THAT(texts[i], ::testing::EndsWith(" lines from here held back"));
    }
    return count;
  }

  CaptureSink sink_;
};

TEST_F(LogTest, SeveritiesAndRuntimeLevelReachSinks) {
  LOG(INFO) << "info " << 1;
  LOG(WARNING) << "warning";
  LOG(ERROR) << "error";
  LOG(LEVEL(1)) << "runtime";
  EXPECT_THAT(sink_.texts(),
              ElementsAre("info 1", "warning", "error", "runtime"));
  auto entries = sink_.entries();
  EXPECT_EQ(entries[2].severity, absl::LogSeverity::kError);
  EXPECT_EQ(entries[3].severity, absl::LogSeverity::kWarning);
  EXPECT_THAT(entries[0].file, HasSubstr("log_test.cc"));
}

TEST_F(LogTest, AtLocationMovesTheEntry) {
  LOG(INFO).AtLocation("some/where.cc", 42) << "moved";
  auto entries = sink_.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file, "some/where.cc");
  EXPECT_EQ(entries[0].line, 42);
}

TEST_F(LogTest, ToSinkOnlySkipsGlobalSinks) {
  CaptureSink only;
  LOG(INFO).ToSinkOnly(&only) << "private";
  LOG(INFO).ToSinkAlso(&only) << "shared";
  EXPECT_THAT(only.texts(), ElementsAre("private", "shared"));
  EXPECT_THAT(sink_.texts(), ElementsAre("shared"));
}

TEST_F(LogTest, LogIfLogsOnlyWhenTrue) {
  int evaluated = 0;
  LOG_IF(INFO, false) << "no" << ++evaluated;
  LOG_IF(INFO, true) << "yes";
  EXPECT_EQ(evaluated, 0);
  EXPECT_THAT(sink_.texts(), ElementsAre("yes"));
}

TEST_F(LogTest, EveryNLogsFirstThenEveryNth) {
  for (int i = 1; i <= 7; ++i) LOG_EVERY_N(INFO, 3) << i;
  EXPECT_THAT(sink_.texts(), ElementsAre("1", "4", "7"));
}

TEST_F(LogTest, EveryNBelowOneLogsEveryTime) {
  for (int i = 1; i <= 3; ++i) LOG_EVERY_N(INFO, 0) << i;
  EXPECT_THAT(sink_.texts(), ElementsAre("1", "2", "3"));
}

TEST_F(LogTest, FirstNStopsAfterN) {
  for (int i = 1; i <= 5; ++i) LOG_FIRST_N(INFO, 2) << i;
  EXPECT_THAT(sink_.texts(), ElementsAre("1", "2"));
}

TEST_F(LogTest, EveryNSecondsLogsOnceWithinThePeriod) {
  for (int i = 1; i <= 3; ++i) LOG_EVERY_N_SEC(INFO, 3600) << i;
  EXPECT_THAT(sink_.texts(), ElementsAre("1"));
}

TEST_F(LogTest, EveryNSecondsWithHugePeriodsLogsOnce) {
  // Periods whose nanoseconds, or whose deadline, do not fit 64 bits.
  for (int i = 1; i <= 3; ++i) LOG_EVERY_N_SEC(INFO, 1e12) << "a" << i;
  for (int i = 1; i <= 3; ++i) LOG_EVERY_N_SEC(INFO, 8e9) << "b" << i;
  for (int i = 1; i <= 3; ++i) {
    LOG_EVERY_N_SEC(INFO, std::numeric_limits<double>::infinity()) << "c" << i;
  }
  EXPECT_THAT(sink_.texts(), ElementsAre("a1", "b1", "c1"));
}

// Threads sharing one site neither lose nor repeat a turn.
TEST_F(LogTest, RateLimitedSitesCountExactlyAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kPasses = 3000;
  LogRateLimiter every_period;
  std::atomic<int> period_passes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPasses; ++i) {
        LOG_EVERY_N(INFO, 7) << "n";
        LOG_FIRST_N(INFO, 5) << "first";
        if (every_period.EveryPeriod(3600)) ++period_passes;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int n = 0;
  int n_line = 0;
  int first = 0;
  const std::vector<std::string> texts = sink_.texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == "n") {
      ++n;
      n_line = sink_.entries()[i].line;
    }
    if (texts[i] == "first") ++first;
  }
  // More lines than a site may write in one interval: the rest are
  // counted at the site.
  EXPECT_EQ(n, kSiteLinesPerInterval);
  EXPECT_EQ(n + HeldBackAt(n_line), (kThreads * kPasses + 6) / 7);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(period_passes.load(), 1);
}

// A sink that logs while it handles an entry.
class LoggingSink : public LogSink {
 public:
  void Send(const LogEntry& entry) override {
    if (entry.text == "outer") LOG(WARNING) << "inner";
  }
};

TEST_F(LogTest, SinkMayLogFromSend) {
  LoggingSink logging;
  AddLogSink(&logging);
  LOG(INFO) << "outer";
  LOG(INFO).ToSinkOnly(&logging) << "outer";
  RemoveLogSink(&logging);
  // The nested entries go to stderr alone, so no sink sees them.
  EXPECT_THAT(sink_.texts(), ElementsAre("outer"));
}

TEST_F(LogTest, VlogFollowsPerFileLevel) {
  VLOG(1) << "hidden";
  SetVLogLevel("log_te?t", 2);
  VLOG(1) << "one";
  VLOG(2) << "two";
  VLOG(3) << "three";
  SetVLogLevel("log_te?t", 0);
  VLOG(1) << "hidden again";
  EXPECT_THAT(sink_.texts(), ElementsAre("one", "two"));
  EXPECT_EQ(sink_.entries()[1].verbosity, 2);
}

// Sites refreshed by several threads while the configuration changes must
// all end at the last configured level.
TEST_F(LogTest, VlogSitesSettleOnTheLastLevel) {
  for (int round = 0; round < 10; ++round) {
    VLogSite site("dir/vlog_race_site.cc");
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        while (!done.load()) site.IsEnabled(1);
      });
    }
    for (int i = 0; i < 1000; ++i) SetVLogLevel("vlog_race_site", i % 2);
    SetVLogLevel("vlog_race_site", 1);
    done.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(site.IsEnabled(1)) << "round " << round;
  }
  SetVLogLevel("vlog_race_site", 0);
}

// Whatever a line quotes, the sinks and standard error get one line: its
// control bytes escaped, so no quoted text starts a line of its own.
TEST_F(LogTest, EveryLineIsOneLine) {
  const std::string forged = "\nI1213 16:31:00.654764 forged.cc:1] forged";
  LOG(INFO) << "frame" << forged << "\r\x1b[31m\x07" << std::string(1, '\0');
  LOG(WARNING).AtLocation("bad\nfile.cc", 3) << "x";
  EXPECT_THAT(sink_.texts(),
              ElementsAre("frame\\nI1213 16:31:00.654764 forged.cc:1] "
                          "forged\\r\\x1b[31m\\x07\\x00",
                          "x"));
  EXPECT_EQ(sink_.entries()[1].file, "bad\\nfile.cc");
  const std::string text = sink_.texts()[0];
  LogEntry entry{absl::LogSeverity::kInfo, "f.cc", 1, LogEntry::kNoVerbosity,
                 absl::UnixEpoch(),        text};
  EXPECT_EQ(entry.FormatLine().find('\n'), std::string::npos);
}

// Values unique to this process: the registry keeps what other tests
// retired.
std::string Unique(absl::string_view name) {
  return absl::StrCat(name, "-", getpid(), "-t0ken");
}

TEST_F(LogTest, HeldSecretsNeverReachASink) {
  const std::string token = Unique("held");
  const HeldSecret short_one("short");  // Too short to look for.
  const HeldSecret held(token);
  LOG(INFO) << "https://a.example/?access_token=" << token << "#f=" << token;
  LOG(INFO) << "install_game_request { package_name: \"" << token << "\" }";
  LOG(INFO) << "cut " << token.substr(0, 10) << "\xE2\x80\xA6(300 bytes)";
  LOG(INFO) << "short stays";
  for (const std::string& text : sink_.texts()) {
    EXPECT_EQ(text.find(token.substr(0, 8)), std::string::npos) << text;
  }
  EXPECT_THAT(sink_.texts()[0],
              HasSubstr("access_token=[redacted]#f=[redacted]"));
  EXPECT_EQ(sink_.texts()[3], "short stays");
}

// A credential is known for as long as something holds it, however many
// others come and go meanwhile (refreshed tokens, an account's token each);
// what is looked for is bounded by the holders, not by dropping live ones.
TEST_F(LogTest, AHeldSecretIsKnownWhateverComesAfterIt) {
  const std::string live = Unique("live");
  const HeldSecret held(live);
  const std::size_t before = internal::SecretsLookedFor();
  HeldSecret refreshed;
  for (int i = 0; i < 100; ++i) {
    refreshed.Set(absl::StrCat(Unique("refresh"), i));
    const HeldSecret account(absl::StrCat(Unique("account"), i));
  }
  LOG(INFO) << "send for account 1 with " << live;
  EXPECT_THAT(sink_.texts(), ElementsAre("send for account 1 with [redacted]"));
  EXPECT_LE(internal::SecretsLookedFor(),
            before + 1 + internal::kMaxRetiredSecrets);
}

TEST_F(LogTest, ASecretStaysKnownWhileAnyHolderHoldsIt) {
  const std::string shared = Unique("shared");
  auto first = std::make_unique<HeldSecret>(shared);
  { const HeldSecret second(shared); }
  LOG(INFO) << "one holder left: " << shared;
  first.reset();
  LOG(INFO) << "retired lately: " << shared;
  EXPECT_THAT(sink_.texts(), ElementsAre("one holder left: [redacted]",
                                         "retired lately: [redacted]"));
}

// One holder's end retires nothing another still holds: the value stays
// known however many others retire after that end.
TEST_F(LogTest, AValueHeldTwiceOutlivesOneHoldersEnd) {
  const std::string shared = Unique("twice");
  const HeldSecret first(shared);
  { const HeldSecret second(shared); }
  for (std::size_t i = 0; i < internal::kMaxRetiredSecrets + 4; ++i) {
    const HeldSecret other(absl::StrCat(Unique("other"), i));
  }
  LOG(INFO) << "still held: " << shared;
  EXPECT_THAT(sink_.texts(), ElementsAre("still held: [redacted]"));
}

// A replaced value stays known a while, for lines composed before it was
// replaced, and then leaves the registry.
TEST_F(LogTest, AReplacedSecretIsKnownUntilOthersRetireAfterIt) {
  const std::string old_token = Unique("old");
  HeldSecret held(old_token);
  held.Set(Unique("new"));
  LOG(INFO) << "in flight: " << old_token;
  for (std::size_t i = 0; i < internal::kMaxRetiredSecrets; ++i) {
    const HeldSecret other(absl::StrCat(Unique("other"), i));
  }
  LOG(INFO) << "long gone: " << old_token;
  EXPECT_THAT(sink_.texts(),
              ElementsAre("in flight: [redacted]", "long gone: " + old_token));
}

// Holders on many threads replace their values while lines quote them:
// each value is known before its holder hands it out, so no line shows one,
// and what is looked for stays bounded by the holders.
TEST_F(LogTest, HoldersReplaceValuesWhileOtherThreadsLog) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  internal::LiftSiteBoundForTesting();
  const std::size_t before = internal::SecretsLookedFor();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HeldSecret held;
      for (int i = 0; i < kRounds; ++i) {
        held.Set(absl::StrCat(Unique("racing"), t, "-", i));
        LOG(INFO) << "holds " << held.value();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  internal::RestoreSiteBoundForTesting();
  const std::vector<std::string> texts = sink_.texts();
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kRounds));
  for (const std::string& text : texts) ASSERT_EQ(text, "holds [redacted]");
  EXPECT_LE(internal::SecretsLookedFor(),
            before + internal::kMaxRetiredSecrets);
}

TEST_F(LogTest, ASitePastItsBoundIsCountedNotWritten) {
  int line = 0;
  for (int i = 0; i < kSiteLinesPerInterval + 25; ++i) {
    line = __LINE__ + 1;
    LOG(INFO) << "flood " << i;
  }
  EXPECT_EQ(sink_.texts().size(), static_cast<size_t>(kSiteLinesPerInterval));
  EXPECT_EQ(HeldBackAt(line), 25);
  // Reported once.
  EXPECT_EQ(HeldBackAt(line), 0);
}

// The counts still held when the process ends reach standard error, with
// no log file to take them.
TEST(LogDeathTest, CountsHeldBackAtExitReachStandardError) {
  EXPECT_EXIT(
      {
        for (int i = 0; i < kSiteLinesPerInterval + 7; ++i) {
          LOG(INFO) << "flood " << i;
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "log_test.cc:[0-9]+\\] 7 lines from here held back");
}

// A fatal line ends the process without its exit handlers: the counts
// still held are written before it aborts, to standard error and to every
// sink.
TEST(LogDeathTest, AFatalLineWritesTheCountsHeldBackFirst) {
  class StderrSink : public LogSink {
   public:
    void Send(const LogEntry& entry) override {
      std::string line = "sink got: ";
      line.append(entry.text);
      line.push_back('\n');
      (void)!write(STDERR_FILENO, line.data(), line.size());
    }
  };
  EXPECT_DEATH(
      {
        static StderrSink sink;
        AddLogSink(&sink);
        for (int i = 0; i < kSiteLinesPerInterval + 7; ++i) {
          LOG(INFO) << "flood " << i;
        }
        LOG(FATAL) << "the end";
      },
      "the end.*log_test.cc:[0-9]+\\] 7 lines from here held back.*"
      "sink got: 7 lines from here held back");
}

TEST(LogDeathTest, AFatalLineIsNeverHeldBack) {
  EXPECT_DEATH(
      {
        for (int i = 0; i <= kSiteLinesPerInterval + 5; ++i) {
          LOG(LEVEL(i > kSiteLinesPerInterval ? absl::LogSeverity::kFatal
                                              : absl::LogSeverity::kInfo))
              << "line " << i;
        }
      },
      absl::StrCat("line ", kSiteLinesPerInterval + 1));
}

TEST_F(LogTest, FormatLineHasSeverityFileAndLine) {
  LogEntry entry{absl::LogSeverity::kWarning, "a/b/c.cc",        7,
                 LogEntry::kNoVerbosity,      absl::UnixEpoch(), "hello"};
  std::string line = entry.FormatLine();
  EXPECT_EQ(line[0], 'W');
  EXPECT_THAT(line, HasSubstr(" c.cc:7] hello"));
}

TEST(LogDeathTest, ChecksStopWithTheirText) {
  int one = 1;
  EXPECT_DEATH(CHECK(one == 2) << "extra", "Check failed: one == 2 extra");
  EXPECT_DEATH(CHECK_EQ(one, 2), "Check failed: one == 2 \\(1 vs. 2\\)");
  EXPECT_DEATH(CHECK_OK(absl::NotFoundError("gone")),
               "Check failed: .* is OK \\(NOT_FOUND: gone\\)");
  EXPECT_DEATH(LOG(FATAL) << "fatal text", "fatal text");
}

TEST(LogTest2, PassingChecksDoNothing) {
  int evaluated = 0;
  CHECK(true) << ++evaluated;
  CHECK_EQ(1, 1) << ++evaluated;
  CHECK_LT(1, 2);
  CHECK_OK(absl::OkStatus());
  DCHECK_GE(2, 1);
  EXPECT_EQ(evaluated, 0);
}

}  // namespace
}  // namespace klog
