// An independent implementation of FarmHash's 64-bit "xo" hash for inputs of
// up to 256 bytes, written from the published algorithm. Test-only: it
// checks, on every length it covers, that the library behind
// HashStringForLogStore computes that variant.
#ifndef THIRD_PARTY_QUORBIT_UTIL_HASH_FARMHASH_REFERENCE_H_
#define THIRD_PARTY_QUORBIT_UTIL_HASH_FARMHASH_REFERENCE_H_

#include <cstddef>
#include <cstdint>

namespace hash_internal {

// `len` must be at most 256.
uint64_t ReferenceFarmHashXo64UpTo256(const char* s, size_t len);

}  // namespace hash_internal

#endif  // THIRD_PARTY_QUORBIT_UTIL_HASH_FARMHASH_REFERENCE_H_
