/*
 * Implements CefCommandLine over argv_, a vector of wide strings, plus switches_, a map from
 * lower-cased switch names to values. InitFromWideArgv is the one parser: it rebuilds switches_,
 * begin_args_ and has_terminator_ from argv_. Every public mutator first asks Writable, so the
 * global line, marked read-only after its own parse, ignores changes and logs an error. Appended
 * switches go in at begin_args_ so they stay ahead of the arguments, while appended arguments go
 * at the end. GetArguments parses argv_ again instead of trusting begin_args_.
 */
#include "platform/cef/cef_command_line.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/log/log.h"
#include "platform/win32/entry.h"
#include "platform/win32/text.h"

namespace {

constexpr std::wstring_view kTerminator = L"--";

// Folds only ASCII A to Z, so switch names are case-insensitive for ASCII alone; every other
// character passes through unchanged.
std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  }
  return out;
}

// Splits "--name=value" (or "-name=value") into a lower-case name and a
// value; false for anything that is no switch. A leading "/" does not make
// a switch: here it begins an absolute path.
bool ParseSwitch(std::wstring_view arg, std::wstring* name,
                 std::wstring* value) {
  size_t prefix = 0;
  // The two-dash test comes first, so "--x" takes prefix 2, and "---x" yields the name "-x".
  if (arg.starts_with(L"--")) {
    prefix = 2;
  } else if (arg.starts_with(L"-")) {
    prefix = 1;
  } else {
    return false;
  }
  std::wstring_view rest = arg.substr(prefix);
  // The name ends at the first '=', so "--a=b=c" gives name "a" and value "b=c".
  const size_t equals = rest.find(L'=');
  std::wstring_view raw_name = rest.substr(0, equals);
  // A bare "--" or "-", or "-=x", has no name and is no switch, which is what lets the terminator
  // through.
  if (raw_name.empty()) return false;
  *name = Lower(raw_name);
  *value = equals == std::wstring_view::npos
               ? std::wstring()
               : std::wstring(rest.substr(equals + 1));
  // With no '=', the value is empty, the same as for "--x=".
  return true;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  // Built on first use from any thread; never freed, since threads that
  // outlive main (the detached crash-key thread) may still read it.
  static CefCommandLine* global = [] {
    auto* line = new CefCommandLine();
    // This extra reference is never released, so no CefRefPtr can bring the count to zero and free
    // the object.
    line->AddRef();
    // InitFromWideArgv does not check Writable, so the parse runs whether read_only_ is set before
    // or after it.
    line->InitFromWideArgv(platform_win32::SplitCommandLine(GetCommandLineW()));
    line->read_only_ = true;
    return line;
  }();
  return global;
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  // read_only_ is not copied, so a copy of the read-only global line starts writable.
  CefRefPtr<CefCommandLine> copy = new CefCommandLine();
  copy->argv_ = argv_;
  copy->begin_args_ = begin_args_;
  copy->has_terminator_ = has_terminator_;
  copy->switches_ = switches_;
  return copy;
}

bool CefCommandLine::Writable() const {
  if (read_only_) {
    // Logged on every refused call, not once.
    LOG(ERROR) << "CefCommandLine: the global command line is read-only";
  }
  return !read_only_;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  if (!Writable()) return;
  std::vector<std::wstring> wide;
  for (int i = 0; i < argc; ++i) {
    // A null entry becomes an empty string rather than being dropped, so element positions are
    // kept.
    wide.push_back(platform_win32::Utf8ToWide(argv[i] ? argv[i] : ""));
  }
  InitFromWideArgv(std::move(wide));
}

void CefCommandLine::InitFromString(const CefString& command_line) {
  if (!Writable()) return;
  InitFromWideArgv(platform_win32::SplitCommandLine(command_line.ToWString()));
}

void CefCommandLine::InitFromWideArgv(std::vector<std::wstring> argv) {
  // An empty argv still gets a program slot, so argv_[0] always exists for GetProgram, SetProgram
  // and Reset.
  if (argv.empty()) argv.emplace_back();
  argv_ = std::move(argv);
  switches_.clear();
  has_terminator_ = false;
  // Starts past the end: with no argument and no terminator, appended switches land at the end.
  begin_args_ = argv_.size();
  bool seen_argument = false;
  // Element 0 is the program and is never parsed as a switch.
  for (size_t i = 1; i < argv_.size(); ++i) {
    std::wstring name, value;
    if (!has_terminator_ && argv_[i] == kTerminator) {
      has_terminator_ = true;
    } else if (!has_terminator_ && ParseSwitch(argv_[i], &name, &value)) {
      switches_[name] = value;
      continue;
    } else {
      seen_argument = true;
    }
    if (seen_argument || has_terminator_) {
      // Only the first argument or terminator sets begin_args_, yet switches after an argument are
      // still parsed: for p --a x --b, both --a and --b are switches and begin_args_ is 2.
      begin_args_ = std::min(begin_args_, i);
    }
  }
}

void CefCommandLine::Reset() {
  if (!Writable()) return;
  // Keeps only the program; all switches and arguments go.
  InitFromWideArgv({argv_[0]});
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  for (const std::wstring& arg : argv_) argv.emplace_back(arg);
}

CefString CefCommandLine::GetCommandLineString() const {
  return CefString(platform_win32::QuoteCommandLine(argv_));
}

CefString CefCommandLine::GetProgram() const { return CefString(argv_[0]); }

void CefCommandLine::SetProgram(const CefString& program) {
  if (Writable()) argv_[0] = program.ToWString();
}

bool CefCommandLine::HasSwitch(const CefString& name) const {
  return switches_.contains(Lower(name.ToWString()));
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(Lower(name.ToWString()));
  return it == switches_.end() ? CefString() : CefString(it->second);
}

void CefCommandLine::GetSwitches(SwitchMap& switches) const {
  switches.clear();
  for (const auto& [name, value] : switches_) {
    switches.emplace(CefString(name), CefString(value));
  }
}

void CefCommandLine::AppendSwitch(const CefString& name) {
  AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name,
                                           const CefString& value) {
  if (!Writable()) return;
  const std::wstring lower = Lower(name.ToWString());
  // An empty name adds nothing.
  if (lower.empty()) return;
  std::wstring element = L"--" + lower;
  if (!value.empty()) element += L"=" + value.ToWString();
  switches_[lower] = value.ToWString();
  // Inserting at begin_args_ and then advancing it keeps several appended switches in order, all
  // ahead of the arguments: for client.exe --type=renderer page.html, begin_args_ goes from 2 to
  // 3.
  argv_.insert(argv_.begin() + begin_args_, std::move(element));
  ++begin_args_;
}

bool CefCommandLine::HasArguments() const {
  for (size_t i = begin_args_; i < argv_.size(); ++i) {
    // The terminator is no argument; any other element from begin_args_ on is one.
    if (argv_[i] == kTerminator && has_terminator_) continue;
    return true;
  }
  return false;
}

void CefCommandLine::GetArguments(ArgumentList& arguments) const {
  arguments.clear();
  bool terminated = false;
  // Scans from element 1 because switches can follow the first argument and must still be skipped.
  for (size_t i = 1; i < argv_.size(); ++i) {
    std::wstring name, value;
    if (!terminated && argv_[i] == kTerminator && has_terminator_) {
      terminated = true;
      continue;
    }
    if (!terminated && ParseSwitch(argv_[i], &name, &value)) continue;
    arguments.emplace_back(argv_[i]);
  }
}

void CefCommandLine::AppendArgument(const CefString& argument) {
  if (!Writable()) return;
  std::wstring arg = argument.ToWString();
  std::wstring name, value;
  // An argument that reads like a switch needs the terminator before it.
  if (!has_terminator_ &&
      (arg == kTerminator || ParseSwitch(arg, &name, &value))) {
    // At most one terminator is ever added; after it, every argument is appended as it is. A
    // literal "--" argument also gets one put before it, so it reads back as an argument.
    argv_.emplace_back(kTerminator);
    has_terminator_ = true;
  }
  argv_.push_back(std::move(arg));
}
