#include "platform/cef/cef_crash_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "base/log/log.h"
#include "platform/cef/crash_seam.h"

namespace {

struct CrashKeys {
  std::mutex mutex;
  bool environment_read = false;
  std::string environment_file;
  std::string file;  // The file the keys below belong to; empty: disabled.
  std::map<std::string, std::string> keys;
};

CrashKeys& State() {
  static CrashKeys* state = new CrashKeys;
  return *state;
}

// Brings the state to the file chosen now, forgetting the keys of another
// one. Call with the mutex held.
void SyncLocked(CrashKeys& state) {
  std::string file;
  if (platform_cef::crash_seam::TestCrashKeysFile == nullptr ||
      !platform_cef::crash_seam::TestCrashKeysFile(&file)) {
    if (!state.environment_read) {
      state.environment_read = true;
      const char* value = std::getenv("KS_CRASH_KEYS_FILE");
      if (value != nullptr) state.environment_file = value;
    }
    file = state.environment_file;
  }
  if (file != state.file) {
    state.file = std::move(file);
    state.keys.clear();
  }
}

// Writes every key to a temporary file beside the target, then renames it
// over the target. Call with the mutex held.
void WriteLocked(const CrashKeys& state) {
  std::string text;
  for (const auto& [key, value] : state.keys) {
    text += key + "=" + value + "\n";
  }
  const std::string temp = state.file + ".tmp" + std::to_string(getpid());
  const int fd =
      open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), state.file.c_str()) != 0) {
    unlink(temp.c_str());
    LOG(WARNING) << "Could not write the crash keys file " << state.file;
  }
}

}  // namespace

bool CefCrashReportingEnabled() {
  CrashKeys& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  SyncLocked(state);
  return !state.file.empty();
}

void CefSetCrashKeyValue(const CefString& key, const CefString& value) {
  const std::string k = key.ToString();
  std::string v = value.ToString();
  if (k.empty() || k.find_first_of("=\r\n") != std::string::npos) return;
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  CrashKeys& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  SyncLocked(state);
  if (state.file.empty()) return;
  if (v.empty()) {
    state.keys.erase(k);
  } else {
    state.keys[k] = std::move(v);
  }
  WriteLocked(state);
}
