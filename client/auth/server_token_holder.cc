/*
 * Keeps the server token as a held secret under a mutex and returns it with the fixed header name.
 */
#include "client/auth/server_token_holder.h"

#include <string>
#include <utility>

void ServerTokenHolder::SetToken(std::string token) {
  absl::MutexLock lock(&mutex_);
  token_.Set(std::move(token));
}

std::pair<std::string, std::string> ServerTokenHolder::GetHeader() {
  absl::MutexLock lock(&mutex_);
  return {kServerTokenHeaderName, token_.value()};
}
