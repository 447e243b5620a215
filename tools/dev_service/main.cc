// Service.exe of the development install: the client's peer on the pipe.
//
//   dev_service [--client=PATH] [--script=FILE] [--hold_seconds=N|forever]
//               [--answer_timeout_seconds=N] [--stop_timeout_seconds=N]
//               [--log_file=PATH] [-- ARGS...]
//
// --client      the client to start (default: ../client/Orrendel.exe beside
//               this program's folder, the install layout of scripts/run)
// --script      a text-format Script of requests (default: local-state sync,
//               a user state with a fake token, navigation to the home page)
// --hold_seconds  how long to keep serving after the script (default 0)
// --stop_timeout_seconds  how long the client gets to end after SIGTERM
//               before SIGKILL (default 30)
// --log_file    also write the log there
// ARGS after "--" go to the client after its pipe switches.
// SIGUSR1 sends the client a probe request (see dev_service.h).
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/log/log.h"
#include "tools/dev_service/dev_service.h"
#include "tools/dev_service/script.h"

namespace {

using kestrune::dev_service::DevServiceOptions;

constexpr int kExitUsage = 64;
constexpr char kInstalledClient[] = "../client/Orrendel.exe";

// Appends every log line to a file.
class FileSink : public klog::LogSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  ~FileSink() override { fclose(file_); }
  void Send(const klog::LogEntry& entry) override {
    const std::string line = entry.FormatLine() + "\n";
    absl::MutexLock lock(&mutex_);
    fwrite(line.data(), 1, line.size(), file_);
    fflush(file_);
  }

 private:
  absl::Mutex mutex_;
  FILE* const file_;
};

std::string DefaultClientPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return kInstalledClient;
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + kInstalledClient;
}

bool ReadSeconds(absl::string_view text, absl::Duration* out) {
  if (text == "forever") {
    *out = absl::InfiniteDuration();
    return true;
  }
  double seconds;
  if (!absl::SimpleAtod(text, &seconds) || !(seconds >= 0) || seconds > 1e9) {
    return false;
  }
  *out = absl::Seconds(seconds);
  return true;
}

int Usage(absl::string_view problem) {
  fprintf(stderr,
          "dev_service: %.*s\nusage: dev_service [--client=PATH] "
          "[--script=FILE] [--hold_seconds=N|forever] "
          "[--answer_timeout_seconds=N] [--stop_timeout_seconds=N] "
          "[--log_file=PATH] [-- ARGS...]\n",
          static_cast<int>(problem.size()), problem.data());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  DevServiceOptions options;
  options.client_path = DefaultClientPath();
  std::string script_path;
  std::string log_path;
  for (int i = 1; i < argc; ++i) {
    const absl::string_view arg = argv[i];
    absl::string_view value;
    auto flag = [&](absl::string_view name) {
      if (!absl::StartsWith(arg, name)) return false;
      value = arg.substr(name.size());
      return true;
    };
    if (arg == "--") {
      options.client_args.assign(argv + i + 1, argv + argc);
      break;
    } else if (flag("--client=")) {
      options.client_path = std::string(value);
    } else if (flag("--script=")) {
      script_path = std::string(value);
    } else if (flag("--log_file=")) {
      log_path = std::string(value);
    } else if (flag("--hold_seconds=")) {
      if (!ReadSeconds(value, &options.hold))
        return Usage("bad --hold_seconds");
    } else if (flag("--stop_timeout_seconds=")) {
      if (!ReadSeconds(value, &options.stop_timeout)) {
        return Usage("bad --stop_timeout_seconds");
      }
    } else if (flag("--answer_timeout_seconds=")) {
      if (!ReadSeconds(value, &options.answer_timeout)) {
        return Usage("bad --answer_timeout_seconds");
      }
    } else {
      return Usage("unknown argument");
    }
  }

  std::unique_ptr<FileSink> file_sink;
  if (!log_path.empty()) {
    FILE* file = fopen(log_path.c_str(), "we");
    if (file == nullptr) return Usage("cannot open --log_file");
    file_sink = std::make_unique<FileSink>(file);
    klog::AddLogSink(file_sink.get());
  }

  if (script_path.empty()) {
    options.script = kestrune::dev_service::DefaultScript();
  } else {
    std::ifstream in(script_path, std::ios::binary);
    if (!in) return Usage("cannot read --script");
    // One byte over the parser's limit is enough to be refused by it.
    std::string text;
    text.resize(kestrune::dev_service::kMaxScriptBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    auto script = kestrune::dev_service::ParseScript(text);
    if (!script.ok()) {
      LOG(ERROR) << "Service: " << script_path << ": " << script.status();
      return kExitUsage;
    }
    options.script = *std::move(script);
  }

  const int code = kestrune::dev_service::RunDevService(options);
  if (file_sink != nullptr) klog::RemoveLogSink(file_sink.get());
  return code;
}
