// An output stream that appends to a caller's std::string.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_OSTRINGSTREAM_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_OSTRINGSTREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

namespace strings {

// Everything written goes straight to the end of the string, which the
// stream does not own and which must outlive it; there is no buffer to
// flush, so the string is current after every write. Not thread-safe.
class OStringStream : public std::ostream {
 public:
  explicit OStringStream(std::string* target)
      : std::ostream(&buffer_), buffer_(target) {}
  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return buffer_.target(); }
  const std::string* str() const { return buffer_.target(); }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string* target) : target_(target) {}
    std::string* target() const { return target_; }

   protected:
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        target_->push_back(traits_type::to_char_type(c));
      }
      return 1;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      target_->append(s, static_cast<size_t>(n));
      return n;
    }

   private:
    std::string* target_;
  };

  Buffer buffer_;
};

}  // namespace strings

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_OSTRINGSTREAM_H_
