/*
 * Provides three 64-bit string hashes with fixed seeds. Fingerprint picks a core by length:
 * MurmurHash64A with a fixed seed up to 32 bytes, MediumStep up to 64, and LongStep beyond. It
 * then mixes that core with the first and last eight-byte words through Mix and moves the results
 * 0 and 1 elsewhere. MurmurHash64A stands alone, and HashStringForLogStore forwards to
 * libfarmhash's xo entry point and XORs in a constant.
 */
#include "third_party/quorbit/util/hash/fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// FarmHash's "xo" variant from libfarmhash. The library's header declares
// only its portable entry points, whose util::Hash64 is a different variant
// in Debian's build; the xo variant is exported under its own namespace.
namespace farmhashxo {
// Declared here by hand, so it must match the signature the library exports.
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo

namespace {

constexpr uint64_t kK0 = 0xa5b85c5e198ed849ULL;
constexpr uint64_t kK1 = 0x8d58ac26afe12e47ULL;
constexpr uint64_t kK2 = 0xc47b6e9e3a970ed3ULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
constexpr uint64_t kShortSeed = 0xec9b9ee68cf8f8ddULL;

// Little-endian regardless of the host, since the values are stored.
inline uint64_t Fetch64(const char* p) {
  // Reading byte by byte also makes the value independent of alignment, which the alignment test
  // checks.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint64_t>(b[0]) | static_cast<uint64_t>(b[1]) << 8 |
         static_cast<uint64_t>(b[2]) << 16 | static_cast<uint64_t>(b[3]) << 24 |
         static_cast<uint64_t>(b[4]) << 32 | static_cast<uint64_t>(b[5]) << 40 |
         static_cast<uint64_t>(b[6]) << 48 | static_cast<uint64_t>(b[7]) << 56;
}

// r == 0 would shift by 64, but every call here passes a constant between 12 and 57.
inline uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline uint64_t ShiftMix(uint64_t x) { return x ^ (x >> 47); }

// Reduces 128 bits to 64. Note the sum and the shift by 46 in the first step:
// they differ from the similar reductions of other hash families.
inline uint64_t Mix(uint64_t u, uint64_t v) {
  const uint64_t a = (u + v) * kMul;
  const uint64_t b = (v ^ a ^ (a >> 46)) * kMul;
  return ShiftMix(b) * kMul;
}

// Reads fixed word offsets from both ends, all inside the input for n from 33 to 64 (the lowest
// end-relative read, s + n - 32, is at least s + 1). It crosses two lanes seeded with first and
// last.
uint64_t MediumStep(const char* s, size_t n, uint64_t first, uint64_t last) {
  const uint64_t z = Fetch64(s + 24);
  uint64_t a = (Fetch64(s + n - 16) + n) * kK0 + first;
  const uint64_t b = Rotl(a + z, 12);
  uint64_t c = Rotl(a, 27);
  a += Fetch64(s + 8);
  c += Rotl(a, 57);
  a += Fetch64(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + Rotl(a, 33) + c;

  uint64_t a2 = Fetch64(s + 16) + Fetch64(s + n - 32);
  const uint64_t b2 = Rotl(a2 + last, 12);
  uint64_t c2 = Rotl(a2, 27);
  a2 += Fetch64(s + n - 24);
  c2 += Rotl(a2, 57);
  a2 += Fetch64(s + n - 16);
  const uint64_t wf = a2 + last;
  const uint64_t ws = b2 + Rotl(a2, 33) + c2;

  const uint64_t r = ShiftMix((vf + ws) * kK2 + (wf + vs) * kK0);
  return ShiftMix(r * kK0 + vs) * kK2;
}

// First seeds the state from the last 64 bytes, then mixes whole chunks from the start. n = 65
// folds bytes 1-64 and runs one chunk over bytes 0-63; n = 129 runs two chunks.
uint64_t LongStep(const char* s, size_t n, uint64_t first, uint64_t last) {
  const uint64_t y = Fetch64(s + n - 16);
  uint64_t p = y ^ kK1;
  const uint64_t x56 = Fetch64(s + n - 56);
  const uint64_t x40 = Fetch64(s + n - 40);
  const uint64_t q = x56 ^ kK0;
  const uint64_t t = Fetch64(s + n - 64) + n;
  uint64_t a = Rotl(x40 + p + t, 13);
  uint64_t b = x56 + Fetch64(s + n - 48) + t;
  uint64_t c = Rotl(b, 41) + t + a;
  const uint64_t t2 = n * kK1 + Fetch64(s + n - 32);
  uint64_t d = Rotl(kK0 + last + t2, 13);
  b += x40;
  uint64_t e = y + Fetch64(s + n - 24) + t2;
  a = Rotl(e, 41) + t2 + d;
  e += last;
  uint64_t g = ShiftMix(c) * kK1 + q;
  uint64_t h = Rotl(first + g, 25) * kK1;
  p = Rotl(p, 31) * kK1;

  // (n - 1) / 64 whole chunks from the start; the tail was folded in above.
  for (size_t chunks = (n - 1) / 64; chunks > 0; --chunks, s += 64) {
    const uint64_t f0 = Fetch64(s);
    const uint64_t f1 = Fetch64(s + 8);
    const uint64_t f2 = Fetch64(s + 16);
    const uint64_t f3 = Fetch64(s + 24);
    const uint64_t f4 = Fetch64(s + 32);
    const uint64_t f5 = Fetch64(s + 40);
    const uint64_t f6 = Fetch64(s + 48);
    const uint64_t f7 = Fetch64(s + 56);
    h = Rotl(h + p + b + f2, 27) * kK1;
    p = Rotl(p + c + f6, 22) * kK1;
    d = h ^ a;
    g ^= e;
    h = Rotl(g, 31);
    c = c * kK1 + f0;
    e = Rotl(e + f3 + c + d, 13);
    p ^= b;
    const uint64_t tt = f2 + f1 + c;
    b = tt + f3;
    c += Rotl(tt, 41) + e;
    a += h + f4;
    const uint64_t w = Rotl(f7 + a + p, 13);
    const uint64_t u = f6 + f5 + a;
    a += Rotl(u, 41) + w;
    e = u + f7;
    g = d;
  }
  const uint64_t x = Mix(a, c);
  const uint64_t yy = Mix(e, b);
  const uint64_t v = ShiftMix(p) * kK1 + d + yy;
  return Mix(h + x, v);
}

}  // namespace

uint64_t MurmurHash64A(std::string_view s, uint64_t seed) {
  constexpr uint64_t kM = 0xc6a4a7935bd1e995ULL;
  constexpr int kR = 47;
  const size_t n = s.size();
  const char* p = s.data();
  // Folding n into the seed lets length affect the result, since a zero tail byte otherwise adds
  // nothing to t.
  uint64_t h = seed ^ (n * kM);
  // n & ~7 rounds down to whole words; 13 bytes give one word and a 5-byte tail.
  for (const char* end = p + (n & ~size_t{7}); p != end; p += 8) {
    uint64_t k = Fetch64(p);
    k *= kM;
    k ^= k >> kR;
    k *= kM;
    h = (h ^ k) * kM;
  }
  if (const size_t rest = n & 7; rest != 0) {
    uint64_t t = 0;
    // Tail bytes are packed little-endian, first byte lowest, like a shortened Fetch64.
    for (size_t i = 0; i < rest; ++i) {
      t |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    h = (h ^ t) * kM;
  }
  h ^= h >> kR;
  h *= kM;
  h ^= h >> kR;
  return h;
}

uint64_t Fingerprint(std::string_view s) {
  const size_t n = s.size();
  const char* p = s.data();
  // Below 8 bytes there is no whole word, so kK0 is used instead. last needs n > 8 so that an
  // 8-byte input is not folded in twice; n = 9 gives bytes 1-8.
  const uint64_t first = n >= 8 ? Fetch64(p) : kK0;
  const uint64_t last = n > 8 ? Fetch64(p + n - 8) : kK0;
  uint64_t h;
  if (n <= 32) {
    // Whole words plus a tail cover every length from 0 to 32, including empty input.
    h = MurmurHash64A(s, kShortSeed);
  } else if (n <= 64) {
    h = MediumStep(p, n, first, last);
  } else {
    h = LongStep(p, n, first, last);
  }
  // After the mix, 0 becomes 0xfffffffffffffffe and 1 becomes 0xffffffffffffffff.
  const uint64_t r = Mix(first, last + h);
  // 0 and 1 are reserved.
  return r <= 1 ? r | 0xfffffffffffffffeULL : r;
}

uint64_t HashStringForLogStore(std::string_view s) {
  // XOR with a constant is one-to-one, so two strings collide here exactly when they collide in
  // the library hash.
  return farmhashxo::Hash64(s.data(), s.size()) ^ 0x5b;
}
