#ifndef SHARED_V1_PROTO_TEST_BYTES_H_
#define SHARED_V1_PROTO_TEST_BYTES_H_

// Test helpers for schema tests: wire bytes as readable hexadecimal text, so a
// failed comparison shows which byte differs.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orrendel::kestrune::testing {

// "0a 02 01 02" for the four bytes 0x0A 0x02 0x01 0x02.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    char buffer[4];
    std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02x" : " %02x",
                  byte);
    out += buffer;
  }
  return out;
}

// The inverse of Hex; spaces between bytes are optional. Aborts on a malformed
// literal, which is a fault of the test itself.
inline std::string FromHex(const std::string& text) {
  std::string out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      char* end = nullptr;
      const long value = std::strtol(digits.c_str(), &end, 16);
      if (end != digits.c_str() + 2) std::abort();
      out += static_cast<char>(value);
      digits.clear();
    }
  }
  if (!digits.empty()) std::abort();
  return out;
}

}  // namespace orrendel::kestrune::testing

#endif  // SHARED_V1_PROTO_TEST_BYTES_H_
