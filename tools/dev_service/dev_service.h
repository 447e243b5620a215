// The development service: the client's peer on the pipe when no real
// background service is at hand. A Linux tool, not part of the client.
//
// It makes the two pipes, starts the client with `--s2c=` and `--c2s=` set
// to the descriptors the client inherits, writes the sync word and checks
// the client's, answers every request of the client with `empty_response`,
// sends its script of requests, and logs (klog, INFO) each datagram it sends
// or receives as one line in which every "...token" field shows only its
// length. When the script is answered (or its answers are overdue) and the
// hold time has passed, or when the service gets SIGTERM or SIGINT, it sends
// SIGTERM to the client and returns the client's exit code. The client is
// started directly (posix_spawn), never through a shell. Every timeout runs
// on the steady clock, so a stepped wall clock neither cuts one short nor
// stretches it.
//
// SIGUSR1 sends the client one more request, `sync_local_state_request` with
// request id "probe-N", at any time after the handshake, also while the
// client is ending: its answer, or its absence, tells whether the client's
// channel still serves requests then. While the client ends, the service
// keeps reading the pipe and logs what arrives and the pipe's end.
//
// Single-threaded: one poll loop over the pipes and a signalfd. RunDevService
// blocks SIGTERM, SIGINT and SIGCHLD in the calling thread for its duration;
// call it from the main thread of a process with no other threads.
#ifndef TOOLS_DEV_SERVICE_DEV_SERVICE_H_
#define TOOLS_DEV_SERVICE_DEV_SERVICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::dev_service {

// The 10 bytes each side writes first.
inline constexpr char kSyncWord[] = "KESTRUNE01";
// Longer frames from the client end the run.
inline constexpr uint32_t kMaxFrameLength = 64u << 20;

// Exit codes of the service's own failures; otherwise it returns the
// client's code (128 + the signal number when a signal ended it).
inline constexpr int kExitProtocolError = 2;
inline constexpr int kExitStartFailed = 125;

struct DevServiceOptions {
  // Executable of the client and the arguments after the two pipe switches.
  std::string client_path;
  std::vector<std::string> client_args;
  // Sent in order after the handshake; empty request ids are numbered.
  std::vector<orrendel::kestrune::service::v1::Datagram> script;
  // How long to wait for the script's answers (the client drops requests it
  // has no handler for, unanswered).
  absl::Duration answer_timeout = absl::Seconds(10);
  // How long to keep serving once the script is done; infinite means until
  // the client exits or the service is told to stop.
  absl::Duration hold = absl::ZeroDuration();
  // How long the client gets to end after SIGTERM before SIGKILL: a client
  // ends in well under a second, but one built with sanitizers on a busy
  // machine may take seconds, and only one that hangs should be killed.
  absl::Duration stop_timeout = absl::Seconds(30);
};

int RunDevService(const DevServiceOptions& options);

}  // namespace kestrune::dev_service

#endif  // TOOLS_DEV_SERVICE_DEV_SERVICE_H_
