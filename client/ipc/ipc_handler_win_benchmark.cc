// Round trips of a small request through the channel and an echoing service,
// against a raw ping-pong of the same frames over the same pipes with the
// same pipe calls. The ratio is what the channel's threads, lock, protobuf
// work and callbacks cost per round trip.
//
// Both runs talk to one echo thread, which answers every frame with an
// `empty_response` to its id and accepts a new sync word at any frame
// boundary, so each run starts with a handshake as a fresh client would.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/ipc_method.h"
#include "platform/win32/windows.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;
using RefreshMethod =
    IpcMethod<v1::RefreshAccessTokenRequest, v1::EmptyResponse>;

HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd));
}

bool ReadAll(HANDLE pipe, void* buffer, DWORD size) {
  DWORD done = 0;
  return ReadFile(pipe, buffer, size, &done, nullptr) && done == size;
}

bool WriteAll(HANDLE pipe, const void* buffer, DWORD size) {
  DWORD done = 0;
  return WriteFile(pipe, buffer, size, &done, nullptr) && done == size;
}

std::string LengthBytes(uint32_t length) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
  return out;
}

uint32_t ReadLength(const char bytes[4]) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
              << (8 * i);
  }
  return length;
}

// The two pipes and the echoing service on their far ends.
class EchoService {
 public:
  EchoService() {
    if (pipe2(s2c_, O_CLOEXEC) != 0 || pipe2(c2s_, O_CLOEXEC) != 0) abort();
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoService() {
    // The service's next read fails once the client's end is gone.
    close(c2s_[1]);
    thread_.join();
    close(c2s_[0]);
    close(s2c_[0]);
    close(s2c_[1]);
  }

  HANDLE client_read() const { return AsHandle(s2c_[0]); }
  HANDLE client_write() const { return AsHandle(c2s_[1]); }
  int64_t frames() const { return frames_.load(); }
  int64_t bytes() const { return bytes_.load(); }

 private:
  void Serve() {
    const HANDLE in = AsHandle(c2s_[0]);
    const HANDLE out = AsHandle(s2c_[1]);
    std::string payload;
    while (true) {
      char head[IpcHandler::kSyncWordSize];
      if (!ReadAll(in, head, 4)) return;
      if (std::memcmp(head, IpcHandler::kSyncWord, 4) == 0) {
        if (!ReadAll(in, head + 4, IpcHandler::kSyncWordSize - 4) ||
            !WriteAll(out, IpcHandler::kSyncWord, IpcHandler::kSyncWordSize)) {
          return;
        }
        continue;
      }
      const uint32_t length = ReadLength(head);
      payload.resize(length);
      if (!ReadAll(in, payload.data(), length)) return;
      Datagram request;
      if (!request.ParseFromString(payload)) return;
      Datagram response;
      response.set_response_to(request.request_id());
      response.set_terminal_response(true);
      response.mutable_empty_response();
      // Counted before the answer goes out, so a client that has the
      // answer also sees the count.
      bytes_ += 4 + length;
      ++frames_;
      const std::string answer = response.SerializeAsString();
      const std::string answer_length = LengthBytes(answer.size());
      if (!WriteAll(out, answer_length.data(), 4) ||
          !WriteAll(out, answer.data(), answer.size())) {
        return;
      }
    }
  }

  int s2c_[2];
  int c2s_[2];
  std::atomic<int64_t> frames_{0};
  std::atomic<int64_t> bytes_{0};
  std::thread thread_;
};

EchoService* service = nullptr;

// Checks that the service answered one frame per iteration and records its
// bytes per round trip, so the two runs can be compared.
class WorkCheck {
 public:
  explicit WorkCheck(benchmark::State& state)
      : state_(state), frames_(service->frames()), bytes_(service->bytes()) {}
  ~WorkCheck() {
    const int64_t frames = service->frames() - frames_;
    if (frames != static_cast<int64_t>(state_.iterations())) {
      state_.SkipWithError("the service answered another number of frames");
      return;
    }
    state_.SetItemsProcessed(frames);
    state_.counters["request_bytes"] =
        frames == 0 ? 0.0
                    : static_cast<double>(service->bytes() - bytes_) / frames;
  }

 private:
  benchmark::State& state_;
  int64_t frames_;
  int64_t bytes_;
};

void BM_RawPingPong(benchmark::State& state) {
  const HANDLE read_pipe = service->client_read();
  const HANDLE write_pipe = service->client_write();
  char word[IpcHandler::kSyncWordSize];
  if (!WriteAll(write_pipe, IpcHandler::kSyncWord, IpcHandler::kSyncWordSize) ||
      !ReadAll(read_pipe, word, sizeof(word))) {
    state.SkipWithError("handshake failed");
    return;
  }
  // The request the channel would write, with an id of typical length.
  Datagram request;
  request.set_request_id("12345");
  request.mutable_refresh_access_token_request();
  const std::string payload = request.SerializeAsString();
  const std::string length = LengthBytes(payload.size());
  std::string answer;
  WorkCheck check(state);
  for (auto _ : state) {
    char head[4];
    if (!WriteAll(write_pipe, length.data(), 4) ||
        !WriteAll(write_pipe, payload.data(), payload.size()) ||
        !ReadAll(read_pipe, head, 4)) {
      state.SkipWithError("pipe failed");
      break;
    }
    answer.resize(ReadLength(head));
    if (!ReadAll(read_pipe, answer.data(), answer.size())) {
      state.SkipWithError("pipe failed");
      break;
    }
  }
}

void BM_Channel(benchmark::State& state) {
  auto channel = std::make_unique<IpcHandler>(service->client_read(),
                                              service->client_write());
  channel->Start();
  struct Progress {
    int64_t sent = 0;
    int64_t answered = 0;
    bool Done() const { return answered >= sent; }
  };
  absl::Mutex mutex;
  Progress progress;
  const v1::RefreshAccessTokenRequest request;
  {
    WorkCheck check(state);
    for (auto _ : state) {
      channel->SendRequest<RefreshMethod>(
          request, [&mutex, &progress](const v1::EmptyResponse&) {
            absl::MutexLock lock(&mutex);
            ++progress.answered;
          });
      absl::MutexLock lock(&mutex);
      ++progress.sent;
      mutex.Await(absl::Condition(&progress, &Progress::Done));
    }
  }
  channel.reset();
}

// Remembers the items per second of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median stands for the runs.
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate &&
                                 run.aggregate_name != "median")) {
        continue;
      }
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) {
        rates_[run.run_name.function_name] = it->second.value;
      }
      auto bytes = run.counters.find("request_bytes");
      if (bytes != run.counters.end()) {
        request_bytes_[run.run_name.function_name] = bytes->second.value;
      }
    }
  }

  int PrintRatio() const {
    auto channel = rates_.find("BM_Channel");
    auto raw = rates_.find("BM_RawPingPong");
    if (channel == rates_.end() || raw == rates_.end()) {
      std::printf("ratio: a run failed\n");
      return 1;
    }
    std::printf(
        "round trips per second: channel %.0f, raw %.0f; channel/raw = %.3f "
        "(request bytes per round trip: channel %.1f, raw %.1f)\n",
        channel->second, raw->second, channel->second / raw->second,
        request_bytes_.at("BM_Channel"), request_bytes_.at("BM_RawPingPong"));
    return 0;
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> request_bytes_;
};

BENCHMARK(BM_RawPingPong)->UseRealTime();
BENCHMARK(BM_Channel)->UseRealTime();

}  // namespace
}  // namespace kestrune::ipc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kestrune::ipc::EchoService echo;
  kestrune::ipc::service = &echo;
  kestrune::ipc::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kestrune::ipc::service = nullptr;
  return reporter.PrintRatio();
}
