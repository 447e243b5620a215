/*
 * Tests the development service at two levels. The pure helpers RedactedText, ParseScript and
 * DefaultScript are checked against tables of cases. The run tests each drive one ServiceRun:
 * service flags go to Start, and anything after "--" goes to the test client. They then compare
 * the service's log lines, the client's stdout lines and the exit code Wait returns. Where a test
 * sends signals, it first awaits a log line with AwaitLog, so each signal lands at a known step of
 * the run.
 */
#include "tools/dev_service/dev_service.h"

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "client/ipc/ipc_handler_win.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"
#include "tools/dev_service/datagram_text.h"
#include "tools/dev_service/script.h"
#include "tools/dev_service/service_run.h"

namespace kestrune::dev_service {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;

TEST(DevServiceTest, SyncWordIsTheClients) {
  // The service must speak the client's framing exactly, so a change to either constant on the
  // client's side fails here first.
  EXPECT_STREQ(kSyncWord, ipc::IpcHandler::kSyncWord);
  EXPECT_EQ(kMaxFrameLength, ipc::IpcHandler::kMaxFrameLength);
}

TEST(RedactedTextTest, TokenFieldsShowOnlyTheirLength) {
  struct Case {
    const char* name;
    std::string text_format;  // A Datagram.
    std::string expected;
  };
  // Each redacted field shows its byte count with no plural handling: "secret-123" gives
  // "<redacted, 10 bytes>", "c0ns" gives 4 and "a" gives "1 bytes". Tokens nested three messages
  // deep are found too.
  const Case cases[] = {
      {"access token", R"pb(request_id: "4"
                            user_state_update {
                              access_token: "secret-123"
                              onboarding_required: true
                            })pb",
       "request_id: \"4\" user_state_update { access_token: <redacted, 10 "
       "bytes> onboarding_required: true }"},
      {"token deep in a message",
       R"pb(sync_local_state_request {
              local_state {
                selvane_device_info {
                  device_id: "d1"
                  kestrune_consistency_token: "c0ns"
                }
              }
            })pb",
       "sync_local_state_request { local_state { selvane_device_info { "
       "device_id: \"d1\" kestrune_consistency_token: <redacted, 4 bytes> } "
       "} }"},
      {"auth token", R"pb(set_auth_token_request { auth_token: "a" })pb",
       "set_auth_token_request { auth_token: <redacted, 1 bytes> }"},
      {"response", R"pb(response_to: "1"
                        terminal_response: true
                        empty_response {})pb",
       "response_to: \"1\" terminal_response: true empty_response { }"},
      {"empty", "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Datagram datagram;
    // An empty text parses to an empty Datagram, whose redacted text is the empty string.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(test.text_format,
                                                              &datagram));
    EXPECT_EQ(RedactedText(datagram), test.expected);
  }
}

TEST(RedactedTextTest, UnknownFieldsAreLeftOut) {
  // Field 9999 is unknown to the schema: a length-delimited "token-ish".
  Datagram datagram;
  // The raw wire bytes are parsed, including one field the schema lacks. RedactedText cannot tell
  // whether such a field holds a token, so only the known request_id may appear.
  ASSERT_TRUE(
      datagram.ParseFromString(std::string("\x0a\x01"
                                           "7"
                                           "\xfa\xf0\x04\x03"
                                           "abc",
                                           10)));
  EXPECT_EQ(RedactedText(datagram), "request_id: \"7\"");
}

TEST(ScriptTest, ParsesRequestsAndRefusesWhatIsNoRequest) {
  struct Case {
    const char* name;
    std::string text;
    int requests;       // -1: refused.
    std::string error;  // Found in the refusal.
  };
  const Case cases[] = {
      {"two requests",
       R"pb(datagram { client_navigate_request { home_page {} } }
            datagram {
              request_id: "x"
              user_state_update { access_token: "t" }
            })pb",
       2, ""},
      {"empty script", "", 0, ""},
      {"no request case", "datagram { request_id: \"1\" }", -1,
       "datagram 0 carries no request"},
      {"a response",
       "datagram { fst_login_request {} } "
       "datagram { fst_login_request {} empty_response {} }",
       -1, "datagram 1 is a response"},
      {"not text format",
       "datagram { user_state_update { access_token: "
       "unquoted-secret } }",
       -1, "at 1:"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto script = ParseScript(test.text);
    // A negative count marks a case that must be refused; `error` then has to appear in the status
    // message.
    if (test.requests < 0) {
      ASSERT_FALSE(script.ok());
      EXPECT_TRUE(absl::StrContains(script.status().message(), test.error))
          << script.status();
      // The text is never echoed: it may hold a token.
      EXPECT_FALSE(absl::StrContains(script.status().message(), "secret"));
    } else {
      ASSERT_TRUE(script.ok()) << script.status();
      EXPECT_EQ(static_cast<int>(script->size()), test.requests);
    }
  }
  // The size limit holds whatever the content: one byte over kMaxScriptBytes is refused even when
  // every byte is a space.
  EXPECT_FALSE(ParseScript(std::string(kMaxScriptBytes + 1, ' ')).ok());
}

TEST(ScriptTest, DefaultScriptSyncsSignsInAndNavigatesHome) {
  std::vector<Datagram> script = DefaultScript();
  // The order matters: local state first, then the user state with a non-empty access token, then
  // navigation to the home page.
  ASSERT_EQ(script.size(), 3u);
  EXPECT_EQ(script[0].request_body_case(), Datagram::kSyncLocalStateRequest);
  EXPECT_EQ(script[1].request_body_case(), Datagram::kUserStateUpdate);
  EXPECT_FALSE(script[1].user_state_update().access_token().empty());
  EXPECT_EQ(script[2].request_body_case(), Datagram::kClientNavigateRequest);
  EXPECT_TRUE(script[2].client_navigate_request().has_home_page());
}

// The log lines that contain `text`, without their prefix.
std::vector<std::string> LinesWith(const std::string& log,
                                   const std::string& text) {
  std::vector<std::string> out;
  for (absl::string_view line : absl::StrSplit(log, '\n')) {
    // Keeping only the part from the match onward drops the log's own per-line prefix, so the
    // expected lines can be compared exactly.
    const size_t at = line.find(text);
    if (at != absl::string_view::npos) out.emplace_back(line.substr(at));
  }
  return out;
}

TEST(DevServiceRunTest, DefaultScriptRunsAgainstAChannelAndLogsNoToken) {
  ServiceRun run;
  // "--" ends the service's flags; "--exit_code=7" goes to the client, and the service must return
  // that code as its own.
  run.Start({"--", "--exit_code=7"});
  std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value()) << run.log();
  EXPECT_EQ(*code, 7) << run.log();
  const std::string log = run.log();

  const std::vector<std::string> received = LinesWith(log, "Service: received");
  // The client's own request arrives as id "1", and the responses to the script's three numbered
  // requests carry "1", "2" and "3", so the two sides number independently.
  const std::vector<std::string> expected_received = {
      "Service: received request_id: \"1\" refresh_access_token_request { }",
      "Service: received response_to: \"1\" terminal_response: true "
      "empty_response { }",
      "Service: received response_to: \"2\" terminal_response: true "
      "empty_response { }",
      "Service: received response_to: \"3\" terminal_response: true "
      "empty_response { }",
  };
  EXPECT_EQ(received, expected_received) << log;
  // Each step of a normal run must be logged, from the handshake to the exit code. The access
  // token shows as its 34-byte length.
  for (const char* line : {
           "Service: handshake completed",
           "Service: sending response_to: \"1\" terminal_response: true "
           "empty_response { }",
           "Service: sending request_id: \"2\" user_state_update { "
           "access_token: <redacted, 34 bytes> }",
           "Service: script answered",
           "Service: sending SIGTERM to the client",
           "Service: the client's exit code is 7",
       }) {
    EXPECT_TRUE(absl::StrContains(log, line)) << line << "\n" << log;
  }
  for (const Datagram& request : DefaultScript()) {
    for (const std::string& token : {request.user_state_update().access_token(),
                                     request.sync_local_state_request()
                                         .local_state()
                                         .selvane_device_info()
                                         .kestrune_consistency_token()}) {
      // An empty token is skipped because StrContains finds an empty string in any log.
      if (token.empty()) continue;
      EXPECT_FALSE(absl::StrContains(log, token)) << log;
      // The client's stdout is checked as well, since it reports token lengths only.
      EXPECT_FALSE(absl::StrContains(run.out(), token));
    }
  }

  const std::string out = run.out();
  std::vector<std::string> client_lines;
  for (absl::string_view line : absl::StrSplit(out, '\n')) {
    if (absl::StartsWith(line, "handled") || absl::StartsWith(line, "got") ||
        absl::StartsWith(line, "channel")) {
      client_lines.emplace_back(line);
    }
  }
  const std::vector<std::string> expected_client = {
      "handled sync_local_state_request onboarded_accounts=1",
      "handled user_state_update access_token_length=34",
      "handled client_navigate_request destination=3",
      "got SIGTERM",
      "channel closed",
  };
  // "channel closed" must come last: the client leaves its channel only after the SIGTERM that
  // ends the run.
  EXPECT_EQ(client_lines, expected_client) << out;
}

TEST(DevServiceRunTest, ScriptFromAFileWithAnUnansweredRequest) {
  ServiceRun run;
  // The client has no handler for case 10 and drops it unanswered.
  run.WriteScript(R"pb(
    datagram { set_locale_request {} }
    datagram {
      request_id: "own-id"
      client_navigate_request { deep_link { url: "https://x.example/" } }
    }
  )pb");
  // An answer timeout of 0.5 s is logged as 500ms. The dropped set_locale_request counts as one
  // unanswered request but is no protocol error, so the exit code stays the client's default 0.
  run.Start({"--script=" + run.Path("script"), "--answer_timeout_seconds=0.5"});
  std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  const std::string log = run.log();
  // A script request that has its own request id keeps it and is not renumbered.
  EXPECT_TRUE(absl::StrContains(
      log,
      "Service: received response_to: \"own-id\" terminal_response: "
      "true empty_response { }"))
      << log;
  EXPECT_TRUE(absl::StrContains(
      log, "Service: 1 request(s) of the script unanswered after 500ms"))
      << log;
  EXPECT_TRUE(absl::StrContains(run.out(),
                                "handled client_navigate_request "
                                "destination=4"));
}

TEST(DevServiceRunTest, SigtermEndsTheClientAndTheService) {
  ServiceRun run;
  run.Start({"--hold_seconds=forever", "--", "--exit_code=5"});
  // With an infinite hold, only a signal ends this run; awaiting the log line makes the SIGTERM
  // land after the whole script has been answered.
  ASSERT_TRUE(run.AwaitLog("Service: script answered")) << run.log();
  run.Signal(SIGTERM);
  std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 5);
  // The service logs the signal it received by its description, and it still returns the client's
  // code 5 rather than a code of its own.
  EXPECT_TRUE(absl::StrContains(run.log(), "Service: got Terminated"))
      << run.log();
  EXPECT_TRUE(absl::StrContains(run.out(), "got SIGTERM"));
}

TEST(DevServiceRunTest, Sigusr1SendsAProbeThatIsAnsweredLikeAnyRequest) {
  ServiceRun run;
  run.Start({"--hold_seconds=forever"});
  ASSERT_TRUE(run.AwaitLog("Service: script answered")) << run.log();
  // Each probe's answer is awaited before the next signal, so the ids must count up in order:
  // probe-1, then probe-2.
  for (int probe = 1; probe <= 2; ++probe) {
    SCOPED_TRACE(probe);
    run.Signal(SIGUSR1);
    ASSERT_TRUE(run.AwaitLog(
        absl::StrCat("Service: received response_to: \"probe-", probe,
                     "\" terminal_response: true empty_response { }")))
        << run.log();
  }
  run.Signal(SIGTERM);
  std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  const std::string log = run.log();
  EXPECT_THAT(LinesWith(log, "Service: sending request_id: \"probe-"),
              testing::ElementsAre("Service: sending request_id: \"probe-1\" "
                                   "sync_local_state_request { }",
                                   "Service: sending request_id: \"probe-2\" "
                                   "sync_local_state_request { }"))
      << log;
  // Probes must be tracked as pending requests; otherwise their answers would be logged as
  // responses to unknown ids.
  EXPECT_FALSE(absl::StrContains(log, "which is not pending")) << log;
  // The stand-in handles each probe as it handles the script's own
  // local-state request.
  EXPECT_THAT(LinesWith(run.out(), "handled sync_local_state_request"),
              testing::SizeIs(3))
      << run.out();
}

TEST(DevServiceRunTest, ClientThatEndsEarlyGivesItsExitCode) {
  ServiceRun run;
  run.Start({"--", "--exit_now", "--exit_code=3"});
  std::optional<int> code = run.Wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 3) << run.log();
  // An --exit_now client ends before writing its sync word, so no handshake is logged; its code 3
  // is still passed through.
  EXPECT_FALSE(absl::StrContains(run.log(), "handshake completed"));
}

TEST(DevServiceRunTest, ClientProtocolFaultsEndTheRun) {
  struct Case {
    const char* fault;
    std::string log;
  };
  // The frame limit is 64 << 20 = 67108864 bytes, and the faulty client announces 67108865, one
  // more than the limit.
  const Case cases[] = {
      {"wrong_sync", "Service: the client's sync word is wrong"},
      {"long_frame",
       "Service: the client announced a frame of 67108865 bytes, above the "
       "limit of 67108864"},
      {"not_a_datagram", "Service: a frame of 3 bytes is no Datagram"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fault);
    ServiceRun run;
    run.Start({"--", std::string("--misbehave=") + test.fault});
    std::optional<int> code = run.Wait();
    ASSERT_TRUE(code.has_value());
    // Each fault yields the service's own code rather than the client's, because the client ends
    // only after the SIGTERM.
    EXPECT_EQ(*code, kExitProtocolError);
    const std::string log = run.log();
    EXPECT_TRUE(absl::StrContains(log, test.log)) << log;
    // Even after a protocol fault, the client is stopped with SIGTERM, not killed, and it reports
    // the signal on stdout.
    EXPECT_TRUE(
        absl::StrContains(log, "Service: sending SIGTERM to the client"))
        << log;
    EXPECT_TRUE(absl::StrContains(run.out(), "got SIGTERM")) << run.out();
  }
}

TEST(DevServiceRunTest, MissingClientOrBadArgumentsFail) {
  {
    ServiceRun run;
    run.Start({"--client=/nonexistent/client"});
    std::optional<int> code = run.Wait();
    ASSERT_TRUE(code.has_value());
    // A client path that cannot be started gives kExitStartFailed.
    EXPECT_EQ(*code, kExitStartFailed);
  }
  {
    ServiceRun run;
    // "soon" is neither a number nor "forever", so the hold flag is refused. The test expects 64,
    // which is neither of the service's named failure codes.
    run.Start({"--hold_seconds=soon"});
    std::optional<int> code = run.Wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 64);
  }
}

}  // namespace
}  // namespace kestrune::dev_service
