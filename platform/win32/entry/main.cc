// The C entry point of a Windows-shaped program: hands control to the
// program's wWinMain as Windows would. A termination request is held from
// here on (see termination.h): it reaches the program through its message
// loop, however early it comes.
#include <string>
#include <vector>

#include "platform/win32/entry.h"
#include "platform/win32/termination.h"
#include "platform/win32/text.h"

int main() {
  platform_win32::HoldTerminationRequests();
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
