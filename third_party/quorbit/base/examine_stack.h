// Text of the calling thread's stack, for log entries and diagnostics, and
// the flags that steer such dumps.
//
// Capture uses glibc's backtrace(); symbol names come from absl::Symbolize,
// which reads the running executable through /proc/self/exe, so no
// initialization is needed (absl::InitializeSymbolizer(argv[0]) does no
// harm). Frames of code without symbols print "(unknown)".
//
// All functions are thread-safe and may be called from any thread. They
// allocate, so they are not for signal handlers.
#ifndef THIRD_PARTY_QUORBIT_BASE_EXAMINE_STACK_H_
#define THIRD_PARTY_QUORBIT_BASE_EXAMINE_STACK_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/types/span.h"

// Registered for compatibility with the usual stack-dump switches; nothing
// in this program reads these two.
ABSL_DECLARE_FLAG(bool, dump_all_maps_on_failure);
ABSL_DECLARE_FLAG(bool, skip_address_map);
// Whether stack texts carry symbol names.
ABSL_DECLARE_FLAG(bool, symbolize_stacktrace);
// The most frames a stack text shows; read on every call.
ABSL_DECLARE_FLAG(int32_t, dump_stack_frames_limit);

namespace base {

// "Stack trace:\n" followed by one line per frame of the caller's stack,
// innermost first, without this function's own frames:
//   "    @ 0x55d7891b15bc  main\n"
// The symbol column is left out when symbolize_stacktrace is off. The text
// always starts with "Stack trace:\n", also when no frame can be captured.
std::string CurrentStackTrace();

// Stores the return addresses of up to `max_frames` frames of the caller's
// stack in `frames`, innermost first, and returns how many it stored. The
// frame of this function is never included; `skip` more innermost frames are
// left out as well. Inlining can merge frames, so `skip` is approximate.
int CaptureStackFrames(void** frames, int max_frames, int skip);

// Formats frames as CurrentStackTrace's lines (without the heading).
std::string FormatStackFrames(absl::Span<void* const> frames, bool symbolize);

}  // namespace base

#endif  // THIRD_PARTY_QUORBIT_BASE_EXAMINE_STACK_H_
