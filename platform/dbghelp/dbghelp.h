// The Windows debugging-helper calls with which the oru logger dumps the
// stack: initialize the symbol handler for the current process, capture the
// calling thread's context, walk its frames one by one with StackWalk64 and
// name each return address with SymFromAddr.
//
// Only the current process and thread can be inspected, and only the shape
// of the calls matters to callers: RtlCaptureContext records the caller's
// return addresses in the CONTEXT (the first one is inside the function that
// called RtlCaptureContext), and StackWalk64 hands them out one per call,
// outermost last, ignoring the memory, function-table, module-base and
// address-translation routines it is given. SymFromAddr needs SymInitialize
// first; it fills the name (truncated to MaxNameLen - 1 characters and
// NUL-terminated) and the offset of the address into its function.
//
// Everything is thread-safe; SymInitialize and SymCleanup only switch a flag.
#ifndef PLATFORM_DBGHELP_DBGHELP_H_
#define PLATFORM_DBGHELP_DBGHELP_H_

#include <cstdint>

#include "platform/win32/win_types.h"

#ifndef SYMOPT_UNDNAME
#define SYMOPT_UNDNAME 0x00000002u
#endif
#ifndef SYMOPT_DEFERRED_LOADS
#define SYMOPT_DEFERRED_LOADS 0x00000004u
#endif
#ifndef SYMOPT_LOAD_LINES
#define SYMOPT_LOAD_LINES 0x00000010u
#endif
#ifndef IMAGE_FILE_MACHINE_AMD64
#define IMAGE_FILE_MACHINE_AMD64 0x8664u
#endif

enum ADDRESS_MODE { AddrMode1616, AddrMode1632, AddrModeReal, AddrModeFlat };

struct ADDRESS64 {
  DWORD64 Offset = 0;
  WORD Segment = 0;
  ADDRESS_MODE Mode = AddrModeFlat;
};

struct STACKFRAME64 {
  ADDRESS64 AddrPC;
  ADDRESS64 AddrReturn;
  ADDRESS64 AddrFrame;
  ADDRESS64 AddrStack;
};

// The registers a walk starts from, and (not on Windows) the frames that
// RtlCaptureContext recorded and the walk's position among them.
struct CONTEXT {
  DWORD64 Rip = 0;
  DWORD64 Rsp = 0;
  DWORD64 Rbp = 0;

  static constexpr int kMaxFrames = 256;
  DWORD64 frames[kMaxFrames] = {};
  int frame_count = 0;
  int next_frame = 0;
};

struct SYMBOL_INFO {
  ULONG SizeOfStruct;  // sizeof(SYMBOL_INFO), set by the caller.
  ULONG Size;          // Not known here: 0.
  DWORD64 ModBase;     // Not known here: 0.
  ULONG Flags;
  DWORD64 Address;   // Start of the function.
  ULONG NameLen;     // Length of the full name, without the NUL.
  ULONG MaxNameLen;  // Room in Name, set by the caller.
  char Name[1];      // The caller allocates MaxNameLen characters here.
};

using PREAD_PROCESS_MEMORY_ROUTINE64 = BOOL (*)(HANDLE process,
                                                DWORD64 base_address,
                                                void* buffer, DWORD size,
                                                DWORD* bytes_read);
using PFUNCTION_TABLE_ACCESS_ROUTINE64 = void* (*)(HANDLE process,
                                                   DWORD64 address_base);
using PGET_MODULE_BASE_ROUTINE64 = DWORD64 (*)(HANDLE process, DWORD64 address);
using PTRANSLATE_ADDRESS_ROUTINE64 = DWORD64 (*)(HANDLE process, HANDLE thread,
                                                 ADDRESS64* address);

// Stores and returns the new options.
DWORD SymSetOptions(DWORD options);
BOOL SymInitialize(HANDLE process, const char* user_search_path,
                   BOOL invade_process);
BOOL SymCleanup(HANDLE process);

// Records the caller's stack in `context`; Rip is the return address into
// the caller, and the walk restarts from it.
void RtlCaptureContext(CONTEXT* context);

// The next frame of the walk over `context` into `frame` (AddrPC the frame's
// address, AddrReturn the next one's or 0); FALSE once every frame was given.
BOOL StackWalk64(DWORD machine_type, HANDLE process, HANDLE thread,
                 STACKFRAME64* frame, void* context,
                 PREAD_PROCESS_MEMORY_ROUTINE64 read_memory,
                 PFUNCTION_TABLE_ACCESS_ROUTINE64 function_table_access,
                 PGET_MODULE_BASE_ROUTINE64 get_module_base,
                 PTRANSLATE_ADDRESS_ROUTINE64 translate_address);

// Routines to pass to StackWalk64; unwinding information is not used here.
void* SymFunctionTableAccess64(HANDLE process, DWORD64 address_base);
DWORD64 SymGetModuleBase64(HANDLE process, DWORD64 address);

// Names the function that contains `address`. FALSE (ERROR_INVALID_HANDLE
// before SymInitialize, ERROR_MOD_NOT_FOUND (126) when nothing is known of
// the address, ERROR_INVALID_PARAMETER for a null or roomless `symbol`).
BOOL SymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement,
                 SYMBOL_INFO* symbol);

#endif  // PLATFORM_DBGHELP_DBGHELP_H_
