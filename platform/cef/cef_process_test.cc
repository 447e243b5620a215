// The process functions: execute-process, initialize with its cache lock,
// log sink and callbacks, the message loop and shutdown.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_logging.h"
#include "platform/cef/cef_task.h"
#include "platform/win32/termination.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char dir[] = "/tmp/cef_process_test.XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    path_ = dir;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Records what the runtime calls, and on which thread.
class RecordingApp : public CefApp, public CefBrowserProcessHandler {
 public:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    events.push_back("command line:" + process_type.ToString());
    CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
    line_is_the_process_line =
        command_line->GetCommandLineString() == global->GetCommandLineString();
    command_line->AppendSwitch("added-by-app");
    added_switch_kept = command_line->HasSwitch("added-by-app") &&
                        !global->HasSwitch("added-by-app");
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
    return this;
  }
  void OnContextInitialized() override {
    events.push_back(CefCurrentlyOn(TID_UI) ? "context on ui"
                                            : "context elsewhere");
  }

  std::vector<std::string> events;
  bool line_is_the_process_line = false;
  bool added_switch_kept = false;
  IMPLEMENT_REFCOUNTING(RecordingApp);
};

// Runs this test program again as a second process with `mode` and one
// extra argument; returns its exit code.
int RunChild(const std::string& mode, const std::string& argument) {
  // Everything the child needs is built before fork: the parent may have
  // threads, and only exec is safe in the child.
  std::vector<std::string> env_text = {"KS_CEF_PROCESS_CHILD=" + mode};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    env_text.push_back(*entry);
  }
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::string program = "cef_process_test";
  std::string filter = "--gtest_filter=CefProcessChild.Run";
  std::string extra = argument;
  char* argv[] = {program.data(), filter.data(), extra.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    execve("/proc/self/exe", argv, env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The second process's side; skipped in a normal run.
TEST(CefProcessChild, Run) {
  const char* mode = getenv("KS_CEF_PROCESS_CHILD");
  if (mode == nullptr) GTEST_SKIP();
  const std::string which = mode;
  if (which == "execute") {
    exit(CefExecuteProcess(CefMainArgs(), nullptr, nullptr) == 0 ? 10 : 11);
  }
  if (which == "lock") {
    CefSettings settings;
    settings.root_cache_path = getenv("KS_CEF_ROOT");
    const bool ok = CefInitialize(CefMainArgs(), settings, nullptr, nullptr);
    if (ok) CefShutdown();
    exit(ok ? 20 : 21);
  }
  exit(99);
}

TEST(CefProcessTest, ExecuteProcessTellsBrowserFromSubProcess) {
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
  EXPECT_EQ(RunChild("execute", "--type=renderer"), 10);
  EXPECT_EQ(RunChild("execute", "--type=gpu-process"), 10);
}

TEST(CefProcessTest, ContextInitializedOnTheCallingThreadBeforeReturn) {
  CefRefPtr<RecordingApp> app = new RecordingApp();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), app, nullptr));
  EXPECT_EQ(app->events,
            (std::vector<std::string>{"command line:", "context on ui"}));
  EXPECT_TRUE(app->line_is_the_process_line);
  EXPECT_TRUE(app->added_switch_kept);
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
  CefShutdown();
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  EXPECT_TRUE(app->HasOneRef());  // The runtime let go of it.
}

TEST(CefProcessTest, SecondInitializeFailsAndShutdownAllowsAnother) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  EXPECT_FALSE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  CefShutdown();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  CefShutdown();
}

TEST(CefProcessTest, SecondProcessOnOneCachePathFails) {
  TempDir dir;
  const std::string root = (dir.path() / "CEF").string();
  setenv("KS_CEF_ROOT", root.c_str(), 1);
  CefSettings settings;
  settings.root_cache_path = root;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(RunChild("lock", ""), 21);
  // Another path is free.
  const std::string other = (dir.path() / "other").string();
  setenv("KS_CEF_ROOT", other.c_str(), 1);
  EXPECT_EQ(RunChild("lock", ""), 20);
  CefShutdown();
  // Released with the context.
  setenv("KS_CEF_ROOT", root.c_str(), 1);
  EXPECT_EQ(RunChild("lock", ""), 20);
}

// A program logs its own shutdown after the engine's: those lines belong in
// the file too, until a later context names another file.
TEST(CefProcessTest, LogFileTakesLinesUntilAnotherReplacesIt) {
  TempDir dir;
  const fs::path first = dir.path() / "cef.log";
  const fs::path second = dir.path() / "next.log";
  CefSettings settings;
  settings.log_file = first.string();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  LOG(WARNING) << "inside the context";
  CefShutdown();
  LOG(WARNING) << "after the context";
  settings.log_file = second.string();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  LOG(WARNING) << "in the next context";
  CefShutdown();
  cef_logging::StopLogFile();
  const auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  };
  const std::string text = read(first);
  EXPECT_NE(text.find("inside the context"), std::string::npos);
  EXPECT_NE(text.find("after the context"), std::string::npos);
  EXPECT_EQ(text.find("in the next context"), std::string::npos);
  EXPECT_NE(read(second).find("in the next context"), std::string::npos);
}

TEST(CefProcessTest, QuitFromAnotherThreadEndsTheLoop) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  int ran = 0;
  CefPostTask(TID_UI, [&] { ++ran; });
  CefPostTask(TID_IO, [] { CefQuitMessageLoop(); });
  CefRunMessageLoop();
  EXPECT_EQ(ran, 1);
  CefShutdown();
}

TEST(CefProcessTest, TerminationSignalWithoutWindowsQuitsTheLoop) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    CefPostTask(TID_UI, [signal_number] { raise(signal_number); });
    CefRunMessageLoop();  // Returns: nothing to close.
    CefShutdown();
  }
}

// A program that holds termination requests from its start, as the
// client's entry does, keeps one that came before the loop: the loop ends
// as it starts, before the tasks queued already, and requests stay held.
TEST(CefProcessTest, RequestHeldFromBeforeTheLoopEndsItAsItStarts) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    platform_win32::HoldTerminationRequests();
    raise(signal_number);
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    int ran = 0;
    CefPostTask(TID_UI, [&] { ++ran; });
    CefRunMessageLoop();  // Returns: nothing to close.
    EXPECT_EQ(ran, 0);
    CefShutdown();
    EXPECT_TRUE(platform_win32::TerminationRequestsHeld());
    EXPECT_FALSE(platform_win32::TakeTerminationRequest());
    platform_win32::ReleaseTerminationRequests();
  }
}

}  // namespace
