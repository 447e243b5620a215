// Varint coding: unsigned integers as little-endian groups of 7 bits, the
// high bit of each byte set when another byte follows (the protobuf varint
// encoding), and a small output cursor that writes them into a byte buffer.
//
// Writers never fail: the caller provides room for the largest encoding
// (Varint::kMax32 or Varint::kMax64 bytes). The reader is bounded: it never
// reads at or past `limit` and reports malformed or truncated input with a
// null result, so it is safe on bytes from outside the process.
//
// Everything here is stateless or owned by one thread; no locking.
#ifndef THIRD_PARTY_QUORBIT_UTIL_CODING_CODER_H_
#define THIRD_PARTY_QUORBIT_UTIL_CODING_CODER_H_

#include <cstddef>
#include <cstdint>

namespace util {

class Varint {
 public:
  // The longest encodings of a 32-bit and of a 64-bit value.
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Writes `value` at `dst` (1 to 5 bytes) and returns the position after it.
  static char* Write32(char* dst, uint32_t value);
  // Writes `value` at `dst` (1 to 10 bytes) and returns the position after it.
  static char* Write64(char* dst, uint64_t value);

  // The number of bytes Write32 / Write64 take for `value`.
  static int Length32(uint32_t value);
  static int Length64(uint64_t value);

  // Reads one varint from [p, limit). On success stores it in `*value` and
  // returns the position after it; on failure returns null and leaves
  // `*value` untouched. Fails on an empty range, on input that ends inside
  // the varint, and on a varint longer than 10 bytes or whose tenth byte is
  // anything but 0x00 or 0x01 (the value would not fit in 64 bits).
  // Overlong encodings of small values (0x80 0x00) are accepted.
  static const char* ReadWithLimit64(const char* p, const char* limit,
                                     uint64_t* value);

  // As ReadWithLimit64 for a value that must fit in 32 bits: fails on a
  // varint longer than 5 bytes or whose fifth byte is above 0x0F.
  static const char* ReadWithLimit32(const char* p, const char* limit,
                                     uint32_t* value);

  // The names some callers use for the 64-bit writer and reader.
  static char* Encode64(char* dst, uint64_t value) {
    return Write64(dst, value);
  }
  static const char* Parse64WithLimit(const char* p, const char* limit,
                                      uint64_t* value) {
    return ReadWithLimit64(p, limit, value);
  }
};

// An output cursor over a byte buffer. Either over a caller's buffer, which
// it never frees (the common use: a 10-byte array, one varint, take the
// bytes), or, after EnsureSpace outgrows that buffer or when it starts
// empty, over storage it owns and frees on destruction.
//
// Writing past the end is a programming error and stops the process.
// Not thread-safe; an encoder belongs to one thread.
class Encoder {
 public:
  // An empty encoder; EnsureSpace gives it owned storage.
  Encoder() = default;
  // Writes into the caller's `size` bytes at `buffer`, which must outlive
  // the encoder (or its first growth).
  Encoder(void* buffer, size_t size);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();

  void PutVarint32(uint32_t value);
  void PutVarint64(uint64_t value);
  void PutByte(unsigned char byte);

  // Makes room for at least `n` more bytes, moving the bytes written so far
  // into owned storage when the current buffer is too small.
  void EnsureSpace(size_t n);

  // The bytes written so far: [base(), base() + length()).
  const char* base() const { return start_; }
  size_t length() const { return static_cast<size_t>(buf_ - start_); }
  // Room left before the limit.
  size_t avail() const { return static_cast<size_t>(limit_ - buf_); }

 private:
  char* buf_ = nullptr;    // Next byte to write.
  char* limit_ = nullptr;  // One past the last writable byte.
  char* owned_ = nullptr;  // Storage we allocated, or null.
  char* start_ = nullptr;  // First encoded byte.
};

}  // namespace util

#endif  // THIRD_PARTY_QUORBIT_UTIL_CODING_CODER_H_
