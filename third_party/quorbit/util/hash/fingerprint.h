// Stable 64-bit hashes of byte strings.
//
// Fingerprint, MurmurHash64A and HashStringForLogStore take no per-process
// seed: their values are stored and compared across runs and processes (the
// quantile sketches fingerprint their items; the log-store registry keys its
// stores by HashStringForLogStore), so they must never change. The functions
// read the input in place, allocate nothing and are safe from any thread.
#ifndef THIRD_PARTY_QUORBIT_UTIL_HASH_FINGERPRINT_H_
#define THIRD_PARTY_QUORBIT_UTIL_HASH_FINGERPRINT_H_

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "absl/strings/string_view.h"

// The system's 64-bit fingerprint. Never 0 or 1, so callers may use those
// values as markers.
uint64_t Fingerprint(std::string_view s);

// The published MurmurHash64A (m = 0xc6a4a7935bd1e995, r = 47).
uint64_t MurmurHash64A(std::string_view s, uint64_t seed);

// FarmHash's 64-bit string hash (its "xo" variant) XOR 0x5b.
uint64_t HashStringForLogStore(std::string_view s);

// absl::string_view is a distinct type in this abseil build; these take it
// without making a std::string argument ambiguous.
template <typename T,
          std::enable_if_t<std::is_same_v<T, absl::string_view>, int> = 0>
uint64_t Fingerprint(T s) {
  return Fingerprint(std::string_view(s.data(), s.size()));
}
template <typename T,
          std::enable_if_t<std::is_same_v<T, absl::string_view>, int> = 0>
uint64_t MurmurHash64A(T s, uint64_t seed) {
  return MurmurHash64A(std::string_view(s.data(), s.size()), seed);
}
template <typename T,
          std::enable_if_t<std::is_same_v<T, absl::string_view>, int> = 0>
uint64_t HashStringForLogStore(T s) {
  return HashStringForLogStore(std::string_view(s.data(), s.size()));
}

#endif  // THIRD_PARTY_QUORBIT_UTIL_HASH_FINGERPRINT_H_
