#include "metricsrecorder/session_id_generator.h"

#include "absl/base/const_init.h"
#include "absl/random/distributions.h"
#include "absl/random/random.h"
#include "absl/synchronization/mutex.h"

namespace orrendel::metricsrecorder {
namespace {

// A bit generator is not thread-safe, and recorders on several threads may
// start sessions at once, so draws from the shared one take turns.
ABSL_CONST_INIT absl::Mutex shared_generator_mutex(absl::kConstInit);

absl::BitGen& SharedGenerator()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(shared_generator_mutex) {
  static absl::BitGen* const generator = new absl::BitGen();
  return *generator;
}

}  // namespace

std::string RandomString(size_t length, std::string_view alphabet,
                         absl::BitGenRef generator) {
  std::string result(length, '\0');
  for (char& c : result) {
    c = alphabet[absl::Uniform<size_t>(generator, 0, alphabet.size())];
  }
  return result;
}

std::string RandomString(size_t length, std::string_view alphabet) {
  absl::MutexLock lock(&shared_generator_mutex);
  return RandomString(length, alphabet, SharedGenerator());
}

void BaseSessionIdGenerator::GenerateSessionId(std::string* session_id) {
  *session_id = RandomString(kSessionIdLength, kAlphabet);
}

}  // namespace orrendel::metricsrecorder
