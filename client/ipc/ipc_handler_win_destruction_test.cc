// Destruction must end every worker promptly whatever it is blocked in,
// including a worker that enters its pipe call just after the destructor's
// first cancellation.
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/testing/channel_test_support.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;

// A destruction cancels the blocked calls and joins three threads, which
// takes milliseconds; the limit tells that from one stuck behind a blocked
// call, and holds for a ThreadSanitizer build on two busy cores.
constexpr absl::Duration kDestructionLimit = absl::Seconds(10);

absl::Duration TimeToDestroy(std::unique_ptr<IpcHandler>& channel) {
  const absl::Time start = absl::Now();
  channel.reset();
  return absl::Now() - start;
}

std::unique_ptr<IpcHandler> NewChannel(PipePeer& peer) {
  return std::make_unique<IpcHandler>(peer.client_read(), peer.client_write());
}

void Connect(PipePeer& peer, IpcHandler& channel) {
  channel.Start();
  ASSERT_TRUE(peer.ReadSyncWord());
  ASSERT_TRUE(peer.WriteSyncWord());
  ASSERT_TRUE(IpcHandlerTestPeer::AwaitState(channel, IpcHandler::kConnected,
                                             kChannelWait));
}

TEST(IpcHandlerDestructionTest, NeverStartedChannelEndsWithoutTouchingThePipe) {
  PipePeer peer;
  auto channel = NewChannel(peer);
  EXPECT_LT(TimeToDestroy(channel), kDestructionLimit);
  EXPECT_TRUE(peer.NothingArrives());
}

TEST(IpcHandlerDestructionTest, ChannelWaitingForTheSyncWordEnds) {
  PipePeer peer;
  auto channel = NewChannel(peer);
  channel->Start();
  ASSERT_TRUE(peer.ReadSyncWord());
  EXPECT_LT(TimeToDestroy(channel), kDestructionLimit);
}

TEST(IpcHandlerDestructionTest, ChannelBlockedInAReadEnds) {
  ChannelLog log;
  PipePeer peer;
  auto channel = NewChannel(peer);
  Connect(peer, *channel);
  ASSERT_TRUE(log.WaitFor("Inbox worker: start reading frame length"));
  EXPECT_LT(TimeToDestroy(channel), kDestructionLimit);
  // The cancelled read is not reported as a failure.
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("invalidating"), std::string::npos) << line;
  }
}

TEST(IpcHandlerDestructionTest, ChannelBlockedInAWriteToAFullPipeEnds) {
  ChannelLog log;
  PipePeer peer;
  auto channel = NewChannel(peer);
  Connect(peer, *channel);
  // Far more than the pipe holds; the service never reads it.
  auto datagram = std::make_unique<Datagram>();
  datagram->mutable_set_auth_token_request()->set_auth_token(
      std::string(4 << 20, 'x'));
  const std::string payload_line =
      absl::StrCat("Outbox worker: writing payload of length ",
                   datagram->ByteSizeLong() + 3);
  channel->SendRequest(std::move(datagram), nullptr);
  ASSERT_TRUE(log.WaitFor(payload_line));
  absl::SleepFor(absl::Milliseconds(20));
  EXPECT_LT(TimeToDestroy(channel), kDestructionLimit);
}

constexpr int kRounds = 1000;

// A log that is slow to write the two lines each reader logs between its
// last look at the state and its blocking read. It widens the window in
// which the destructor's first cancellation finds no pending call.
class SlowLog : public ChannelLog {
 public:
  void Send(const klog::LogEntry& entry) override {
    if (entry.text == "Receiving and validating sync bytes..." ||
        entry.text == "Inbox worker: start reading frame length") {
      absl::SleepFor(absl::Microseconds(500));
    }
  }
};

// Each round destroys a channel at a random moment around the handshake,
// while its readers move from their last look at the state into their pipe
// calls. A destructor that cancelled only once would hang in some rounds.
TEST(IpcHandlerDestructionTest, DestructionsAtRandomMomentsEachEnd) {
  SlowLog slow_log;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 1000);
  std::uniform_int_distribution<int> percent(0, 99);
  absl::Duration slowest;
  int retried = 0;
  const absl::Time start = absl::Now();
  for (int round = 0; round < kRounds; ++round) {
    PipePeer peer;
    // With the service's word waiting, the handshake completes at once and
    // the inbox's read blocks; without it, the handshake's read does.
    if (percent(random) < 50) {
      ASSERT_TRUE(peer.WriteSyncWord());
    }
    auto channel = NewChannel(peer);
    if (percent(random) < 50) {
      channel->SendRequest(std::make_unique<Datagram>(), nullptr);
    }
    if (percent(random) < 95) channel->Start();
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(delay_us(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    const absl::Duration took = TimeToDestroy(channel);
    ASSERT_LT(took, kDestructionLimit) << "round " << round;
    slowest = std::max(slowest, took);
    if (took >= absl::Milliseconds(10)) ++retried;
  }
  RecordProperty("rounds", kRounds);
  RecordProperty("rounds_taking_10ms_or_more", retried);
  RecordProperty("slowest_destruction_us",
                 static_cast<int>(absl::ToInt64Microseconds(slowest)));
  RecordProperty(
      "total_ms",
      static_cast<int>(absl::ToInt64Milliseconds(absl::Now() - start)));
}

}  // namespace
}  // namespace kestrune::ipc
