// CefCommandLine: a program's command line as switches and arguments.
//
// Parsing follows the Windows rules: InitFromString splits a line as
// CommandLineToArgvW does, so a line from GetCommandLineW gives argv back
// exactly (GetArgv). An element is a switch when it starts with "--" or
// "-" followed by a name ("/" begins a path here, not a switch);
// "--name=value" carries a value. Switch names
// are case-insensitive (kept lower-case); a repeated switch keeps its last
// value. A lone "--" ends the switches: what follows is arguments.
// GetCommandLineString quotes every element so that InitFromString reads
// it back unchanged.
//
// GetGlobalCommandLine is the process's own line (from GetCommandLineW),
// built once on first use, read-only (changes are ignored) and safe to use
// from any thread. Other command lines belong to one thread at a time.
#ifndef PLATFORM_CEF_CEF_COMMAND_LINE_H_
#define PLATFORM_CEF_CEF_COMMAND_LINE_H_

#include <cstddef>
#include <map>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

class CefCommandLine : public CefBaseRefCounted {
 public:
  using ArgumentList = std::vector<CefString>;
  using SwitchMap = std::map<CefString, CefString>;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return read_only_; }
  CefRefPtr<CefCommandLine> Copy() const;  // The copy is writable.

  void InitFromArgv(int argc, const char* const* argv);
  void InitFromString(const CefString& command_line);
  void Reset();

  // Every element, the program first, in order.
  void GetArgv(std::vector<CefString>& argv) const;
  CefString GetCommandLineString() const;
  CefString GetProgram() const;
  void SetProgram(const CefString& program);

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const;
  // Empty when the switch is absent or has no value.
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const;
  // Switches go before the first argument.
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const;
  void GetArguments(ArgumentList& arguments) const;
  void AppendArgument(const CefString& argument);

 private:
  CefCommandLine() = default;
  void InitFromWideArgv(std::vector<std::wstring> argv);
  bool Writable() const;

  bool read_only_ = false;
  std::vector<std::wstring> argv_{std::wstring()};
  // Index in argv_ where arguments (or the terminator) begin.
  std::size_t begin_args_ = 1;
  bool has_terminator_ = false;
  std::map<std::wstring, std::wstring> switches_;

  IMPLEMENT_REFCOUNTING(CefCommandLine);
};

#endif  // PLATFORM_CEF_CEF_COMMAND_LINE_H_
