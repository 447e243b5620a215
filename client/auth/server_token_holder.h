// The token the service syncs with the local state, which front-end
// requests carry in the "X-Server-Token" header.
//
// Owned by value by the browser application. Written on the pipe's inbox
// thread, read on the IO thread; one mutex guards it. Never logged: the log
// knows it while it is held, and marks it wherever a line quotes it.
#ifndef CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_
#define CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_

#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/log/held_secret.h"

inline constexpr char kServerTokenHeaderName[] = "X-Server-Token";

class ServerTokenHolder {
 public:
  ServerTokenHolder() = default;
  ServerTokenHolder(const ServerTokenHolder&) = delete;
  ServerTokenHolder& operator=(const ServerTokenHolder&) = delete;

  // Replaces the token, also with the empty string.
  void SetToken(std::string token);
  // ("X-Server-Token", token), also when the token is empty; the caller
  // leaves an empty one out.
  std::pair<std::string, std::string> GetHeader();

 private:
  absl::Mutex mutex_;
  klog::HeldSecret token_ ABSL_GUARDED_BY(mutex_);
};

#endif  // CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_
