/*
 * Drives IpcHandler over real pipes, with the test playing the service through PipePeer and
 * checking both the frames that arrive and the lines the channel logs. The Channel fixture owns
 * the pipes, the log and the handler, and Connect runs the handshake: the channel writes its sync
 * word, the peer reads it and then writes its own. Tests cover when requests are written and with
 * which ids, how responses reach typed callbacks and requests reach registered handlers, and how a
 * bad handshake or a protocol fault leaves the channel invalid with nothing more written. Further
 * tests check the frame length cap, that an announced length costs no memory before its bytes
 * arrive, and that a second handler for one case stops the process.
 */
#include "client/ipc/ipc_handler_win.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/ipc/request_handler.h"
#include "client/ipc/testing/channel_test_support.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;
using v1::EmptyResponse;

using RefreshMethod = IpcMethod<v1::RefreshAccessTokenRequest, EmptyResponse>;
using LaunchGameMethod = IpcMethod<v1::LaunchGameRequest, EmptyResponse>;
using SyncLocalStateMethod =
    IpcMethod<v1::SyncLocalStateRequest, EmptyResponse>;

// Keeps what it got, then answers with an empty response, so a test that
// has read the answer knows the request is kept. It must outlive the
// channel, whose inbox thread calls it.
class RecordingHandler : public RequestHandler<SyncLocalStateMethod> {
 public:
  // Runs on the channel's inbox thread, hence the lock around the append.
  void Handle(const v1::SyncLocalStateRequest& request,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    {
      absl::MutexLock lock(&mutex_);
      requests_.push_back(request);
    }
    auto response = std::make_unique<Datagram>();
    response->mutable_empty_response();
    responder->Respond(std::move(response));
  }
  // Returns a copy taken under the lock, so the test can read while the inbox thread may still
  // append.
  std::vector<v1::SyncLocalStateRequest> requests() {
    absl::MutexLock lock(&mutex_);
    return requests_;
  }

 private:
  absl::Mutex mutex_;
  std::vector<v1::SyncLocalStateRequest> requests_;
};

// A channel on real pipes to a peer the test plays.
class Channel {
 public:
  // channel_ is declared after peer_, so the pipes exist before the channel is built on their
  // ends.
  Channel()
      : channel_(std::make_unique<IpcHandler>(peer_.client_read(),
                                              peer_.client_write())) {}
  // Destroys the channel explicitly first, so its workers stop while the pipes and the log are
  // still alive.
  ~Channel() { channel_.reset(); }

  // Starts the channel and completes the handshake from the peer's side.
  void Connect() {
    channel_->Start();
    ASSERT_TRUE(peer_.ReadSyncWord());
    ASSERT_TRUE(peer_.WriteSyncWord());
    ASSERT_TRUE(AwaitState(IpcHandler::kConnected));
  }

  // Sends a request whose callback counts the responses it gets.
  void SendCounted() {
    channel_->SendRequest<RefreshMethod>(
        v1::RefreshAccessTokenRequest(),
        [this](const EmptyResponse&) { ++callbacks_; });
  }

  bool AwaitState(IpcHandler::State state) {
    return IpcHandlerTestPeer::AwaitState(*channel_, state, kChannelWait);
  }
  IpcHandler::State state() { return IpcHandlerTestPeer::GetState(*channel_); }

  IpcHandler& channel() { return *channel_; }
  PipePeer& peer() { return peer_; }
  ChannelLog& log() { return log_; }
  int callbacks() const { return callbacks_; }

 private:
  ChannelLog log_;
  PipePeer peer_;
  std::atomic<int> callbacks_{0};
  std::unique_ptr<IpcHandler> channel_;
};

// Two requests queued before Start and two during the handshake must all wait for the service's
// sync word, then go out with ids 1 to 4 in the order they were sent.
TEST(IpcHandlerTest, RequestsSentBeforeTheHandshakeAreWrittenAfterItInOrder) {
  Channel c;
  c.SendCounted();
  v1::LaunchGameRequest launch;
  launch.set_package_name("com.example.game");
  c.channel().SendRequest<LaunchGameMethod>(launch, nullptr);
  c.channel().Start();
  ASSERT_TRUE(c.peer().ReadSyncWord());
  // Handshaking now: the sync word is written, the service's not yet read.
  c.channel().SendRequest<IpcMethod<v1::FstLoginRequest, EmptyResponse>>(
      v1::FstLoginRequest(), nullptr);
  c.SendCounted();
  // While handshaking, none of the four requests may be written.
  EXPECT_TRUE(c.peer().NothingArrives());
  EXPECT_EQ(c.state(), IpcHandler::kHandshaking);
  ASSERT_TRUE(c.peer().WriteSyncWord());

  const std::pair<std::string, int> expected[] = {
      {"1", Datagram::kRefreshAccessTokenRequest},
      {"2", Datagram::kLaunchGameRequest},
      {"3", Datagram::kFstLoginRequest},
      {"4", Datagram::kRefreshAccessTokenRequest},
  };
  for (const auto& [id, request_case] : expected) {
    std::optional<Datagram> frame = c.peer().ReadFrame();
    ASSERT_TRUE(frame.has_value()) << id;
    EXPECT_EQ(frame->request_id(), id);
    EXPECT_EQ(frame->request_body_case(), request_case);
    // Request frames carry no response fields.
    EXPECT_EQ(frame->response_to(), "");
    EXPECT_FALSE(frame->terminal_response());
    EXPECT_EQ(frame->response_body_case(), Datagram::RESPONSE_BODY_NOT_SET);
  }
  EXPECT_TRUE(c.peer().NothingArrives());
  // Case 6 is the launch-game request, as the method header's example states.
  EXPECT_TRUE(c.log().Contains(
      "IpcHandler: scheduling to send request (id=2) of case 6"));
  EXPECT_TRUE(c.log().Contains(
      "Outbox worker: start sending datagram of request case 6, "
      "request_id=2|response_to=|terminal=0"));
  EXPECT_TRUE(
      c.log().Contains("Handshake completed. Unblocking outbox/inbox workers"));
}

// The frame carries the package name set before SendRequest, not the one set after it, so the
// request is copied at the call.
TEST(IpcHandlerTest, RequestIsCopiedWhenSent) {
  Channel c;
  v1::LaunchGameRequest launch;
  launch.set_package_name("com.example.first");
  c.channel().SendRequest<LaunchGameMethod>(launch, nullptr);
  launch.set_package_name("com.example.second");
  c.Connect();
  std::optional<Datagram> frame = c.peer().ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->launch_game_request().package_name(), "com.example.first");
}

TEST(IpcHandlerTest, IdsWrapAtTheEndAndSkipPendingIds) {
  Channel c;
  c.SendCounted();  // "1", left pending.
  // Puts the counter two below the 32-bit maximum, so the next ids reach the end and wrap.
  IpcHandlerTestPeer::SetNextRequestId(c.channel(), 2147483646);
  c.SendCounted();  // "2147483646"
  c.SendCounted();  // "2147483647", left pending.
  // After 2147483647 the counter wraps to 1, which is still pending, so 2 is used.
  c.SendCounted();  // "1" is pending: "2".
  c.Connect();
  for (const char* id : {"1", "2147483646", "2147483647", "2"}) {
    std::optional<Datagram> frame = c.peer().ReadFrame();
    ASSERT_TRUE(frame.has_value()) << id;
    EXPECT_EQ(frame->request_id(), id);
  }
  // Once answered, "1" is free again: the next lap skips only "2147483647".
  ASSERT_TRUE(c.peer().WriteFrame(EmptyResponseTo("1")));
  ASSERT_TRUE(c.log().WaitFor(
      "Inbox worker: delivering response of case 5 to callback of request "
      "(id=1)"));
  // 2147483647 is still pending and is skipped; the wrap then reaches 1, which the response above
  // freed.
  IpcHandlerTestPeer::SetNextRequestId(c.channel(), 2147483647);
  c.SendCounted();
  std::optional<Datagram> frame = c.peer().ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->request_id(), "1");
}

TEST(IpcHandlerTest, ResponseReachesTheTypedCallbackOnce) {
  Channel c;
  c.SendCounted();
  c.Connect();
  // Request 1 must have been written before the service answers it.
  ASSERT_TRUE(c.peer().ReadFrame().has_value());
  ASSERT_TRUE(c.peer().WriteFrame(EmptyResponseTo("1")));
  // A request answered later shows the earlier response was delivered.
  c.SendCounted();
  std::optional<Datagram> frame = c.peer().ReadFrame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(c.log().WaitFor(
      "Inbox worker: delivering response of case 5 to callback of request "
      "(id=1)"));
  const absl::Time deadline = absl::Now() + kChannelWait;
  while (c.callbacks() < 1 && absl::Now() < deadline) {
    absl::SleepFor(absl::Milliseconds(1));
  }
  EXPECT_EQ(c.callbacks(), 1);
  // Request 1 left the pending set with its terminal response; request 2 is still waiting.
  EXPECT_EQ(IpcHandlerTestPeer::PendingRequests(c.channel()), 1u);
  EXPECT_EQ(c.state(), IpcHandler::kConnected);
}

TEST(IpcHandlerTest, RequestsAreDeliveredToTheirHandlerAndAnswered) {
  RecordingHandler handler;
  Channel c;
  // Only the sync-local-state case has a handler; other request cases are dropped.
  c.channel().RegisterRequestHandler(Datagram::kSyncLocalStateRequest,
                                     &handler);
  c.Connect();

  Datagram sync = RequestOfCase(Datagram::kSyncLocalStateRequest, "a");
  sync.mutable_sync_local_state_request()
      ->mutable_local_state()
      ->mutable_accounts_info()
      ->set_num_onboarded_accounts(3);
  ASSERT_TRUE(c.peer().WriteFrame(sync));
  // No handler for these two: dropped, and the next frame is read.
  ASSERT_TRUE(c.peer().WriteFrame(
      RequestOfCase(Datagram::kUserStateUpdate, "unhandled")));
  // A frame whose request body case is 0 but which has a request id is still treated as a request
  // and dropped for want of a handler.
  ASSERT_TRUE(c.peer().WriteFrame(RequestOfCase(0, "no-case")));
  // Both ids: a request.
  Datagram both = RequestOfCase(Datagram::kSyncLocalStateRequest, "b");
  // With both ids set, the frame counts as a request, and its reply goes to "b".
  both.set_response_to("1");
  ASSERT_TRUE(c.peer().WriteFrame(both));

  // Only "a" and "b" are answered, in the order received; the dropped requests get no reply.
  for (const char* id : {"a", "b"}) {
    std::optional<Datagram> frame = c.peer().ReadFrame();
    ASSERT_TRUE(frame.has_value()) << id;
    EXPECT_EQ(frame->response_to(), id);
    EXPECT_TRUE(frame->terminal_response());
    EXPECT_TRUE(frame->has_empty_response());
    // Response frames carry no request fields.
    EXPECT_EQ(frame->request_id(), "");
    EXPECT_EQ(frame->request_body_case(), Datagram::REQUEST_BODY_NOT_SET);
  }
  EXPECT_TRUE(c.peer().NothingArrives());
  std::vector<v1::SyncLocalStateRequest> got = handler.requests();
  ASSERT_EQ(got.size(), 2u);
  // The handler got the request's content intact.
  EXPECT_EQ(got[0].local_state().accounts_info().num_onboarded_accounts(), 3);
  EXPECT_EQ(c.state(), IpcHandler::kConnected);
  for (const char* line : {
           "Inbox worker: no request handler for incoming request of case 26; "
           "dropping this request.",
           "Inbox worker: no request handler for incoming request of case 0; "
           "dropping this request.",
           "Inbox worker: delivering received request (id=a) of case 16",
           "IpcHandler: scheduling to send response (to request id=a) of case "
           "5",
           "Outbox worker: start sending datagram of response case 5, "
           "request_id=|response_to=b|terminal=1",
       }) {
    EXPECT_TRUE(c.log().Contains(line)) << line;
  }
}

// Each case ends the handshake with a wrong sync word or too few bytes before the pipe closes.
TEST(IpcHandlerTest, WrongOrMissingSyncWordInvalidatesAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string sent;
    bool close_after;
  };
  const Case cases[] = {
      {"last byte differs", "KESTRUNE02", false},
      {"first byte differs", "kESTRUNE01", false},
      {"nine bytes, then closed", "KESTRUNE0", true},
      {"nothing, then closed", "", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Channel c;
    c.SendCounted();
    c.channel().Start();
    ASSERT_TRUE(c.peer().ReadSyncWord());
    ASSERT_TRUE(c.peer().WriteBytes(test.sent));
    // Closing the write end makes the channel's pending read fail instead of waiting for the
    // missing bytes.
    if (test.close_after) c.peer().CloseServiceWrite();
    ASSERT_TRUE(c.AwaitState(IpcHandler::kInvalid));
    EXPECT_TRUE(c.log().Contains("Sync bytes receiving/validating failed"));
    c.SendCounted();
    EXPECT_TRUE(c.peer().NothingArrives());
    // Neither request is written once invalid; both stay queued in the outbox.
    EXPECT_EQ(IpcHandlerTestPeer::OutboxSize(c.channel()), 2u);
  }
}

TEST(IpcHandlerTest, SilentServiceLeavesTheChannelHandshaking) {
  Channel c;
  c.channel().Start();
  ASSERT_TRUE(c.peer().ReadSyncWord());
  // The handshake says it reads only after its write has been read: the
  // requests are sent once it waits, so the log's order is fixed.
  ASSERT_TRUE(c.log().WaitFor("Receiving and validating sync bytes..."));
  c.SendCounted();
  c.SendCounted();
  // Long enough that a premature write or state change would show.
  absl::SleepFor(absl::Milliseconds(200));
  EXPECT_EQ(c.state(), IpcHandler::kHandshaking);
  EXPECT_EQ(IpcHandlerTestPeer::OutboxSize(c.channel()), 2u);
  EXPECT_TRUE(c.peer().NothingArrives());
  std::vector<std::string> expected = {
      "Handshake started. Sending sync bytes...",
      "Receiving and validating sync bytes...",
      "IpcHandler: scheduling to send request (id=1) of case 30",
      "IpcHandler: scheduling to send request (id=2) of case 30",
  };
  // Compares every line, so nothing else may be logged while the service stays silent.
  EXPECT_EQ(c.log().Lines(), expected);
}

// What the service does after the handshake, and how the channel ends.
struct ProtocolFault {
  const char* name;
  std::function<void(PipePeer&, IpcHandler&)> act;
  std::string log;
  int callbacks;  // Calls of the pending request's callback.
};

// Builds a response to id with whatever body fill sets; terminal unless told otherwise.
Datagram ResponseTo(std::string id, std::function<void(Datagram&)> fill,
                    bool terminal = true) {
  Datagram datagram;
  datagram.set_response_to(std::move(id));
  datagram.set_terminal_response(terminal);
  fill(datagram);
  return datagram;
}

std::vector<ProtocolFault> ProtocolFaults() {
  const std::string missing_ids =
      "Inbox worker: received datagram missing both request and response "
      "identifiers; invalidating.";
  const std::string wrong_type =
      "Inbox worker: invalid response type to request id=1; invalidating.";
  return {
      {"zero-length frame", [](PipePeer& p, IpcHandler&) { p.WriteLength(0); },
       missing_ids, 0},
      {"request body without ids",
       [](PipePeer& p, IpcHandler&) {
         p.WriteFrame(RequestOfCase(Datagram::kSyncLocalStateRequest, ""));
       },
       missing_ids, 0},
      {"response to an id never issued",
       [](PipePeer& p, IpcHandler&) { p.WriteFrame(EmptyResponseTo("2")); },
       "Inbox worker: received a response to a nonexistent request (id=2); "
       "invalidating.",
       0},
      {"stop_trace_response",
       [](PipePeer& p, IpcHandler&) {
         // Request 1 expects empty_response; any other response case, or none, is the wrong type.
         p.WriteFrame(ResponseTo(
             "1", [](Datagram& d) { d.mutable_stop_trace_response(); }));
       },
       wrong_type, 0},
      {"unknown_message_response",
       [](PipePeer& p, IpcHandler&) {
         p.WriteFrame(ResponseTo(
             "1", [](Datagram& d) { d.mutable_unknown_message_response(); }));
       },
       wrong_type, 0},
      {"no response body",
       [](PipePeer& p, IpcHandler&) {
         p.WriteFrame(ResponseTo("1", [](Datagram&) {}));
       },
       wrong_type, 0},
      {"further response after a non-terminal one",
       [](PipePeer& p, IpcHandler&) {
         // The non-terminal response reaches the callback once, yet the test expects id 1 to be
         // gone afterwards, so the terminal one that follows is reported as a response to a
         // nonexistent request.
         p.WriteFrame(ResponseTo(
             "1", [](Datagram& d) { d.mutable_empty_response(); }, false));
         p.WriteFrame(EmptyResponseTo("1"));
       },
       "Inbox worker: received a response to a nonexistent request (id=1); "
       "invalidating.",
       1},
      {"length one above the cap",
       [](PipePeer& p, IpcHandler&) {
         // One byte above the cap, 67108865 as the log line shows, is refused before any payload
         // is read.
         p.WriteLength(IpcHandler::kMaxFrameLength + 1);
       },
       "Inbox worker: frame length 67108865 exceeds the limit of 67108864 "
       "bytes; invalidating.",
       0},
      {"largest length",
       [](PipePeer& p, IpcHandler&) { p.WriteLength(0xFFFFFFFFu); },
       "Inbox worker: frame length 4294967295 exceeds the limit of 67108864 "
       "bytes; invalidating.",
       0},
      {"payload that is no datagram",
       [](PipePeer& p, IpcHandler&) {
         // These three bytes do not parse as a datagram.
         p.WriteLength(3);
         p.WriteBytes("\xff\xff\xff");
       },
       "Inbox worker: failed to parse datagram; invalidating.", 0},
      {"request id that is not UTF-8",
       [](PipePeer& p, IpcHandler&) {
         p.WriteLength(3);
         p.WriteBytes(std::string("\x0a\x01\xff", 3));
       },
       "Inbox worker: failed to parse datagram; invalidating.", 0},
      {"payload cut short",
       [](PipePeer& p, IpcHandler&) {
         // Ten bytes are claimed but three are sent before the pipe closes, so the payload read
         // fails.
         p.WriteLength(10);
         p.WriteBytes("abc");
         p.CloseServiceWrite();
       },
       "Inbox worker: failed to read datagram; invalidating.", 0},
      {"length cut short",
       [](PipePeer& p, IpcHandler&) {
         // Closing after two bytes leaves the length itself incomplete.
         p.WriteBytes(std::string("\x01\x00", 2));
         p.CloseServiceWrite();
       },
       "Inbox worker: failed to read frame length; invalidating.", 0},
      {"service stops writing",
       [](PipePeer& p, IpcHandler&) { p.CloseServiceWrite(); },
       "Inbox worker: failed to read frame length; invalidating.", 0},
      {"service stops reading",
       [](PipePeer& p, IpcHandler& channel) {
         // With the service's read end closed, the next request's write of its length fails.
         p.CloseServiceRead();
         channel.SendRequest<RefreshMethod>(v1::RefreshAccessTokenRequest(),
                                            nullptr);
       },
       "Outbox worker: failed to write frame length; invalidating.", 0},
  };
}

TEST(IpcHandlerTest, ProtocolFaultsInvalidateTheChannel) {
  for (const ProtocolFault& fault : ProtocolFaults()) {
    SCOPED_TRACE(fault.name);
    Channel c;
    c.SendCounted();
    c.Connect();
    std::optional<Datagram> request = c.peer().ReadFrame();
    ASSERT_TRUE(request.has_value());
    // Reading request 1 first makes the fault arrive while that request is pending.
    ASSERT_EQ(request->request_id(), "1");

    fault.act(c.peer(), c.channel());
    EXPECT_TRUE(c.log().WaitFor(fault.log));
    EXPECT_TRUE(c.AwaitState(IpcHandler::kInvalid));
    EXPECT_EQ(c.callbacks(), fault.callbacks);
    // Nothing is written once invalid.
    c.SendCounted();
    EXPECT_TRUE(c.peer().NothingArrives());
    // Each fault is logged once, and no other failure after it.
    int failures = 0;
    // Exactly one log line holds "invalidating", so a fault does not set off a second failure.
    for (const std::string& line : c.log().Lines()) {
      if (absl::StrContains(line, "invalidating")) ++failures;
    }
    EXPECT_EQ(failures, 1);
  }
}

TEST(IpcHandlerTest, FrameOfTheLargestLengthIsReadWhole) {
  RecordingHandler handler;
  Channel c;
  c.channel().RegisterRequestHandler(Datagram::kSyncLocalStateRequest,
                                     &handler);
  c.Connect();
  // A case without a handler, padded to exactly the cap.
  Datagram big = RequestOfCase(Datagram::kSetAuthTokenRequest, "big");
  std::string* token =
      big.mutable_set_auth_token_request()->mutable_auth_token();
  token->assign(IpcHandler::kMaxFrameLength, 'x');
  // Shortens the token by the bytes of tags and length prefix, so the whole datagram is exactly
  // the cap; the ASSERT confirms the shorter token did not change that overhead.
  token->resize(token->size() -
                (big.ByteSizeLong() - IpcHandler::kMaxFrameLength));
  ASSERT_EQ(big.ByteSizeLong(), IpcHandler::kMaxFrameLength);
  ASSERT_TRUE(c.peer().WriteFrame(big));
  // The answer to "after" proves the channel stayed aligned on frame boundaries after the largest
  // frame.
  ASSERT_TRUE(c.peer().WriteFrame(
      RequestOfCase(Datagram::kSyncLocalStateRequest, "after")));
  std::optional<Datagram> frame = c.peer().ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->response_to(), "after");
  EXPECT_TRUE(c.log().Contains(
      "Inbox worker: no request handler for incoming request of case 87; "
      "dropping this request."));
  EXPECT_EQ(c.state(), IpcHandler::kConnected);
}

TEST(IpcHandlerTest, AnnouncedLengthCostsOnlyWhatWasSent) {
  Channel c;
  c.Connect();
  const size_t before = AllocatedBytes();
  // 60 MiB, the 62914560 bytes the log line names, of which only 1000 are ever sent.
  constexpr uint32_t kAnnounced = 60u << 20;
  ASSERT_TRUE(c.peer().WriteLength(kAnnounced));
  ASSERT_TRUE(c.peer().WriteBytes(std::string(1000, 'x')));
  ASSERT_TRUE(c.log().WaitFor(
      "Inbox worker: start reading datagram of length 62914560"));
  // Lets the inbox take in the 1000 bytes before memory is sampled.
  absl::SleepFor(absl::Milliseconds(50));
  const size_t during = AllocatedBytes();
  // Under three read chunks held means the buffer grows with bytes received, not with the
  // announced length.
  EXPECT_LT(during, before + 3 * IpcHandler::kReadChunkSize);
  // Closing the pipe ends the unfinished read and invalidates the channel.
  c.peer().CloseServiceWrite();
  EXPECT_TRUE(
      c.log().WaitFor("Inbox worker: failed to read datagram; invalidating."));
}

TEST(IpcHandlerDeathTest, SecondHandlerForOneCaseStopsTheProcess) {
  // The threadsafe style runs the death statement in a freshly started process, which matters here
  // because the real pipes and the channel use threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PipePeer peer;
        IpcHandler channel(peer.client_read(), peer.client_write());
        RecordingHandler first;
        RecordingHandler second;
        channel.RegisterRequestHandler(16, &first);
        channel.RegisterRequestHandler(16, &second);
      },
      "Check failed: !request_handlers_.contains\\(request_case\\) "
      "RegisterRequestHandler: a handler for request case 16 is already "
      "registered");
}

}  // namespace
}  // namespace kestrune::ipc
