// A test-only program for devtools_wall_clock_test: calls a browser that
// never answers (a shell that reads nothing) with the timeout given in
// seconds, and says how long the call took on the steady clock. The test
// runs it while it steps the wall clock under it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "absl/time/time.h"
#include "platform/cef/devtools_pipe.h"

int main(int argc, char** argv) {
  using platform_cef::devtools::DevToolsPipe;
  using platform_cef::devtools::Json;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s TIMEOUT_SECONDS\n", argv[0]);
    return 2;
  }
  std::unique_ptr<DevToolsPipe> pipe = DevToolsPipe::Launch(
      {"/bin/sh", "-c", "exec sleep 600"}, {"PATH=/usr/bin:/bin"}, {}, {});
  if (!pipe) return 1;
  std::printf("calling\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const bool answered = pipe->Call("Browser.getVersion", Json::object(), "",
                                   absl::Seconds(seconds), &error)
                            .has_value();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("took %lld ms: %s\n", static_cast<long long>(took.count()),
              answered ? "answered" : error.c_str());
  std::fflush(stdout);
  pipe->Stop();
  return 0;
}
