// 100,000 events of about 200 bytes of payload each, delivered in 100
// uploads of 1000 to the local HTTPS server, through the whole stack (store,
// uploader, oru HTTP client, Windows network manager, WinINet stand-in);
// side by side with libcurl posting the same 100 request bodies over one
// reused handle. The bodies come from one upload made before any timing; the
// uploader's clock stands still, so every upload sends those same bytes.
//
// The server of a timed run counts and hashes what it receives instead of
// keeping copies, so neither side is timed while the server fills new memory.
// Repetitions of both sides take turns in a random order. Between iterations,
// with the timing paused, each run reads the requests, body bytes and body
// hash the server received in that iteration; every iteration must match the
// first, and that work ("work_...") must be the same on both sides, or the
// program fails.
// It ends with libcurl's time over ours from the minima and the medians:
// our throughput relative to libcurl's (goal: at least 0.8).
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "telemetry/client/oru_http_client.h"
#include "telemetry/client/portable_tessary_uploader.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "testing/benchmark/pair_reporter.h"
#include "testing/https_server/https_server.h"
#include "third_party/quorbit/time/simulated_clock.h"

namespace wireless_selvane_quenmark {
namespace {

constexpr int kUploads = 100;
constexpr int kEventsPerUpload = 1000;
constexpr size_t kPayloadBytes = 200;
constexpr int kRepetitions = 7;

cplusplus::proto::LogContext Context() {
  cplusplus::proto::LogContext context;
  context.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(ClientInfo::KESTRUNE);
  context.mutable_client_info()
      ->mutable_kestrune_client_info()
      ->set_build_version("1.0.0.0");
  return context;
}

// The uploader stamps each request with the clock's time; a clock that
// stands still makes every upload of the same events the same bytes.
tuvalo::Clock* StillClock() {
  static tuvalo::SimulatedClock* const clock =
      new tuvalo::SimulatedClock(absl::FromUnixMillis(1797000000000));
  return clock;
}

std::unique_ptr<https_testing::HttpsServer> StartServer(bool keep_requests) {
  https_testing::ServerOptions options;
  options.keep_requests = keep_requests;
  auto server = https_testing::HttpsServer::Start(options);
  if (!server.ok()) {
    std::fprintf(stderr, "no server: %s\n", server.status().ToString().c_str());
    std::exit(1);
  }
  LogResponse no_wait;
  no_wait.set_next_request_wait_millis(0);
  https_testing::Answer answer;
  answer.body = no_wait.SerializeAsString();
  (*server)->SetDefaultAnswer(answer);
  return *std::move(server);
}

std::string Url(const https_testing::HttpsServer& server) {
  return absl::StrCat("https://localhost:", server.port(), "/log?hasfast=true");
}

void Fill(InMemoryLogStore& store) {
  const std::string payload(kPayloadBytes, 'p');
  for (int i = 0; i < kUploads * kEventsPerUpload; ++i) {
    auto event = std::make_unique<LogEvent>();
    event->set_event_time_ms(1797000000000 + i);
    event->set_source_extension(payload);
    store.AddLogEvent(std::move(event)).IgnoreError();
  }
}

// Bodies as the uploader sent them, for libcurl to send again.
std::vector<std::string>& Bodies() {
  static auto* bodies = new std::vector<std::string>;
  return *bodies;
}

// What the server received in each iteration of a run, read with the timing
// paused: the work both sides must share.
class IterationWork {
 public:
  explicit IterationWork(const https_testing::HttpsServer& server)
      : server_(server) {}

  void EndIteration() {
    const https_testing::RequestTally now = server_.tally();
    const https_testing::RequestTally delta = {
        .requests = now.requests - last_.requests,
        .body_bytes = now.body_bytes - last_.body_bytes,
        .body_hash = now.body_hash - last_.body_hash};
    last_ = now;
    if (!first_.has_value()) {
      first_ = delta;
    } else if (delta != *first_) {
      differed_ = true;
    }
  }

  // Sets the work counters, or fails the run when an iteration did other
  // work than the first.
  void Report(benchmark::State& state) const {
    if (!first_.has_value() || differed_) {
      state.SkipWithError("the server received different work per iteration");
      return;
    }
    state.counters["work_requests"] = static_cast<double>(first_->requests);
    state.counters["work_body_bytes"] = static_cast<double>(first_->body_bytes);
    // 53 bits, which a counter's double holds exactly.
    state.counters["work_body_hash"] =
        static_cast<double>(first_->body_hash >> 11);
    state.counters["connections"] = server_.connections();
  }

 private:
  const https_testing::HttpsServer& server_;
  https_testing::RequestTally last_;
  std::optional<https_testing::RequestTally> first_;
  bool differed_ = false;
};

// Uploads everything in `store` in uploads of at most 1000 events.
absl::Status UploadAll(PortableTessaryUploader& uploader,
                       InMemoryLogStore& store) {
  for (int i = 0; i < kUploads; ++i) {
    absl::Status status = uploader.Upload(&store);
    if (!status.ok()) return status;
  }
  if (store.size() != 0) return absl::InternalError("events left in the store");
  return absl::OkStatus();
}

// One upload of every event outside any timing, whose bodies libcurl sends.
bool PrepareBodies() {
  auto server = StartServer(/*keep_requests=*/true);
  wininet_testing::ScopedWininetTestHook hook;
  hook.TrustCaPem(server->ca_pem());
  auto uploader = CreatePortableTessaryUploader(
      std::make_unique<OruHttpClient>(), [] { return std::string(); },
      Url(*server), StillClock());
  InMemoryLogStore store({Context(), kEventsPerUpload});
  Fill(store);
  const absl::Status status = UploadAll(*uploader, store);
  if (!status.ok()) {
    std::fprintf(stderr, "the first upload failed: %s\n",
                 status.ToString().c_str());
    return false;
  }
  for (const auto& request : server->Requests()) {
    Bodies().push_back(request.body);
  }
  if (Bodies().size() != kUploads) {
    std::fprintf(stderr, "the first upload made %zu requests, not %d\n",
                 Bodies().size(), kUploads);
    return false;
  }
  return true;
}

void BM_Upload_PortableTessaryUploader(benchmark::State& state) {
  auto server = StartServer(/*keep_requests=*/false);
  wininet_testing::ScopedWininetTestHook hook;
  hook.TrustCaPem(server->ca_pem());
  auto uploader = CreatePortableTessaryUploader(
      std::make_unique<OruHttpClient>(), [] { return std::string(); },
      Url(*server), StillClock());
  InMemoryLogStore store({Context(), kEventsPerUpload});
  IterationWork work(*server);
  Fill(store);
  for (auto _ : state) {
    const absl::Status status = UploadAll(*uploader, store);
    if (!status.ok()) {
      state.SkipWithError(status.ToString().c_str());
      return;
    }
    state.PauseTiming();
    work.EndIteration();
    Fill(store);
    state.ResumeTiming();
  }
  work.Report(state);
}
BENCHMARK(BM_Upload_PortableTessaryUploader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(kRepetitions);

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_Upload_LibcurlReusedHandle(benchmark::State& state) {
  auto server = StartServer(/*keep_requests=*/false);
  CURL* curl = curl_easy_init();
  const std::string url = Url(*server);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_blob ca = {const_cast<char*>(server->ca_pem().data()),
                  server->ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  IterationWork work(*server);
  bool failed = false;
  for (auto _ : state) {
    for (const std::string& body : Bodies()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      long code = 0;
      if (curl_easy_perform(curl) != CURLE_OK ||
          curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
          code != 200) {
        failed = true;
        break;
      }
    }
    if (failed) break;
    state.PauseTiming();
    work.EndIteration();
    state.ResumeTiming();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (failed) {
    state.SkipWithError("libcurl's post failed");
    return;
  }
  work.Report(state);
}
BENCHMARK(BM_Upload_LibcurlReusedHandle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace wireless_selvane_quenmark

int main(int argc, char** argv) {
  wininet_testing::ClearProxyEnvironment();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  if (!wireless_selvane_quenmark::PrepareBodies()) return 1;
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const benchmark_pairs::Pair pair = {"BM_Upload_PortableTessaryUploader",
                                      "BM_Upload_LibcurlReusedHandle"};
  if (!reporter.table().Print({pair}, stdout)) return 1;
  std::printf(
      "uploader throughput / libcurl throughput (median): %.3f "
      "(goal >= 0.8)\n",
      reporter.table().Compare(pair).median_ratio);
  return 0;
}
