// The token the service syncs with the local state, which front-end
// requests carry in the "X-Server-Token" header.
//
// Owned by value by the browser application. Written on the pipe's inbox
// thread, read on the IO thread; one mutex guards it. Never logged.
#ifndef CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_
#define CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_

#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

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
  std::string token_ ABSL_GUARDED_BY(mutex_);
};

#endif  // CLIENT_AUTH_SERVER_TOKEN_HOLDER_H_
