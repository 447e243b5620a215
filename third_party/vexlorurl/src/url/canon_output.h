// Growable output buffers that every URL canonicalizer writes into.
//
// CanonOutputT<T> is an abstract buffer of units T: char for URL text, char16_t
// for UTF-16 host text on its way through IDN. Appends grow the buffer by
// doubling; the concrete class decides where the units live:
//   - RawCanonOutputT<T, N> keeps the first N units inline (on the caller's
//   stack when
//     the object is a local) and moves to the heap only for longer texts;
//   - StdStringCanonOutput writes straight into a caller's std::string, which
//   must be
//     cut to size with Finish() before it is used.
//
// OVERFLOW (read this if you write a canonicalizer):
// A buffer never grows past its growth limit: a capacity above 0x3FFFFFFF units
// is never doubled, so a buffer holds at most about 2^30 units. An append that
// would need more is dropped, and the buffer remembers it: overflowed() becomes
// true and stays true for the buffer's life, even after set_length() rewinds
// it. A truncated text must never be reported as a valid URL, so:
//   - every function that reports a URL (or component) as valid must return
//   false when
//     output->overflowed() is true after it has written (use `valid &&
//     !out->overflowed()`);
//   - code that builds text in a scratch buffer and then copies it into the
//   real output
//     must check the scratch buffer's overflowed() as well, and treat it as
//     invalid.
//
// Ownership: RawCanonOutputT owns its heap buffer; StdStringCanonOutput borrows
// the string, which must outlive it. Thread-safety: none; a buffer is used by
// one thread at a time.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANON_OUTPUT_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANON_OUTPUT_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace url {

template <typename T>
class CanonOutputT {
 public:
  // Capacities above this are never doubled.
  static constexpr int32_t kDefaultGrowthLimit = 0x3FFFFFFF;

  CanonOutputT() = default;
  CanonOutputT(const CanonOutputT&) = delete;
  CanonOutputT& operator=(const CanonOutputT&) = delete;
  virtual ~CanonOutputT() = default;

  // Makes the buffer hold exactly `new_capacity` units, keeping the written
  // ones.
  virtual void Grow(int32_t new_capacity) = 0;

  T* data() { return buffer_; }
  const T* data() const { return buffer_; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }

  // The unit at `index`, which must be below length().
  T at(int32_t index) const { return buffer_[index]; }

  // Rewinds to an earlier length. Moving forward is a programming error.
  void set_length(int32_t new_length) {
    if (new_length < 0 || new_length > length_) {
      std::fprintf(stderr,
                   "url::CanonOutputT::set_length(%d) beyond length %d\n",
                   static_cast<int>(new_length), static_cast<int>(length_));
      std::abort();
    }
    length_ = new_length;
  }

  void push_back(T unit) {
    if (length_ < capacity_) {
      buffer_[length_++] = unit;
      return;
    }
    if (!MakeRoom(1)) return;
    buffer_[length_++] = unit;
  }

  void Append(const T* units, int32_t count) {
    if (count <= 0) return;
    if (!MakeRoom(count)) return;
    std::memcpy(buffer_ + length_, units,
                static_cast<size_t>(count) * sizeof(T));
    length_ += count;
  }

  // Grows to `wanted` + 8 units when the capacity is below `wanted`. A hint
  // only: a size beyond the growth limit is ignored (the appends themselves
  // then overflow).
  void Reserve(int32_t wanted) {
    if (wanted <= capacity_) return;
    if (static_cast<int64_t>(wanted) + 8 >
        2 * static_cast<int64_t>(growth_limit_))
      return;
    Grow(wanted + 8);
  }

  // True once an append was dropped because the buffer reached its growth
  // limit.
  bool overflowed() const { return overflowed_; }

  // Lowers the growth limit so that tests can reach it without gigabytes of
  // input.
  void set_growth_limit_for_testing(int32_t limit) { growth_limit_ = limit; }

 protected:
  T* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;

 private:
  // Ensures room for `count` more units; false (and the overflow flag) when the
  // growth limit would be passed.
  bool MakeRoom(int32_t count) {
    const int64_t needed = static_cast<int64_t>(length_) + count;
    if (needed <= capacity_) return true;
    int64_t new_capacity = capacity_ == 0 ? 16 : capacity_;
    do {
      if (new_capacity > growth_limit_) {
        overflowed_ = true;
        return false;
      }
      new_capacity *= 2;
    } while (new_capacity < needed);
    Grow(static_cast<int32_t>(new_capacity));
    if (capacity_ < needed) {  // A Grow that could not deliver.
      overflowed_ = true;
      return false;
    }
    return true;
  }

  bool overflowed_ = false;
  int32_t growth_limit_ = kDefaultGrowthLimit;
};

// A buffer whose first N units live inside the object.
template <typename T, int N>
class RawCanonOutputT : public CanonOutputT<T> {
 public:
  RawCanonOutputT() {
    this->buffer_ = fixed_;
    this->capacity_ = N;
  }
  ~RawCanonOutputT() override {
    if (this->buffer_ != fixed_) delete[] this->buffer_;
  }

  void Grow(int32_t new_capacity) override {
    if (new_capacity < 0) new_capacity = 0;
    T* grown = new T[new_capacity > 0 ? new_capacity : 1];
    const int32_t keep =
        this->length_ < new_capacity ? this->length_ : new_capacity;
    if (keep > 0)
      std::memcpy(grown, this->buffer_, static_cast<size_t>(keep) * sizeof(T));
    if (this->buffer_ != fixed_) delete[] this->buffer_;
    this->buffer_ = grown;
    this->capacity_ = new_capacity;
    this->length_ = keep;
  }

 private:
  T fixed_[N];
};

template <int N>
using RawCanonOutput = RawCanonOutputT<char, N>;
// UTF-16 units (ICU's UChar).
template <int N>
using RawCanonOutputW = RawCanonOutputT<char16_t, N>;

// Appends to the end of a caller's string, growing it directly. Call Finish()
// before the string is read: until then it may hold unwritten bytes beyond
// length().
class StdStringCanonOutput : public CanonOutputT<char> {
 public:
  explicit StdStringCanonOutput(std::string* str);
  ~StdStringCanonOutput() override = default;

  void Grow(int32_t new_capacity) override;

  // Cuts the string to the bytes written.
  void Finish();

 private:
  std::string* str_;
};

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANON_OUTPUT_H_
