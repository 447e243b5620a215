// Test support for the development service's tests: one run of the service
// program with the stand-in client beside it (both built into the test's
// own folder), its log and output in a scratch folder.
#ifndef TOOLS_DEV_SERVICE_SERVICE_RUN_H_
#define TOOLS_DEV_SERVICE_SERVICE_RUN_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "testing/test_waits.h"

namespace kestrune::dev_service {

class ServiceRun {
 public:
  ServiceRun();
  ServiceRun(const ServiceRun&) = delete;
  ServiceRun& operator=(const ServiceRun&) = delete;
  // Kills the service when it still runs, and removes the files named in
  // the scratch folder.
  ~ServiceRun();

  // `name` in the scratch folder.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The programs in the test's folder.
  std::string service() const { return bin_dir_ + "/dev_service"; }
  std::string stand_in_client() const {
    return bin_dir_ + "/dev_service_test_client";
  }

  // Writes the scratch file "script".
  void WriteScript(const std::string& text);
  // Writes the scratch file `name` (removed at the end), replacing what it
  // held at once: a reader sees the old text or the new.
  void WriteFile(const std::string& name, const std::string& text,
                 bool executable = false);

  // Starts the service with --client and --log_file, then `args`; its and
  // the client's output go to the scratch file "out". The client is the
  // stand-in unless `client` names another; `env` is the service's whole
  // environment, this process's when absent.
  void Start(std::vector<std::string> args, std::string client = "",
             std::optional<std::vector<std::string>> env = std::nullopt);

  // The service's exit code, or nullopt when it did not end in time.
  std::optional<int> Wait(
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout);

  void Signal(int signal_number);

  static std::string Read(const std::string& path);
  std::string log() const { return Read(Path("log")); }
  std::string out() const { return Read(Path("out")); }

  // True once the log contains `text`.
  bool AwaitLog(
      const std::string& text,
      absl::Duration timeout = ::orrendel::kestrune::testing::kHangTimeout);

 private:
  std::string bin_dir_;
  std::string dir_;
  std::vector<std::string> files_;
  pid_t pid_ = -1;
};

}  // namespace kestrune::dev_service

#endif  // TOOLS_DEV_SERVICE_SERVICE_RUN_H_
