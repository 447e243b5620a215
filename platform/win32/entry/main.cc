// The C entry point of a Windows-shaped program: hands control to the
// program's wWinMain as Windows would.
#include <string>
#include <vector>

#include "platform/win32/entry.h"
#include "platform/win32/text.h"

int main() {
  // wWinMain gets the command line without the program name.
  std::vector<std::wstring> argv =
      platform_win32::SplitCommandLine(GetCommandLineW());
  std::wstring arguments;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) arguments += L' ';
    arguments += platform_win32::QuoteArgument(argv[i]);
  }
  return wWinMain(GetModuleHandleW(nullptr), nullptr, arguments.data(),
                  SW_SHOWNORMAL);
}
