// Hashing and equality of protobuf messages by their deterministic binary
// serialization, so that messages can key hash containers:
//
//   absl::flat_hash_map<Key, Value, cpx::ProtoHash, cpx::ProtoEqual> map;
//
// Two messages are equal exactly when they serialize to the same bytes (map
// entries in key order, required fields not checked), whatever their types;
// equal messages hash alike. Hash values use abseil's per-process seed: they
// are for use inside one process and must never be stored or sent.
//
// Neither functor builds the serialization in an allocated string. Hashing
// up to 1024 serialized bytes and comparing up to 512 allocate nothing;
// larger hashing is streamed through a 1024-byte stack block, and larger
// comparison allocates one buffer of the size plus 512 bytes. Both are
// thread-safe as long as the messages are not modified meanwhile.
#ifndef THIRD_PARTY_QUORBIT_UTIL_HASH_PROTO_HASH_H_
#define THIRD_PARTY_QUORBIT_UTIL_HASH_PROTO_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "absl/hash/hash.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/message_lite.h"

namespace cpx {

// A zero-copy output stream that feeds what is written to it into an abseil
// hash state. The state is fed only with whole blocks of kBlockSize bytes, in
// order, and finally (Finish) with the rest, so the result does not depend on
// how the serializer splits its writes. Neither the block nor the state is
// owned; both must outlive the stream. Not thread-safe.
template <typename HashState>
class HashingOutputStream final
    : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  static constexpr int kBlockSize = 1024;

  // `block` holds kBlockSize bytes.
  HashingOutputStream(char* block, HashState* state)
      : block_(block), state_(state) {}
  HashingOutputStream(const HashingOutputStream&) = delete;
  HashingOutputStream& operator=(const HashingOutputStream&) = delete;

  bool Next(void** data, int* size) override {
    if (used_ > 0 && used_ < kBlockSize) {
      *data = block_ + used_;
      *size = kBlockSize - used_;
    } else {
      if (used_ == kBlockSize) Feed(block_, kBlockSize);
      *data = block_;
      *size = kBlockSize;
    }
    used_ = kBlockSize;
    return true;
  }

  void BackUp(int count) override { used_ -= count; }

  // Everything written so far, fed or still in the block. Counting only the
  // fed bytes would disagree with what the serializer wrote, which its size
  // check treats as a fatal inconsistency.
  int64_t ByteCount() const override { return fed_ + used_; }

  bool WriteAliasedRaw(const void* data, int size) override {
    const char* p = static_cast<const char*>(data);
    if (used_ + size < kBlockSize) {
      std::memcpy(block_ + used_, p, size);
      used_ += size;
      return true;
    }
    const int fill = kBlockSize - used_;
    std::memcpy(block_ + used_, p, fill);
    Feed(block_, kBlockSize);
    p += fill;
    size -= fill;
    for (; size >= kBlockSize; p += kBlockSize, size -= kBlockSize) {
      Feed(p, kBlockSize);
    }
    std::memcpy(block_, p, size);
    used_ = size;
    return true;
  }

  bool AllowsAliasing() const override { return true; }

  // Feeds the bytes still in the block. Call once, after the serializer (and
  // its coded stream) is done with the stream.
  void Finish() { Feed(block_, used_); }

 private:
  void Feed(const char* p, int size) {
    *state_ = HashState::combine_contiguous(
        std::move(*state_), reinterpret_cast<const unsigned char*>(p),
        static_cast<size_t>(size));
    fed_ += size;
    used_ = 0;
  }

  char* block_;
  int used_ = 0;
  int64_t fed_ = 0;
  HashState* state_;
};

// A zero-copy output stream that compares what is written to it with
// reference bytes as they come, using the space before the first unmatched
// reference byte as its output area: `buffer` starts with kFreeSpace bytes of
// scratch, followed by the reference. A difference, or more bytes than the
// reference holds, makes the stream fail, which stops the serializer.
// Nothing is owned; not thread-safe.
class ComparingOutputStream final
    : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  static constexpr int kFreeSpace = 512;

  ComparingOutputStream(char* buffer, size_t reference_size)
      : buffer_(buffer),
        compare_(buffer + kFreeSpace),
        end_(buffer + kFreeSpace + reference_size) {}
  ComparingOutputStream(const ComparingOutputStream&) = delete;
  ComparingOutputStream& operator=(const ComparingOutputStream&) = delete;

  bool Next(void** data, int* size) override;
  void BackUp(int count) override { pending_ -= count; }
  // Matched plus handed-out bytes: what the serializer has written.
  int64_t ByteCount() const override;
  bool WriteAliasedRaw(const void* data, int size) override;
  bool AllowsAliasing() const override { return true; }

  // After the serializer is done: whether every byte written matched and the
  // whole reference was written.
  bool Finish();

 private:
  // Compares the bytes written into the output area since the last Next.
  bool Flush();
  bool Match(const char* data, size_t size);

  char* const buffer_;
  char* compare_;  // First reference byte not yet matched.
  char* const end_;
  int64_t pending_ = 0;
  bool failed_ = false;
};

// Hashes a message by its deterministic serialization.
struct ProtoHash {
  size_t operator()(const google::protobuf::MessageLite& message) const;
};

// Compares two messages by their deterministic serializations.
struct ProtoEqual {
  bool operator()(const google::protobuf::MessageLite& a,
                  const google::protobuf::MessageLite& b) const;
};

namespace proto_hash_internal {

inline constexpr size_t kStackHashLimit = 1024;

// Serializes `message` (whose ByteSizeLong is `size`) into `buffer`, which
// holds exactly `size` bytes. Returns false if serialization failed.
bool SerializeInto(const google::protobuf::MessageLite& message, size_t size,
                   char* buffer);
// Serializes `message` into `stream`; false if the stream failed.
bool SerializeTo(const google::protobuf::MessageLite& message,
                 google::protobuf::io::ZeroCopyOutputStream* stream);

// The serialized bytes of one message as abseil's hash framework sees them.
struct SerializedMessage {
  const google::protobuf::MessageLite* message;
  size_t size;

  template <typename H>
  friend H AbslHashValue(H state, const SerializedMessage& m) {
    if (m.size <= kStackHashLimit) {
      char buffer[kStackHashLimit];
      if (m.size > 0) SerializeInto(*m.message, m.size, buffer);
      return H::combine_contiguous(
          std::move(state), reinterpret_cast<unsigned char*>(buffer), m.size);
    }
    char block[HashingOutputStream<H>::kBlockSize];
    HashingOutputStream<H> stream(block, &state);
    SerializeTo(*m.message, &stream);
    stream.Finish();
    return state;
  }
};

}  // namespace proto_hash_internal
}  // namespace cpx

#endif  // THIRD_PARTY_QUORBIT_UTIL_HASH_PROTO_HASH_H_
