/*
 * Computes FarmHash's 64-bit xo hash for inputs of at most 256 bytes. ReferenceFarmHashXo64UpTo256
 * picks one routine per length range. The routines share the little-endian fetches, Rotate,
 * ShiftMix and HashLen16, and keep no state between calls.
 */
#include "third_party/quorbit/util/hash/farmhash_reference.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// The xo variant is a patchwork of three others: the "na" hash for up to 32
// and for 97 to 256 bytes, and steps of its own for 33 to 96 bytes (above 256
// bytes it takes the "uo" seeded hash, which is not written out here).
namespace hash_internal {
namespace {

constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;

using Pair = std::pair<uint64_t, uint64_t>;

// Builds the word one byte at a time, least significant first, so the result is the same on any
// host and at any alignment.
inline uint64_t Fetch64(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint64_t>(b[0]) | static_cast<uint64_t>(b[1]) << 8 |
         static_cast<uint64_t>(b[2]) << 16 | static_cast<uint64_t>(b[3]) << 24 |
         static_cast<uint64_t>(b[4]) << 32 | static_cast<uint64_t>(b[5]) << 40 |
         static_cast<uint64_t>(b[6]) << 48 | static_cast<uint64_t>(b[7]) << 56;
}

inline uint32_t Fetch32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// FarmHash rotates right.
inline uint64_t Rotate(uint64_t v, int shift) {
  // A shift of 0 is handled separately because v << 64 is undefined for a 64-bit value.
  return shift == 0 ? v : (v >> shift) | (v << (64 - shift));
}

inline uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

// Folds two words into one with three multiplies by mul; the first two are each followed by a
// right-shift mix.
inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul) {
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

// ---- the "na" variant ----

uint64_t NaHashLen0to16(const char* s, size_t len) {
  // 8 to 16 bytes: the first and last words, which overlap unless len is 16. For example, len 12
  // reads bytes 0-7 and 4-11.
  if (len >= 8) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) + k2;
    const uint64_t b = Fetch64(s + len - 8);
    const uint64_t c = Rotate(b, 37) * mul + a;
    const uint64_t d = (Rotate(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
  }
  // 4 to 7 bytes: the first and last four-byte words, which always overlap here.
  if (len >= 4) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch32(s);
    return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
  }
  // 1 to 3 bytes: the first, middle and last byte. For len 1 all three are s[0]; for len 2, b and
  // c are both s[1].
  if (len > 0) {
    const uint8_t a = static_cast<uint8_t>(s[0]);
    const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
    const uint8_t c = static_cast<uint8_t>(s[len - 1]);
    const uint32_t y =
        static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z =
        static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  // Empty input returns k2 itself, which is why HashStringForLogStore("") ends in 0x14 (0x4f XOR
  // 0x5b).
  return k2;
}

uint64_t NaHashLen17to32(const char* s, size_t len) {
  // Reads bytes 0-15 and the last 16 bytes, which overlap when len is under 32.
  const uint64_t mul = k2 + len * 2;
  const uint64_t a = Fetch64(s) * k1;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d,
                   a + Rotate(b + k2, 18) + c, mul);
}

// Mixes four input words into the two seeds and returns the new pair; NaHash64 carries such pairs
// from block to block.
inline Pair WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y,
                                   uint64_t z, uint64_t a, uint64_t b) {
  a += w;
  b = Rotate(b + a + z, 21);
  const uint64_t c = a;
  a += x;
  a += y;
  b += Rotate(a, 44);
  return {a + z, b + c};
}

inline Pair WeakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16),
                                Fetch64(s + 24), a, b);
}

// Runs the 17-to-32 step on the outer words, then feeds its y and z into a second round over bytes
// 16-31 and len-32 to len-17.
uint64_t NaHashLen33to64(const char* s, size_t len) {
  const uint64_t mul = k2 + len * 2;
  const uint64_t a = Fetch64(s) * k2;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  const uint64_t y = Rotate(a + b, 43) + Rotate(c, 30) + d;
  const uint64_t z = HashLen16(y, a + Rotate(b + k2, 18) + c, mul);
  const uint64_t e = Fetch64(s + 16) * mul;
  const uint64_t f = Fetch64(s + 24);
  const uint64_t g = (y + Fetch64(s + len - 32)) * mul;
  const uint64_t h = (z + Fetch64(s + len - 24)) * mul;
  return HashLen16(Rotate(e + f, 43) + Rotate(g, 30) + h,
                   e + Rotate(f + a, 18) + g, mul);
}

uint64_t NaHash64(const char* s, size_t len) {
  constexpr uint64_t seed = 81;
  if (len <= 16) return NaHashLen0to16(s, len);
  if (len <= 32) return NaHashLen17to32(s, len);
  if (len <= 64) return NaHashLen33to64(s, len);

  uint64_t x = seed;
  uint64_t y = seed * k1 + 113;
  uint64_t z = ShiftMix(y * k2 + 113) * k2;
  Pair v = {0, 0};
  Pair w = {0, 0};
  x = x * k2 + Fetch64(s);

  // The loop leaves 1 to 64 bytes, which the last 64 bytes of input cover.
  const char* end = s + ((len - 1) / 64) * 64;
  // For len 65, end is s + 64: one pass covers bytes 0-63, and the final round covers bytes 1-64.
  // len 129 makes two passes.
  const char* last64 = s + len - 64;
  // len > 64 puts end at least 64 bytes past s on a multiple of 64, so the body runs at least once
  // and s lands exactly on end.
  do {
    x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
    y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Fetch64(s + 40);
    z = Rotate(z + w.first, 33) * k1;
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
    std::swap(z, x);
    s += 64;
  } while (s != end);
  // The final multiplier depends on the low byte of z, so it changes from input to input.
  const uint64_t mul = k1 + ((z & 0xff) << 1);
  s = last64;
  // (len - 1) & 63 is the tail length minus one, for example 0 for len 65 and 35 for len 100.
  w.first += ((len - 1) & 63);
  v.first += w.first;
  w.first += v.first;
  x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * mul;
  y = Rotate(y + v.second + Fetch64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first * 9 + Fetch64(s + 40);
  z = Rotate(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
  std::swap(z, x);
  return HashLen16(HashLen16(v.first, w.first, mul) + ShiftMix(y) * k0 + z,
                   HashLen16(v.second, w.second, mul) + x, mul);
}

// ---- the "xo" variant's own steps ----

inline uint64_t XoH32(const char* s, size_t len, uint64_t mul,
                      uint64_t seed0 = 0, uint64_t seed1 = 0) {
  // Starts like NaHashLen17to32 over the given 32 bytes, but adds the optional seeds and returns
  // before the final multiply by mul.
  uint64_t a = Fetch64(s) * k1;
  uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  const uint64_t u = Rotate(a + b, 43) + Rotate(c, 30) + d + seed0;
  const uint64_t v = a + Rotate(b + k2, 18) + c + seed1;
  a = ShiftMix((u ^ v) * mul);
  b = ShiftMix((v ^ a) * mul);
  return b;
}

uint64_t XoHashLen33to64(const char* s, size_t len) {
  const uint64_t mul0 = k2 - 30;
  const uint64_t mul1 = k2 - 30 + 2 * len;
  // h0 covers the first 32 bytes and h1 the last 32. They overlap unless len is 64, and only mul1
  // depends on len.
  const uint64_t h0 = XoH32(s, 32, mul0);
  const uint64_t h1 = XoH32(s + len - 32, 32, mul1);
  return ((h1 * mul1) + h0) * mul1;
}

uint64_t XoHashLen65to96(const char* s, size_t len) {
  const uint64_t mul0 = k2 - 114;
  const uint64_t mul1 = k2 - 114 + 2 * len;
  const uint64_t h0 = XoH32(s, 32, mul0);
  const uint64_t h1 = XoH32(s + 32, 32, mul1);
  // The last block is seeded with h0 and h1; for len 65 it starts at byte 33 and overlaps the
  // second block.
  const uint64_t h2 = XoH32(s + len - 32, 32, mul1, h0, h1);
  return (h2 * 9 + (h0 >> 17) + (h1 >> 21)) * mul1;
}

}  // namespace

// Longer input would also fall through to NaHash64, so the header's 256-byte limit is what keeps
// this equal to the xo variant.
uint64_t ReferenceFarmHashXo64UpTo256(const char* s, size_t len) {
  if (len <= 16) return NaHashLen0to16(s, len);
  if (len <= 32) return NaHashLen17to32(s, len);
  if (len <= 64) return XoHashLen33to64(s, len);
  if (len <= 96) return XoHashLen65to96(s, len);
  return NaHash64(s, len);
}

}  // namespace hash_internal
