/*
 * Implements ShellExecuteA/W and SHGetKnownFolderPath on POSIX. Both ShellExecute entry points
 * turn their arguments into a ShellExecuteCall and hand it to Execute, which tries three things in
 * order: a linked test hook, then a log file named by the environment, then actually opening the
 * target. URLs and non-executable targets are passed to xdg-open. Executables are started through
 * StartDetached. Known folders are taken from absolute XDG_* or HOME settings and returned in a
 * malloc'd wide buffer that CoTaskMemFree releases.
 */
#include "platform/win32/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/shell_seam.h"
#include "platform/win32/text.h"

extern char** environ;

namespace platform_win32 {
namespace {

// Packs the int status into the pointer-typed return value, as ShellExecute reports results.
HINSTANCE Result(int value) {
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value));
}

// Any value above 32 means success to callers; this one is returned for every started or recorded
// call.
constexpr int kStarted = 42;

// Requires at least two characters before the first ':', so a drive path such as C:\x is not a
// URL. The first character must be a letter; later ones may also be digits, '+', '-' or '.'. For
// "ms-settings:privacy" the scheme is "ms-settings", lowercased.
bool IsUrl(std::wstring_view file, std::wstring* scheme) {
  const size_t colon = file.find(L':');
  if (colon == std::wstring_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = file[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool other =
        (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!letter && !(i > 0 && other)) return false;
  }
  scheme->clear();
  for (size_t i = 0; i < colon; ++i) scheme->push_back(towlower(file[i]));
  return true;
}

// Appends one line describing the call to the file the environment names.
int Record(const char* log_path, const ShellExecuteCall& call) {
  std::string line = WideToUtf8(call.verb) + '\t' + WideToUtf8(call.file) +
                     '\t' + WideToUtf8(call.parameters) + '\t' +
                     WideToUtf8(call.directory) + '\t' +
                     std::to_string(call.show) + '\n';
  // O_APPEND keeps each whole line at the end even when several processes log to the same file.
  const int fd =
      open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return SE_ERR_ACCESSDENIED;
  // A short write counts as failure, so a partial line is reported as SE_ERR_ACCESSDENIED.
  const bool ok =
      write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return ok ? kStarted : SE_ERR_ACCESSDENIED;
}

// Starts `argv` detached (its own session, reaped by an intermediate
// child) in `directory`. False when it could not be started.
bool StartDetached(const std::vector<std::string>& argv,
                   const std::string& directory) {
  // The pointers refer into `argv`'s strings, which outlive the spawn because the caller owns
  // them.
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  int status_pipe[2];
  // O_CLOEXEC keeps both pipe ends out of the spawned program.
  if (pipe2(status_pipe, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(status_pipe[0]);
    close(status_pipe[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(status_pipe[0]);
    // The new session is inherited by the grandchild, detaching it from the caller's terminal and
    // process group.
    setsid();
    // On chdir failure nothing is written, so the parent reads end-of-file, `ok` stays 0 and the
    // result is false.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    pid_t grandchild;
    const int error = posix_spawnp(&grandchild, args[0], nullptr, nullptr,
                                   args.data(), environ);
    const char ok = error == 0 ? 1 : 0;
    (void)!write(status_pipe[1], &ok, 1);
    // The intermediate child exits at once, so the grandchild is never the caller's child and
    // needs no reaping by it.
    _exit(0);
  }
  close(status_pipe[1]);
  char ok = 0;
  // Blocks until the child reports the spawn result or exits; EINTR is retried.
  while (read(status_pipe[0], &ok, 1) < 0 && errno == EINTR) {
  }
  close(status_pipe[0]);
  int status;
  // Reaps the intermediate child so no zombie is left behind.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return ok == 1;
}

bool XdgOpenAvailable() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // Using <= also tests the last entry after the final ':'; an unset PATH falls back to
  // /usr/bin:/bin.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

int OpenWithXdg(const std::string& target) {
  if (!XdgOpenAvailable()) return SE_ERR_NOASSOC;
  return StartDetached({"xdg-open", target}, "") ? kStarted : SE_ERR_NOASSOC;
}

int Execute(const ShellExecuteCall& call) {
  // The hook pointer is null unless the hook library is linked, so the check comes before the
  // call.
  if (int result; shell_seam::RunShellExecuteHook != nullptr &&
                  shell_seam::RunShellExecuteHook(call, &result)) {
    return result;
  }
  if (const char* log = std::getenv("KS_SHELL_EXECUTE_LOG");
      log != nullptr && log[0] != '\0') {
    return Record(log, call);
  }
  // A null verb arrives as empty and is treated as "open"; every other verb is refused.
  if (!call.verb.empty() && call.verb != L"open") return SE_ERR_NOASSOC;
  std::wstring scheme;
  if (IsUrl(call.file, &scheme)) {
    if (scheme == L"http" || scheme == L"https" || scheme == L"mailto" ||
        scheme == L"file") {
      return OpenWithXdg(WideToUtf8(call.file));
    }
    return SE_ERR_NOASSOC;
  }
  std::string directory = ToNativePath(call.directory);
  // A relative directory is made absolute. For example, working directory /r/client and native
  // directory ../service/ give /r/client/../service/.
  if (!directory.empty() && directory[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return SE_ERR_PNF;
    directory = std::string(cwd) + "/" + directory;
  }
  struct stat st;
  // The directory is checked before the file, so a missing directory yields SE_ERR_PNF even when
  // the file is missing too.
  if (!directory.empty() &&
      (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    return SE_ERR_PNF;
  }
  std::string file = ToNativePath(call.file);
  if (file.empty()) return SE_ERR_FNF;
  if (file[0] != '/' && !directory.empty()) file = directory + "/" + file;
  if (stat(file.c_str(), &st) != 0) return SE_ERR_FNF;
  if (S_ISDIR(st.st_mode)) return OpenWithXdg(file);
  if (access(file.c_str(), X_OK) != 0) return OpenWithXdg(file);
  // posix_spawnp searches PATH only for names without a slash, so a relative name gets "./" and
  // runs from `directory`.
  std::vector<std::string> argv = {file[0] == '/' ? file : "./" + file};
  if (!call.parameters.empty()) {
    // The parameters are a command line without a program name.
    std::vector<std::wstring> split =
        SplitCommandLine(L"\"\" " + call.parameters);
    for (size_t i = 1; i < split.size(); ++i) {
      argv.push_back(WideToUtf8(split[i]));
    }
  }
  return StartDetached(argv, directory) ? kStarted : SE_ERR_ACCESSDENIED;
}

// Null arguments become empty strings, which is how Execute sees an omitted verb, directory or
// parameters.
std::wstring Wide(LPCWSTR text) { return text ? text : L""; }
std::wstring Wide(LPCSTR text) { return Utf8ToWide(text ? text : ""); }

// An absolute path from the environment, or nullopt.
std::optional<std::string> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> KnownFolder(const KNOWNFOLDERID& id) {
  const std::optional<std::string> home = AbsoluteEnv("HOME");
  // Prefers an absolute XDG setting, then HOME/below, else nullopt; a relative XDG value is
  // ignored.
  auto or_home = [&](const char* env,
                     const char* below) -> std::optional<std::string> {
    if (auto value = AbsoluteEnv(env)) return value;
    if (home) return *home + "/" + below;
    return std::nullopt;
  };
  if (id == FOLDERID_Documents)
    return or_home("XDG_DOCUMENTS_DIR", "Documents");
  if (id == FOLDERID_Desktop) return or_home("XDG_DESKTOP_DIR", "Desktop");
  if (id == FOLDERID_Downloads) return or_home("XDG_DOWNLOAD_DIR", "Downloads");
  if (id == FOLDERID_LocalAppData)
    return or_home("XDG_DATA_HOME", ".local/share");
  if (id == FOLDERID_Profile) return home;
  return std::nullopt;
}

}  // namespace

}  // namespace platform_win32

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT show) {
  using platform_win32::Wide;
  return platform_win32::Result(platform_win32::Execute(
      {Wide(verb), Wide(file), Wide(parameters), Wide(directory), show}));
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file,
                        LPCWSTR parameters, LPCWSTR directory, INT show) {
  using platform_win32::Wide;
  return platform_win32::Result(platform_win32::Execute(
      {Wide(verb), Wide(file), Wide(parameters), Wide(directory), show}));
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token,
                             PWSTR* path) {
  // *path is cleared before any other check, so every failure after this point leaves it null.
  if (path == nullptr) return E_INVALIDARG;
  *path = nullptr;
  if (token != nullptr) return E_INVALIDARG;
  std::optional<std::string> folder = platform_win32::KnownFolder(id);
  if (!folder) return E_FAIL;
  // Trailing separators are dropped, as Windows returns folders.
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  const std::wstring wide = platform_win32::Utf8ToWide(*folder);
  // Allocated with malloc so that CoTaskMemFree, which calls free, can release it.
  auto* buffer =
      static_cast<PWSTR>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
  if (buffer == nullptr) return E_FAIL;
  std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  *path = buffer;
  return S_OK;
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }
