// A place in the source code: a file name and a line. Statuses carry a list
// of them (status_extension.h) and the status builder records where it was
// made.
//
// The file name is not owned: it must live as long as the program (a string
// literal, __FILE__ or std::source_location's name). Trivially copyable.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_SOURCE_LOCATION_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_SOURCE_LOCATION_H_

#include <cstdint>
#include <source_location>

namespace util {

class SourceLocation {
 public:
  // No location: an empty file name and line 0. Adding it to a status does
  // nothing.
  constexpr SourceLocation() = default;
  constexpr SourceLocation(uint32_t line, const char* file_name)
      : line_(line), file_name_(file_name == nullptr ? "" : file_name) {}

  // The location of the call site, when used as a default argument:
  //   void F(SourceLocation location = SourceLocation::current());
  static constexpr SourceLocation current(
      std::source_location location = std::source_location::current()) {
    return SourceLocation(location.line(), location.file_name());
  }

  constexpr uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }
  constexpr bool empty() const { return file_name_[0] == '\0'; }

 private:
  uint32_t line_ = 0;
  const char* file_name_ = "";
};

}  // namespace util

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_SOURCE_LOCATION_H_
