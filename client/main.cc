// Entry of every process of the client: the browser process and each CEF
// sub-process. A browser process started without both pipe switches starts
// the background service instead and exits; the service starts the client
// again with its pipes.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/log/log.h"
#include "client/auth/credentials_manager_impl.h"
#include "client/browser_app.h"
#include "client/cef_wrapper.h"
#include "client/common/frontend_urls.h"
#include "client/common/system/default_win32_api.h"
#include "client/common/system/system_health_win.h"
#include "client/common/user_dirs/user_dirs.h"
#include "client/crash_keys.h"
#include "client/i18n/i18n.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/render_app.h"
#include "client/windows_os_window_manager.h"
#include "logging/delegate/registry_util.h"
#include "logging/event_codes.pb.h"
#include "logging/kestrune_recorder.h"
#include "logging/kestrune_recorder_from_registry.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_file_util.h"
#include "platform/win32/entry.h"
#include "platform/win32/shell.h"
#include "platform/win32/windows.h"

namespace {

using ::kestrune::desktop::BrowserApp;
using ::kestrune::desktop::RenderApp;
using ::kestrune::logging::KestruneRecorder;
using Recorder = ::orrendel::metricsrecorder::MetricsRecorder<
    ::wireless_selvane_kestrune::RecordDetails>;
namespace i18n = ::kestrune::desktop::i18n;
namespace codes = ::kestrune::logging;

constexpr wchar_t kAppUserModelId[] = L"Vexlor.Orrendel";
constexpr char kClientVersion[] = "26.3.725.2";
constexpr int kFallbackLogSource = 1518;

bool IsBrowserProcess(const CefRefPtr<CefCommandLine>& command_line) {
  return !command_line->HasSwitch("type");
}

wireless_selvane_kestrune::SessionInvariants MakeReleaseSessionInvariants(
    const std::string& version) {
  wireless_selvane_kestrune::SessionInvariants invariants;
  invariants.mutable_release()->set_app_version(version);
  return invariants;
}

// Reads a pipe handle value as a signed 32-bit decimal (leading white
// space and a sign allowed, reading stops at the first non-digit). Null when
// it has no digits, leaves the 32-bit range or is not a usable handle.
HANDLE ParseHandle(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT32_MIN ||
      value > INT32_MAX) {
    return nullptr;
  }
  if (value < 1 || value > 0x7FFFFFFE) return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

void ShutDownRecorder(std::unique_ptr<Recorder>& recorder) {
  recorder->Shutdown();
  recorder.reset();
}

std::string PrepareConfigDirectory(const CefRefPtr<CefCommandLine>& line,
                                   Recorder* recorder) {
  std::string directory;
  if (line->HasSwitch("config_dir")) {
    directory = line->GetSwitchValue("config_dir").ToString();
  }
  if (directory.empty() && !kestrune::desktop::GetUserDataDir(&directory)) {
    recorder->AddInstantEvent(codes::KLT_CONFIG_DIRECTORY_FETCH_FAILED);
    directory.clear();
  }
  if (!directory.empty() && !CefDirectoryExists(directory) &&
      !CefCreateDirectory(directory)) {
    LOG(WARNING) << "Could not create config directory: " << directory;
    recorder->AddInstantEvent(codes::KLT_CONFIG_DIRECTORY_CREATION_FAILED);
  }
  if (directory.empty()) LOG(WARNING) << "Config directory is not specified";
  return directory;
}

}  // namespace

int wWinMain(HINSTANCE instance, HINSTANCE /*previous*/,
             LPWSTR /*command_line*/, int /*show_command*/) {
  SetCurrentProcessExplicitAppUserModelID(kAppUserModelId);

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());

  const std::string requested_language =
      command_line->GetSwitchValue("language").ToString();
  const std::string language = i18n::Initialize(requested_language);

  std::unique_ptr<Recorder> recorder =
      codes::CreateKestruneRecorderFromRegistry(
          kFallbackLogSource, codes::delegate::CreateRegistryUtil(),
          KestruneRecorder::Create);
  if (recorder == nullptr) {
    recorder = std::make_unique<orrendel::metricsrecorder::NullRecorder<
        wireless_selvane_kestrune::RecordDetails>>();
  }
  recorder->MergeSessionInvariants(
      MakeReleaseSessionInvariants(kClientVersion));

  const bool browser_process = IsBrowserProcess(command_line);
  if (browser_process) {
    recorder->AddInstantEvent(codes::KLT_BROWSER_PROCESS_STARTED);
  }
  if (browser_process &&
      (!command_line->HasSwitch("s2c") || !command_line->HasSwitch("c2s"))) {
    recorder->AddInstantEvent(codes::KLT_REDIRECTING_TO_SERVICE);
    i18n::Deinitialize();
    ShutDownRecorder(recorder);
    // Whether the service started is not examined: the service shows its
    // own failure, and the client has nothing to show without it.
    ShellExecuteA(nullptr, "open", "Service.exe", nullptr, "..\\service\\",
                  SW_SHOWNORMAL);
    return 1;
  }

  CefRefPtr<CefApp> app;
  CefRefPtr<BrowserApp> browser_app;
  if (browser_process) {
    CefRefPtr<kestrune::desktop::SystemHealth> system_health =
        new kestrune::desktop::SystemHealthWin(
            std::make_unique<kestrune::desktop::DefaultWin32Api>());
    auto frontend_urls = std::make_unique<kestrune::desktop::FrontendUrls>(
        command_line->GetSwitchValue("startup_url").ToString());
    CefRefPtr<kestrune::desktop::WindowManager> window_manager =
        new kestrune::desktop::WindowsOsWindowManager(
            std::make_unique<kestrune::desktop::CefWrapper>(),
            std::make_unique<kestrune::desktop::DefaultWin32Api>());
    CefRefPtr<CredentialsManager> credentials_manager =
        new CredentialsManagerImpl();
    browser_app =
        new BrowserApp(credentials_manager, window_manager, recorder.get(),
                       std::move(frontend_urls), system_health);
    app = browser_app;
  } else if (command_line->GetSwitchValue("type").ToString() == "renderer") {
    recorder->AddInstantEvent(codes::KLT_RENDER_PROCESS_STARTED);
    app = new RenderApp();
  }

  const std::string config_dir =
      PrepareConfigDirectory(command_line, recorder.get());

  std::thread(kestrune::desktop::SetCrashKeysWhenReady).detach();

  const CefMainArgs main_args(instance);
  const int exit_code = CefExecuteProcess(main_args, app, nullptr);
  if (exit_code >= 0) {
    i18n::Deinitialize();
    ShutDownRecorder(recorder);
    return exit_code;
  }

  const int64_t running_time =
      recorder->StartDurationEvent(codes::KLT_RUNNING_TIME);

  CefSettings settings;
  // CEF's sandbox needs a separate sandbox library the client does not ship.
  settings.no_sandbox = true;
  settings.command_line_args_disabled = true;
  settings.javascript_flags = "--noexpose_wasm";
  settings.background_color = 0xFF000000;
  const std::string log_file = command_line->GetSwitchValue("log").ToString();
  if (log_file.empty()) {
    recorder->AddInstantEvent(codes::KLT_LOG_FILE_OUTPUT_FAILED);
  } else {
    settings.log_file = log_file;
  }
  if (!config_dir.empty()) {
    const std::string root_cache =
        kestrune::desktop::JoinPath(config_dir, "CEF");
    settings.root_cache_path = root_cache;
    settings.cache_path = kestrune::desktop::JoinPath(root_cache, "cache");
  }
  settings.locale = language;
  settings.accept_language_list = language;

  // Without CEF there is no message loop to run and nothing to show: stop
  // before the channel exists, so the service sees the pipes close.
  if (!CefInitialize(main_args, settings, app, nullptr)) {
    LOG(ERROR) << "CEF initialization failed";
    recorder->EndDurationEvent(running_time);
    i18n::Deinitialize();
    ShutDownRecorder(recorder);
    return 1;
  }

  LOG(INFO) << "I18N language: " << language
            << " (requested: " << requested_language << ")";

  auto fail_handle = [&](const char* message) {
    LOG(ERROR) << message;
    CefShutdown();
    recorder->EndDurationEvent(running_time);
    i18n::Deinitialize();
    ShutDownRecorder(recorder);
    return 1;
  };
  HANDLE s2c = ParseHandle(command_line->GetSwitchValue("s2c").ToString());
  if (s2c == nullptr) return fail_handle("Invalid s2c param");
  HANDLE c2s = ParseHandle(command_line->GetSwitchValue("c2s").ToString());
  if (c2s == nullptr) return fail_handle("Invalid c2s param");

  auto ipc_handler = std::make_unique<kestrune::ipc::IpcHandler>(s2c, c2s);
  browser_app->SetIpcHandler(ipc_handler.get());
  ipc_handler->Start();

  CefRunMessageLoop();

  browser_app->OnBeforeShutdown();
  CefShutdown();
  // The channel goes before what its handlers use: once it is deleted no
  // request can reach the catalog, the recorder or the application. The
  // steps the service and CEF can observe keep their order.
  ipc_handler.reset();
  recorder->EndDurationEvent(running_time);
  i18n::Deinitialize();
  ShutDownRecorder(recorder);
  browser_app = nullptr;
  app = nullptr;
  command_line = nullptr;
  return 0;
}
