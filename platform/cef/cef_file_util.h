// Directory helpers. Paths are Windows-form ('\' and '/' both separate);
// relative paths are taken from the working directory. Blocking file work:
// not for threads that must stay responsive.
#ifndef PLATFORM_CEF_CEF_FILE_UTIL_H_
#define PLATFORM_CEF_CEF_FILE_UTIL_H_

#include "platform/cef/cef_string.h"

bool CefDirectoryExists(const CefString& path);
// Creates the directory and any missing parents; true when it exists
// afterwards (also when it already did). False for an empty path.
bool CefCreateDirectory(const CefString& full_path);

#endif  // PLATFORM_CEF_CEF_FILE_UTIL_H_
