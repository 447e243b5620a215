/*
 * Implements the debugging-helper symbol calls on top of absl's symbolizer and the base stack
 * capture. RtlCaptureContext stores the return addresses in the CONTEXT, and StackWalk64 hands
 * them out one per call by advancing next_frame inside that same CONTEXT. SymFromAddr names an
 * address, then finds the start of its function by probing neighbouring addresses. SymInitialize
 * and SymCleanup only raise and lower an atomic counter, and SymFromAddr checks that counter
 * before doing anything.
 */
#include "platform/dbghelp/dbghelp.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "absl/debugging/symbolize.h"
#include "platform/win32/last_error.h"
#include "third_party/quorbit/base/examine_stack.h"

namespace {

constexpr DWORD kErrorModNotFound = 126;

std::atomic<DWORD> options{0};
// Counts SymInitialize calls not yet matched by SymCleanup; SymFromAddr works only while this is
// above 0.
std::atomic<int> initialized{0};

// The most bytes a function's start is searched for below an address.
constexpr DWORD64 kMaxFunctionSize = DWORD64{1} << 22;

// absl::Symbolize leaves some names mangled (those with ABI tags); the C++
// runtime's demangler reads them.
bool NameAt(DWORD64 address, std::string* name) {
  char buffer[4096];
  if (!absl::Symbolize(reinterpret_cast<void*>(address), buffer,
                       sizeof(buffer))) {
    return false;
  }
  *name = buffer;
  // Only names starting with _Z are treated as mangled, and a failed demangle keeps the raw name.
  // __cxa_demangle returns a malloc'd string, hence free, which also accepts the null it returns
  // on failure.
  if (name->rfind("_Z", 0) == 0) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(buffer, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) *name = demangled;
    std::free(demangled);
  }
  return true;
}

// Where the function named `name` that contains `address` starts. The
// symbolizer only names addresses, so the start is searched for: doubling
// steps downwards until the name changes, then halving between the last
// address inside and the first outside (the function is one range).
DWORD64 FunctionStart(DWORD64 address, const std::string& name) {
  std::string probe_name;
  auto inside = [&](DWORD64 probe) {
    return NameAt(probe, &probe_name) && probe_name == name;
  };
  // Example: a function spanning 0x1000..0x10ff and address 0x1050. The probes 0x104f, 0x104e,
  // 0x104c, 0x1048, 0x1040, 0x1030 and 0x1010 are inside, and 0x0fd0 is outside. Halving between
  // in=0x1010 and out=0x0fd0 then ends at in=0x1000.
  DWORD64 in = address;
  DWORD64 out = 0;
  bool found_out = false;
  // Checking step <= address keeps address - step from wrapping below 0. If no probe within
  // kMaxFunctionSize leaves the function, the lowest inside probe is returned as the start.
  for (DWORD64 step = 1; step <= kMaxFunctionSize && step <= address;
       step *= 2) {
    DWORD64 probe = address - step;
    if (!inside(probe)) {
      out = probe;
      found_out = true;
      break;
    }
    in = probe;
  }
  if (!found_out) return in;
  while (in - out > 1) {
    DWORD64 middle = out + (in - out) / 2;
    if (inside(middle)) {
      in = middle;
    } else {
      out = middle;
    }
  }
  return in;
}

}  // namespace

DWORD SymSetOptions(DWORD new_options) {
  options.store(new_options);
  return new_options;
}

BOOL SymInitialize(HANDLE process, const char* user_search_path,
                   BOOL invade_process) {
  initialized.fetch_add(1);
  return TRUE;
}

BOOL SymCleanup(HANDLE process) {
  int count = initialized.load();
  // Decrements only while the count is positive, retrying when another thread changed it in
  // between. A cleanup with no matching SymInitialize fails with ERROR_INVALID_HANDLE.
  while (count > 0 && !initialized.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void RtlCaptureContext(CONTEXT* context) {
  void* frames[CONTEXT::kMaxFrames];
  int count = base::CaptureStackFrames(frames, CONTEXT::kMaxFrames, 1);
  context->frame_count = count;
  context->next_frame = 0;
  for (int i = 0; i < count; ++i) {
    context->frames[i] = reinterpret_cast<DWORD64>(frames[i]);
  }
  // frames[0], the address inside the caller, becomes Rip. StackWalk64 starts from next_frame 0,
  // not from Rip.
  context->Rip = count > 0 ? context->frames[0] : 0;
  // Rsp and Rbp only record this function's frame address; StackWalk64 never reads them.
  context->Rsp = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
  context->Rbp = context->Rsp;
}

BOOL StackWalk64(DWORD machine_type, HANDLE process, HANDLE thread,
                 STACKFRAME64* frame, void* context_record,
                 PREAD_PROCESS_MEMORY_ROUTINE64 read_memory,
                 PFUNCTION_TABLE_ACCESS_ROUTINE64 function_table_access,
                 PGET_MODULE_BASE_ROUTINE64 get_module_base,
                 PTRANSLATE_ADDRESS_ROUTINE64 translate_address) {
  auto* context = static_cast<CONTEXT*>(context_record);
  if (frame == nullptr || context == nullptr ||
      machine_type != IMAGE_FILE_MACHINE_AMD64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The walk's position lives in the CONTEXT itself, so calls after the last frame keep returning
  // FALSE, without setting an error. A new RtlCaptureContext starts the walk over.
  int index = context->next_frame;
  if (index < 0 || index >= context->frame_count ||
      index >= CONTEXT::kMaxFrames) {
    return FALSE;
  }
  frame->AddrPC.Offset = context->frames[index];
  frame->AddrPC.Mode = AddrModeFlat;
  frame->AddrReturn.Offset =
      index + 1 < context->frame_count ? context->frames[index + 1] : 0;
  frame->AddrReturn.Mode = AddrModeFlat;
  context->next_frame = index + 1;
  context->Rip = frame->AddrReturn.Offset;
  return TRUE;
}

void* SymFunctionTableAccess64(HANDLE process, DWORD64 address_base) {
  return nullptr;
}

DWORD64 SymGetModuleBase64(HANDLE process, DWORD64 address) { return 0; }

BOOL SymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement,
                 SYMBOL_INFO* symbol) {
  if (initialized.load() <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A MaxNameLen of 0 is refused because Name needs room for at least the NUL.
  if (symbol == nullptr || symbol->MaxNameLen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  if (address == 0 || !NameAt(address, &name)) {
    SetLastError(kErrorModNotFound);
    return FALSE;
  }
  DWORD64 start = FunctionStart(address, name);
  // Truncates to MaxNameLen - 1 characters plus a NUL, while NameLen keeps the full length. For
  // example, MaxNameLen 5 and a 30-character name give 4 characters and NameLen 30.
  size_t copied = std::min<size_t>(name.size(), symbol->MaxNameLen - 1);
  std::memcpy(symbol->Name, name.data(), copied);
  symbol->Name[copied] = '\0';
  symbol->NameLen = static_cast<ULONG>(name.size());
  symbol->Address = start;
  symbol->Size = 0;
  symbol->ModBase = 0;
  symbol->Flags = 0;
  if (displacement != nullptr) *displacement = address - start;
  return TRUE;
}
