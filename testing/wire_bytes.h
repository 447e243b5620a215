#ifndef TESTING_WIRE_BYTES_H_
#define TESTING_WIRE_BYTES_H_

// Helpers for schema tests: wire bytes as readable hexadecimal text,
// so that a failed comparison shows which byte differs, and serialization with
// a fixed map order, so that golden bytes stay stable.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message_lite.h"

namespace orrendel::kestrune::testing {

// "0a 02 01 02" for the four bytes 0x0A 0x02 0x01 0x02.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    char buffer[4];
    std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02x" : " %02x", byte);
    out += buffer;
  }
  return out;
}

// The inverse of Hex; spaces are optional. Aborts on a malformed literal,
// which is a fault of the test itself.
inline std::string FromHex(const std::string& text) {
  std::string out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() < 2) continue;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 2) std::abort();
    out += static_cast<char>(value);
    digits.clear();
  }
  if (!digits.empty()) std::abort();
  return out;
}

// The bytes listed, for golden wire data written as numbers and characters:
// Bytes({0x0a, 0x01, 'w'}). Aborts on a value that is not a byte, which is a
// fault of the test itself.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int byte : bytes) {
    if (byte < 0 || byte > 0xFF) std::abort();
    out += static_cast<char>(byte);
  }
  return out;
}

// The base-128 varint encoding of `value`.
inline std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
  return out;
}

// Serializes with map entries sorted by key. Required fields are not checked,
// so uninitialized messages can be written on purpose.
inline std::string Wire(const google::protobuf::MessageLite& message) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializePartialToCodedStream(&coded);
  }
  return out;
}

}  // namespace orrendel::kestrune::testing

#endif  // TESTING_WIRE_BYTES_H_
