/*
 * Directory queries and creation on paths first turned into native form by
 * platform_win32::ToNativePath.
 */
#include "platform/cef/cef_file_util.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win32/text.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CefDirectoryExists(const CefString& path) {
  const std::string native = platform_win32::ToNativePath(path.ToString());
  return !native.empty() && IsDirectory(native);
}

bool CefCreateDirectory(const CefString& full_path) {
  const std::string native = platform_win32::ToNativePath(full_path.ToString());
  if (native.empty()) return false;
  // Makes each prefix ending before a '/', then the whole path; starting at 1 skips the empty
  // prefix of an absolute path, and EEXIST passes so existing parents are fine.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i == native.size() || native[i] == '/') {
      const std::string prefix = native.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  // EEXIST also comes for a plain file, so this final check is what fails then.
  return IsDirectory(native);
}
