// Text and path helpers shared by the Windows stand-ins (and the CEF
// stand-in built on them). Not part of the Windows API. Outside platform/
// two places use it, to turn wide text into UTF-8 (the stand-in has no
// WideCharToMultiByte); platform/README.md lists them, and the one other
// place there that converts wide text, with a WideToUtf8 of its own:
// client/common/shell/shell_util.cc.
//
// Wide text is UTF-32 here (wchar_t holds code points). Conversions never
// fail: malformed input becomes U+FFFD, so hostile bytes cannot stop a call.
#ifndef PLATFORM_WIN32_TEXT_H_
#define PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform_win32 {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// A Windows-form path ("C:\x\y", "a\b/c") as this system's path: both
// separators become '/'. Nothing else changes.
std::string ToNativePath(std::wstring_view windows_path);
std::string ToNativePath(std::string_view windows_path);

// The Windows command-line rules (those of CommandLineToArgvW):
// QuoteCommandLine joins argv so that SplitCommandLine gives it back
// unchanged. The first element is the program; it may not contain '"'
// (Windows forbids it; such quotes are dropped).
std::wstring QuoteCommandLine(const std::vector<std::wstring>& argv);
std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line);
// One argument (not the program) quoted so that SplitCommandLine reads it
// back as one argument; left bare when nothing in it needs quoting.
std::wstring QuoteArgument(std::wstring_view arg);

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_TEXT_H_
