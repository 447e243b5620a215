// A stand-in for the client in the development service's tests: it runs an
// IpcHandler on the pipes it is given, handles the three requests of the
// service's default script, sends one request of its own, and reports each
// step as a line on stdout (never a token, only its length).
//
//   dev_service_test_client --s2c=N --c2s=N [--exit_code=N] [--exit_now]
//                           [--linger_seconds=N]
//                           [--misbehave=wrong_sync|long_frame|not_a_datagram]
//
// It ends on SIGTERM (or after 30 s) with --exit_code (default 0);
// --linger_seconds keeps its channel serving that much longer after the
// SIGTERM, as a client slow to end; --exit_now ends it at once with that
// code, before any handshake.
// --misbehave writes the named fault on the pipe instead of running a
// channel, then waits for SIGTERM the same way.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "client/ipc/ipc_handler_win.h"
#include "client/ipc/ipc_method.h"
#include "client/ipc/request_handler.h"
#include "client/ipc/respond_once_enforcer.h"
#include "platform/win32/windows.h"
#include "service/v1/proto/ipc.pb.h"

namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using ::kestrune::ipc::IpcHandler;
using ::kestrune::ipc::IpcMethod;
using ::kestrune::ipc::RequestHandler;
using ::kestrune::ipc::RespondOnceEnforcer;

// One whole line per write, so lines of different threads never mix.
void Say(const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t n =
      write(STDOUT_FILENO, line.data(), line.size());
}

void AnswerEmpty(std::unique_ptr<RespondOnceEnforcer> responder) {
  auto response = std::make_unique<v1::Datagram>();
  response->mutable_empty_response();
  responder->Respond(std::move(response));
}

class SyncLocalStateHandler
    : public RequestHandler<
          IpcMethod<v1::SyncLocalStateRequest, v1::EmptyResponse>> {
 public:
  void Handle(const v1::SyncLocalStateRequest& request,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    Say(absl::StrCat(
        "handled sync_local_state_request onboarded_accounts=",
        request.local_state().accounts_info().num_onboarded_accounts()));
    AnswerEmpty(std::move(responder));
  }
};

class UserStateHandler
    : public RequestHandler<IpcMethod<v1::UserStateUpdate, v1::EmptyResponse>> {
 public:
  void Handle(const v1::UserStateUpdate& request,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    Say(absl::StrCat("handled user_state_update access_token_length=",
                     request.access_token().size()));
    AnswerEmpty(std::move(responder));
  }
};

class NavigateHandler
    : public RequestHandler<
          IpcMethod<v1::ClientNavigateRequest, v1::EmptyResponse>> {
 public:
  void Handle(const v1::ClientNavigateRequest& request,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    Say(absl::StrCat("handled client_navigate_request destination=",
                     request.destination_case()));
    AnswerEmpty(std::move(responder));
  }
};

bool ReadInt(absl::string_view text, int* out) {
  return absl::SimpleAtoi(text, out);
}

// Writes what a broken client would; false for an unknown fault.
bool Misbehave(absl::string_view fault, int c2s) {
  std::string bytes;
  if (fault == "wrong_sync") {
    bytes = "KESTRUNE99";
  } else if (fault == "long_frame") {
    // A length of 64 MiB + 1, little-endian, after a good word.
    bytes =
        std::string(IpcHandler::kSyncWord) + std::string("\x01\x00\x00\x04", 4);
  } else if (fault == "not_a_datagram") {
    bytes = std::string(IpcHandler::kSyncWord) +
            std::string("\x03\x00\x00\x00\xff\xff\xff", 7);
  } else {
    return false;
  }
  [[maybe_unused]] const ssize_t n = write(c2s, bytes.data(), bytes.size());
  return true;
}

HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd));
}

}  // namespace

int main(int argc, char** argv) {
  int s2c = -1;
  int c2s = -1;
  int exit_code = 0;
  int linger_seconds = 0;
  bool exit_now = false;
  std::string fault;
  for (int i = 1; i < argc; ++i) {
    const absl::string_view arg = argv[i];
    bool ok = true;
    if (absl::StartsWith(arg, "--s2c=")) {
      ok = ReadInt(arg.substr(6), &s2c);
    } else if (absl::StartsWith(arg, "--c2s=")) {
      ok = ReadInt(arg.substr(6), &c2s);
    } else if (absl::StartsWith(arg, "--exit_code=")) {
      ok = ReadInt(arg.substr(12), &exit_code);
    } else if (absl::StartsWith(arg, "--linger_seconds=")) {
      ok = ReadInt(arg.substr(17), &linger_seconds) && linger_seconds >= 0;
    } else if (absl::StartsWith(arg, "--misbehave=")) {
      fault = std::string(arg.substr(12));
    } else if (arg == "--exit_now") {
      exit_now = true;
    } else {
      ok = false;
    }
    if (!ok) {
      Say(absl::StrCat("bad argument ", arg));
      return 64;
    }
  }
  if (exit_now) {
    Say("exiting at once");
    return exit_code;
  }
  if (s2c <= 0 || c2s <= 0) {
    Say("missing --s2c or --c2s");
    return 64;
  }
  Say(absl::StrCat("started with --s2c=", s2c, " --c2s=", c2s));

  // The channel's threads inherit this mask, so SIGTERM reaches sigtimedwait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const timespec limit = {30, 0};
  if (!fault.empty()) {
    if (!Misbehave(fault, c2s)) {
      Say(absl::StrCat("unknown fault ", fault));
      return 64;
    }
    Say(absl::StrCat("wrote ", fault));
    const int signal_number = sigtimedwait(&stop_signals, nullptr, &limit);
    Say(signal_number == SIGTERM ? "got SIGTERM" : "timed out");
    return exit_code;
  }

  // The handlers outlive the channel.
  SyncLocalStateHandler sync_handler;
  UserStateHandler user_handler;
  NavigateHandler navigate_handler;
  {
    IpcHandler channel(AsHandle(s2c), AsHandle(c2s));
    channel.RegisterRequestHandler(v1::Datagram::kSyncLocalStateRequest,
                                   &sync_handler);
    channel.RegisterRequestHandler(v1::Datagram::kUserStateUpdate,
                                   &user_handler);
    channel.RegisterRequestHandler(v1::Datagram::kClientNavigateRequest,
                                   &navigate_handler);
    channel.SendRequest<
        IpcMethod<v1::RefreshAccessTokenRequest, v1::EmptyResponse>>(
        v1::RefreshAccessTokenRequest(), [](const v1::EmptyResponse&) {
          Say("answered refresh_access_token_request");
        });
    channel.Start();

    const int signal_number = sigtimedwait(&stop_signals, nullptr, &limit);
    Say(signal_number == SIGTERM ? "got SIGTERM" : "timed out");
    if (linger_seconds > 0) {
      Say(absl::StrCat("lingering ", linger_seconds, " s"));
      std::this_thread::sleep_for(std::chrono::seconds(linger_seconds));
    }
  }
  Say("channel closed");
  return exit_code;
}
