/*
 * Checks the credentials manager and the server-token holder. An empty token is answered with
 * warnings paced by an injected clock, and a token held by either class is replaced by
 * "[redacted]" in any log line, whoever writes it. A refresh puts exactly one request datagram on
 * a real pipe channel, and the service's reply leaves the stored token unchanged.
 */
#include "client/auth/credentials_manager_impl.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "client/auth/server_token_holder.h"
#include "client/common/testing/log_capture.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/testing/channel_test_support.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace {

namespace service = ::orrendel::kestrune::service::v1;
using kestrune::desktop::testing::LogCapture;
using kestrune::ipc::IpcHandler;
using kestrune::ipc::IpcHandlerTestPeer;
using kestrune::ipc::PipePeer;

TEST(CredentialsManagerImplTest, EmptyTokenBeforeAnyUpdateWarns) {
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  LogCapture log;
  EXPECT_EQ(credentials->GetAccessToken(), "");
  EXPECT_TRUE(log.Has(absl::LogSeverity::kWarning, "NEED ACCESS TOKEN!"));
}

// Every request to the front-end's hosts reads the token, as often as a
// page likes: the warning of a missing one is logged once per 10 s of the
// steady clock, the rest counted, the count logged with the next line or
// when asked; each read still answers.
TEST(CredentialsManagerImplTest, MissingTokenWarningsArePacedWithCounts) {
  // The fake clock starts one hour in, and every later step is computed from this fixed start.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  const std::chrono::steady_clock::time_point start = now;
  CefRefPtr<CredentialsManager> credentials =
      new CredentialsManagerImpl([&now] { return now; });
  LogCapture log;
  // Within the same 10 s only the first of these 300 reads writes the warning; the rest are only
  // counted.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(credentials->GetAccessToken(), "");
  // Exactly 10 s after the start the interval has passed, so the next read logs again with the
  // held-back count.
  now = start + std::chrono::seconds(10);
  EXPECT_EQ(credentials->GetAccessToken(), "");
  // These 40 reads fall in the new interval, so they are only counted.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(credentials->GetAccessToken(), "");
  // The first call writes the count line for the 40. The second finds nothing pending and writes
  // nothing, as the three expected lines show.
  credentials->LogPendingReports();
  credentials->LogPendingReports();
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{
                "NEED ACCESS TOKEN!",
                "NEED ACCESS TOKEN! (300 more since the last report)",
                "Requests without an access token: 40 more since the last "
                "report"}));
}

TEST(CredentialsManagerImplTest, TokenReadsBackAndIsNeverLogged) {
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  LogCapture log;
  // The CANARY marker lets a single substring search catch any leak of the token.
  credentials->SetAccessToken("CANARY-access-1");
  EXPECT_EQ(credentials->GetAccessToken(), "CANARY-access-1");
  // Clearing to "" makes the next read warn again, which is the only line expected.
  credentials->SetAccessToken("");
  EXPECT_EQ(credentials->GetAccessToken(), "");
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"NEED ACCESS TOKEN!"});
}

// Once handed to the client, the token shows in no line, whoever writes it
// and in whatever shape a page put it.
TEST(CredentialsManagerImplTest, AHeldTokenIsMarkedInAnyLine) {
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  // Set before the capture so that redaction is seen on a line written by unrelated code, not just
  // by the manager itself.
  credentials->SetAccessToken("CANARY-held-token-7");
  LogCapture log;
  // The token appears twice, after "=" and after "#", and both copies must be replaced.
  LOG(ERROR) << "401 error on URL https://a.example/?access_token="
             << "CANARY-held-token-7#CANARY-held-token-7 ; fetching new token";
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_TRUE(log.AnyLineContains("?access_token=[redacted]#[redacted] ;"));
}

// The server token travels to the front-end in every request's header, so a
// page may quote it too.
TEST(ServerTokenHolderTest, AHeldTokenIsMarkedInAnyLine) {
  ServerTokenHolder holder;
  holder.SetToken("CANARY-server-token-1");
  LogCapture log;
  LOG(INFO) << "Unsupported URL ftp://CANARY-server-token-1@a.example/";
  // After the token is replaced, the old and new values are both still redacted, as the second
  // expected line shows.
  holder.SetToken("CANARY-server-token-2");
  LOG(INFO) << "frame 'CANARY-server-token-2', was CANARY-server-token-1";
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "Unsupported URL ftp://[redacted]@a.example/",
                             "frame '[redacted]', was [redacted]"}));
  // Redaction affects only log output; the header still carries the real current value.
  EXPECT_EQ(holder.GetHeader().second, "CANARY-server-token-2");
}

TEST(CredentialsManagerImplTest, RefreshBeforeChannelWarnsAndSendsNothing) {
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  LogCapture log;
  credentials->RequestNewAccessToken();
  // Without a channel the method returns right after its warning, so no info line about a sent
  // request follows.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].severity, absl::LogSeverity::kWarning);
  EXPECT_FALSE(log.Contains("Requested new access token"));
}

TEST(CredentialsManagerImplTest, RefreshPutsOneCase30DatagramOnThePipe) {
  // The peer plays the service's end of the pipe.
  PipePeer peer;
  auto channel =
      std::make_unique<IpcHandler>(peer.client_read(), peer.client_write());
  channel->Start();
  // Sync words go both ways before the channel can reach the connected state.
  ASSERT_TRUE(peer.ReadSyncWord());
  ASSERT_TRUE(peer.WriteSyncWord());
  ASSERT_TRUE(IpcHandlerTestPeer::AwaitState(*channel, IpcHandler::kConnected,
                                             kestrune::ipc::kChannelWait));
  CefRefPtr<CredentialsManager> credentials = new CredentialsManagerImpl();
  credentials->SetIpcHandler(channel.get());
  // The token is set first to show that the refresh itself does not clear or change it.
  credentials->SetAccessToken("kept");
  LogCapture log;
  credentials->RequestNewAccessToken();
  EXPECT_TRUE(log.Has(absl::LogSeverity::kInfo, "Requested new access token"));
  std::optional<service::Datagram> frame = peer.ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->request_body_case(),
            service::Datagram::kRefreshAccessTokenRequest);
  // The request has no fields set, so it serializes to zero bytes.
  EXPECT_EQ(frame->refresh_access_token_request().ByteSizeLong(), 0u);
  EXPECT_FALSE(frame->request_id().empty());
  // No second datagram may follow: one refresh sends one request.
  EXPECT_TRUE(peer.NothingArrives());
  // The answer only finishes the pending entry.
  ASSERT_TRUE(
      peer.WriteFrame(kestrune::ipc::EmptyResponseTo(frame->request_id())));
  // The reply is handled asynchronously, so the pending count is polled every 2 ms until
  // kChannelWait runs out.
  const absl::Time give_up = absl::Now() + kestrune::ipc::kChannelWait;
  while (IpcHandlerTestPeer::PendingRequests(*channel) > 0 &&
         absl::Now() < give_up) {
    absl::SleepFor(absl::Milliseconds(2));
  }
  EXPECT_EQ(IpcHandlerTestPeer::PendingRequests(*channel), 0u);
  EXPECT_EQ(IpcHandlerTestPeer::GetState(*channel), IpcHandler::kConnected);
  EXPECT_EQ(credentials->GetAccessToken(), "kept");
  channel.reset();
}

TEST(ServerTokenHolderTest, HeaderNameAlsoWhenEmptyAndTokenReplaced) {
  ServerTokenHolder holder;
  // With no token set, the header name is still returned, paired with an empty value.
  EXPECT_EQ(holder.GetHeader(),
            std::make_pair(std::string("X-Server-Token"), std::string()));
  holder.SetToken("s1");
  EXPECT_EQ(holder.GetHeader().second, "s1");
  holder.SetToken("");
  EXPECT_EQ(holder.GetHeader(),
            std::make_pair(std::string("X-Server-Token"), std::string()));
}

}  // namespace
