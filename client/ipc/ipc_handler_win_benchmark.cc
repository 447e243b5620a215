// Round trips of a small request through the channel against the least a
// program must do to move the same bytes over the same pipes: one plain
// write() of each frame and plain read()s of the answer. The ratio is what
// the channel's threads, lock, protobuf work, pipe stand-ins and callbacks
// cost per round trip.
//
// Both sides talk to one echo thread, which does the same cheap work for
// each with plain read() and write(): it answers every frame with an
// `empty_response` to the frame's id, built from the id's bytes without
// parsing, and answers a sync word at a frame boundary in kind, so each run
// starts with a handshake as a fresh client would. A run makes kRoundTrips
// round trips; the raw side sends exactly the frames a fresh channel sends
// (ids "1", "2", ...), and the echo counts the frames and bytes it reads
// after the handshake and hashes them ("work_..."), which must agree on both
// sides. Repetitions take turns in a random order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/ipc_method.h"
#include "platform/win32/windows.h"
#include "service/v1/proto/ipc.pb.h"
#include "testing/benchmark/pair_reporter.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;
using RefreshMethod =
    IpcMethod<v1::RefreshAccessTokenRequest, v1::EmptyResponse>;

constexpr int kRoundTrips = 20000;
constexpr int kRepetitions = 9;

HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd));
}

bool ReadExactly(int fd, void* buffer, size_t size) {
  char* at = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteExactly(int fd, const void* buffer, size_t size) {
  const char* at = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

void AppendLength(uint32_t length, std::string* out) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>(length >> (8 * i)));
}

uint32_t ReadLength(const char bytes[4]) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
              << (8 * i);
  }
  return length;
}

// The frame a fresh channel writes for its `id`th request.
std::string RequestFrame(int id) {
  Datagram request;
  request.set_request_id(absl::StrCat(id));
  request.mutable_refresh_access_token_request();
  const std::string payload = request.SerializeAsString();
  std::string frame;
  AppendLength(payload.size(), &frame);
  return frame + payload;
}

// The echo's answer to a request payload, from the bytes of its id: a
// Datagram with response_to (field 2), terminal_response (4) and an empty
// empty_response (5), as protobuf writes it. Empty when the payload does not
// start with a short request_id (field 1).
std::string AnswerFrame(const std::string& payload) {
  if (payload.size() < 2 || payload[0] != 0x0A) return "";
  const size_t id_size = static_cast<unsigned char>(payload[1]);
  if (id_size > 127 || payload.size() < 2 + id_size) return "";
  std::string frame;
  AppendLength(static_cast<uint32_t>(2 + id_size + 4), &frame);
  frame += '\x12';
  frame += static_cast<char>(id_size);
  frame.append(payload, 2, id_size);
  frame += "\x20\x01\x2A";
  frame += '\0';
  return frame;
}

// 64-bit FNV-1a, cut to the 52 bits a double holds exactly.
class Hash {
 public:
  void Add(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      value_ =
          (value_ ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ull;
    }
  }
  double value() const {
    return static_cast<double>(value_ & ((uint64_t{1} << 52) - 1));
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// The two pipes and the echoing service on their far ends.
class EchoService {
 public:
  struct Work {
    int64_t frames = 0;
    int64_t bytes = 0;
    double hash = 0;
  };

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

  int client_read() const { return s2c_[0]; }
  int client_write() const { return c2s_[1]; }

  // What the echo read since the last handshake; complete for every frame
  // the client has had an answer to.
  Work work() {
    absl::MutexLock lock(&mutex_);
    return {frames_, bytes_, hash_.value()};
  }

 private:
  void Serve() {
    const int in = c2s_[0];
    const int out = s2c_[1];
    std::string payload;
    while (true) {
      char head[IpcHandler::kSyncWordSize];
      if (!ReadExactly(in, head, 4)) return;
      if (std::memcmp(head, IpcHandler::kSyncWord, 4) == 0) {
        if (!ReadExactly(in, head + 4, IpcHandler::kSyncWordSize - 4)) return;
        {
          absl::MutexLock lock(&mutex_);
          frames_ = 0;
          bytes_ = 0;
          hash_ = Hash();
        }
        if (!WriteExactly(out, IpcHandler::kSyncWord,
                          IpcHandler::kSyncWordSize)) {
          return;
        }
        continue;
      }
      payload.resize(ReadLength(head));
      if (!ReadExactly(in, payload.data(), payload.size())) return;
      const std::string answer = AnswerFrame(payload);
      if (answer.empty()) return;
      {
        // Counted before the answer goes out, so a client that has the
        // answer also sees the count.
        absl::MutexLock lock(&mutex_);
        ++frames_;
        bytes_ += 4 + static_cast<int64_t>(payload.size());
        hash_.Add(head, 4);
        hash_.Add(payload.data(), payload.size());
      }
      if (!WriteExactly(out, answer.data(), answer.size())) return;
    }
  }

  int s2c_[2];
  int c2s_[2];
  absl::Mutex mutex_;
  int64_t frames_ ABSL_GUARDED_BY(mutex_) = 0;
  int64_t bytes_ ABSL_GUARDED_BY(mutex_) = 0;
  Hash hash_ ABSL_GUARDED_BY(mutex_);
  std::thread thread_;
};

EchoService* service = nullptr;

// Records the echo's work of the run, which must be one frame per iteration.
void RecordWork(benchmark::State& state) {
  const EchoService::Work work = service->work();
  if (work.frames != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("the service answered another number of frames");
    return;
  }
  state.counters["work_frames"] = static_cast<double>(work.frames);
  state.counters["work_bytes"] = static_cast<double>(work.bytes);
  state.counters["work_hash"] = work.hash;
}

void BM_RawPingPong(benchmark::State& state) {
  const int read_pipe = service->client_read();
  const int write_pipe = service->client_write();
  char word[IpcHandler::kSyncWordSize];
  if (!WriteExactly(write_pipe, IpcHandler::kSyncWord,
                    IpcHandler::kSyncWordSize) ||
      !ReadExactly(read_pipe, word, sizeof(word))) {
    state.SkipWithError("handshake failed");
    return;
  }
  std::vector<std::string> frames;
  frames.reserve(kRoundTrips);
  for (int id = 1; id <= kRoundTrips; ++id) frames.push_back(RequestFrame(id));
  std::string answer;
  size_t next = 0;
  for (auto _ : state) {
    const std::string& frame = frames[next++ % frames.size()];
    char head[4];
    if (!WriteExactly(write_pipe, frame.data(), frame.size()) ||
        !ReadExactly(read_pipe, head, 4)) {
      state.SkipWithError("pipe failed");
      return;
    }
    answer.resize(ReadLength(head));
    if (!ReadExactly(read_pipe, answer.data(), answer.size())) {
      state.SkipWithError("pipe failed");
      return;
    }
  }
  Datagram last;
  if (!last.ParseFromString(answer) ||
      last.response_to() != absl::StrCat(next) || !last.has_empty_response()) {
    state.SkipWithError("the last answer was not the echo's");
    return;
  }
  RecordWork(state);
}

void BM_Channel(benchmark::State& state) {
  auto channel = std::make_unique<IpcHandler>(
      AsHandle(service->client_read()), AsHandle(service->client_write()));
  channel->Start();
  struct Progress {
    int64_t sent = 0;
    int64_t answered = 0;
    bool Done() const { return answered >= sent; }
  };
  absl::Mutex mutex;
  Progress progress;
  const v1::RefreshAccessTokenRequest request;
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
  RecordWork(state);
  channel.reset();
}

BENCHMARK(BM_RawPingPong)
    ->UseRealTime()
    ->Iterations(kRoundTrips)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_Channel)
    ->UseRealTime()
    ->Iterations(kRoundTrips)
    ->Repetitions(kRepetitions);

// The echo's hand-made answer must be what protobuf writes, or the channel
// would be reading something no service sends.
bool AnswerIsWhatProtobufWrites() {
  Datagram request;
  request.set_request_id("12345");
  request.mutable_refresh_access_token_request();
  Datagram response;
  response.set_response_to("12345");
  response.set_terminal_response(true);
  response.mutable_empty_response();
  std::string expected;
  const std::string payload = response.SerializeAsString();
  AppendLength(payload.size(), &expected);
  expected += payload;
  if (AnswerFrame(request.SerializeAsString()) != expected) {
    std::fprintf(stderr, "the echo's answer differs from protobuf's\n");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace kestrune::ipc

int main(int argc, char** argv) {
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  if (!kestrune::ipc::AnswerIsWhatProtobufWrites()) return 1;
  kestrune::ipc::EchoService echo;
  kestrune::ipc::service = &echo;
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  kestrune::ipc::service = nullptr;
  return reporter.table().Print({{"BM_Channel", "BM_RawPingPong"}}, stdout) ? 0
                                                                            : 1;
}
