// A test fixture for tests that run the client program (and the development
// service that starts it) as whole processes. Each test gets a folder of its
// own holding the client's registry, local application data, shell log and
// crash keys file; the children see nothing else of the test's environment
// but the sanitizers' options and PATH, and run in that folder.
#ifndef CLIENT_TESTING_CLIENT_PROGRAM_TEST_H_
#define CLIENT_TESTING_CLIENT_PROGRAM_TEST_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "client/testing/child_processes.h"
#include "gtest/gtest.h"

namespace kestrune::process_testing {

class ClientProgramTest : public ::testing::Test {
 protected:
  // `folder_prefix` names the test's folder; the timeouts are what Wait and
  // AwaitText allow when the caller names none.
  ClientProgramTest(std::string folder_prefix, absl::Duration wait_timeout,
                    absl::Duration await_timeout);

  // Makes the folder with its registry/ and data/, and points the data
  // folder there and the home at the folder.
  void SetUp() override;
  // Ends the children still running, before anything a subclass holds (a
  // server they talk to) goes.
  void TearDown() override;

  // `name` inside the test's folder.
  std::string Path(const std::string& name) const;
  static std::string Service();

  // Starts `program` with `args` in the test's folder; its output goes to
  // the file `out_name` there.
  pid_t Start(const std::string& program, std::vector<std::string> args,
              const std::string& out_name);
  // The exit code, or nullopt when it did not end in time.
  std::optional<int> Wait(pid_t pid);
  std::optional<int> Wait(pid_t pid, absl::Duration timeout);
  // True once the file `file` of the test's folder holds `text`.
  bool AwaitText(const std::string& file, const std::string& text);
  bool AwaitText(const std::string& file, const std::string& text,
                 absl::Duration timeout);

  // A moment of a client's start: the text its output shows by then, or
  // empty for the moment its main() starts (it catches SIGTERM from then).
  struct StartMoment {
    std::string name;
    std::string shown;
  };
  // Starts `program` with `args` once for each moment and sends it SIGTERM
  // as soon as the moment comes: each run must end with 0 through the
  // client's usual shutdown, which says what it could not upload.
  void ExpectSigtermAtEachMomentEndsWith0(
      const std::string& program, const std::vector<std::string>& args,
      const std::vector<StartMoment>& moments);

  // What the children get besides the folder's variables.
  virtual std::vector<std::string> ExtraEnvironment() const { return {}; }

  std::string dir_;
  // The local application data folder comes from these; a relative value is
  // not a folder.
  std::string data_home_;
  std::string home_;

 private:
  const std::string folder_prefix_;
  const absl::Duration wait_timeout_;
  const absl::Duration await_timeout_;
  // Declared first, so it is removed after the children end.
  TempDir temp_;
  ChildProcesses children_;
};

}  // namespace kestrune::process_testing

#endif  // CLIENT_TESTING_CLIENT_PROGRAM_TEST_H_
