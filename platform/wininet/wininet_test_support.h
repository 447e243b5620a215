// Helpers for the WinINet stand-in's tests: one exchange as the client's
// transport makes it, reduced to what a test checks.
#ifndef PLATFORM_WININET_WININET_TEST_SUPPORT_H_
#define PLATFORM_WININET_WININET_TEST_SUPPORT_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/wininet/wininet.h"

namespace wininet_testing {

struct ExchangeSpec {
  std::string verb = "GET";
  std::string object = "/";
  std::string headers;              // "Name: value\r\n" lines.
  std::optional<std::string> body;  // Sent when set.
  bool decode = false;
  bool secure = true;
  DWORD read_size = 2048;
  bool read_body = true;
};

struct ExchangeResult {
  DWORD send_error = 0;  // 0 when HttpSendRequestA succeeded.
  DWORD status = 0;
  std::optional<DWORD> content_length;
  DWORD content_length_error = 0;
  std::string body;
  DWORD read_error = 0;  // The error that ended the body, if any.
  std::vector<std::string> header_lines;  // From HTTP_QUERY_RAW_HEADERS.
};

// Opens a request on `connect`, sends it, and reads status, length, body and
// raw headers; closes the request.
ExchangeResult RunExchange(HINTERNET connect, const ExchangeSpec& spec);

// Sets a 4-byte option and checks that it was taken.
void SetDwordOption(HINTERNET handle, DWORD option, DWORD value);

}  // namespace wininet_testing

#endif  // PLATFORM_WININET_WININET_TEST_SUPPORT_H_
