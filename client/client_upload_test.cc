// The client program's metrics as the upload host receives them: every
// process uploads once, when it shuts its recorder down. The program run
// here is Orrendel_upload_test_client (the client's entry plus the WinINet
// test hook), which connects the upload host to this test's local HTTPS
// server; the registry names log source 1649.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "client/testing/client_program_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "platform/win32/registry.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"
#include "testing/wire_bytes.h"

// Answers and cases below name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace wsk = ::wireless_selvane_kestrune;
namespace wsq = ::wireless_selvane_quenmark;
using ::kestrune::process_testing::ClientProgramTest;
using ::kestrune::process_testing::ProgramDir;
using ::kestrune::process_testing::ReadFile;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

std::vector<int64_t> Codes(const wsk::KestruneRecordBatch& batch) {
  std::vector<int64_t> codes;
  for (const wsk::Record& record : batch.records()) {
    codes.push_back(record.event_code());
  }
  return codes;
}

// The record of `code` in `batch`; a test failure when there is not exactly
// one.
wsk::Record OnlyRecordOf(const wsk::KestruneRecordBatch& batch, int64_t code) {
  std::vector<wsk::Record> found;
  for (const wsk::Record& record : batch.records()) {
    if (record.event_code() == code) found.push_back(record);
  }
  EXPECT_THAT(found, SizeIs(1)) << "code " << code;
  return found.empty() ? wsk::Record() : found[0];
}

class ClientUploadTest : public ClientProgramTest {
 protected:
  ClientUploadTest()
      : ClientProgramTest(
            "client_upload",
            /*wait_timeout=*/::orrendel::kestrune::testing::kHangTimeout,
            /*await_timeout=*/::orrendel::kestrune::testing::kHangTimeout) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClientProgramTest::SetUp());
    https_testing::ServerOptions options;
    options.extra_names = {"logs.vexlor.example"};
    auto server = https_testing::HttpsServer::Start(options);
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = *std::move(server);
    std::ofstream(Path("ca.pem")) << server_->ca_pem();

    // The client reads the registry below the same folder.
    setenv("KS_REGISTRY_DIR", Path("registry").c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vexlor\\Orrendel",
                              0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD log_source = 1649;
    EXPECT_EQ(RegSetValueExW(key, L"LogSource", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&log_source),
                             sizeof(log_source)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The children end before the server stops.
  void TearDown() override {
    ClientProgramTest::TearDown();
    unsetenv("KS_REGISTRY_DIR");
  }

  static std::string TestClient() {
    return ProgramDir() + "/Orrendel_upload_test_client";
  }

  // The hook connects the upload host to the local server.
  std::vector<std::string> ExtraEnvironment() const override {
    return {"KS_UPLOAD_TEST_CA_FILE=" + Path("ca.pem"),
            absl::StrCat("KS_UPLOAD_TEST_PORT=", server_->port())};
  }

  // Starts the development service with the test client and `script`; the
  // client gets `client_args` after its pipe switches. The service serves
  // until it is told to stop.
  pid_t StartService(const std::string& script,
                     std::vector<std::string> client_args,
                     std::vector<std::string> service_args = {}) {
    std::ofstream(Path("script")) << script;
    // What is awaited in it must come from this run.
    std::filesystem::remove(Path("service.log"));
    std::vector<std::string> args = {
        "--client=" + TestClient(), "--script=" + Path("script"),
        "--log_file=" + Path("service.log"), "--hold_seconds=forever"};
    args.insert(args.end(), service_args.begin(), service_args.end());
    args.push_back("--");
    args.insert(args.end(), client_args.begin(), client_args.end());
    return Start(Service(), std::move(args), "out");
  }

  // The batch of the request at `index`, after checking that it is what a
  // client process uploads at shutdown: POST /log?hasfast=true to the
  // upload host, log source 1649, the client's own information and one
  // event.
  wsk::KestruneRecordBatch BatchOf(size_t index) {
    const std::vector<https_testing::ReceivedRequest> requests =
        server_->Requests();
    EXPECT_GT(requests.size(), index);
    if (requests.size() <= index) return {};
    const https_testing::ReceivedRequest& request = requests[index];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/log?hasfast=true");
    EXPECT_EQ(request.Header("Host"), "logs.vexlor.example");
    wsq::LogRequest log_request;
    EXPECT_TRUE(log_request.ParseFromString(request.body));
    EXPECT_EQ(log_request.log_source(), 1649);
    EXPECT_EQ(::orrendel::kestrune::testing::Hex(
                  log_request.client_info().SerializeAsString()),
              "08 1a b2 01 00");
    EXPECT_TRUE(log_request.has_kelbrin_cookie());
    EXPECT_EQ(log_request.kelbrin_cookie(), "");
    EXPECT_THAT(log_request.log_event(), SizeIs(1));
    wsk::KestruneRecordBatch batch;
    if (log_request.log_event_size() > 0) {
      EXPECT_TRUE(
          batch.ParseFromString(log_request.log_event(0).source_extension()));
    }
    // The shutdown count covers every record but itself and the shutdown.
    if (batch.records_size() >= 2) {
      EXPECT_EQ(OnlyRecordOf(batch, 5).event_details().high_frequency_count(),
                static_cast<uint64_t>(batch.records_size() - 2));
    }
    return batch;
  }

  std::unique_ptr<https_testing::HttpsServer> server_;
};

// One run under the development service: the service's requests, a
// navigation to the home page (which fails to load: the engine is offline)
// and SIGTERM. While the recorder's last upload is held at the server, the
// service sends one more request; the channel is already gone, so it is
// never answered, whereas the same request during the run is.
//
// The server holds the upload until the test lets it go, so the probe
// always leaves while the upload waits, however slow the machine. The
// channel is then given ten times what the probe during the run took to be
// answered, and a second at least, to answer it; only then does the
// upload's answer go and the client end.
TEST_F(ClientUploadTest, ServiceRunUploadsOnceAtShutdownAfterTheChannelIsGone) {
  https_testing::Answer held;
  held.held = true;
  server_->Enqueue(held);
  // The navigation comes last, so the foreground request is recorded before
  // the page fails.
  const pid_t service = StartService(
      R"pb(
        datagram { sync_local_state_request {} }
        datagram { allow_foreground_window_request { window_handle: 4242 } }
        datagram { client_navigate_request { home_page {} } }
      )pb",
      {"--log=" + Path("client.log"), "--config_dir=" + Path("cfg")});
  ASSERT_TRUE(AwaitText("service.log", "Service: script answered"))
      << ReadFile(Path("service.log"));
  // The error page replaces the home page after the failure is recorded.
  ASSERT_TRUE(AwaitText("client.log", "from main frame[] to data"))
      << ReadFile(Path("client.log"));

  const absl::Time probe_sent = absl::Now();
  kill(service, SIGUSR1);
  ASSERT_TRUE(AwaitText("service.log",
                        "Service: received response_to: "
                        "\"probe-1\" terminal_response: true "
                        "empty_response { }"))
      << ReadFile(Path("service.log"));
  const absl::Duration answered_within = absl::Now() - probe_sent;
  EXPECT_THAT(server_->Requests(), SizeIs(0)) << "an upload before shutdown";

  kill(service, SIGTERM);
  ASSERT_TRUE(
      server_->WaitForRequests(1, ::orrendel::kestrune::testing::kHangTimeout))
      << ReadFile(Path("out"));
  kill(service, SIGUSR1);
  ASSERT_TRUE(AwaitText("service.log",
                        "Service: sending request_id: \"probe-2\"",
                        ::orrendel::kestrune::testing::kHangTimeout));
  const absl::Duration quiet = std::max(absl::Seconds(1), 10 * answered_within);
  EXPECT_FALSE(AwaitText("service.log", "response_to: \"probe-2\"", quiet))
      << "the channel served a request while the recorder uploaded";
  RecordProperty("probe_1_answered_within",
                 absl::FormatDuration(answered_within));
  server_->ReleaseHeldAnswers();

  EXPECT_EQ(Wait(service), 0) << ReadFile(Path("out"));
  const std::string peer = ReadFile(Path("service.log"));
  EXPECT_TRUE(absl::StrContains(peer, "Service: the client's exit code is 0"))
      << peer;
  EXPECT_FALSE(absl::StrContains(peer, "response_to: \"probe-2\""))
      << "the channel served a request while the recorder uploaded:\n"
      << peer;

  // One upload from the one process: the renderer lives in it.
  ASSERT_THAT(server_->Requests(), SizeIs(1));
  const wsk::KestruneRecordBatch batch = BatchOf(0);
  // Instants in the order recorded, the recorder's shutdown, the running
  // time, and the count of what was queued at shutdown.
  EXPECT_THAT(Codes(batch),
              ElementsAreArray<int64_t>({1, 20002, 20015, 20007, 2, 20001, 5}));
  // The home page's host does not resolve: ERR_NAME_NOT_RESOLVED.
  EXPECT_EQ(OnlyRecordOf(batch, 20007).event_details().event_descriptor(),
            -105);
  EXPECT_FALSE(
      OnlyRecordOf(batch, 20015).event_details().has_event_descriptor());
  // The running time ends before the recorder shuts down.
  const wsk::Record running = OnlyRecordOf(batch, 20001);
  ASSERT_TRUE(running.client_timing_info().has_elapsed_timing());
  const auto& elapsed = running.client_timing_info().elapsed_timing();
  EXPECT_LE(elapsed.start_client_time_usec(), elapsed.end_client_time_usec());
  EXPECT_LE(elapsed.end_client_time_usec(), OnlyRecordOf(batch, 2)
                                                .client_timing_info()
                                                .instant_timing()
                                                .client_time_usec());
  EXPECT_EQ(batch.session_invariants().release().app_version(), "26.3.725.2");
}

// What the entry itself records about its log file and configuration
// folder, in a browser process the service started. CEF cannot keep its
// data below a file, so that process ends at CEF's start, before the
// channel exists, and uploads on the way out.
TEST_F(ClientUploadTest, ServiceRunRecordsTheFolderAndLogFileOutcomes) {
  std::ofstream(Path("file")) << "x";
  struct Case {
    std::string name;
    std::vector<std::string> client_args;
    bool relative_data_home;
    bool cef_starts;
    std::vector<int64_t> codes;
  };
  const Case cases[] = {
      {"log file and a folder to create",
       {"--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
       false,
       true,
       {1, 20002, 2, 20001, 5}},
      {"no log file and no default folder",
       {},
       true,
       true,
       {1, 20002, 20010, 20011, 2, 20001, 5}},
      {"folder below a file",
       {"--log=" + Path("client.log"), "--config_dir=" + Path("file/sub")},
       false,
       false,
       {1, 20002, 20009, 2, 20001, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_home_ = c.relative_data_home ? "data" : Path("data");
    home_ = c.relative_data_home ? "home" : dir_;
    const size_t before = server_->Requests().size();
    const pid_t service = StartService("", c.client_args);
    if (c.cef_starts) {
      ASSERT_TRUE(AwaitText("service.log", "Service: script answered"))
          << ReadFile(Path("service.log"));
      kill(service, SIGTERM);
      EXPECT_EQ(Wait(service), 0) << ReadFile(Path("out"));
    } else {
      EXPECT_EQ(Wait(service), 1) << ReadFile(Path("out"));
      EXPECT_TRUE(
          absl::StrContains(ReadFile(Path("out")), "CEF initialization failed"))
          << ReadFile(Path("out"));
      EXPECT_FALSE(absl::StrContains(ReadFile(Path("service.log")),
                                     "handshake completed"));
    }
    ASSERT_THAT(server_->Requests(), SizeIs(before + 1));
    EXPECT_THAT(Codes(BatchOf(before)), ElementsAreArray(c.codes));
  }
}

// Processes that end before the message loop upload too: the redirect to
// the service, and CEF's sub-processes.
TEST_F(ClientUploadTest, ProcessesThatEndEarlyUploadTheirEvents) {
  std::filesystem::create_directories(Path("existing"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool relative_data_home = false;
    int exit_code;
    std::vector<int64_t> codes;
  };
  const Case cases[] = {
      {"redirect to the service", {}, false, 1, {1, 20002, 20008, 2, 5}},
      {"renderer",
       {"--type=renderer", "--config_dir=" + Path("existing")},
       false,
       0,
       {1, 20003, 2, 5}},
      {"gpu process, existing folder",
       {"--type=gpu-process", "--config_dir=" + Path("existing")},
       false,
       0,
       {1, 2, 5}},
      {"gpu process, no default folder",
       {"--type=gpu-process"},
       true,
       0,
       {1, 20010, 2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_home_ = c.relative_data_home ? "data" : Path("data");
    home_ = c.relative_data_home ? "home" : dir_;
    const size_t before = server_->Requests().size();
    EXPECT_EQ(Wait(Start(TestClient(), c.args, "out")), c.exit_code)
        << ReadFile(Path("out"));
    ASSERT_THAT(server_->Requests(), SizeIs(before + 1))
        << ReadFile(Path("out"));
    EXPECT_THAT(Codes(BatchOf(before)), ElementsAreArray(c.codes));
  }
  // The redirect went out after the upload, through the shell.
  EXPECT_EQ(ReadFile(Path("shell.log")),
            "open\tService.exe\t\t..\\service\\\t1\n");
}

// Whatever the upload host does, the client ends soon after SIGTERM and
// says how many log events it leaves behind. Each case is its own test, so
// that they run side by side.
struct HeldUpload {
  std::string name;
  https_testing::ServerOptions options;
  https_testing::Answer answer;
  // SIGTERM comes while the first periodic upload (a minute after start)
  // is held, rather than before any upload.
  bool during_periodic_upload = false;
};

void PrintTo(const HeldUpload& held, std::ostream* out) { *out << held.name; }

class ClientShutdownTest : public ClientUploadTest,
                           public ::testing::WithParamInterface<HeldUpload> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClientUploadTest::SetUp());
    https_testing::ServerOptions options = GetParam().options;
    options.extra_names = {"logs.vexlor.example"};
    auto server = https_testing::HttpsServer::Start(options);
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = *std::move(server);
    std::ofstream(Path("ca.pem")) << server_->ca_pem();
    server_->SetDefaultAnswer(GetParam().answer);
  }
};

TEST_P(ClientShutdownTest, EndsWithin45SecondsOfSigtermAndCountsWhatIsLeft) {
  const HeldUpload& c = GetParam();
  // The service would kill the client 5 s after SIGTERM; this measures
  // the client's own end.
  const pid_t service = StartService(
      R"pb(datagram { sync_local_state_request {} })pb",
      {"--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
      {"--stop_timeout_seconds=240"});
  ASSERT_TRUE(AwaitText("service.log", "Service: script answered"))
      << ReadFile(Path("service.log"));
  size_t uploads_left = 1;  // The shutdown batch.
  if (c.during_periodic_upload) {
    // The first periodic export comes a minute after the recorder starts.
    ASSERT_TRUE(server_->WaitForRequests(
        1, absl::Seconds(60) + ::orrendel::kestrune::testing::kHangTimeout))
        << ReadFile(Path("out"));
    uploads_left = 2;
  } else {
    EXPECT_THAT(server_->Requests(), SizeIs(0));
  }

  const absl::Time sigterm = absl::Now();
  kill(service, SIGTERM);
  // Generous, so that a slow end is measured rather than cut off.
  const std::optional<int> code = Wait(service, absl::Seconds(240));
  const absl::Duration took = absl::Now() - sigterm;
  RecordProperty("sigterm_to_exit", absl::FormatDuration(took));
  const std::string out = ReadFile(Path("out"));
  ASSERT_EQ(code, 0) << out;
  EXPECT_LT(took, absl::Seconds(45)) << out;
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("service.log")),
                                "Service: the client's exit code is 0"));
  EXPECT_TRUE(
      absl::StrContains(out, absl::StrCat("Shutting down with ", uploads_left,
                                          " log events not uploaded")))
      << out;
  if (!c.options.hold_before_tls) {
    // The final upload was tried: the periodic one, if any, and the last.
    EXPECT_THAT(server_->Requests(), SizeIs(c.during_periodic_upload ? 2 : 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HeldByTheServer, ClientShutdownTest,
    ::testing::Values(HeldUpload{.name = "NeverAnswers",
                                 .answer = {.delay = std::chrono::hours(1)}},
                      HeldUpload{
                          .name = "DripsAByteASecond",
                          .answer = {.body = std::string(4 << 20, 'd'),
                                     .drip_bytes = 1,
                                     .drip_interval = std::chrono::seconds(1)}},
                      HeldUpload{.name = "NeverStartsTls",
                                 .options = {.hold_before_tls = true}},
                      HeldUpload{.name = "HoldsThePeriodicUpload",
                                 .answer = {.delay = std::chrono::hours(1)},
                                 .during_periodic_upload = true}),
    [](const ::testing::TestParamInfo<HeldUpload>& info) {
      return info.param.name;
    });

// The hook's seam is declared weak: left undefined ("w") in the shipped
// client, and defined ("W") only where the hook library is linked.
TEST_F(ClientUploadTest, OnlyTheTestClientLinksTheHook) {
  struct Case {
    std::string program;
    std::string seam_type;  // nm's letter for wininet_seam::InstalledSeam.
    bool has_hook;
  };
  const Case cases[] = {
      {ProgramDir() + "/Orrendel.exe", "w", false},
      {TestClient(), "W", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string command =
        absl::StrCat(KS_NM_PROGRAM, " -C '", c.program, "'");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
      symbols.append(buffer, n);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::vector<std::string> seam_types;
    bool hook = false;
    for (absl::string_view line : absl::StrSplit(symbols, '\n')) {
      if (absl::StrContains(line, "wininet_testing::")) hook = true;
      if (!absl::EndsWith(line, " wininet_seam::InstalledSeam()")) continue;
      // "ADDRESS W NAME", or "         w NAME" when undefined.
      const std::vector<absl::string_view> fields =
          absl::StrSplit(line, ' ', absl::SkipEmpty());
      if (fields.size() >= 2) {
        seam_types.emplace_back(fields[fields.size() - 2]);
      }
    }
    EXPECT_THAT(seam_types, ElementsAreArray({c.seam_type}));
    EXPECT_EQ(hook, c.has_hook);
  }
}

}  // namespace
