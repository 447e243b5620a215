// The process functions: execute-process, initialize (cache lock, log sink,
// command-line and context callbacks), message loop and shutdown.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_file_util.h"
#include "platform/cef/cef_logging.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/engine_threads.h"
#include "platform/win32/text.h"

namespace {

// Context state; written on TID_UI by CefInitialize and CefShutdown only.
struct Context {
  bool initialized = false;
  int lock_fd = -1;
  CefRefPtr<CefApp> app;
  // The runtime's own command line: the process's, plus what the
  // application adds before the runtime starts.
  CefRefPtr<CefCommandLine> command_line;
};

Context& GetContext() {
  static auto* context = new Context();
  return *context;
}

// Holds `root` for this process: a second live process fails here, and the
// lock goes with the process if it dies. -1 with a logged reason on failure.
int LockCachePath(const CefString& root) {
  if (!CefCreateDirectory(root)) {
    LOG(ERROR) << "Cannot create the root cache path " << root;
    return -1;
  }
  const std::string path =
      platform_win32::ToNativePath(root.ToString()) + "/SingletonLock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    LOG(ERROR) << "Cannot open the cache lock " << path << ": "
               << std::strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    LOG(ERROR) << "The root cache path " << root
               << " is in use by another process";
    close(fd);
    return -1;
  }
  return fd;
}

// Joins the threads and lets go of what the context started with, so the
// engine may start again.
void StopContext(Context& context) {
  platform_cef::StopThreads();
  platform_cef::engine::OnContextStopped();
  context.app = nullptr;
  context.command_line = nullptr;
  // The log file stays open: the program's own shutdown, after the
  // engine's, logs to it too.
  if (context.lock_fd >= 0) {
    close(context.lock_fd);
    context.lock_fd = -1;
  }
}

}  // namespace

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      CefSandboxInfo windows_sandbox_info) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  if (!line->HasSwitch("type")) return -1;
  // Renderers and the other helpers run inside the browser process here,
  // so a sub-process has nothing to do.
  return 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   CefSandboxInfo windows_sandbox_info) {
  Context& context = GetContext();
  if (context.initialized) {
    LOG(ERROR) << "CefInitialize called twice";
    return false;
  }
  int lock_fd = -1;
  if (!settings.root_cache_path.empty()) {
    lock_fd = LockCachePath(settings.root_cache_path);
    if (lock_fd < 0) return false;
  }
  context.lock_fd = lock_fd;
  if (!settings.log_file.empty()) {
    const absl::Status started =
        cef_logging::StartLogFile(settings.log_file.ToString());
    if (!started.ok()) {
      LOG(WARNING) << "Cannot write the log file: " << started.message();
    }
  }
  context.app = application;
  context.command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (application) {
    application->OnBeforeCommandLineProcessing(CefString(),
                                               context.command_line);
  }
  platform_cef::StartThreads();
  platform_cef::engine::OnContextStarted(application);
  if (platform_cef::devtools::Requested() &&
      !platform_cef::devtools::Start(settings, application,
                                     context.command_line)) {
    StopContext(context);
    return false;
  }
  context.initialized = true;
  if (application) {
    if (CefRefPtr<CefBrowserProcessHandler> handler =
            application->GetBrowserProcessHandler()) {
      handler->OnContextInitialized();
    }
  }
  return true;
}

void CefRunMessageLoop() {
  if (!GetContext().initialized) {
    LOG(ERROR) << "CefRunMessageLoop called without a context";
    return;
  }
  platform_cef::RunMessageLoop(
      // The end may have begun, and closed everything, while no loop ran
      // (the browser's process gone while the UI ran until idle): nothing
      // would end this loop then, and a termination request would find the
      // end begun already.
      [] { platform_cef::engine::EndLoopIfNothingLeft(); },
      [] { platform_cef::engine::BeginEnding("Asked to end"); });
  platform_cef::engine::ReportRefusals();
}

void CefQuitMessageLoop() { platform_cef::QuitMessageLoop(); }

void CefShutdown() {
  Context& context = GetContext();
  if (!context.initialized) return;
  if (!CefCurrentlyOn(TID_UI)) {
    LOG(ERROR) << "CefShutdown called off the UI thread";
    return;
  }
  platform_cef::engine::CloseEverything();
  if (platform_cef::devtools::Active()) platform_cef::devtools::Stop();
  platform_cef::engine::ReportRefusals();
  StopContext(context);
  context.initialized = false;
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  return platform_cef::CurrentlyOn(thread_id);
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(thread_id, std::move(task), 0);
}

bool CefPostTask(CefThreadId thread_id, absl::AnyInvocable<void() &&> task) {
  return platform_cef::PostTask(thread_id, std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task,
                        std::int64_t delay_ms) {
  if (!task) return false;
  return platform_cef::PostTask(
      thread_id, [task = std::move(task)]() mutable { task->Execute(); },
      delay_ms);
}

bool CefPostDelayedTask(CefThreadId thread_id,
                        absl::AnyInvocable<void() &&> task,
                        std::int64_t delay_ms) {
  return platform_cef::PostTask(thread_id, std::move(task), delay_ms);
}
