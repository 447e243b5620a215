/*
 * Logging for the oru base layer: Logger and FatalLogger build a file:line prefix plus streamed
 * text, then on destruction hand the text to the default LogEntryWriter under one process-wide
 * mutex. The default writer is a CerrLogEntryWriter printing the severity name and message to
 * std::cerr. FATAL entries and FatalLogger also capture the current stack with the Windows DbgHelp
 * walker, resolve symbol names, and write them before stopping the process. Symbol handling is
 * initialized once and cleaned up at exit.
 */
#include "geo/render/oru/base/logging.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "absl/base/attributes.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "geo/render/oru/base/static_deleter.h"
#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/process.h"
#include "platform/win32/synch.h"

namespace oru::base {

namespace {

// Undecorated names, modules loaded on demand, and line information.
constexpr DWORD kSymbolOptions =
    SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES;
// Room for the symbol name past the fixed SYMBOL_INFO header; MaxNameLen is set to this.
constexpr ULONG kMaxSymbolName = 2000;

// Never destroyed: entries may be written during exit.
std::mutex& LogMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::atomic<port::LogEntryWriter*> default_writer{nullptr};

void WriteEntry(int32_t severity, const std::string& text) {
  // Serializes writers so entries from different threads do not interleave; LogStackTrace takes
  // the same lock.
  std::lock_guard<std::mutex> lock(LogMutex());
  GetDefaultLogEntryWriter()->Write(severity, text);
}

void CleanUpSymbols() { SymCleanup(GetCurrentProcess()); }

void InitializeSymbolsOnce() {
  static std::once_flag once;
  // call_once makes concurrent first captures initialize DbgHelp once, and puts the atexit
  // registration inside the same once so SymCleanup is registered once.
  std::call_once(once, [] {
    std::atexit(CleanUpSymbols);
    SymSetOptions(kSymbolOptions);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
  });
}

}  // namespace

const char* GetSeverityName(int32_t severity) {
  switch (severity) {
    case severity::INFO:
      return "INFO";
    case severity::WARNING:
      return "WARNING";
    case severity::ERROR:
      return "ERROR";
    case severity::FATAL:
      return "FATAL";
    case severity::DFATAL:
      return "DFATAL";
    default:
      // Any other value still yields a printable name.
      return "<Unknown severity>";
  }
}

void CerrLogEntryWriter::Write(int32_t severity, const std::string& message) {
  std::string line = GetSeverityName(severity);
  line += ' ';
  line += message;
  line += '\n';
  // Built as one string and written in one call so the line goes out whole.
  std::cerr << line << std::flush;
}

port::LogEntryWriter* GetDefaultLogEntryWriter() {
  return GetOrCreateSingleton<port::LogEntryWriter>(
      &default_writer, "port::LogEntryWriter*",
      [] { return new CerrLogEntryWriter; });
}

Logger::Logger(const char* file, int line, int32_t severity)
    : severity_(severity) {
  stream_ << "[" << file << ":" << line << "] ";
}

Logger::~Logger() {
  WriteEntry(severity_, stream_.str());
  // Only FATAL stops the process here; DFATAL and other severities return after writing.
  if (severity_ == severity::FATAL) {
    LogStackTrace(severity_);
    raise(SIGTRAP);
    // Reached only when SIGTRAP is ignored or a debugger let the process
    // go on: a failed check must still not return to its caller.
    std::abort();
  }
}

FatalLogger::FatalLogger(const char* file, int line, int32_t severity)
    : severity_(severity) {
  stream_ << "[" << file << ":" << line << "] ";
}

// Aborts whatever severity it was given, unlike Logger.
FatalLogger::~FatalLogger() {
  WriteEntry(severity_, stream_.str());
  LogStackTrace(severity_);
  std::abort();
}

std::string CheckFailureText(std::string_view check,
                             std::string_view expression) {
  std::string text(check);
  text += " failed: expression='";
  text += expression;
  text += "' ";
  return text;
}

// NOINLINE keeps Capture as its own frame, which Format then skips as the first frame.
ABSL_ATTRIBUTE_NOINLINE void StackTrace::Capture() {
  InitializeSymbolsOnce();
  // Clearing all four vectors lets a reused StackTrace start empty and makes Format resolve names
  // again.
  addresses_.clear();
  names_.clear();
  displacements_.clear();
  files_.clear();
  CONTEXT context;
  RtlCaptureContext(&context);
  STACKFRAME64 frame;
  // The walk starts from this frame's x64 registers: instruction, frame and stack pointers.
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;
  // Stops at kMaxFrames or when StackWalk64 reports no further frame.
  while (static_cast<int>(addresses_.size()) < kMaxFrames &&
         StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(),
                     GetCurrentThread(), &frame, &context, nullptr,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
    addresses_.push_back(frame.AddrPC.Offset);
  }
}

std::string StackTrace::Format() {
  // Names are resolved lazily, once per capture; a size mismatch means Capture ran since the last
  // resolve.
  if (names_.size() != addresses_.size()) {
    names_.assign(addresses_.size(), std::string());
    displacements_.assign(addresses_.size(), 0);
    files_.assign(addresses_.size(), std::string());
    // SYMBOL_INFO ends in a one-character name field, so the buffer adds kMaxSymbolName bytes for
    // the name to extend into.
    auto buffer = std::make_unique<char[]>(sizeof(SYMBOL_INFO) +
                                           kMaxSymbolName * sizeof(char));
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer.get());
    for (size_t i = 0; i < addresses_.size(); ++i) {
      *symbol = SYMBOL_INFO{};
      symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
      symbol->MaxNameLen = kMaxSymbolName;
      DWORD64 displacement = 0;
      // A failed lookup leaves the name empty and the displacement 0, so that frame prints without
      // a symbol part.
      if (SymFromAddr(GetCurrentProcess(), addresses_[i], &displacement,
                      symbol)) {
        names_[i] = symbol->Name;
        displacements_[i] = displacement;
      }
    }
  }
  std::string out;
  // The first frame is inside Capture.
  for (size_t i = 1; i < addresses_.size(); ++i) {
    // Numbering restarts at 0 after skipping Capture's frame, so addresses_[1] prints as #00.
    absl::StrAppendFormat(&out, "#%02d pc %016x %s ", i - 1, addresses_[i],
                          files_[i]);
    if (!names_[i].empty()) {
      absl::StrAppend(&out, "(", names_[i], "+", displacements_[i], ")");
    }
    out += '\n';
  }
  return out;
}

void LogStackTrace(int32_t severity) {
  std::lock_guard<std::mutex> lock(LogMutex());
  StackTrace trace;
  trace.Capture();
  // Capture and write both happen under the log mutex, so the dump is not interleaved with other
  // entries.
  GetDefaultLogEntryWriter()->Write(severity,
                                    "Dumping stack:\n" + trace.Format() + "\n");
}

}  // namespace oru::base
