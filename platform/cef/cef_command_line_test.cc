/*
 * Tests CefCommandLine both across a real process start and in process. RunEcho runs this same
 * test binary again with an environment variable that names an output file. In the child, a static
 * initializer parses GetCommandLineW twice, once through InitFromString and once through the
 * global line, writes both argv lists, and exits before any test runs. The parent then compares
 * both lists with the arguments it passed. The in-process tests use seeded random input to check
 * that quoting and re-parsing round trip, and they also check switch and argument reading, the
 * order of appended elements, and the read-only global line.
 */
#include "platform/cef/cef_command_line.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/entry.h"
#include "platform/win32/text.h"

// Needed to hand the parent's own environment on to the spawned child.
extern char** environ;

namespace {

using platform_win32::QuoteCommandLine;
using platform_win32::Utf8ToWide;
using platform_win32::WideToUtf8;

// When this variable is set, the binary works in echo mode, and its value is the path of the
// output file.
constexpr char kEchoEnv[] = "KS_TEST_ECHO_ARGV_TO";

// Writes every element as a decimal length, a colon and the UTF-8 bytes.
void WriteArgv(std::ofstream& out, const std::vector<CefString>& argv) {
  // Each element carries a length prefix rather than a separator, so empty strings and strings
  // holding spaces or newlines come back exactly: {"a b", ""} is written as "2\n3:a b0:".
  out << argv.size() << "\n";
  for (const CefString& arg : argv) {
    const std::string utf8 = arg.ToString();
    out << utf8.size() << ":" << utf8;
  }
}

// The child side of the process tests: when started with kEchoEnv set, this
// program writes what GetCommandLineW gives back through InitFromString and
// through the global command line, then exits before any test runs. Doing
// it during static initialization also shows both work from start-up.
[[maybe_unused]] const bool echoed = [] {
  const char* path = std::getenv(kEchoEnv);
  // Without the variable, a normal test run goes on unaffected.
  if (path == nullptr) return false;
  std::ofstream out(path, std::ios::binary);
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromString(GetCommandLineW());
  std::vector<CefString> argv;
  line->GetArgv(argv);
  WriteArgv(out, argv);
  CefCommandLine::GetGlobalCommandLine()->GetArgv(argv);
  WriteArgv(out, argv);
  out.close();
  // _exit skips static destructors and the test runner. A failed write exits with 3, which the
  // exit-status check in RunEcho reports.
  _exit(out ? 0 : 3);
}();

std::vector<std::string> ReadArgv(std::istream& in) {
  size_t count = 0;
  in >> count;
  // Consumes the newline after the count; later counts are read by operator>>, which skips leading
  // whitespace anyway.
  in.get();
  std::vector<std::string> argv;
  for (size_t i = 0; i < count && in; ++i) {
    size_t size = 0;
    in >> size;
    // Then exactly `size` bytes are read, so the element's content is never parsed.
    in.get();  // ':'
    std::string arg(size, '\0');
    in.read(arg.data(), static_cast<std::streamsize>(size));
    argv.push_back(arg);
  }
  return argv;
}

// Runs this program with `args` and returns the argv the child saw, once
// through InitFromString and once through the global command line.
std::vector<std::vector<std::string>> RunEcho(
    const std::vector<std::string>& args) {
  char dir[] = "/tmp/cef_command_line_test.XXXXXX";
  // mkdtemp makes a fresh directory, so concurrent runs never share an output file.
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string out_path = std::string(dir) + "/argv";
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").string();
  // argv[0] is the full program path, which is why the expected lists begin with it.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // The echo variable comes first, followed by a copy of every inherited entry.
  std::vector<std::string> env_text = {std::string(kEchoEnv) + "=" + out_path};
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  pid_t child;
  EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(),
                        env.data()),
            0);
  int status = 0;
  waitpid(child, &status, 0);
  // A non-zero or abnormal exit fails the test, and the raw status is printed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(out_path, std::ios::binary);
  // The child wrote two lists back to back: the InitFromString view first, then the global line.
  std::vector<std::vector<std::string>> seen = {ReadArgv(in), ReadArgv(in)};
  std::filesystem::remove_all(dir);
  return seen;
}

TEST(CommandLineProcessTest, ArgvSurvivesGetCommandLineWAndInitFromString) {
  // Each case covers one quoting concern: no arguments, switches, whitespace and empty elements,
  // quotes mixed with backslashes, trailing backslashes, a switch whose value is a path with
  // spaces, text beyond ASCII, and two empty elements.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--s2c=12", "--c2s=13", "--type=renderer"},
      {"with space", "", "  ", "\t"},
      {"\"", "a\"b", "\"quoted\"", "\\\"", "a\\\\\"b"},
      {"C:\\Program Files\\", "\\\\server\\share\\", "trail\\", "\\"},
      {"--log=C:\\Users\\u\\AppData\\Local\\log file.txt", "--language=fr"},
      {"\xc3\xa9t\xc3\xa9", "\xe4\xb8\xad \xf0\x9f\x98\x80", "--x=\xc3\xa9"},
      {"", ""},
  };
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").string();
  for (const auto& args : cases) {
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    const auto seen = RunEcho(args);
    EXPECT_EQ(seen[0], expected);
    // The global line, built during static initialization, must match the InitFromString view as
    // well.
    EXPECT_EQ(seen[1], expected);
  }
}

TEST(CommandLineProcessTest, RandomArgvSurvivesTheRealProcessLine) {
  // The fixed seed keeps the input the same on every run. Up to 49 elements are built, each up to
  // 8 picks from characters that matter for quoting.
  std::mt19937 random(2024);
  const std::string alphabet[] = {
      "a", " ", "\t", "\"",       "\\",
      "=", "-", "/",  "\xc3\xa9", "\xf0\x9f\x98\x80"};
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").string();
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> args;
    const int count = random() % 50;
    for (int i = 0; i < count; ++i) {
      std::string arg;
      const int length = random() % 9;
      for (int j = 0; j < length; ++j) arg += alphabet[random() % 10];
      args.push_back(arg);
    }
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    // Only the InitFromString view is compared here.
    EXPECT_EQ(RunEcho(args)[0], expected) << round;
  }
}

TEST(CefCommandLineTest, RandomArgvSurvivesQuotingAndInitFromString) {
  // The in-process half of the round trip, many more times.
  std::mt19937 random(77);
  const std::wstring alphabet = L"a \t\"\\=-/\u00e9\U0001F600";
  for (int round = 0; round < 5000; ++round) {
    // A program path with a space forces quoting of element 0 too.
    std::vector<std::wstring> argv = {L"C:\\Program Files\\client.exe"};
    const int count = random() % 6;
    for (int i = 0; i < count; ++i) {
      std::wstring arg;
      const int length = random() % 8;
      for (int j = 0; j < length; ++j) {
        arg += alphabet[random() % alphabet.size()];
      }
      argv.push_back(arg);
    }
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromString(QuoteCommandLine(argv));
    std::vector<CefString> seen;
    line->GetArgv(seen);
    ASSERT_EQ(seen.size(), argv.size());
    for (size_t i = 0; i < argv.size(); ++i) {
      ASSERT_EQ(seen[i].ToWString(), argv[i]) << round;
    }
    // And the line it prints reads back the same.
    CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
    again->InitFromString(line->GetCommandLineString());
    std::vector<CefString> reread;
    again->GetArgv(reread);
    // Also checks that GetCommandLineString, and not only QuoteCommandLine, produces a line that
    // parses back unchanged.
    ASSERT_EQ(reread, seen);
  }
}

TEST(CefCommandLineTest, ReadsSwitchesAndArguments) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // The line mixes upper case, a single-dash switch, a quoted value, a path starting with "/", a
  // switch after the first argument, and a terminator followed by switch-like text.
  line->InitFromString(
      L"\"C:\\client.exe\" --S2C=12 -c2s=13 --type=renderer --flag "
      L"--log=\"C:\\a b\\log.txt\" /tmp/file --late=1 arg -- --not-a-switch "
      L"--type=gpu");
  struct Case {
    const char* name;
    bool present;
    std::string value;
  };
  const Case cases[] = {
      {"s2c", true, "12"},     {"S2C", true, "12"},
      {"c2s", true, "13"},     {"type", true, "renderer"},
      {"flag", true, ""},      {"log", true, "C:\\a b\\log.txt"},
      {"late", true, "1"},     {"not-a-switch", false, ""},
      {"tmp/file", false, ""}, {"missing", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line->HasSwitch(c.name), c.present) << c.name;
    EXPECT_EQ(line->GetSwitchValue(c.name).ToString(), c.value) << c.name;
  }
  EXPECT_EQ(line->GetProgram().ToString(), "C:\\client.exe");
  CefCommandLine::ArgumentList arguments;
  line->GetArguments(arguments);
  // The switch --late=1 sits between /tmp/file and arg but is still skipped.
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[0].ToString(), "/tmp/file");
  EXPECT_EQ(arguments[1].ToString(), "arg");
  EXPECT_EQ(arguments[2].ToString(), "--not-a-switch");
  EXPECT_EQ(arguments[3].ToString(), "--type=gpu");
  EXPECT_TRUE(line->HasArguments());
}

TEST(CefCommandLineTest, AppendedSwitchesGoBeforeArgumentsAndReadBack) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromString(L"client.exe --type=renderer page.html");
  line->AppendSwitch("force-dark-mode");
  line->AppendSwitchWithValue("faultbay_ksv_session", "a b\"c\\");
  line->AppendArgument("--looks-like-a-switch");
  EXPECT_TRUE(line->HasSwitch("force-dark-mode"));
  EXPECT_EQ(line->GetSwitchValue("faultbay_ksv_session").ToString(),
            "a b\"c\\");

  CefRefPtr<CefCommandLine> reread = CefCommandLine::CreateCommandLine();
  reread->InitFromString(line->GetCommandLineString());
  std::vector<CefString> argv;
  reread->GetArgv(argv);
  std::vector<std::string> utf8;
  for (const CefString& arg : argv) utf8.push_back(arg.ToString());
  // Appended switches sit before page.html, and AppendArgument put the terminator ahead of the
  // switch-like argument.
  EXPECT_EQ(utf8, (std::vector<std::string>{
                      "client.exe", "--type=renderer", "--force-dark-mode",
                      "--faultbay_ksv_session=a b\"c\\", "page.html", "--",
                      "--looks-like-a-switch"}));
  EXPECT_EQ(reread->GetSwitchValue("faultbay_ksv_session").ToString(),
            "a b\"c\\");
  CefCommandLine::ArgumentList arguments;
  reread->GetArguments(arguments);
  ASSERT_EQ(arguments.size(), 2u);
  // Element 0 of the arguments is page.html.
  EXPECT_EQ(arguments[1].ToString(), "--looks-like-a-switch");
}

TEST(CefCommandLineTest, GlobalLineIsThisProcessAndReadOnly) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  EXPECT_EQ(global.get(), CefCommandLine::GetGlobalCommandLine().get());
  EXPECT_TRUE(global->IsReadOnly());
  // Expects GetCommandLineString to reproduce the process line character for character.
  EXPECT_EQ(global->GetCommandLineString().ToWString(),
            std::wstring(GetCommandLineW()));
  // Ignored, with an error logged, because the global line is read-only.
  global->AppendSwitch("never-added");
  EXPECT_FALSE(global->HasSwitch("never-added"));
  // A copy is writable.
  CefRefPtr<CefCommandLine> copy = global->Copy();
  copy->AppendSwitch("added");
  EXPECT_TRUE(copy->HasSwitch("added"));
  EXPECT_FALSE(copy->IsReadOnly());
}

TEST(CefCommandLineTest, HostileLinesNeverBreakTheParser) {
  // Builds up to 39 random characters, mostly quotes, backslashes, whitespace, dashes and '='.
  std::mt19937 random(31337);
  const std::wstring alphabet = L"\"\\ \t-=/a\u00e9\U0001F600";
  for (int round = 0; round < 5000; ++round) {
    std::wstring text;
    const int length = random() % 40;
    for (int i = 0; i < length; ++i) {
      text += alphabet[random() % alphabet.size()];
    }
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromString(text);
    CefCommandLine::SwitchMap switches;
    line->GetSwitches(switches);
    for (const auto& [name, value] : switches) {
      // Map keys are already lower case, so these lookups must find every entry.
      EXPECT_TRUE(line->HasSwitch(name));
      EXPECT_EQ(line->GetSwitchValue(name), value);
    }
    // Its own line reads back to the same switches.
    CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
    again->InitFromString(line->GetCommandLineString());
    CefCommandLine::SwitchMap reread;
    again->GetSwitches(reread);
    // On failure, prints the input line that broke the round trip.
    ASSERT_EQ(reread, switches) << WideToUtf8(text);
  }
}

}  // namespace
