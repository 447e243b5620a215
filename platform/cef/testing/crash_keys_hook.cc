/*
 * Holds the crash-keys file a test has chosen, behind one mutex. SetCrashReportingForTesting
 * records the path, crash_seam::TestCrashKeysFile passes it to the crash code, and
 * GetCrashKeysForTesting reads that file back as key=value lines. Unset and empty differ: the seam
 * reports unset as false but passes an empty path on.
 */
#include "platform/cef/testing/crash_keys_hook.h"

#include <fstream>
#include <mutex>
#include <optional>

#include "platform/cef/crash_seam.h"

namespace platform_cef {
namespace {

std::mutex& HookMutex() {
  // Allocated once and never freed, so it stays usable during static destruction.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Unset until a test chooses.
std::optional<std::string>& ChosenFile() {
  static auto* file = new std::optional<std::string>;
  return *file;
}

}  // namespace

void SetCrashReportingForTesting(const std::string& keys_file) {
  std::lock_guard<std::mutex> lock(HookMutex());
  ChosenFile() = keys_file;
}

std::map<std::string, std::string> GetCrashKeysForTesting() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // Copies the path under the lock, then reads the file without holding it.
    if (!ChosenFile() || ChosenFile()->empty()) return {};
    file = *ChosenFile();
  }
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Splits at the first '=', so a value may itself contain '='; a repeated key keeps its last
    // value.
    keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

bool crash_seam::TestCrashKeysFile(std::string* file) {
  std::lock_guard<std::mutex> lock(HookMutex());
  if (!ChosenFile()) return false;
  *file = *ChosenFile();
  return true;
}

}  // namespace platform_cef
