// 100,000 events of about 200 bytes of payload each, delivered in 100
// uploads of 1000 to the local HTTPS server, through the whole stack (store,
// uploader, oru HTTP client, Windows network manager, WinINet stand-in);
// side by side with libcurl posting the same 100 request bodies over one
// reused handle. Prints our throughput over libcurl's (goal: at least 0.8).
//
// Both runs are checked to have sent the same number of requests and body
// bytes; the program fails when they did not.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "platform/wininet/testing/wininet_test_hook.h"
#include "telemetry/client/oru_http_client.h"
#include "telemetry/client/portable_tessary_uploader.h"
#include "telemetry/client/store/in_memory_log_store.h"
#include "testing/https_server/https_server.h"

namespace wireless_selvane_quenmark {
namespace {

constexpr int kUploads = 100;
constexpr int kEventsPerUpload = 1000;
constexpr size_t kPayloadBytes = 200;

cplusplus::proto::LogContext Context() {
  cplusplus::proto::LogContext context;
  context.set_log_source(LogSourceEnum::KESTRUNE_RECORDER);
  context.mutable_client_info()->set_client_type(ClientInfo::KESTRUNE);
  context.mutable_client_info()
      ->mutable_kestrune_client_info()
      ->set_build_version("1.0.0.0");
  return context;
}

std::unique_ptr<https_testing::HttpsServer> StartServer() {
  auto server = https_testing::HttpsServer::Start();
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

// Records what a run sent, per iteration.
void Count(benchmark::State& state, const https_testing::HttpsServer& server) {
  double bytes = 0;
  const auto requests = server.Requests();
  for (const auto& request : requests) bytes += request.body.size();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["requests"] = requests.size() / iterations;
  state.counters["units"] = bytes / iterations;
  state.counters["connections"] = server.connections();
}

void BM_Upload_PortableTessaryUploader(benchmark::State& state) {
  auto server = StartServer();
  wininet_testing::ScopedWininetTestHook hook;
  hook.TrustCaPem(server->ca_pem());
  auto uploader = CreatePortableTessaryUploader(
      std::make_unique<OruHttpClient>(), [] { return std::string(); },
      Url(*server));
  InMemoryLogStore store({Context(), kEventsPerUpload});
  for (auto _ : state) {
    state.PauseTiming();
    Fill(store);
    state.ResumeTiming();
    for (int i = 0; i < kUploads; ++i) {
      const absl::Status status = uploader->Upload(&store);
      if (!status.ok()) {
        state.SkipWithError(status.ToString().c_str());
        return;
      }
    }
  }
  if (store.size() != 0) state.SkipWithError("events left in the store");
  Count(state, *server);
  if (Bodies().empty()) {
    for (const auto& request : server->Requests()) {
      if (Bodies().size() == kUploads) break;
      Bodies().push_back(request.body);
    }
  }
}
BENCHMARK(BM_Upload_PortableTessaryUploader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_Upload_LibcurlReusedHandle(benchmark::State& state) {
  if (Bodies().size() != kUploads) {
    state.SkipWithError("the uploader's run made no bodies");
    return;
  }
  auto server = StartServer();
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
  for (auto _ : state) {
    for (const std::string& body : Bodies()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      long code = 0;
      if (curl_easy_perform(curl) != CURLE_OK ||
          curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
          code != 200) {
        state.SkipWithError("libcurl's post failed");
        break;
      }
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Count(state, *server);
}
BENCHMARK(BM_Upload_LibcurlReusedHandle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Prints the usual table, then our throughput over libcurl's, after
// checking that both sent the same requests and bytes per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      results_[run.run_name.function_name] = {
          run.GetAdjustedRealTime() / static_cast<double>(run.iterations),
          run.counters.at("requests").value, run.counters.at("units").value};
    }
  }

  bool PrintRatio() const {
    auto ours = results_.find("BM_Upload_PortableTessaryUploader");
    auto peer = results_.find("BM_Upload_LibcurlReusedHandle");
    if (ours == results_.end() || peer == results_.end()) {
      std::printf("a run failed\n");
      return false;
    }
    if (ours->second.requests != peer->second.requests ||
        ours->second.bytes != peer->second.bytes ||
        ours->second.requests != kUploads) {
      std::printf(
          "the runs did different work: %g requests, %g bytes "
          "against %g requests, %g bytes\n",
          ours->second.requests, ours->second.bytes, peer->second.requests,
          peer->second.bytes);
      return false;
    }
    std::printf(
        "%g requests, %g body bytes per run; uploader throughput / libcurl "
        "throughput: %.3f (goal >= 0.8)\n",
        ours->second.requests, ours->second.bytes,
        peer->second.time / ours->second.time);
    return true;
  }

 private:
  struct Result {
    double time;
    double requests;
    double bytes;
  };
  std::map<std::string, Result> results_;
};

}  // namespace
}  // namespace wireless_selvane_quenmark

int main(int argc, char** argv) {
  wininet_testing::ClearProxyEnvironment();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  wireless_selvane_quenmark::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.PrintRatio() ? 0 : 1;
}
