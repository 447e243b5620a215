// The seam between the WinINet stand-in and its test hook
// (platform/wininet/testing/wininet_test_hook.h). Only the hook library
// defines InstalledSeam; the stand-in refers to it weakly, so in a program
// that does not link the hook (the shipped client) it is null and nothing
// here can change an endpoint or a certificate check. Tests use the hook's
// own interface, not this one.
#ifndef PLATFORM_WININET_TEST_SEAM_H_
#define PLATFORM_WININET_TEST_SEAM_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/wininet/wininet.h"

namespace wininet_seam {

// One WinINet call as the hook records it.
struct Call {
  std::string function;        // "HttpOpenRequestA"
  HINTERNET handle = nullptr;  // The handle the call acted on.
  // Arguments by name, in call order, as text ("flags" -> "0x84400200").
  std::vector<std::pair<std::string, std::string>> arguments;
  HINTERNET returned_handle = nullptr;  // What an opening call returned.
  bool succeeded = false;
  DWORD error = 0;  // The last error set by a failed call.

  // The named argument's text, or "" when the call had none of that name.
  std::string Argument(const std::string& name) const {
    for (const auto& [key, value] : arguments) {
      if (key == name) return value;
    }
    return "";
  }
};

// What a transfer changes when the hook is active. Both only add trust or
// redirect the connection; neither can weaken a check.
struct Overrides {
  // PEM certificates trusted besides the system's store.
  std::string extra_ca_pem;
  // "HOST:PORT:ADDRESS:PORT" entries: connect to ADDRESS:PORT for a URL of
  // HOST:PORT, while TLS names and Host stay the URL's.
  std::vector<std::string> connect_to;
};

class Seam {
 public:
  virtual ~Seam() = default;
  virtual Overrides GetOverrides() = 0;
  virtual bool IsRecording() = 0;
  // A call being recorded has begun; its Record follows when it returns.
  virtual void Begin(const std::string& function) = 0;
  virtual void Record(Call call) = 0;
};

// The hook's seam; defined only in the test hook library.
Seam* InstalledSeam() __attribute__((weak));

}  // namespace wininet_seam

#endif  // PLATFORM_WININET_TEST_SEAM_H_
