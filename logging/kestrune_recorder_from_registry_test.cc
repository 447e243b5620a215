/*
 * Tests how the registry-driven creation picks a log source and what a recorder made that way
 * uploads. Each test gets a registry kept in a temporary directory and a local HTTPS server, with
 * the upload host's port 443 mapped to it, so every export lands in server_->Requests(). The table
 * test puts the registry into each state, records every factory call and every line the creation
 * code logs, and then shuts the recorder down to read its log source from its single upload. The
 * two end-to-end tests run a short client session and check the upload's headers, request fields
 * and record batch, once with a 401 answering the first attempt.
 */
#include "logging/kestrune_recorder_from_registry.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/delegate/registry_util.h"
#include "logging/kestrune_recorder.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/temp_registry.h"
#include "platform/wininet/testing/local_https_test.h"
#include "telemetry/proto/wireless/selvane/quenmark/proto/clientanalytics.pb.h"
#include "testing/https_server/https_server.h"
#include "testing/wire_bytes.h"

namespace kestrune::logging {
namespace {

namespace wsq = ::wireless_selvane_quenmark;
namespace wsk = ::wireless_selvane_kestrune;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

constexpr wchar_t kKey[] = L"SOFTWARE\\Vexlor\\Orrendel";

// The lines this file's code under test logs, as "I text" or "E text".
class CreationLog final : public klog::LogSink {
 public:
  // Registered for its whole lifetime, so only lines logged while an instance is in scope are
  // captured.
  CreationLog() { klog::AddLogSink(this); }
  ~CreationLog() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    // Lines from the recorder, the transport or the test itself are ignored, so the expected lists
    // hold only the creation code's own messages.
    if (!entry.file.ends_with("kestrune_recorder_from_registry.cc")) {
      return;
    }
    // Any severity other than info or error shows as "?", which makes an unexpected warning fail
    // the exact comparison instead of vanishing.
    const char* severity = entry.severity == absl::LogSeverity::kInfo    ? "I"
                           : entry.severity == absl::LogSeverity::kError ? "E"
                                                                         : "?";
    // Send may run on whichever thread logs, so both the append and the copy in lines() take the
    // mutex.
    absl::MutexLock lock(&mu_);
    lines_.push_back(std::string(severity) + " " + std::string(entry.text));
  }
  std::vector<std::string> lines() {
    absl::MutexLock lock(&mu_);
    return lines_;
  }

 private:
  absl::Mutex mu_;
  std::vector<std::string> lines_ ABSL_GUARDED_BY(mu_);
};

std::string Dword(uint32_t value) {
  // The value's bytes in the machine's own order, which is the layout a REG_DWORD value is stored
  // in on Windows; Dword(1649).substr(0, 2) therefore yields a too-short value.
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// With its terminator, as Windows code stores a string.
std::string Wide(const std::wstring& text) {
  // For example, L"1649" gives (4 + 1) * sizeof(wchar_t) bytes, and L"" gives only the terminator.
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + 1) * sizeof(wchar_t));
}

// A registry of its own in a temporary directory, and the local HTTPS
// server standing in for the upload host: the WinINet stand-in's test hook
// trusts the server's CA and connects logs.vexlor.example:443 to it. Every
// recorder made here uploads there, and only there.
class RecorderFromRegistryTest : public wininet_testing::LocalHttpsTest {
 protected:
  void SetUp() override {
    // TempRegistry reports its own setup failure here; without it every registry call below would
    // act on an unknown store.
    ASSERT_TRUE(registry_.ok());
    https_testing::ServerOptions options;
    options.extra_names = {"logs.vexlor.example"};
    ASSERT_NO_FATAL_FAILURE(StartServer(options));
    // Port 443 of the upload host is routed to the local server's port, so uploads reach this
    // server and no other host.
    hook_.MapHost("logs.vexlor.example", 443, "127.0.0.1", server_->port());
  }

  void ClearRegistry() {
    // Deleting the HKLM tree under the temporary root leaves neither key nor value, which is the
    // kNoKey state every case starts from.
    std::filesystem::remove_all(registry_.root() + "/HKLM");
  }

  void CreateKey() {
    HKEY key = nullptr;
    // The key alone, with no LogSource value under it, is what distinguishes kNoValue from kNoKey.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void WriteLogSource(DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Any type and any byte count is accepted, so wrong types and truncated DWORDs can be stored
    // just as a caller's registry might hold them.
    ASSERT_EQ(RegSetValueExW(key, L"LogSource", 0, type,
                             reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  wsq::LogRequest Received(size_t index) const {
    // Reads the request at `index`, counted from the server's first request, so callers offset by
    // what earlier cases sent.
    return ReceivedAs<wsq::LogRequest>(index);
  }

  platform_win32::TempRegistry registry_{"recorder_from_registry_test"};
};

TEST_F(RecorderFromRegistryTest, ChoosesTheLogSourceAndSaysWhy) {
  struct Case {
    std::string name;
    enum { kNoKey, kNoValue, kValue } registry;
    DWORD type = REG_DWORD;
    std::string bytes;
    std::optional<int> fallback;
    std::vector<std::string> lines;
    std::vector<int> factory_calls;
    std::optional<int> log_source;  // None: no recorder.
  };
  const std::string kCreating = "I Creating KestruneRecorder from registry";
  const std::string kUsing1518 = "I Using fallback log source: 1518";
  const std::string kFallback1518 =
      "I Successfully initialized recorder using fallback log source value: "
      "1518";
  const std::string kReadError =
      "E Unable to read log source value from registry: ";
  const std::string kNoFallback = "E No fallback log source provided.";
  const std::string kGaveUp =
      "E Unable to initialize KestruneRecorder from registry.";
  // Each case fixes the registry state, the value type and bytes, the fallback, the exact log
  // lines in order, the values the factory sees in order, and the log source the resulting upload
  // must carry.
  const Case cases[] = {
      {"no key",
       Case::kNoKey,
       REG_DWORD,
       "",
       1518,
       {kCreating, kReadError + "NOT_FOUND: Could not open registry key: 2",
        kUsing1518, kFallback1518},
       {1518},
       1518},
      {"no value",
       Case::kNoValue,
       REG_DWORD,
       "",
       1518,
       {kCreating,
        kReadError + "INVALID_ARGUMENT: Error querying registry value: 2",
        kUsing1518, kFallback1518},
       {1518},
       1518},
      {"1649",
       Case::kValue,
       REG_DWORD,
       Dword(1649),
       1518,
       {kCreating, "I Log source value read from registry: 1649",
        "I Successfully initialized recorder using log source value read "
        "from registry: 1649"},
       {1649},
       1649},
      {"1649 needs no fallback",
       Case::kValue,
       REG_DWORD,
       Dword(1649),
       std::nullopt,
       {kCreating, "I Log source value read from registry: 1649",
        "I Successfully initialized recorder using log source value read "
        "from registry: 1649"},
       {1649},
       1649},
      {"2003",
       Case::kValue,
       REG_DWORD,
       Dword(2003),
       1518,
       {kCreating, "I Log source value read from registry: 2003",
        "I Successfully initialized recorder using log source value read "
        "from registry: 2003"},
       {2003},
       2003},
      {"7",
       Case::kValue,
       REG_DWORD,
       Dword(7),
       1518,
       {kCreating, "I Log source value read from registry: 7",
        "E Unable to initialize recorder with log source value read from "
        "registry: INVALID_ARGUMENT: Invalid log source value: 7",
        kUsing1518, kFallback1518},
       {7, 1518},
       1518},
      {"beyond the int range",
       Case::kValue,
       REG_DWORD,
       Dword(0xFFFFFFFFu),
       1518,
       {kCreating, "I Log source value read from registry: 4294967295",
        "E Unable to initialize recorder with log source value read from "
        "registry: INVALID_ARGUMENT: Invalid log source value: -1",
        kUsing1518, kFallback1518},
       {-1, 1518},
       1518},
      {"string that fits in 4 bytes",
       Case::kValue,
       REG_SZ,
       Wide(L""),
       1518,
       {kCreating,
        kReadError + "FAILED_PRECONDITION: Registry value type was not "
                     "DWORD: 1",
        kUsing1518, kFallback1518},
       {1518},
       1518},
      {"string",
       Case::kValue,
       REG_SZ,
       Wide(L"1649"),
       1518,
       {kCreating,
        kReadError + "INVALID_ARGUMENT: Error querying registry value: 234",
        kUsing1518, kFallback1518},
       {1518},
       1518},
      // Two bytes of 1649 would read as 1649 or as garbage, depending on
      // what the buffer held; either way not a value anyone wrote.
      {"2-byte dword",
       Case::kValue,
       REG_DWORD,
       Dword(1649).substr(0, 2),
       1518,
       {kCreating,
        kReadError + "INVALID_ARGUMENT: Error querying registry value: 13",
        kUsing1518, kFallback1518},
       {1518},
       1518},
      {"no fallback",
       Case::kValue,
       REG_DWORD,
       Dword(7),
       std::nullopt,
       {kCreating, "I Log source value read from registry: 7",
        "E Unable to initialize recorder with log source value read from "
        "registry: INVALID_ARGUMENT: Invalid log source value: 7",
        kNoFallback, kGaveUp},
       {7},
       std::nullopt},
      {"no key and no fallback",
       Case::kNoKey,
       REG_DWORD,
       "",
       std::nullopt,
       {kCreating, kReadError + "NOT_FOUND: Could not open registry key: 2",
        kNoFallback, kGaveUp},
       {},
       std::nullopt},
      {"fallback refused",
       Case::kNoKey,
       REG_DWORD,
       "",
       2004,
       {kCreating, kReadError + "NOT_FOUND: Could not open registry key: 2",
        "I Using fallback log source: 2004",
        "E Unable to initialize recorder with fallback log source: "
        "INVALID_ARGUMENT: Invalid log source value: 2004",
        kGaveUp},
       {2004},
       std::nullopt},
  };
  // One server serves all cases, so uploads accumulate and each case measures only the ones it
  // adds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRegistry();
    if (c.registry == Case::kNoValue) CreateKey();
    if (c.registry == Case::kValue) WriteLogSource(c.type, c.bytes);

    std::vector<int> calls;
    // Copied into the factory's captures, so its use count rises above 1 for as long as any copy
    // of the factory lives.
    auto held = std::make_shared<int>(0);
    KestruneRecorderFactory factory =
        [&calls, held](int log_source, wsq::KestruneClientInfo client_info) {
          calls.push_back(log_source);
          // The creation code passes a default-constructed client information, which serializes to
          // zero bytes.
          EXPECT_EQ(client_info.ByteSizeLong(), 0u);
          return KestruneRecorder::Create(log_source, client_info);
        };
    const size_t uploads_before = server_->Requests().size();
    std::unique_ptr<orrendel::metricsrecorder::MetricsRecorder<RecordDetails>>
        recorder;
    {
      CreationLog log;
      recorder = CreateKestruneRecorderFromRegistry(
          c.fallback, delegate::CreateRegistryUtil(), std::move(factory));
      // ElementsAreArray needs the same lines in the same order and count, so an extra or missing
      // log line fails the case.
      EXPECT_THAT(log.lines(), ElementsAreArray(c.lines));
    }
    EXPECT_THAT(calls, ElementsAreArray(c.factory_calls));
    // Checked after the call, so a factory still held by the recorder or anywhere else shows up
    // here.
    EXPECT_EQ(held.use_count(), 1) << "the factory outlived the call";
    if (!c.log_source) {
      EXPECT_EQ(recorder, nullptr);
      continue;
    }
    ASSERT_NE(recorder, nullptr);
    // The recorder's last export tells which log source it uploads under.
    recorder->Shutdown();
    recorder.reset();
    // Shutdown performs the final export; exactly one new request means the creation path itself
    // uploaded nothing.
    ASSERT_THAT(server_->Requests(), SizeIs(uploads_before + 1));
    EXPECT_EQ(Received(uploads_before).log_source(), *c.log_source);
  }
}

// What a client process does with its recorder: made from the registry at
// start-up, a few events and the running time, shut down at exit.
std::unique_ptr<orrendel::metricsrecorder::MetricsRecorder<RecordDetails>>
RunLikeTheShell() {
  // Passing KestruneRecorder::Create directly exercises the factory type with the real function
  // rather than a lambda.
  auto recorder = CreateKestruneRecorderFromRegistry(
      1518, delegate::CreateRegistryUtil(), KestruneRecorder::Create);
  if (recorder == nullptr) return nullptr;
  // The returned id is the handle EndDurationEvent needs; a duration never ended would instead be
  // reported at shutdown as unfinished.
  const int64_t running = recorder->StartDurationEvent(20001);
  recorder->AddInstantEvent(20002);
  recorder->AddInstantEventWithDescriptor(20006, 404);
  recorder->EndDurationEvent(running);
  // Shut down before being returned, so the caller's reset only destroys the recorder and triggers
  // no further export.
  recorder->Shutdown();
  return recorder;
}

void ExpectShellBatch(const std::string& bytes) {
  wsk::KestruneRecordBatch batch;
  ASSERT_TRUE(batch.ParseFromString(bytes));
  // Instants in the order recorded, then the running time, then the count
  // of what was queued at shutdown: the creation event, two events of the
  // shell and its running time.
  EXPECT_THAT(Codes(batch), ElementsAre(1, 20002, 20006, 2, 20001, 5));
  ASSERT_EQ(batch.records_size(), 6);
  // Index 2 is the event recorded with a descriptor, and its descriptor must survive the batch
  // building unchanged.
  EXPECT_EQ(batch.records(2).event_details().event_descriptor(), 404);
  // The duration becomes an elapsed-timing record rather than an instant.
  EXPECT_TRUE(batch.records(4).client_timing_info().has_elapsed_timing());
  EXPECT_EQ(batch.records(5).event_details().high_frequency_count(), 4u);
}

TEST_F(RecorderFromRegistryTest, TheShellsMetricsLeaveInOneUploadAtShutdown) {
  WriteLogSource(REG_DWORD, Dword(1649));
  auto recorder = RunLikeTheShell();
  ASSERT_NE(recorder, nullptr);
  recorder.reset();

  const auto requests = server_->Requests();
  // A single request means every event, including the shutdown count, went out in the final export
  // rather than in a periodic one.
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/log?hasfast=true");
  EXPECT_EQ(requests[0].Header("Host"), "logs.vexlor.example");
  // No access token is set, so no Authorization header is sent.
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  const wsq::LogRequest request = Received(0);
  EXPECT_EQ(request.log_source(), 1649);
  // The serialized client information is compared byte for byte against a fixed hex string, so any
  // added or changed field fails the test.
  EXPECT_EQ(::orrendel::kestrune::testing::Hex(
                request.client_info().SerializeAsString()),
            "08 1a b2 01 00");
  // The cookie field is present though empty; has_kelbrin_cookie tells a set empty value from an
  // unset one.
  EXPECT_TRUE(request.has_kelbrin_cookie());
  EXPECT_EQ(request.kelbrin_cookie(), "");
  ASSERT_THAT(request.log_event(), SizeIs(1));
  ExpectShellBatch(request.log_event(0).source_extension());
}

TEST_F(RecorderFromRegistryTest, ARefusedTokenIsDroppedAndTheExportRetried) {
  WriteLogSource(REG_DWORD, Dword(1649));
  // Only the first response is a 401, which the final export treats as a refused token; the retry
  // that follows gets the server's normal reply.
  server_->Enqueue({.status = 401, .reason = "Unauthorized"});
  auto recorder = RunLikeTheShell();
  ASSERT_NE(recorder, nullptr);
  recorder.reset();

  const auto requests = server_->Requests();
  // Exactly two requests: the refused upload and one retry, with no further attempts after the
  // retry is accepted.
  ASSERT_THAT(requests, SizeIs(2));
  for (const auto& request : requests) {
    EXPECT_EQ(request.target, "/log?hasfast=true");
    // Neither request carries a token header, so what the retry changes is the request's content,
    // not its authorization.
    EXPECT_EQ(request.Header("Authorization"), std::nullopt);
  }
  const wsq::LogRequest refused = Received(0);
  ASSERT_THAT(refused.log_event(), SizeIs(1));
  ExpectShellBatch(refused.log_event(0).source_extension());

  // The refused batch is still stored, so the retry carries it first.
  const wsq::LogRequest retry = Received(1);
  EXPECT_EQ(retry.log_source(), 1649);
  ASSERT_THAT(retry.log_event(), SizeIs(2));
  // The refused batch is resent byte for byte, not rebuilt, so its records keep their sequence
  // numbers.
  EXPECT_EQ(retry.log_event(0).source_extension(),
            refused.log_event(0).source_extension());
  wsk::KestruneRecordBatch retried;
  ASSERT_TRUE(retried.ParseFromString(retry.log_event(1).source_extension()));
  // The second batch holds a single record, the instant event that ExportQueue places alone in its
  // retry queue.
  EXPECT_THAT(Codes(retried), ElementsAre(8));
}

}  // namespace
}  // namespace kestrune::logging
