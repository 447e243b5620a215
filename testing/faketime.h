// libfaketime (Debian's libfaketime package) for tests that step a child's
// wall clock: the child gets the library preloaded and reads its offset from
// a file the test rewrites while it runs. Only the wall clock moves; the
// monotonic clock stays true, as a real clock step leaves it.
#ifndef TESTING_FAKETIME_H_
#define TESTING_FAKETIME_H_

#include <cstdlib>
#include <string>
#include <vector>

namespace orrendel::kestrune::testing {

inline constexpr char kFaketimeLibrary[] =
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// What a child's environment needs for its wall clock to follow
// `offset_file` (a line such as "+0" or "-2h"), with this process's
// sanitizer options: their runtime wants to come first among the libraries,
// and the preloaded clock is harmless before it.
inline std::vector<std::string> FaketimeEnvironment(
    const std::string& offset_file) {
  auto env_or_empty = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  return {
      "LD_PRELOAD=" + std::string(kFaketimeLibrary),
      "FAKETIME_TIMESTAMP_FILE=" + offset_file,
      "FAKETIME_NO_CACHE=1",
      "FAKETIME_DONT_FAKE_MONOTONIC=1",
      "ASAN_OPTIONS=" + env_or_empty("ASAN_OPTIONS") +
          ":verify_asan_link_order=0",
      "UBSAN_OPTIONS=" + env_or_empty("UBSAN_OPTIONS"),
      "TSAN_OPTIONS=" + env_or_empty("TSAN_OPTIONS"),
  };
}

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_FAKETIME_H_
