// A credential the process holds: a value that no log line shows, whoever
// writes the line, for as long as it is held. What the log looks for is the
// value's own bytes, wherever they stand in a line, and the escaped form a
// line writes them in (line_rules.h); forms a writer makes of it
// (percent-encoded, base64, quoted with escapes of its own) are other
// values, and a holder that sends one holds it too.
//
//   klog::HeldSecret token_ ABSL_GUARDED_BY(mutex_);
//   token_.Set(update.access_token());   // known to the log from here on
//   headers["Authorization"] = "Bearer " + token_.value();
//
// Set makes the new value known to the log before the holder can hand it
// out, then retires the old one; destroying the holder retires its value.
// A retired value stays known a while (line_rules.h), for lines that quoted
// it before it was replaced. So the log knows every credential for as long
// as something holds it, without a holder having to remember to tell it,
// and what it looks for is bounded by the holders alive.
//
// Values shorter than kMinSecretBytes are held but not looked for: they
// are too likely to be ordinary text.
//
// Like a std::string, one HeldSecret is not thread-safe: its holder guards
// it as it guards the value's other uses. Different HeldSecrets may be used
// on any threads at once.
#ifndef BASE_LOG_HELD_SECRET_H_
#define BASE_LOG_HELD_SECRET_H_

#include <string>

namespace klog {

class HeldSecret {
 public:
  HeldSecret() = default;
  explicit HeldSecret(std::string value);
  ~HeldSecret();
  HeldSecret(const HeldSecret&) = delete;
  HeldSecret& operator=(const HeldSecret&) = delete;

  // Replaces the value, also with the empty string.
  void Set(std::string value);
  const std::string& value() const { return value_; }
  bool empty() const { return value_.empty(); }

 private:
  std::string value_;
};

}  // namespace klog

#endif  // BASE_LOG_HELD_SECRET_H_
