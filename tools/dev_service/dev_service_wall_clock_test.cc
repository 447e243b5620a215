// The development service measures its timeouts (the script's answers, the
// hold, the client's end after SIGTERM) on the steady clock: a wall clock
// stepped under a wait (a time sync, a resume from suspend) neither cuts it
// short nor stretches it. On the wall clock, a step forward once had the
// service kill a client 2.6 s after its SIGTERM ("did not end within
// 2m30s"), and a step back would hold a timeout for as long as the step.
//
// libfaketime, preloaded into the service alone (the stand-in client is
// started through a script that drops it), steps the service's wall clock
// and leaves its monotonic clock alone; the test steps it by rewriting
// libfaketime's offset file. Skipped without libfaketime.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "testing/faketime.h"
#include "tools/dev_service/service_run.h"

namespace kestrune::dev_service {
namespace {

using ::orrendel::kestrune::testing::FaketimeEnvironment;
using ::orrendel::kestrune::testing::kFaketimeLibrary;

using Clock = std::chrono::steady_clock;

// Each case's timeout.
constexpr int kTimeoutSeconds = 4;
// When the step comes, from the start of the timeout.
constexpr std::chrono::milliseconds kStepAfter{500};
// When a probe request (SIGUSR1) wakes the service, so that it looks at its
// clock after the step and not only at the end of the wait it sleeps in.
// absl::Now(), which the service once read, answers from a cached reading
// for up to about 2 s after its last; by then it has read the step.
constexpr std::chrono::milliseconds kWakeAfter{2500};

enum class Timeout { kAnswer, kHold, kStop };

struct StepCase {
  const char* name;
  Timeout timeout;
  const char* step;  // libfaketime's offset from the real time.
};

void PrintTo(const StepCase& step_case, std::ostream* out) {
  *out << step_case.name;
}

class WallClockStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(WallClockStepTest, TimeoutTakesItsLength) {
  if (access(kFaketimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "No libfaketime at " << kFaketimeLibrary;
  }
  ServiceRun run;
  run.WriteFile("offset", "+0\n");
  run.WriteFile("client.sh",
                "#!/bin/sh\n"
                "unset LD_PRELOAD FAKETIME_TIMESTAMP_FILE FAKETIME_NO_CACHE "
                "FAKETIME_DONT_FAKE_MONOTONIC\n"
                "exec '" +
                    run.stand_in_client() + "' \"$@\"\n",
                /*executable=*/true);
  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
  };
  const std::vector<std::string> faketime =
      FaketimeEnvironment(run.Path("offset"));
  env.insert(env.end(), faketime.begin(), faketime.end());

  const std::string seconds = absl::StrCat(kTimeoutSeconds);
  std::vector<std::string> args;
  std::string start;  // Logged as the timeout starts.
  std::string end;    // Logged as it ends.
  int exit_code = 0;
  switch (GetParam().timeout) {
    case Timeout::kAnswer:
      // The stand-in has no handler for it and drops it unanswered.
      run.WriteScript("datagram { set_locale_request {} }");
      args = {"--script=" + run.Path("script"),
              "--answer_timeout_seconds=" + seconds, "--hold_seconds=0"};
      start = "Service: handshake completed";
      end = "request(s) of the script unanswered after " + seconds + "s";
      break;
    case Timeout::kHold:
      args = {"--hold_seconds=" + seconds};
      start = "Service: script answered";
      end = "Service: sending SIGTERM to the client";
      break;
    case Timeout::kStop:
      // A client that takes longer to end than it is given.
      args = {"--hold_seconds=forever", "--stop_timeout_seconds=" + seconds,
              "--", "--linger_seconds=30"};
      start = "Service: sending SIGTERM to the client";
      end =
          "Service: the client did not end within " + seconds + "s; killing it";
      exit_code = 128 + SIGKILL;
      break;
  }
  run.Start(args, run.Path("client.sh"), env);
  if (GetParam().timeout == Timeout::kStop) {
    ASSERT_TRUE(run.AwaitLog("Service: script answered")) << run.log();
    run.Signal(SIGTERM);
  }
  // Sanitizers on busy cores take a while to start a program.
  ASSERT_TRUE(run.AwaitLog(start)) << run.log();
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_until(started + kStepAfter);
  run.WriteFile("offset", std::string(GetParam().step) + "\n");
  std::this_thread::sleep_until(started + kWakeAfter);
  run.Signal(SIGUSR1);

  // A timeout that followed the wall clock back would last two hours.
  const bool ended = run.AwaitLog(end);
  const auto took = Clock::now() - started;
  ASSERT_TRUE(ended) << "the timeout did not end\n" << run.log();
  // The slack allows for the test's own lag in seeing the start.
  EXPECT_GE(took, std::chrono::seconds(kTimeoutSeconds - 1))
      << "the step cut it short\n"
      << run.log();
  EXPECT_LT(took, std::chrono::seconds(kTimeoutSeconds + 20))
      << "the step stretched it\n"
      << run.log();
  const std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value()) << run.log();
  EXPECT_EQ(*code, exit_code) << run.log() << run.out();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WallClockStepTest,
    ::testing::Values(StepCase{"AnswerForward2h", Timeout::kAnswer, "+2h"},
                      StepCase{"AnswerBack2h", Timeout::kAnswer, "-2h"},
                      StepCase{"HoldForward2h", Timeout::kHold, "+2h"},
                      StepCase{"HoldBack2h", Timeout::kHold, "-2h"},
                      StepCase{"StopForward2h", Timeout::kStop, "+2h"},
                      StepCase{"StopBack2h", Timeout::kStop, "-2h"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::dev_service
