#include "third_party/quorbit/base/examine_stack.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace {

// Kept by the flag's update callback so that every dump need not go through
// the flag registry.
std::atomic<bool> symbolize_cached{true};

}  // namespace

ABSL_FLAG(bool, dump_all_maps_on_failure, false,
          "Include all mappings (rather than just code files) from"
          "/proc/self/maps in a failure dump");
ABSL_FLAG(bool, symbolize_stacktrace, true,
          "Symbolize the stack trace in the tombstone (and any stack trace "
          "dumped with various Dump*StackTrace() functions)")
    .OnUpdate([] {
      symbolize_cached.store(absl::GetFlag(FLAGS_symbolize_stacktrace),
                             std::memory_order_relaxed);
    });
ABSL_FLAG(bool, skip_address_map, false,
          "Skip the address map in the tombstone");
ABSL_FLAG(int32_t, dump_stack_frames_limit, 128,
          "Maximum number of stack frames to print. Caution: increasing the "
          "default may cause timeout during stack printing. You may need to "
          "adjust --stacktrace_timeout and/or set --alarm_on_failure=no.");

namespace base {

namespace {

// The return addresses of up to `max_frames` frames, innermost first,
// starting `skip` frames above the caller of this function.
ABSL_ATTRIBUTE_NOINLINE std::vector<void*> Capture(int max_frames, int skip) {
  std::vector<void*> buffer;
  if (max_frames <= 0) return buffer;
  // Sanitizer runtimes wrap backtrace() and may add frames of their own, so
  // find our caller's frame by its return address instead of counting.
  void* caller = __builtin_return_address(0);
  skip = std::max(skip, 0);
  // Grow the buffer with the stack's real depth rather than allocating
  // whatever the caller's limit allows.
  buffer.resize(64);
  int depth = 0;
  int start = 1 + skip;
  while (true) {
    depth = backtrace(buffer.data(), static_cast<int>(buffer.size()));
    auto found = std::find(buffer.begin(), buffer.begin() + depth, caller);
    if (found != buffer.begin() + depth) {
      start = static_cast<int>(found - buffer.begin()) + skip;
    }
    bool complete = depth < static_cast<int>(buffer.size());
    bool enough = depth - start >= max_frames;
    if (complete || enough || buffer.size() >= (size_t{1} << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  start = std::min(start, depth);
  int count = std::min(depth - start, max_frames);
  buffer.erase(buffer.begin(), buffer.begin() + start);
  buffer.resize(static_cast<size_t>(count));
  return buffer;
}

// absl::Symbolize leaves some names mangled (those with ABI tags, such as
// functions returning std::string); the C++ runtime's demangler reads them.
std::string Demangled(const char* symbol) {
  if (symbol[0] != '_' || symbol[1] != 'Z') return symbol;
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return symbol;
  std::string out = demangled;
  std::free(demangled);
  return out;
}

}  // namespace

ABSL_ATTRIBUTE_NOINLINE int CaptureStackFrames(void** frames, int max_frames,
                                               int skip) {
  std::vector<void*> captured = Capture(max_frames, std::max(skip, 0) + 1);
  // Not a tail call: the copy keeps this frame on the stack during capture.
  std::copy(captured.begin(), captured.end(), frames);
  return static_cast<int>(captured.size());
}

std::string FormatStackFrames(absl::Span<void* const> frames, bool symbolize) {
  std::string out;
  char symbol[1024];
  for (void* frame : frames) {
    absl::StrAppendFormat(&out, "    @ %p", frame);
    if (symbolize) {
      // Return addresses point after the call; one byte back stays inside
      // the calling function even when the call is its last instruction.
      void* lookup = static_cast<char*>(frame) - 1;
      bool found = absl::Symbolize(lookup, symbol, sizeof(symbol));
      absl::StrAppend(&out, "  ", found ? Demangled(symbol) : "(unknown)");
    }
    out.push_back('\n');
  }
  return out;
}

ABSL_ATTRIBUTE_NOINLINE std::string CurrentStackTrace() {
  std::string out = "Stack trace:\n";
  std::vector<void*> frames =
      Capture(absl::GetFlag(FLAGS_dump_stack_frames_limit), 1);
  absl::StrAppend(
      &out, FormatStackFrames(
                frames, symbolize_cached.load(std::memory_order_relaxed)));
  return out;
}

}  // namespace base
