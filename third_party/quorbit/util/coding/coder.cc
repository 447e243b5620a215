/*
 * Implements base-128 varint writing, length counting and bounded reading, plus an output cursor
 * that checks for room before each write. The writers emit the low seven bits first, with 0x80 set
 * on every byte but the last, and Length64 counts the same steps so that Encoder can check room
 * before writing. The 64-bit reader takes an unchecked fast path when ten bytes remain and a
 * bounded byte-by-byte path otherwise. Encoder writes into a caller's buffer until EnsureSpace
 * moves its bytes into a growing owned array.
 */
#include "third_party/quorbit/util/coding/coder.h"

#include <algorithm>
#include <cstring>

#include "base/log/log.h"

namespace util {

char* Varint::Write32(char* dst, uint32_t value) {
  auto* out = reinterpret_cast<unsigned char*>(dst);
  // Each byte carries the low seven bits, and 0x80 marks that more bytes follow. For example, 300
  // is written as 0xAC 0x02: first 0x2C | 0x80, then 300 >> 7 = 2.
  while (value >= 0x80) {
    *out++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<unsigned char>(value);
  return reinterpret_cast<char*>(out);
}

char* Varint::Write64(char* dst, uint64_t value) {
  auto* out = reinterpret_cast<unsigned char*>(dst);
  while (value >= 0x80) {
    *out++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<unsigned char>(value);
  return reinterpret_cast<char*>(out);
}

// A 32-bit value widens exactly, so the 64-bit count applies unchanged.
int Varint::Length32(uint32_t value) { return Length64(value); }

int Varint::Length64(uint64_t value) {
  // One byte, plus one for each further 7-bit group: 127 takes 1, 128 takes 2, UINT32_MAX takes 5,
  // and any value at or above 2^63 takes 10.
  int length = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++length;
  }
  return length;
}

const char* Varint::ReadWithLimit64(const char* p, const char* limit,
                                    uint64_t* value) {
  if (p == nullptr || limit == nullptr || p >= limit) return nullptr;
  const auto* in = reinterpret_cast<const unsigned char*>(p);
  const auto* end = reinterpret_cast<const unsigned char*>(limit);
  if (end - in >= kMax64) {
    // Ten bytes are known to be there: no bounds checks per byte.
    if (in[0] < 0x80) {
      *value = in[0];
      return p + 1;
    }
    uint64_t result = 0;
    // The first nine bytes supply bits 0 to 62 at shifts 0, 7, …, 56, and the loop returns at the
    // first byte without 0x80.
    for (int i = 0; i < kMax64 - 1; ++i) {
      result |= static_cast<uint64_t>(in[i] & 0x7F) << (7 * i);
      if (in[i] < 0x80) {
        *value = result;
        return p + i + 1;
      }
    }
    // Nine continuation bytes: the tenth may only supply bit 63.
    if (in[9] > 1) return nullptr;
    *value = result | (static_cast<uint64_t>(in[9]) << 63);
    return p + kMax64;
  }
  // Fewer than ten bytes: at most nine can be read, so no overflow.
  uint64_t result = 0;
  // The shift reaches at most 56. Running out of input while every byte had 0x80 set means the
  // varint was cut short, so control falls to the null return.
  for (int shift = 0; in < end; shift += 7) {
    unsigned char byte = *in++;
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) {
      *value = result;
      return reinterpret_cast<const char*>(in);
    }
  }
  return nullptr;
}

const char* Varint::ReadWithLimit32(const char* p, const char* limit,
                                    uint32_t* value) {
  if (p == nullptr || limit == nullptr || p >= limit) return nullptr;
  const auto* in = reinterpret_cast<const unsigned char*>(p);
  const auto* end = reinterpret_cast<const unsigned char*>(limit);
  uint32_t result = 0;
  // Reads at most five bytes and stops early at the limit; the first four supply 4 × 7 = 28 bits.
  for (int i = 0; i < kMax32 && in < end; ++i) {
    unsigned char byte = *in++;
    // The fifth byte supplies bits 28 to 31 only, and ends the varint.
    if (i == kMax32 - 1 && byte > 0x0F) return nullptr;
    result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      *value = result;
      return reinterpret_cast<const char*>(in);
    }
  }
  // Reached only when the input ends while the continuation bit is still set, because a fifth byte
  // that passes the check has no continuation bit.
  return nullptr;
}

// start_ and buf_ both begin at the caller's buffer, and owned_ stays null, so the destructor
// never frees that buffer.
Encoder::Encoder(void* buffer, size_t size)
    : buf_(static_cast<char*>(buffer)),
      limit_(static_cast<char*>(buffer) + size),
      start_(static_cast<char*>(buffer)) {}

Encoder::~Encoder() {
  // Every Put checks avail() before writing, so buf_ cannot have moved past limit_.
  CHECK(buf_ <= limit_);
  // Only storage allocated by EnsureSpace is freed; an encoder over a caller's buffer has owned_
  // null.
  if (owned_ != nullptr && owned_ == start_) delete[] owned_;
}

void Encoder::PutVarint32(uint32_t value) {
  // Checks the exact encoded length before writing, so Write32 never passes limit_.
  CHECK_GE(avail(), static_cast<size_t>(Varint::Length32(value)))
      << "Encoder overflow";
  buf_ = Varint::Write32(buf_, value);
}

void Encoder::PutVarint64(uint64_t value) {
  CHECK_GE(avail(), static_cast<size_t>(Varint::Length64(value)))
      << "Encoder overflow";
  buf_ = Varint::Write64(buf_, value);
}

void Encoder::PutByte(unsigned char byte) {
  CHECK_GE(avail(), 1u) << "Encoder overflow";
  *buf_++ = static_cast<char>(byte);
}

void Encoder::EnsureSpace(size_t n) {
  if (avail() >= n) return;
  size_t used = length();
  size_t capacity = static_cast<size_t>(limit_ - start_);
  // Grows to the largest of what is needed, twice the current capacity, and 16. For example, a
  // 10-byte buffer with 8 bytes used and n = 5 gets max(13, 20, 16) = 20 bytes.
  size_t wanted = std::max({used + n, capacity * 2, size_t{16}});
  char* storage = new char[wanted];
  // Skipped when nothing has been written, which covers a default encoder whose start_ is null,
  // since memcpy requires valid pointers.
  if (used > 0) std::memcpy(storage, start_, used);
  // Only earlier owned storage is freed here; a caller's buffer is left alone.
  if (owned_ != nullptr) delete[] owned_;
  owned_ = storage;
  start_ = storage;
  buf_ = storage + used;
  limit_ = storage + wanted;
}

}  // namespace util
