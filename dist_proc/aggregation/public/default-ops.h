// Value operations: what an aggregator may do with a value of type T
// (copy, serialize, compare, add, hash), behind one interface so that an
// aggregator can hold any value type. Only the built-in int64 operations
// exist here; they are what the quantile sketch uses.
//
// int64 arithmetic wraps modulo 2^64 (computed in unsigned types), so no
// value can reach undefined behaviour. Values serialize as the varint of
// their 64-bit two's-complement pattern (no zigzag; a negative value takes
// 10 bytes).
//
// Stateless and thread-safe.
#ifndef DIST_PROC_AGGREGATION_PUBLIC_DEFAULT_OPS_H_
#define DIST_PROC_AGGREGATION_PUBLIC_DEFAULT_OPS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "third_party/quorbit/util/coding/coder.h"
#include "third_party/quorbit/util/hash/fingerprint.h"

namespace dist_proc::aggregation {

// Each Supports* query reports whether T provides the group of methods declared after it. The
// built-in integer base below answers true to all nine of them.
template <typename T>
class Ops {
 public:
  virtual ~Ops() = default;
  virtual bool SupportsCopy() const = 0;
  virtual void Copy(const T& from, T* to) const = 0;
  virtual void Move(T&& from, T* to) const = 0;
  virtual void Destroy(T* value) const = 0;
  virtual bool SupportsSerialization() const = 0;
  virtual void SerializeToString(const T& value, std::string* out) const = 0;
  virtual bool SupportsEncoding() const = 0;
  virtual void AppendToEncoder(const T& value, util::Encoder* out) const = 0;
  // Reads one value from [begin, end): the bytes consumed, or -1.
  virtual int DecodeFromBytes(const char* begin, const char* end,
                              T* value) const = 0;
  virtual bool SupportsDifference() const = 0;
  virtual bool SupportsSum() const = 0;
  // b - a.
  virtual T Difference(const T& a, const T& b) const = 0;
  virtual T Sum(const T& a, const T& b) const = 0;
  virtual bool SupportsOrdering() const = 0;
  virtual bool LessThan(const T& a, const T& b) const = 0;
  virtual bool Equal(const T& a, const T& b) const = 0;
  virtual bool SupportsAccumulation() const = 0;
  virtual void SetZero(T* value) const = 0;
  virtual void AddInto(const T& value, T* sum) const = 0;
  virtual void SubtractFrom(const T& value, T* sum) const = 0;
  virtual bool SupportsScaling() const = 0;
  virtual void MultiplyByInt(int factor, T* value) const = 0;
  virtual void AddMultipleInto(const T& value, int factor, T* sum) const = 0;
  virtual bool SupportsHashing() const = 0;
  virtual uint64_t Hash(const T& value) const = 0;
  virtual int64_t SizeOf(const T& value) const = 0;
  virtual int32_t TypeId() const = 0;
  virtual bool IsCustomType() const = 0;
};

namespace internal {

// Operations shared by the built-in integer types.
template <typename T>
class BuiltInNumericOpsBase : public Ops<T> {
 public:
  bool SupportsCopy() const override { return true; }
  void Copy(const T& from, T* to) const override { *to = from; }
  // A built-in number owns nothing, so moving is a plain assignment and leaves `from` as it was.
  void Move(T&& from, T* to) const override { *to = from; }
  // There is nothing to release, so destroying a built-in number does nothing.
  void Destroy(T*) const override {}
  bool SupportsSerialization() const override { return true; }
  bool SupportsEncoding() const override { return true; }
  bool SupportsDifference() const override { return true; }
  bool SupportsSum() const override { return true; }
  bool SupportsOrdering() const override { return true; }
  bool LessThan(const T& a, const T& b) const override { return a < b; }
  bool Equal(const T& a, const T& b) const override { return a == b; }
  bool SupportsAccumulation() const override { return true; }
  // T{} value-initializes, which gives 0 for an integer type.
  void SetZero(T* value) const override { *value = T{}; }
  bool SupportsScaling() const override { return true; }
  bool SupportsHashing() const override { return true; }
  // A built-in number holds no heap memory, so its size is sizeof(T) whatever the value.
  int64_t SizeOf(const T&) const override { return sizeof(T); }
  bool IsCustomType() const override { return false; }
};

}  // namespace internal

// Adds nothing to the shared base. It is the class a DefaultOps specialization derives from.
template <typename T>
class BaseDefaultOps : public internal::BuiltInNumericOpsBase<T> {};

// Declared but never defined. Only the int64_t specialization below exists, so DefaultOps of any
// other type is incomplete and cannot be used.
template <typename T>
class DefaultOps;

template <>
class DefaultOps<int64_t> final : public BaseDefaultOps<int64_t> {
 public:
  void SerializeToString(const int64_t& value,
                         std::string* out) const override {
    // The buffer holds the longest 64-bit varint. At 7 bits per byte, -1 becomes
    // 0xFFFFFFFFFFFFFFFF and needs all 10 bytes, while 1 needs only one. assign() then replaces
    // whatever `out` held.
    char buffer[util::Varint::kMax64];
    char* end = util::Varint::Encode64(buffer, static_cast<uint64_t>(value));
    out->assign(buffer, end);
  }
  void AppendToEncoder(const int64_t& value,
                       util::Encoder* out) const override {
    // Reserves room for the longest varint before the put, so the write has space whatever length
    // this value encodes to.
    out->EnsureSpace(util::Varint::kMax64);
    out->PutVarint64(static_cast<uint64_t>(value));
  }
  int DecodeFromBytes(const char* begin, const char* end,
                      int64_t* value) const override {
    uint64_t raw = 0;
    // The parse stops at `end`. A null result means no complete varint could be read in [begin,
    // end), and the value is left untouched.
    const char* next = util::Varint::Parse64WithLimit(begin, end, &raw);
    if (next == nullptr) return -1;
    *value = static_cast<int64_t>(raw);
    // This is the count of bytes consumed, 1 to 10, so it fits in an int.
    return static_cast<int>(next - begin);
  }
  // Subtracting in uint64_t wraps instead of overflowing. For example, a = 1 and b = INT64_MIN
  // give INT64_MAX.
  int64_t Difference(const int64_t& a, const int64_t& b) const override {
    return static_cast<int64_t>(static_cast<uint64_t>(b) -
                                static_cast<uint64_t>(a));
  }
  // Adds in uint64_t so the sum wraps modulo 2^64. For example, INT64_MAX + 1 gives INT64_MIN.
  int64_t Sum(const int64_t& a, const int64_t& b) const override {
    return static_cast<int64_t>(static_cast<uint64_t>(a) +
                                static_cast<uint64_t>(b));
  }
  void AddInto(const int64_t& value, int64_t* sum) const override {
    *sum = Sum(*sum, value);
  }
  // Difference returns its second argument minus its first, so this order stores *sum - value.
  void SubtractFrom(const int64_t& value, int64_t* sum) const override {
    *sum = Difference(value, *sum);
  }
  // The factor is widened to int64_t first, so a negative factor keeps its sign. For example,
  // value 5 with factor -1 multiplies by 2^64 - 1 and wraps to -5.
  void MultiplyByInt(int factor, int64_t* value) const override {
    *value = static_cast<int64_t>(static_cast<uint64_t>(*value) *
                                  static_cast<uint64_t>(int64_t{factor}));
  }
  // Scales a copy and adds it, so *sum gains value * factor modulo 2^64 and `value` is left as it
  // was.
  void AddMultipleInto(const int64_t& value, int factor,
                       int64_t* sum) const override {
    int64_t product = value;
    MultiplyByInt(factor, &product);
    AddInto(product, sum);
  }
  uint64_t Hash(const int64_t& value) const override {
    // The bytes are written lowest first, so the fingerprinted input does not depend on host byte
    // order. For example, 1 becomes 01 followed by seven zero bytes.
    char bytes[8];
    const uint64_t bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
    return Fingerprint(std::string_view(bytes, sizeof(bytes)));
  }
  // This is the proto enum tag that identifies the int64 value type.
  int32_t TypeId() const override { return DefaultOpsType::INT64; }
};

}  // namespace dist_proc::aggregation

#endif  // DIST_PROC_AGGREGATION_PUBLIC_DEFAULT_OPS_H_
