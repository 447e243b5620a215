/*
 * Supplies Win32 process-entry calls on a Linux host. The command line is rebuilt once from
 * /proc/self/cmdline, quoted into one string and kept for the life of the process.
 * GetModuleHandleW answers only for the calling module. The app user model id is stored under a
 * mutex so tests can read it back.
 */
#include "platform/win32/entry.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/text.h"

// A stand-in module handle: only its identity matters.
struct HINSTANCE__ {
  int unused;
};

namespace {

HINSTANCE__ this_module;

std::mutex app_id_mutex;
std::wstring* app_id = nullptr;  // Never freed: read until exit.

std::vector<std::wstring> ReadOwnArgv() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  std::vector<std::wstring> argv;
  size_t start = 0;
  // Arguments are NUL-separated, and a trailing NUL ends the loop without adding an empty entry.
  // An unreadable or empty file still yields one empty argument.
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    argv.push_back(platform_win32::Utf8ToWide(
        std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  if (argv.empty()) argv.emplace_back();
  return argv;
}

}  // namespace

LPWSTR GetCommandLineW() {
  // Built on the first call and never freed, so the returned pointer stays valid for the rest of
  // the process.
  static std::wstring* line =
      new std::wstring(platform_win32::QuoteCommandLine(ReadOwnArgv()));
  return line->data();
}

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  // Only a null name, meaning the calling module, is known; any named module fails with
  // ERROR_FILE_NOT_FOUND.
  if (module_name == nullptr) return &this_module;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HRESULT SetCurrentProcessExplicitAppUserModelID(PCWSTR id) {
  if (id == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(app_id_mutex);
  if (app_id == nullptr) app_id = new std::wstring;
  *app_id = id;
  return S_OK;
}

namespace platform_win32 {
std::wstring GetAppUserModelIdForTesting() {
  std::lock_guard<std::mutex> lock(app_id_mutex);
  return app_id ? *app_id : std::wstring();
}
}  // namespace platform_win32
