// Session ids: 36 random lower-case letters.
#ifndef METRICSRECORDER_SESSION_ID_GENERATOR_H_
#define METRICSRECORDER_SESSION_ID_GENERATOR_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "absl/random/bit_gen_ref.h"

namespace orrendel::metricsrecorder {

class SessionIdGenerator {
 public:
  virtual ~SessionIdGenerator() = default;
  // Sets `*session_id` to a new id.
  virtual void GenerateSessionId(std::string* session_id) = 0;
};

// Draws from the process-wide generator; stateless and thread-safe.
class BaseSessionIdGenerator final : public SessionIdGenerator {
 public:
  static constexpr size_t kSessionIdLength = 36;
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";

  void GenerateSessionId(std::string* session_id) override;
};

// `length` characters drawn independently and uniformly from `alphabet`,
// which must not be empty. The first form draws from a process-wide
// generator (made on first use, never destroyed), one caller at a time.
std::string RandomString(size_t length, std::string_view alphabet);
std::string RandomString(size_t length, std::string_view alphabet,
                         absl::BitGenRef generator);

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_SESSION_ID_GENERATOR_H_
