/*
 * Keeps the log's set of known secrets in step with each holder's value over its lifetime.
 */
#include "base/log/held_secret.h"

#include <utility>

#include "base/log/line_rules.h"

namespace klog {

HeldSecret::HeldSecret(std::string value) : value_(std::move(value)) {
  internal::HoldSecret(value_);
}

HeldSecret::~HeldSecret() { internal::ReleaseSecret(value_); }

void HeldSecret::Set(std::string value) {
  if (value == value_) return;
  // Held before the swap, so value() never returns a value the log does not know.
  internal::HoldSecret(value);
  std::swap(value_, value);
  internal::ReleaseSecret(value);
}

}  // namespace klog
