/*
 * Tests holding, taking and releasing termination requests, with each case run once for SIGTERM
 * and once for SIGINT. Where a signal should end the process it is raised in a forked child, so
 * only the child dies and the parent reads how it ended.
 */
#include "platform/win32/termination.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtest/gtest.h"

namespace {

using platform_win32::HoldTerminationRequests;
using platform_win32::ReleaseTerminationRequests;
using platform_win32::TakeTerminationRequest;
using platform_win32::TerminationRequestsHeld;

// How a child that runs `body` and then exits 0 ends: its exit code, or
// 128 + the signal that ended it.
template <typename Body>
int EndOfChild(Body body) {
  // The child leaves with _exit, so atexit handlers and stdio buffers it inherited from the parent
  // are not run or flushed.
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  // -1 when fork fails or the child cannot be waited for.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

class TerminationTest : public ::testing::TestWithParam<int> {
 protected:
  // Releases after every case, a failed one too, so no case inherits the handler; Release does
  // nothing when nothing is held.
  void TearDown() override { ReleaseTerminationRequests(); }
};

TEST_P(TerminationTest, UnheldRequestsEndTheProcess) {
  const int signal_number = GetParam();
  EXPECT_EQ(EndOfChild([&] { raise(signal_number); }), 128 + signal_number);
  // Released requests end it again.
  EXPECT_EQ(EndOfChild([&] {
              HoldTerminationRequests();
              ReleaseTerminationRequests();
              raise(signal_number);
            }),
            128 + signal_number);
}

TEST_P(TerminationTest, HeldRequestsAreRecordedAndTakenOnce) {
  const int signal_number = GetParam();
  // Nothing is held here because the previous case's TearDown released it.
  EXPECT_FALSE(TerminationRequestsHeld());
  HoldTerminationRequests();
  EXPECT_TRUE(TerminationRequestsHeld());
  EXPECT_FALSE(TakeTerminationRequest());
  raise(signal_number);
  raise(signal_number);  // Two requests are one: the process ends once.
  EXPECT_TRUE(TakeTerminationRequest());
  EXPECT_FALSE(TakeTerminationRequest());
  // Holding again keeps what came meanwhile.
  raise(signal_number);
  // This Hold returns at once, since requests are already held, and so does not clear the pending
  // request.
  HoldTerminationRequests();
  EXPECT_TRUE(TakeTerminationRequest());
}

TEST_P(TerminationTest, ReleaseForgetsARequestAndRestoresTheEarlierAction) {
  const int signal_number = GetParam();
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  // The earlier action becomes SIG_IGN, with the real one saved in before and put back at the end,
  // so Release can be seen restoring an action other than the default.
  ASSERT_EQ(sigaction(signal_number, &ignore, &before), 0);
  HoldTerminationRequests();
  raise(signal_number);
  ReleaseTerminationRequests();
  EXPECT_FALSE(TerminationRequestsHeld());
  struct sigaction now = {};
  ASSERT_EQ(sigaction(signal_number, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  HoldTerminationRequests();
  // A fresh hold starts with no request pending.
  EXPECT_FALSE(TakeTerminationRequest());
  ReleaseTerminationRequests();
  sigaction(signal_number, &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest,
                         ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           // Names the two instances after their signal.
                           return info.param == SIGTERM ? "Sigterm" : "Sigint";
                         });

}  // namespace
