/*
 * Compares and hashes protobuf messages by their deterministic serialization. ProtoEqual writes
 * the first message after kFreeSpace spare bytes, then serializes the second through
 * ComparingOutputStream. That stream hands out the space before its comparison point and checks
 * each filled block against the first message's bytes, so the second message is never stored
 * whole. ProtoHash and ProtoEqual both refuse sizes above INT_MAX.
 */
#include "third_party/quorbit/util/hash/proto_hash.h"

#include <climits>
#include <cstring>
#include <memory>

#include "base/log/log.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"

namespace cpx {

// Fails, and stays failed through failed_, when the bytes run past the expected data or differ;
// otherwise it advances compare_.
bool ComparingOutputStream::Match(const char* data, size_t size) {
  if (size > static_cast<size_t>(end_ - compare_) ||
      std::memcmp(data, compare_, size) != 0) {
    failed_ = true;
    return false;
  }
  compare_ += size;
  return true;
}

bool ComparingOutputStream::Flush() {
  if (failed_) return false;
  const int64_t pending = pending_;
  pending_ = 0;
  return Match(buffer_, static_cast<size_t>(pending));
}

bool ComparingOutputStream::Next(void** data, int* size) {
  if (!Flush()) return false;
  // Hands out everything before compare_, which is already matched bytes plus the spare area, so
  // writes never overwrite uncompared bytes. The size is capped because Next reports it as an int.
  const int64_t free_space = compare_ - buffer_;
  *data = buffer_;
  *size = free_space > INT_MAX ? INT_MAX : static_cast<int>(free_space);
  pending_ = *size;
  return true;
}

int64_t ComparingOutputStream::ByteCount() const {
  // Bytes matched so far plus bytes handed out but not yet compared.
  return (compare_ - buffer_ - kFreeSpace) + pending_;
}

bool ComparingOutputStream::WriteAliasedRaw(const void* data, int size) {
  // Pending bytes are compared first to keep the order, then the aliased data is compared in place
  // without copying.
  return Flush() && Match(static_cast<const char*>(data), size);
}

// Succeeds only if every expected byte was matched, so a second message that is a prefix of the
// first fails.
bool ComparingOutputStream::Finish() { return Flush() && compare_ == end_; }

namespace proto_hash_internal {
namespace {

bool Serialize(const google::protobuf::MessageLite& message,
               google::protobuf::io::ZeroCopyOutputStream* stream) {
  google::protobuf::io::CodedOutputStream out(stream);
  // Deterministic output makes equal messages produce equal bytes.
  out.SetSerializationDeterministic(true);
  out.EnableAliasing(stream->AllowsAliasing());
  // The partial form skips the required-field check; the byte-count check it
  // keeps holds because both streams count what was written to them.
  return message.SerializePartialToCodedStream(&out);
}

}  // namespace

bool SerializeInto(const google::protobuf::MessageLite& message, size_t size,
                   char* buffer) {
  // ArrayOutputStream takes an int size; ProtoEqual checks the size against INT_MAX before
  // calling.
  google::protobuf::io::ArrayOutputStream stream(buffer,
                                                 static_cast<int>(size));
  if (Serialize(message, &stream)) return true;
  LOG(ERROR) << "Cannot serialize " << message.GetTypeName() << " of " << size
             << " bytes";
  return false;
}

bool SerializeTo(const google::protobuf::MessageLite& message,
                 google::protobuf::io::ZeroCopyOutputStream* stream) {
  return Serialize(message, stream);
}

}  // namespace proto_hash_internal

namespace {

// The largest message the serializer can write.
constexpr size_t kMaxSerializedSize = INT_MAX;

bool CompareSerialized(const google::protobuf::MessageLite& a,
                       const google::protobuf::MessageLite& b, size_t size,
                       char* buffer) {
  constexpr int kFree = ComparingOutputStream::kFreeSpace;
  // The first message goes after the spare area, where the comparing stream expects it.
  if (!proto_hash_internal::SerializeInto(a, size, buffer + kFree)) {
    return false;
  }
  ComparingOutputStream stream(buffer, size);
  bool written;
  {
    // The coded stream hands unused bytes back when it goes away, so it must
    // be gone before the last pending bytes are compared.
    google::protobuf::io::CodedOutputStream out(&stream);
    out.SetSerializationDeterministic(true);
    out.EnableAliasing(true);
    written = b.SerializePartialToCodedStream(&out);
  }
  return written && stream.Finish();
}

}  // namespace

size_t ProtoHash::operator()(
    const google::protobuf::MessageLite& message) const {
  const size_t size = message.ByteSizeLong();
  if (size > kMaxSerializedSize) {
    // Cannot be serialized; such messages all share one hash.
    LOG(ERROR) << "Cannot hash " << message.GetTypeName() << " of " << size
               << " bytes";
    return absl::Hash<size_t>()(size);
  }
  return absl::Hash<proto_hash_internal::SerializedMessage>()(
      proto_hash_internal::SerializedMessage{&message, size});
}

bool ProtoEqual::operator()(const google::protobuf::MessageLite& a,
                            const google::protobuf::MessageLite& b) const {
  const size_t size = a.ByteSizeLong();
  // Different sizes mean different deterministic bytes, so the messages are unequal without
  // serializing.
  if (size != b.ByteSizeLong()) return false;
  if (size > kMaxSerializedSize) {
    LOG(ERROR) << "Cannot compare " << a.GetTypeName() << " of " << size
               << " bytes";
    return false;
  }
  constexpr size_t kFree = ComparingOutputStream::kFreeSpace;
  if (size <= kFree) {
    // A stack buffer holds the spare area plus at most kFree serialized bytes.
    char buffer[2 * kFree];
    return CompareSerialized(a, b, size, buffer);
  }
  // Heap buffer: the spare area followed by the serialized bytes of a.
  std::unique_ptr<char[]> buffer(new char[size + kFree]);
  return CompareSerialized(a, b, size, buffer.get());
}

}  // namespace cpx
