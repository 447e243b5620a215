// A hostile service: random bytes, random lengths (most of them claiming far
// more than is sent) and valid or damaged datagrams. The channel must never
// crash or hang, must end connected or invalid, and must never allocate what
// a length merely claims.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/request_handler.h"
#include "client/ipc/testing/channel_test_support.h"
#include "google/protobuf/stubs/logging.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;
using v1::EmptyResponse;

// Answers every sync-local-state request with an empty response, so a valid request from the
// hostile peer makes the channel write back, and the drain thread reads that write.
class AnsweringHandler
    : public RequestHandler<
          IpcMethod<v1::SyncLocalStateRequest, EmptyResponse>> {
 public:
  void Handle(const v1::SyncLocalStateRequest&,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    auto response = std::make_unique<Datagram>();
    response->mutable_empty_response();
    responder->Respond(std::move(response));
  }
};

// Makes all random input of a round; every choice comes from one seeded generator, so a given seed
// replays the same sequence of items.
class HostilePeer {
 public:
  explicit HostilePeer(uint32_t seed) : random_(seed) {}

  int Uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

  std::string Bytes(size_t size) {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(Uniform(0, 255));
    return out;
  }

  // A length as a hostile service would claim it.
  uint32_t ClaimedLength() {
    // Picks one of four length ranges with equal odds: small, mid-sized, a band around the cap, or
    // any 32-bit value.
    switch (Uniform(0, 3)) {
      case 0:
        return Uniform(0, 100);
      case 1:
        return Uniform(100, 70000);
      case 2:
        // Spans kMaxFrameLength - 8 to kMaxFrameLength + 8, so lengths just under, at and just
        // over the cap all occur.
        return IpcHandler::kMaxFrameLength - 8 + Uniform(0, 16);
      default:
        return std::uniform_int_distribution<uint32_t>()(random_);
    }
  }

  Datagram ValidDatagram() {
    const std::string ids[] = {"1", "2", "3", "x", ""};
    Datagram datagram;
    switch (Uniform(0, 2)) {
      case 0:
        // Half the time the case is 16, the one AnsweringHandler is registered for; otherwise any
        // case number from 0 to 175.
        datagram = RequestOfCase(Uniform(0, 1) ? 16 : Uniform(0, 175),
                                 ids[Uniform(0, 4)]);
        break;
      case 1: {
        datagram.set_response_to(ids[Uniform(0, 4)]);
        // Three responses in four are terminal.
        datagram.set_terminal_response(Uniform(0, 3) != 0);
        // A value of 3 leaves the response body unset.
        const int response = Uniform(0, 3);
        if (response == 0) datagram.mutable_empty_response();
        if (response == 1) datagram.mutable_unknown_message_response();
        if (response == 2) datagram.mutable_stop_trace_response();
        break;
      }
      default:
        // A login request with neither id set.
        datagram.mutable_fst_login_request();
        break;
    }
    return datagram;
  }

  // Sends one hostile item; false when the channel stopped reading.
  bool SendItem(PipePeer& peer) {
    switch (Uniform(0, 3)) {
      case 0:
        // Raw noise of 1 to 64 bytes, which the channel reads as part of a length or a payload.
        return peer.WriteBytes(Bytes(Uniform(1, 64)));
      case 1: {
        const uint32_t claimed = ClaimedLength();
        // Sends no more than is claimed and at most 64 KiB, so a claim of, say, 4000000 bytes is
        // followed by at most 65536, leaving the channel waiting for the rest.
        const size_t sent = std::min<size_t>(claimed, Uniform(0, 65536));
        return peer.WriteLength(claimed) && peer.WriteBytes(Bytes(sent));
      }
      case 2:
        return peer.WriteFrame(ValidDatagram());
      default: {
        std::string payload = ValidDatagram().SerializeAsString();
        // Overwrites one to three random bytes of a real payload; the empty check keeps the index
        // range valid, since a datagram with nothing set serializes to no bytes.
        for (int i = Uniform(1, 3); i > 0 && !payload.empty(); --i) {
          payload[Uniform(0, static_cast<int>(payload.size()) - 1)] =
              static_cast<char>(Uniform(0, 255));
        }
        // The length matches the damaged payload, so only the parse can fail, not the read.
        return peer.WriteLength(static_cast<uint32_t>(payload.size())) &&
               peer.WriteBytes(payload);
      }
    }
  }

 private:
  std::mt19937 random_;
};

TEST(IpcHandlerFuzzTest, HostileServiceLeavesTheChannelConnectedOrInvalid) {
  // Damaged strings make protobuf log each parse failure.
  google::protobuf::LogSilencer silence_protobuf;
  // A fixed seed makes every run send the same items.
  HostilePeer hostile(0x5eed);
  const size_t baseline = AllocatedBytes();
  size_t peak = baseline;
  int ended_invalid = 0;
  int ended_connected = 0;
  // Each round uses a fresh pipe pair, handler and channel.
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    PipePeer peer;
    // Bounds each write to 20 ms, so a write the channel no longer reads ends instead of waiting.
    peer.set_write_timeout(absl::Milliseconds(20));
    AnsweringHandler handler;
    auto channel =
        std::make_unique<IpcHandler>(peer.client_read(), peer.client_write());
    channel->RegisterRequestHandler(Datagram::kSyncLocalStateRequest, &handler);
    // Two requests are queued before Start, so after a good handshake the channel has frames of
    // its own to write.
    for (int i = 0; i < 2; ++i) {
      channel->SendRequest<IpcMethod<v1::FstLoginRequest, EmptyResponse>>(
          v1::FstLoginRequest(), [](const EmptyResponse&) {});
    }
    std::atomic<bool> stop{false};
    // Reads whatever the channel writes so its writes are not held up by a full pipe; it stops on
    // stop or when ReadSome returns a negative value.
    std::thread drain([&] {
      while (!stop && peer.ReadSome(absl::Milliseconds(5)) >= 0) {
      }
    });

    channel->Start();
    // One round in ten sends ten random bytes in place of the sync word.
    const bool good_word = hostile.Uniform(0, 9) != 0;
    ASSERT_TRUE(good_word ? peer.WriteSyncWord()
                          : peer.WriteBytes(hostile.Bytes(10)));
    for (int items = hostile.Uniform(1, 20); items > 0; --items) {
      // Items stop once the channel is invalid or a write fails.
      if (IpcHandlerTestPeer::GetState(*channel) == IpcHandler::kInvalid ||
          !hostile.SendItem(peer)) {
        break;
      }
      peak = std::max(peak, AllocatedBytes());
    }
    // Gives the inbox a moment to act on the last item before memory is sampled once more.
    absl::SleepFor(absl::Milliseconds(2));
    peak = std::max(peak, AllocatedBytes());
    const absl::Time deadline = absl::Now() + kChannelWait;
    IpcHandler::State state;
    // Waits up to kChannelWait for the handshake to settle one way or the other.
    while ((state = IpcHandlerTestPeer::GetState(*channel)) ==
               IpcHandler::kHandshaking &&
           absl::Now() < deadline) {
      absl::SleepFor(absl::Milliseconds(1));
    }
    ASSERT_TRUE(state == IpcHandler::kConnected ||
                state == IpcHandler::kInvalid)
        << state;
    (state == IpcHandler::kInvalid ? ended_invalid : ended_connected)++;

    // A service that goes away always ends the channel.
    peer.CloseServiceWrite();
    EXPECT_TRUE(IpcHandlerTestPeer::AwaitState(*channel, IpcHandler::kInvalid,
                                               kChannelWait));
    // The channel is destroyed while the drain still reads; only then is the drain stopped and
    // joined.
    channel.reset();
    stop = true;
    drain.join();
  }
  // Claims reach 4 GiB; what is held stays near what was sent.
  EXPECT_LT(peak - baseline, size_t{16} << 20);
  // With this seed, at least one round has to end invalid.
  EXPECT_GT(ended_invalid, 0);
  // Counts and peak growth in KiB go to the test report.
  RecordProperty("ended_connected", ended_connected);
  RecordProperty("ended_invalid", ended_invalid);
  RecordProperty("peak_growth_kib", static_cast<int>((peak - baseline) >> 10));
}

}  // namespace
}  // namespace kestrune::ipc
