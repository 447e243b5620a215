/*
 * Creates a unique temporary directory and names it in KS_REGISTRY_DIR; the destructor undoes
 * both, but only when the directory was made.
 */
#include "platform/win32/testing/temp_registry.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform_win32 {

TempRegistry::TempRegistry(std::string_view name) {
  std::string dir = "/tmp/" + std::string(name) + ".XXXXXX";
  // mkdtemp fills in the XXXXXX in place; on failure root_ stays empty, so ok() is false.
  if (mkdtemp(dir.data()) == nullptr) return;
  root_ = dir;
  setenv("KS_REGISTRY_DIR", root_.c_str(), 1);
}

TempRegistry::~TempRegistry() {
  if (!ok()) return;
  unsetenv("KS_REGISTRY_DIR");
  std::error_code ignored;
  // The error_code overload, so a failed removal does not throw from the destructor.
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace platform_win32
